#pragma once

#include "platform/AppError.h"

// A failure of the students store that is not the database's own.
QB_DECLARE_ERROR(StudentsError, AppError)
