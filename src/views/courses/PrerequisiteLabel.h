#pragma once

#include <optional>

#include <QString>

#include "models/courses/CoursePrerequisite.h"
#include "models/programme/StudyLevel.h"

class CoursesViewModel;

// How a prerequisite reads in the course form and on the course page.
namespace PrerequisiteLabel {

struct Info
{
    QString tag; // "UE" for a teaching unit, "Cours" for a course
    QString text; // "CODE — Name", or the hidden-or-deleted wording
    bool isStale = false; // not of the level just before the course's own

    bool operator==(const Info& other) const = default;
};

// The level just before `level` (BAC1 for BAC2, BAC2 for BAC3); none for BAC1 or none.
std::optional<StudyLevel> previousLevel(const std::optional<StudyLevel>& level);

// The target looked up among the store's loaded courses and units.
Info describe(const PrerequisiteTarget& target, const CoursesViewModel& store, const std::optional<StudyLevel>& level);

// "unit:<id>" or "course:<id>", the last part of a prerequisite's identifiers.
QString key(const PrerequisiteTarget& target);

} // namespace PrerequisiteLabel
