#pragma once

#include <optional>

#include <QJsonValue>
#include <QString>

// How the sync service reads the values of the server's replies and compares addresses.
namespace SyncValues {

// A JSON number with an integral value, exactly.
std::optional<qint64> integral(const QJsonValue& value);
// JSON true, or a number other than 0.
std::optional<bool> flag(const QJsonValue& value);
// The same server address once both are in Unicode composed form.
bool sameAddress(const QString& a, const QString& b);
// The key of a person in the portrait sets of a round: "students:<id>", "teachers:<id>".
QString personKey(const QString& table, const QString& id);

} // namespace SyncValues
