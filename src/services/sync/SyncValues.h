#pragma once

#include <optional>

#include <QJsonValue>
#include <QSet>
#include <QString>

// How the sync service reads the values of the server's replies and compares addresses.
namespace SyncValues {

// A JSON number with an integral value, exactly.
std::optional<qint64> integral(const QJsonValue& value);
// JSON true, or a number other than 0.
std::optional<bool> flag(const QJsonValue& value);
// The same server address once both are in Unicode composed form.
bool sameAddress(const QString& a, const QString& b);
// Why a value from the server cannot go into a column declared `declaredType`
// ("INTEGER", "REAL", "TEXT", ...); none when it can. Null always fits (the column's
// own constraints decide). An integer column takes whole numbers, Booleans and texts
// of decimal digits; a real column numbers and texts that read as one; a text column
// texts and numbers; arrays and objects fit nowhere.
std::optional<QString> misfit(const QString& declaredType, const QJsonValue& value);
// Whether `text` is a portrait hash: 64 lower-case hexadecimal characters.
bool isPortraitHash(const QString& text);

// The key of a person in the portrait sets of a round: "students:<id>", "teachers:<id>".
QString personKey(const QString& table, const QString& id);
// The persons of a push reply's "portrait_failed" whose portrait the server did not
// install: none unless it is an array of objects only; of each, a text "id" and a
// "type" of exactly "students" or "teachers".
QSet<QString> installFailures(const QJsonValue& portraitFailed);

} // namespace SyncValues
