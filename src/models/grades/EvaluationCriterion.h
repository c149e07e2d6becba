#pragma once

#include <QString>

#include "db/Record.h"

// One row of "evaluation_criteria"; criteria are listed by ascending `sortOrder`.
struct EvaluationCriterion
{
    QString id;
    QString evaluationId;
    QString name;
    double maxScore = 0.0;
    int sortOrder = 0;

    static const RecordSchema<EvaluationCriterion>& schema();
};
