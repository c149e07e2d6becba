#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/courses/Course.h"
#include "models/courses/TeachingUnit.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"

// What the annual-path editor lists and says: the courses by the level of their
// teaching unit, the mark of a course against the student's level, and its counts.
namespace AnnualPathRules {

struct LevelCourses
{
    StudyLevel level;
    QList<Course> courses; // in the given order
};

// For BAC1, BAC2, BAC3: the courses whose teaching unit is found among `units` and
// has that level. Levels without a course are left out; a course without a unit, or
// whose unit is missing or has no level, is in no level.
QList<LevelCourses> coursesByLevel(const QList<Course>& courses, const QList<TeachingUnit>& units);

struct Marker
{
    QString symbol;
    QString word;
};

// Without a group, none. A section above the student's level: "arrow.up" "anticipé";
// the same level or one below: "arrow.counterclockwise" "à représenter".
std::optional<Marker> marker(const std::optional<ClassGroup>& studentGroup, StudyLevel section);

// "0 cours sélectionné", "1 cours sélectionné", "2 cours sélectionnés".
QString selectedCountText(int count);

// The message of the deactivation dialog: the number of courses removed, or the
// given sentence for an empty path.
QString deactivationMessage(int count, const QString& emptyPathMessage);

} // namespace AnnualPathRules
