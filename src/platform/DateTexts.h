#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>

// The two stored date forms of the program: instants as ISO 8601 in UTC to the
// second with the letter Z ("2026-03-01T08:30:00Z"), and plain days "yyyy-MM-dd".
namespace DateTexts {

QString isoInstant(const QDateTime& instant);
QString isoNow();
std::optional<QDateTime> parseIsoInstant(const QString& text);

QString plainDay(const QDate& day);
// Today's local calendar day as "yyyy-MM-dd".
QString today();
std::optional<QDate> parsePlainDay(const QString& text);

// Backup file-name time stamp "yyyy-MM-dd_HHmmss" in local time.
QString backupTimestamp(const QDateTime& instant);
std::optional<QDateTime> parseBackupTimestamp(const QString& text);

} // namespace DateTexts
