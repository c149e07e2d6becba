#pragma once

#include <optional>

#include <QSet>
#include <QString>

class EditAccess;

// The edit rights asked before any write of the course catalogue starts.
namespace CourseWriteGate {

// Throws CoursesError::refused() unless the record of the table (a new one without
// an id) may be written on this computer.
void require(const EditAccess& access, const QString& table, const std::optional<QString>& recordId);
// The same for each of the courses.
void requireCourses(const EditAccess& access, const QSet<QString>& ids);

} // namespace CourseWriteGate
