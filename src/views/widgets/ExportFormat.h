#pragma once

#include "services/core/ExportFormat.h"
