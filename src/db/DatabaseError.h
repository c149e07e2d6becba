#pragma once

#include "platform/AppError.h"

// A failure of the database itself: opening, a statement, a constraint, or a
// row that does not decode into its record.
QB_DECLARE_ERROR(DatabaseError, AppError)
