#pragma once

#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QString>

#include "models/attendance/AttendanceRecord.h"

// How the attendance screens show a status: one colour, one symbol and one key
// letter per status, the same everywhere, and the next status of a click in the
// roster. A student without a status entry counts as present.
namespace AttendanceStatusStyle {

// Present, absent, late, excused: the order of the status buttons and menus.
const QList<AttendanceStatus>& order();

// "checkmark.circle.fill", "xmark.circle.fill", "clock.fill", "exclamationmark.circle.fill".
QString symbol(AttendanceStatus status);
// Green, red, orange, blue.
QColor colour(AttendanceStatus status, const QPalette& palette);
QColor colour(AttendanceStatus status);
// 'p', 'a', 'r', 'e'.
QChar key(AttendanceStatus status);
// The status of a key letter, either case; none for any other text.
std::optional<AttendanceStatus> forKey(QChar letter);

// The roster's click cycle: present → absent → late → excused → present; no entry → absent.
AttendanceStatus nextInCycle(std::optional<AttendanceStatus> current);

// The entry of `studentId`, present when there is none.
AttendanceStatus current(const QHash<QString, AttendanceStatus>& statuses, const QString& studentId);

} // namespace AttendanceStatusStyle
