#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// What a prerequisite points to: a course or a whole teaching unit.
struct PrerequisiteTarget
{
    enum class Kind {
        Course,
        Unit,
    };

    Kind kind = Kind::Course;
    QString id;

    static PrerequisiteTarget course(const QString& courseId) { return { Kind::Course, courseId }; }
    static PrerequisiteTarget unit(const QString& unitId) { return { Kind::Unit, unitId }; }

    bool operator==(const PrerequisiteTarget& other) const = default;
};

size_t qHash(const PrerequisiteTarget& target, size_t seed = 0) noexcept;

// One row of "course_prerequisites"; exactly one of the two targets is present.
struct CoursePrerequisite
{
    using Target = PrerequisiteTarget;

    QString id;
    QString courseId;
    std::optional<QString> prereqCourseId;
    std::optional<QString> prereqUnitId;

    static const RecordSchema<CoursePrerequisite>& schema();

    // The course target when `prereqCourseId` is present, else the unit target when
    // `prereqUnitId` is, else none.
    std::optional<Target> target() const;

    // The row stating that the course requires the target.
    static CoursePrerequisite make(const QString& id, const QString& courseId, const Target& target);

    bool operator==(const CoursePrerequisite& other) const = default;
};

// Over all four fields, as equality.
size_t qHash(const CoursePrerequisite& prerequisite, size_t seed = 0) noexcept;
