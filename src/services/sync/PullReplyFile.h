#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"

class Database;

// A reply of pull.php written to a file as it arrived, read as a stream of JSON events
// rather than as one document in memory, so that a snapshot of any size is taken with
// the memory of a few hundred rows. The change set follows the reader's rules of
// ServerChanges: a member of the wrong shape is left out and named, an empty array
// stands for an empty map.
class PullReplyFile
{
public:
    // Reads the file once through: it must hold one JSON document (else AppError, the
    // message of an unreadable reply). Keeps the members that the pull and the join read
    // besides "changes" ("protocol", "cursor", "full", "caller", "portraits_seeded"),
    // and notes where each table of the changes begins and which rows a later row of the
    // same record replaces.
    explicit PullReplyFile(QString path);
    ~PullReplyFile();
    PullReplyFile(const PullReplyFile&) = delete;
    PullReplyFile& operator=(const PullReplyFile&) = delete;

    // Whether the document is a JSON object; the rest is empty when it is not.
    bool isObject() const { return m_isObject; }
    // The members kept, as read (no "changes").
    const QJsonObject& head() const { return m_head; }
    // The sections and tables left out, named as ServerChanges names them.
    const QStringList& unreadable() const { return m_unreadable; }

    // The rows written at most this many at a time.
    static constexpr qsizetype batchRows = 500;

    // Writes the changes with SyncExchange::Applier, the file read again table by table
    // in the applier's order, inside the caller's write transaction.
    SyncExchange::ApplyResult apply(
        Database& db, std::optional<qint64> cursor, bool full, const std::optional<QJsonObject>& caller) const;
    // The whole change set in memory, as ServerChanges::fromJson reads it.
    ServerChanges changes() const;

    // The same change set read a part at a time, for a reader that keeps only what it
    // needs of it: the tables of "rows"; the rows of one table in the order sent (a row
    // sent twice included), each built whole; of each row, only the members named
    // (`values` in the order of `names`; absent, an object or an array: undefined), the
    // rest of the row left unbuilt; the link sets of one link table as changes() keeps
    // them. A table the changes do not hold gives nothing.
    QStringList rowTables() const { return m_rows.keys(); }
    void readRows(const QString& table, const std::function<void(const QJsonObject& row)>& row) const;
    void readRowMembers(const QString& table,
        const QStringList& names,
        const std::function<void(const QList<QJsonValue>& values)>& row) const;
    void readLinkSets(
        const QString& table, const std::function<void(const QString& parent, QList<QJsonObject> rows)>& set) const;

    // A table of a section: where its value begins in the file (none: an empty array
    // standing for an empty map), and the elements a later one of the same key replaces.
    struct Member
    {
        qint64 offset = -1;
        std::vector<qint32> superseded; // ascending element indexes
        QStringList parents; // pivots: the parents left out, named
    };

private:
    friend class PullReplyHeadReader;

    // Calls `child` with each element (key empty) or member of the container at `offset`,
    // its index, its value and the texts of its top-level numbers no double holds.
    void readChildren(qint64 offset,
        const std::function<void(const QString& key, qint32 index, QJsonValue value, QHash<QString, QString> numbers)>&
            child) const;
    QHash<QString, QStringList> readDeleted() const;

    QString m_path;
    bool m_isObject = false;
    QJsonObject m_head;
    QStringList m_unreadable;
    QMap<QString, Member> m_rows;
    QMap<QString, Member> m_deleted;
    QMap<QString, Member> m_pivots;
};
