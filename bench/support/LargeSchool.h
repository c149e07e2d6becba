#pragma once

#include <QString>

#include "services/migrations/MigrationContext.h"

// Builds benchmark databases: a migrated empty file, and the large school of
// SchoolGenerator at a chosen scale. Files are cached in the build folder, one per
// scale and generator version, and built once.
namespace LargeSchool {

struct Size
{
    // 1: 5,000 students and 200 courses over 3 years; 2 and 4 for the larger schools;
    // below 1 for a small school of the same shape.
    double scale = 1.0;

    bool operator==(const Size& other) const = default;
};

// Migration inputs for benchmarks: an in-memory settings store and a fixed day.
MigrationContext benchContext();

// A database file at the current schema, empty.
QString emptyFile();
// The large school at the current schema, at the size given.
QString largeFile(const Size& size = {});
// Migrates `path` (created when missing) to the current schema.
void migrate(const QString& path);

// The id of the large school's personal teacher (SchoolGenerator::personalTeacherEmail)
// in the school at `path`; empty when it has none.
QString personalTeacherId(const QString& path);

// A fresh copy of `source` at `target`, any write-ahead log files of an earlier copy
// removed first (the cached files are checkpointed when they are built).
void copyDatabase(const QString& source, const QString& target);

// Gives the school at `path` (a copy of the large school) a BAC1 course of the active
// year followed by the whole level, topped up to `students` BAC1 students, and one
// session of that course with a record for each of them. Returns the session's id.
QString addLevelSession(const QString& path, int students = 1000);

} // namespace LargeSchool
