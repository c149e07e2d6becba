#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

// The two stored date forms of the program: instants as ISO 8601 in UTC to the
// second with the letter Z ("2026-03-01T08:30:00Z"), and plain days "yyyy-MM-dd".
// Every reader of a stored date goes through the two parsers below.
namespace DateTexts {

// Whether an instant may carry a fraction of a second ("08:30:00.125Z"). This
// program never writes one; texts from other writers (the server) may.
enum class Fraction {
    refused,
    accepted,
};

// Whether a day may be followed by more text ("2026-03-01 08:30", an instant).
enum class DayTail {
    refused,
    ignored, // only the first ten characters are read
};

QString isoInstant(const QDateTime& instant);
QString isoNow();
// An internet date-time: date, "T", time to the second, an optional fraction when
// allowed, then "Z" or an offset "+01:00" / "+0100" (T and Z in either case).
// Anything else, a bare day included, is not an instant. The result is in UTC.
std::optional<QDateTime> parseIsoInstant(const QString& text, Fraction fraction = Fraction::refused);

QString plainDay(const QDate& day);
// Today's local calendar day as "yyyy-MM-dd".
QString today();
// Exactly "yyyy-MM-dd" (Western digits, a real Gregorian day), or with `DayTail::ignored`
// the first ten characters read that way.
std::optional<QDate> parsePlainDay(const QString& text, DayTail tail = DayTail::refused);

// Backup file-name time stamp "yyyy-MM-dd_HHmmss" in local time.
QString backupTimestamp(const QDateTime& instant);
std::optional<QDateTime> parseBackupTimestamp(const QString& text);

} // namespace DateTexts
