#pragma once

#include "platform/AppError.h"

// A stored or exchanged value that does not decode into its type (a class group
// text without level, an option number below 1, ...). The message is the description.
QB_DECLARE_ERROR(DataCorruptedError, AppError)
