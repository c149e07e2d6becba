#pragma once

#include <QString>

#include "db/Record.h"

// One row of "criterion_grades": a student's score on one criterion, keyed by the pair.
struct CriterionGrade
{
    QString criterionId;
    QString studentId;
    double score = 0.0;

    static const RecordSchema<CriterionGrade>& schema();
};
