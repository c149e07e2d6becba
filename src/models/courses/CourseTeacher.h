#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "course_teachers": a teacher in a course's team for one year, keyed by
// the three ids. `role` is kept as its stored text ("titulaire" or "suppleant").
struct CourseTeacher
{
    QString courseId;
    QString teacherId;
    QString yearId;
    QString role;
    std::optional<QString> startDate;
    std::optional<QString> endDate;

    static const RecordSchema<CourseTeacher>& schema();
};
