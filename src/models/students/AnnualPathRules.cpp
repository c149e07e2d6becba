/*
 * Groups courses into level sections through their teaching unit, and supplies the marks and
 * French sentences that go with them. The functions are independent and keep no state; a section's
 * level from coursesByLevel is the kind of value marker compares with the student's group.
 */
#include "models/students/AnnualPathRules.h"

#include <QHash>

namespace AnnualPathRules {

QList<LevelCourses> coursesByLevel(const QList<Course>& courses, const QList<TeachingUnit>& units)
{
    QHash<QString, std::optional<StudyLevel>> levelOfUnit;
    for (const TeachingUnit& unit : units) {
        // If a unit id appears twice, the later level replaces the earlier one.
        levelOfUnit.insert(unit.id, unit.studyLevel);
    }
    QList<LevelCourses> sections;
    for (const StudyLevel level : StudyLevels::all()) {
        LevelCourses section { level, {} };
        for (const Course& course : courses) {
            if (!course.teachingUnitId) {
                continue;
            }
            const auto unit = levelOfUnit.constFind(*course.teachingUnitId);
            // A unit without a level holds an empty optional, which equals no level, so its
            // courses fall out here without a separate test.
            if (unit != levelOfUnit.constEnd() && *unit == level) {
                section.courses.append(course);
            }
        }
        if (!section.courses.isEmpty()) {
            sections.append(section);
        }
    }
    return sections;
}

std::optional<Marker> marker(const std::optional<ClassGroup>& studentGroup, StudyLevel section)
{
    if (!studentGroup) {
        return std::nullopt;
    }
    // The comparison is strict: a BAC1 group against a BAC2 section gives "anticipé", but against
    // BAC1 it falls through to "à représenter".
    if (StudyLevels::digit(studentGroup->level()) < StudyLevels::digit(section)) {
        return Marker { QStringLiteral("arrow.up"), QStringLiteral("anticipé") };
    }
    return Marker { QStringLiteral("arrow.counterclockwise"), QStringLiteral("à représenter") };
}

QString selectedCountText(int count)
{
    return QString::number(count)
        + (count >= 2 ? QStringLiteral(" cours sélectionnés") : QStringLiteral(" cours sélectionné"));
}

QString deactivationMessage(int count, const QString& emptyPathMessage)
{
    // Zero or a negative count returns the caller's sentence unchanged.
    if (count < 1) {
        return emptyPathMessage;
    }
    return QStringLiteral("Ceci retirera les ") + QString::number(count)
        + QStringLiteral(" cours suivis dans ce parcours. Cette action est irréversible.");
}

} // namespace AnnualPathRules
