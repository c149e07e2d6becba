#pragma once

#include <QString>

class EditAccess;

// The check every attendance write makes before it starts.
namespace AttendanceGate {

// Throws AttendanceError::refused unless `access` lets the user edit the rows of
// `table` for the course (`rowLocalOnly` for a row kept on this computer only).
void require(const EditAccess& access, const QString& table, const QString& courseId, bool rowLocalOnly);

} // namespace AttendanceGate
