/*
 * Turns an attendance status into the symbol, colour and key letter that the screens draw, one
 * switch per mapping, and reads a typed letter back into a status. The reverse lookup walks
 * `order()` and compares with `key()`, so the letters are written in a single place. Nothing here
 * keeps state beyond the constant list, which is built on first use.
 */
#include "views/attendance/AttendanceStatusStyle.h"

#include <QApplication>

#include "views/style/Colours.h"

namespace AttendanceStatusStyle {

const QList<AttendanceStatus>& order()
{
    static const QList<AttendanceStatus> all {
        AttendanceStatus::Present,
        AttendanceStatus::Absent,
        AttendanceStatus::Late,
        AttendanceStatus::Excused,
    };
    return all;
}

QString symbol(AttendanceStatus status)
{
    switch (status) {
    case AttendanceStatus::Present:
        return QStringLiteral("checkmark.circle.fill");
    case AttendanceStatus::Absent:
        return QStringLiteral("xmark.circle.fill");
    case AttendanceStatus::Late:
        return QStringLiteral("clock.fill");
    case AttendanceStatus::Excused:
        return QStringLiteral("exclamationmark.circle.fill");
    }
    // Reached only by a value outside the four cases; the result is then a null string.
    return {};
}

QColor colour(AttendanceStatus status, const QPalette& palette)
{
    switch (status) {
    case AttendanceStatus::Present:
        return Colours::named(Colours::Named::Green, palette);
    case AttendanceStatus::Absent:
        return Colours::named(Colours::Named::Red, palette);
    case AttendanceStatus::Late:
        return Colours::named(Colours::Named::Orange, palette);
    case AttendanceStatus::Excused:
        return Colours::named(Colours::Named::Blue, palette);
    }
    return {};
}

// Reads the application palette at each call, so a colour obtained earlier does not follow a later
// palette change.
QColor colour(AttendanceStatus status)
{
    return colour(status, QApplication::palette());
}

QChar key(AttendanceStatus status)
{
    switch (status) {
    case AttendanceStatus::Present:
        return QLatin1Char('p');
    case AttendanceStatus::Absent:
        return QLatin1Char('a');
    case AttendanceStatus::Late:
        return QLatin1Char('r');
    case AttendanceStatus::Excused:
        return QLatin1Char('e');
    }
    return {};
}

// Only the typed letter is lowered, so `key()` has to return lower-case letters: 'R' becomes 'r'
// and gives Late, while 'x' matches nothing and gives none.
std::optional<AttendanceStatus> forKey(QChar letter)
{
    const QChar lower = letter.toLower();
    for (AttendanceStatus status : order()) {
        if (key(status) == lower) {
            return status;
        }
    }
    return std::nullopt;
}

AttendanceStatus nextInCycle(std::optional<AttendanceStatus> current)
{
    // A student without an entry already shows as present, so the first click has to move on to
    // absent, just as it does from an explicit Present.
    if (!current) {
        return AttendanceStatus::Absent;
    }
    switch (*current) {
    case AttendanceStatus::Present:
        return AttendanceStatus::Absent;
    case AttendanceStatus::Absent:
        return AttendanceStatus::Late;
    case AttendanceStatus::Late:
        return AttendanceStatus::Excused;
    case AttendanceStatus::Excused:
        return AttendanceStatus::Present;
    }
    return AttendanceStatus::Absent;
}

AttendanceStatus current(const QHash<QString, AttendanceStatus>& statuses, const QString& studentId)
{
    return statuses.value(studentId, AttendanceStatus::Present);
}

} // namespace AttendanceStatusStyle
