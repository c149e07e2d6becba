#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include "app/share/MainShareContext.h"
#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceSession.h"
#include "models/students/Student.h"

// The attendance section's offer: the roll call of the selected session, all its
// students or those whose status the preferences keep.
namespace SessionShareProvider {

struct Rows
{
    QList<Student> students;
    QHash<QString, AttendanceStatus> statuses; // a student without entry is present
    std::optional<QString> message; // the status filter kept nobody
};

ShareProvider make(const MainShareContext& context, const MainShareState& state);

// The session's students through the options shown, reduced by the status filter.
QCoro::Task<Rows> rows(MainShareContext context, AttendanceSession session);
// "Absents, En retard": the statuses the filter keeps, in the order present, absent,
// late, excused.
QString statusFilterLabel(const Settings& settings);
// The class line of the record: one group's long name, several groups' short names
// sorted and joined by ", ", or "" without any.
QString classText(const QList<Student>& students);
// The number of the session's students (the options shown); none for an unknown session.
QCoro::Task<std::optional<int>> rosterCount(MainShareContext context, QString sessionId);

} // namespace SessionShareProvider
