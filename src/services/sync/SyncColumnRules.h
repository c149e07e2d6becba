#pragma once

#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What the values of the synchronised tables mean, beyond the kind their column
// declares: the checks a row from the server passes before it is written.
namespace SyncColumnRules {

// Why `value`, already of its column's kind, lies outside what the column `column`
// of `table` means; none when it lies within. A flag is 0 or 1; a day of the week
// 1 to 7; an option number from 1; a count from 0; every real number finite; a score
// finite, not negative and not above `maximum` when one is given (the evaluation's or
// the jury grade's maximum), as the grade entry takes it. Null always passes here.
std::optional<QString> outOfRange(
    const QString& table, const QString& column, const QJsonValue& value, std::optional<double> maximum = {});

// Whether a text column holds a text of a set form (a date, an instant, a time, a
// code, an e-mail address, a class group, a colour, an identifier): a number sent
// for one is refused. Any other text column is free text, where a number is kept as
// its text.
bool hasTextForm(const QString& column);

// Whether a grade score is checked against a maximum: the score columns.
bool isScore(const QString& table, const QString& column);

// Whether `id` is a record identifier as the schema makes them: a UUID in its text form
// of 36 characters (hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-").
// The identifiers made on a computer are lower-case ones.
bool isIdentifier(const QString& id);
// An identifier in the schema's lower-case form, the one every record is compared and
// stored under: a server may write the same UUID in capitals. Any other text as it is.
QString canonicalId(const QString& id);
// The same for every identifier of a row: "id" and the columns whose name ends in "_id".
void canonicalIds(QJsonObject& row);

// A number as the text a free-text column keeps: integers in decimal, other numbers
// in their shortest exact form.
QString numberText(const QJsonValue& number);

} // namespace SyncColumnRules
