/*
 * Ties a criterion score to the columns of its table.
 */
#include "models/grades/CriterionGrade.h"

const RecordSchema<CriterionGrade>& CriterionGrade::schema()
{
    // The last list names the key columns: the pair identifies a row, which has no id of its own.
    static const RecordSchema<CriterionGrade> s { QStringLiteral("criterion_grades"),
        {
            column("criterion_id", &CriterionGrade::criterionId),
            column("student_id", &CriterionGrade::studentId),
            column("score", &CriterionGrade::score),
        },
        { QStringLiteral("criterion_id"), QStringLiteral("student_id") } };
    return s;
}
