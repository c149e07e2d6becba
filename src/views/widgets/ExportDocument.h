#pragma once

#include "services/core/ExportDocument.h"
