#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"

class Database;
class PullReplyFile;

// The server's whole data set as a full pull returns it, unapplied, for joining a
// computer that already holds data and for linking records to the server's.
//
// A snapshot downloaded from the server leaves its rows in the reply's file (`file`)
// and reads them from there each time they are asked for, so that a snapshot of any
// size is held with the memory of a few rows; one built from a reply in memory holds
// them in `changes`. The readers below give the same rows either way.
struct JoinSnapshot
{
    ServerChanges changes; // empty when the rows are in `file`
    qint64 cursor = 0;
    std::optional<QString> callerTeacherId; // never empty
    bool isAdmin = false;
    // The reply's file, removed when the last copy of the snapshot goes.
    std::shared_ptr<const PullReplyFile> file;

    // Reads the reply object of a full pull; JoinError::invalidSnapshot without a
    // numeric "cursor". A missing "caller" or "changes" gives no teacher, not
    // administrator, no rows.
    static JoinSnapshot fromJson(const QJsonObject& json);
    // The same from the members of a reply read from its file (PullReplyFile::head),
    // the rows left in `reply`.
    static JoinSnapshot fromFile(const QJsonObject& head, std::shared_ptr<const PullReplyFile> reply);

    // The tables of the rows sent.
    QStringList rowTables() const;
    // The rows of `table` in the order sent, a row sent twice included.
    void forEachRow(const QString& table, const std::function<void(const QJsonObject& row)>& row) const;
    // Of each row of `table`, in the order sent, the values of the columns named, in
    // their order (a column the row lacks, or holds an object or an array: undefined).
    void forEachRow(const QString& table,
        const QStringList& columns,
        const std::function<void(const QList<QJsonValue>& values)>& row) const;
    // The link sets of the link table `table`: each parent with its rows.
    void forEachLinkSet(const QString& table,
        const std::function<void(const QString& parent, const QList<QJsonObject>& rows)>& set) const;
    // Writes the snapshot's changes as a full data set, with `cursor` and no caller
    // (SyncExchange::apply), inside the caller's write transaction.
    SyncExchange::ApplyResult apply(Database& db, std::optional<qint64> cursor) const;
};
