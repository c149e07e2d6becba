#pragma once

#include <optional>

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

// The vocabulary shared by every step of joining a server: how a stored or sent value
// becomes text for comparison, the record keys and the fixed table sets.
namespace JoinService {

// The one rule by which a value read from the database or from the server becomes
// text: texts unchanged, JSON numbers and Booleans by their decimal text ("1"/"0"),
// integers by their digits, reals by their shortest text that reads back the same,
// always with a decimal point or exponent ("20.0"); NULL, blobs, arrays and objects
// give none.
std::optional<QString> text(const QJsonValue& value);
std::optional<QString> text(const QVariant& value);
inline std::optional<QString> text(const std::optional<QString>& value)
{
    return value;
}

// "<table>:<id>": how a scope, a mark and the link requests name one record.
QString recordKey(const QString& table, const QString& id);

// A natural key as compared: trimmed of white space and line breaks, lower-cased.
QString normalisedKey(const QString& key);

// A natural key as the user reads it: the parts of a composite key joined by " · ".
QString shownKey(const QString& key);

// The tables whose rows get natural keys, in the order of the records produced.
const QStringList& keyTables();
// The reference tables: years, periods, teaching units, teachers, buildings, rooms, juries.
const QSet<QString>& referenceTables();
// The setting tables (`year_level_groups`).
const QSet<QString>& settingTables();
// The tables a teacher's key may write on the server, with `student_notes` and `alert_events`.
const QSet<QString>& teacherWritable();

} // namespace JoinService
