/*
 * Puts a prerequisite's target into words for display and tells whether its level fits the course
 * that asks for it. describe finds the target by id among the units or courses the store holds and
 * compares its level with the one previousLevel expects, while key turns kind and id into an
 * identifier. Nothing is kept between calls, so a changed store needs a new call to describe.
 */
#include "views/courses/PrerequisiteLabel.h"

#include "services/courses/CoursesViewModel.h"

namespace PrerequisiteLabel {

std::optional<StudyLevel> previousLevel(const std::optional<StudyLevel>& level)
{
    if (!level) {
        return std::nullopt;
    }
    switch (*level) {
    case StudyLevel::Bac1:
        return std::nullopt;
    case StudyLevel::Bac2:
        return StudyLevel::Bac1;
    case StudyLevel::Bac3:
        return StudyLevel::Bac2;
    }
    return std::nullopt;
}

Info describe(const PrerequisiteTarget& target, const CoursesViewModel& store, const std::optional<StudyLevel>& level)
{
    // BAC3 expects BAC2, so a BAC1 unit is stale, and so is a unit with no level, as an empty
    // optional differs from a set one. When nothing is expected, nothing is stale.
    const std::optional<StudyLevel> expected = previousLevel(level);
    if (target.kind == PrerequisiteTarget::Kind::Unit) {
        for (const TeachingUnit& unit : store.teachingUnits()) {
            if (unit.id == target.id) {
                return { QStringLiteral("UE"),
                    unit.code + QStringLiteral(" — ") + unit.name,
                    expected.has_value() && unit.studyLevel != expected };
            }
        }
        return { QStringLiteral("UE"), QStringLiteral("Unité masquée ou supprimée"), false };
    }
    for (const Course& course : store.courses()) {
        if (course.id == target.id) {
            // A course's level is taken from its teaching unit. When the store finds no unit, the
            // level is empty and the course is stale as soon as a level is expected.
            const auto unit = store.teachingUnit(course.teachingUnitId);
            const std::optional<StudyLevel> own = unit ? unit->studyLevel : std::nullopt;
            return { QStringLiteral("Cours"),
                course.code + QStringLiteral(" — ") + course.name,
                expected.has_value() && own != expected };
        }
    }
    // A target that was not found has no level to compare, so it is not marked stale.
    return { QStringLiteral("Cours"), QStringLiteral("Cours masqué ou supprimé"), false };
}

QString key(const PrerequisiteTarget& target)
{
    return (target.kind == PrerequisiteTarget::Kind::Unit ? QStringLiteral("unit:") : QStringLiteral("course:"))
        + target.id;
}

} // namespace PrerequisiteLabel
