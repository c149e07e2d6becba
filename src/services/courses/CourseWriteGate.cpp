/*
 * Turns a missing edit right into an exception, so that a write calling this first goes on only
 * when it is allowed.
 */
#include "services/courses/CourseWriteGate.h"

#include "services/access/EditAccess.h"
#include "services/courses/CoursesError.h"

namespace CourseWriteGate {

void require(const EditAccess& access, const QString& table, const std::optional<QString>& recordId)
{
    if (!access.canEditShared(table, recordId)) {
        throw CoursesError::refused();
    }
}

void requireCourses(const EditAccess& access, const QSet<QString>& ids)
{
    // The first refused id ends the check; an empty set passes.
    for (const QString& id : ids) {
        require(access, QStringLiteral("courses"), id);
    }
}

} // namespace CourseWriteGate
