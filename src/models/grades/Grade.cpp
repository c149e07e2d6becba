/*
 * Ties a student's grade to the columns of its table.
 */
#include "models/grades/Grade.h"

const RecordSchema<Grade>& Grade::schema()
{
    // The score is a plain double, so a row cannot express a missing one, whereas both comments
    // and graded_by are optional.
    static const RecordSchema<Grade> s { QStringLiteral("grades"),
        {
            column("id", &Grade::id),
            column("evaluation_id", &Grade::evaluationId),
            column("student_id", &Grade::studentId),
            column("score", &Grade::score),
            column("comment", &Grade::comment),
            column("graded_at", &Grade::gradedAt),
            column("graded_by", &Grade::gradedBy),
            column("private_comment", &Grade::privateComment),
        } };
    return s;
}
