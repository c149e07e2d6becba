#pragma once

#include <QDate>
#include <QString>
#include <QTimeZone>

// The French display of stored dates (read with DateTexts: calendar days "yyyy-MM-dd",
// instants ISO 8601 in UTC, "2025-03-01T23:30:00Z"). Display texts use fixed
// French patterns (they never follow the user's regional settings); an instant is
// shown in the local time zone. Text that is not a recognised date is shown as it is.
namespace Dates {

enum class Style {
    None,
    Short, // 01/03/2025
    Medium, // 1 mars 2025 (abbreviated month)
    Long, // 1 mars 2025 (full month name)
    Full, // shown as Short
};

// Month key "yyyy-MM"; as plain text month keys sort chronologically. Day keys and
// today are DateTexts::plainDay and DateTexts::today.
QString monthKey(const QDate& day);

// The date part of a stored instant or day, in French at `style`.
QString formattedDate(const QString& stored, Style style, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Date and time of a stored instant (medium date, 24-hour time); a plain day is returned unchanged.
QString formattedDateTime(const QString& stored, const QTimeZone& zone = QTimeZone::systemTimeZone());
// Compact day label of a stored plain day: "1 mars", or "1 mars 2025" with the year.
QString formattedDay(const QString& stored, bool withYear);

} // namespace Dates
