// Precompiled for the benchmark support: Services.h and Google Benchmark.
#pragma once

#include "Services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
