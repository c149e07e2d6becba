/*
 * Maps rows of course_branches to CourseBranch, keyed by course and option together, so a course
 * can have one code per option.
 */
#include "models/courses/CourseBranch.h"

const RecordSchema<CourseBranch>& CourseBranch::schema()
{
    static const RecordSchema<CourseBranch> s { QStringLiteral("course_branches"),
        {
            column("course_id", &CourseBranch::courseId),
            column("branch_id", &CourseBranch::branchId),
            column("branch_code", &CourseBranch::branchCode),
        },
        { QStringLiteral("course_id"), QStringLiteral("branch_id") } };
    return s;
}
