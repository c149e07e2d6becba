/*
 * Turns a refused edit right into an exception, so that a write calling this first stops before
 * touching the database.
 */
#include "services/attendance/AttendanceGate.h"

#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceError.h"

namespace AttendanceGate {

void require(const EditAccess& access, const QString& table, const QString& courseId, bool rowLocalOnly)
{
    if (!access.canEditActivity(table, courseId, rowLocalOnly)) {
        throw AttendanceError::refused();
    }
}

} // namespace AttendanceGate
