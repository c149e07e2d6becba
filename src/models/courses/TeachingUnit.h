#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "models/programme/Branch.h"
#include "models/programme/StudyLevel.h"

// One row of "teaching_units": a group of courses with its level and option.
struct TeachingUnit
{
    QString id;
    std::optional<QString> yearId;
    QString code;
    QString name;
    std::optional<StudyLevel> studyLevel;
    bool isArchived = false;
    std::optional<Branch> branch;

    static const RecordSchema<TeachingUnit>& schema();
};
