#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "grades": one student's score on one evaluation. A grade exists only
// while the student has a score; comments are at most 1000 UTF-8 bytes.
struct Grade
{
    QString id;
    QString evaluationId;
    QString studentId;
    double score = 0.0;
    std::optional<QString> comment;
    QString gradedAt;
    std::optional<QString> gradedBy;
    std::optional<QString> privateComment;

    static const RecordSchema<Grade>& schema();
};
