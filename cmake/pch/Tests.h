// Precompiled for the test support and the test programs: Widgets.h, GoogleTest and Qt Test.
#pragma once

#include "Widgets.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
