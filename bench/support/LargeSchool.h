#pragma once

#include <QString>

#include "services/migrations/MigrationContext.h"

// Builds benchmark databases: a migrated empty file, and the "large school"
// (5,000 students over 3 years, 200 courses, 500,000 grades, 200,000 attendance
// records). Files are cached in the build folder and built once.
namespace LargeSchool {

struct Size
{
    int years = 3;
    int students = 5000;
    int courses = 200;
    int evaluationsPerCourse = 10;
    int gradesPerEvaluation = 250;   // 200 x 10 x 250 = 500,000 grades
    int sessionsPerCourse = 10;
    int recordsPerSession = 100;     // 200 x 10 x 100 = 200,000 attendance records

    bool operator==(const Size& other) const = default;
};

// Migration inputs for benchmarks: an in-memory settings store and a fixed day.
MigrationContext benchContext();

// A database file at the current schema, empty.
QString emptyFile();
// The large school at the current schema.
QString largeFile(const Size& size = {});
// The large school with `teachers` teachers, each course taught every year by one
// titulaire (round robin) and one suppleant; cached like the large school.
QString largeFileWithTeachers(int teachers = 40);
// Migrates `path` (created when missing) to the current schema.
void migrate(const QString& path);

// A fresh copy of `source` at `target`, any write-ahead log files of an earlier copy
// removed first (the cached files are checkpointed when they are built).
void copyDatabase(const QString& source, const QString& target);

// Gives the courses of the school at `path` (a copy of the large school) teaching
// units of the three levels, option rows and, in every year, a team of two to four
// of `teachers` teachers. Leaves the cached large school as it is.
void addCourseTeams(const QString& path, int teachers = 80, int units = 40);

// Gives the school at `path` (a copy of the large school) a BAC1 course of the active
// year followed by the whole level, topped up to `students` BAC1 students, and one
// session of that course with a record for each of them. Returns the session's id.
QString addLevelSession(const QString& path, int students = 1000);

} // namespace LargeSchool
