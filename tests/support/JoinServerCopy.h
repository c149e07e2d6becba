#pragma once

#include <QJsonObject>
#include <QString>

class Database;

// The full pull reply of a server that holds an overlapping copy of the school in `db`:
// every synchronised row under a new id (its links following), every other student and
// course under a renamed code, so that half of them match and the others stay on each
// side only. Used to join a school against a snapshot of its own size.
namespace JoinServerCopy {

QJsonObject make(Database& db, bool admin, const QString& callerTeacherId = QString());

// The server's id of a local record in that copy.
QString serverId(const QString& table, const QString& id);

} // namespace JoinServerCopy
