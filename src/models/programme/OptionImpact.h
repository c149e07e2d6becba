#pragma once

#include <optional>

#include <QString>

#include "models/programme/OptionFilter.h"

class Database;

// How many students, courses and teachers would leave the lists when the option
// filter changes, worded as one French sentence. Hiding never deletes anything.
struct OptionImpact
{
    int students = 0;
    int courses = 0;
    int teachers = 0;

    // Counts under `from` minus counts under `to`. Runs inside the caller's read;
    // database errors reach the caller. The personal teacher is never counted.
    static OptionImpact hiding(const OptionFilter& from,
        const OptionFilter& to,
        const std::optional<QString>& yearId,
        const QString& personalTeacherId,
        Database& db);

    QString sentence() const;

    bool operator==(const OptionImpact& other) const = default;
};
