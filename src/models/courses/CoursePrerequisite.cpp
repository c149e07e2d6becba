/*
 * Converts between the two nullable target columns of a prerequisite row and a single tagged
 * target. make fills the column that fits the target's kind and target reads it back, so a row
 * built by make returns the target it was given. The hashes cover the same fields as the defaulted
 * equality, so equal values hash alike in a QSet or QHash.
 */
#include "models/courses/CoursePrerequisite.h"

#include <QHashFunctions>

size_t qHash(const PrerequisiteTarget& target, size_t seed) noexcept
{
    // The kind takes part because a course and a unit may have the same id text and still be
    // different targets.
    return qHashMulti(seed, int(target.kind), target.id);
}

size_t qHash(const CoursePrerequisite& prerequisite, size_t seed) noexcept
{
    // An absent target and an empty one hash apart, as they compare apart.
    return qHashMulti(seed,
        prerequisite.id,
        prerequisite.courseId,
        prerequisite.prereqCourseId.has_value(),
        prerequisite.prereqCourseId.value_or(QString()),
        prerequisite.prereqUnitId.has_value(),
        prerequisite.prereqUnitId.value_or(QString()));
}

const RecordSchema<CoursePrerequisite>& CoursePrerequisite::schema()
{
    static const RecordSchema<CoursePrerequisite> s { QStringLiteral("course_prerequisites"),
        {
            column("id", &CoursePrerequisite::id),
            column("course_id", &CoursePrerequisite::courseId),
            column("prereq_course_id", &CoursePrerequisite::prereqCourseId),
            column("prereq_unit_id", &CoursePrerequisite::prereqUnitId),
        } };
    return s;
}

std::optional<CoursePrerequisite::Target> CoursePrerequisite::target() const
{
    // The course is tested first, so it wins if a row holds both targets.
    if (prereqCourseId) {
        return Target::course(*prereqCourseId);
    }
    if (prereqUnitId) {
        return Target::unit(*prereqUnitId);
    }
    return std::nullopt;
}

CoursePrerequisite CoursePrerequisite::make(const QString& id, const QString& courseId, const Target& target)
{
    // The values follow the declaration order of the fields; both targets start absent so that
    // exactly one is set below.
    CoursePrerequisite row { id, courseId, std::nullopt, std::nullopt };
    if (target.kind == Target::Kind::Course) {
        row.prereqCourseId = target.id;
    } else {
        row.prereqUnitId = target.id;
    }
    return row;
}
