#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/CourseTeam.h"
#include "models/grades/Evaluation.h"

// One academic year of a teacher's courses, the courses ordered by name.
struct TeacherYearCourses
{
    struct Entry
    {
        Course course;
        TeamLink link;
    };

    QString yearId;
    QString yearLabel;
    QList<Entry> entries;
};

// A teacher's evaluations: those of the viewed year, and the others with the year
// their date falls in (none when no year spans it).
struct TeacherEvaluations
{
    struct Other
    {
        Evaluation evaluation;
        std::optional<QString> yearId;
    };

    QList<Evaluation> current;
    QList<Other> others;
};
