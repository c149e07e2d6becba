#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"

class Database;

// What stays in lettered groups that a lowered group count removed: enrolments and
// timetable slots of one year, option and level, and the groups they still name.
struct LevelGroupImpact
{
    int students = 0;
    int slots = 0;
    QList<ClassGroup> groups; // sorted, each once

    // Runs inside the caller's read; database errors reach the caller.
    static LevelGroupImpact compute(const QString& yearId, int branch, StudyLevel level, int count, Database& db);

    // The French notice, absent when nothing is left in a removed group.
    std::optional<QString> notice() const;

    bool operator==(const LevelGroupImpact& other) const = default;
};
