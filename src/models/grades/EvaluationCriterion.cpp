/*
 * Ties an evaluation criterion to the columns of its table.
 */
#include "models/grades/EvaluationCriterion.h"

const RecordSchema<EvaluationCriterion>& EvaluationCriterion::schema()
{
    // evaluation_id links the row to its evaluation, and sort_order carries the display position
    // as data, independent of the order of the entries here.
    static const RecordSchema<EvaluationCriterion> s { QStringLiteral("evaluation_criteria"),
        {
            column("id", &EvaluationCriterion::id),
            column("evaluation_id", &EvaluationCriterion::evaluationId),
            column("name", &EvaluationCriterion::name),
            column("max_score", &EvaluationCriterion::maxScore),
            column("sort_order", &EvaluationCriterion::sortOrder),
        } };
    return s;
}
