#pragma once

#include <QString>

#include "db/Record.h"

// One row of course_branches: a course offered to an option, with its code there.
struct CourseBranch
{
    QString courseId;
    int branchId = 0; // option number
    QString branchCode;

    static const RecordSchema<CourseBranch>& schema();
};
