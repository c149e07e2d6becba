#pragma once

#include <functional>

#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "services/sync/ServerChanges.h"
#include "services/sync/SyncReport.h"

class Database;
class PushStatements;
class Row;
struct SyncTable;

// Readers of the synchronisation state kept in `sync_state`. Each runs on the
// connection of the caller's read or write, writes nothing and passes database
// errors on unchanged; a value of an unexpected form is no error.
namespace SyncExchange {

// What the server last said about the caller's permissions.
struct Permissions
{
    bool known = false; // "all" or a number was stored
    std::optional<qint64> bits; // none with `known`: every permission

    friend bool operator==(const Permissions&, const Permissions&) = default;
};

// Whether this database holds local data that joining a server would have to protect.
struct LocalData
{
    bool studentsOrCourses = false;
    bool outbox = false; // a queued change of a synchronised table

    friend bool operator==(const LocalData&, const LocalData&) = default;
};

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<qint64> decimal(const QString& text);

// The server's change cursor; none before the first pull or when malformed.
std::optional<qint64> cursor(Database& db);
// "caller_is_admin": none without a row, false for "0", true for anything else.
std::optional<bool> callerIsAdmin(Database& db);
// "caller_permissions": "all" every permission, a decimal integer its bits.
Permissions callerPermissions(Database& db);
LocalData localDataToProtect(Database& db);

// What decides whether a computer may start synchronising: the server its data joined
// ("joined_server", none without a row) and the local data that joining would touch.
struct JoinFacts
{
    std::optional<QString> joined;
    LocalData local;
};
JoinFacts joinFacts(Database& db);
// Records `address` as the server this computer's data joined.
void recordJoinedServer(Database& db, const QString& address);
// "full_next": true only for "1".
bool fullNext(Database& db);

// An SQL identifier in double quotes, inner double quotes doubled.
QString quoted(const QString& identifier);

// One outbox row as a batch took it.
struct OutboxEntry
{
    QString entity;
    QString recordId; // for a link table, the parent's id
    qint64 seq = 0;

    friend bool operator==(const OutboxEntry&, const OutboxEntry&) = default;
};

// One push request body and the outbox entries it consumes.
struct PushBatch
{
    QByteArray body; // the JSON object sent, compact
    bool seed = false; // the body carries "portraits_seed"
    QList<OutboxEntry> entries;
    QSet<QString> heldKeys; // persons sent without their portrait hash, left queued
    QHash<QString, std::optional<QString>> sentHashes; // person key -> hash sent (none: removed)
    QSet<QString> sentKeys; // every record with a row in "rows"
};

constexpr int unlimited = -1;

// Reads the outbox in push order into at most `limit` entries (unlimited: all).
// Runs inside a write: drops the outbox rows of local-only records on the way.
// With `statements`, runs its queries through the push's kept statements. The
// `travelling` entries (a batch on its way) are left out where clearSent would
// remove them.
PushBatch buildPush(Database& db,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    PushStatements* statements = nullptr,
    const QList<OutboxEntry>& travelling = {});
// Deletes each entry whose sequence number is unchanged; the number deleted.
qint64 clearSent(Database& db, const QList<OutboxEntry>& entries, PushStatements* statements = nullptr);
// Whether the outbox holds a deletion, looked up table by table through its index.
bool hasQueuedDeletion(Database& db, PushStatements* statements = nullptr);
// The pushed columns of the rows of `table` whose `column` equals `equals`.
QList<QJsonObject> fetchRows(
    Database& db, const SyncTable& table, const QString& column, const QString& equals, bool dropLocalOnly);
// The table's columns less its local-only ones; SyncError::unknownTable when it is missing.
QStringList pushedColumnNames(Database& db, const SyncTable& table);
// A fetched row as JSON: integers exact, blobs left out.
QJsonObject rowToDict(const Row& row);
// Whether the person's portrait hash differs from the one agreed with the server.
bool portraitPending(Database& db, const QString& table, const QString& id);

// What one application of server changes gives back.
struct ApplyResult
{
    QHash<QString, qint64> skips; // table -> items rolled back
    SyncReport report;
    QHash<QString, QStringList> skippedIds; // table -> ids of rows that failed
    // Rows refused for a value their column cannot hold, portrait hashes left out, and
    // local changes that went with a parent the server deleted: French lines.
    QStringList notices;
};

// Writes a change set inside the caller's write transaction, each item in its own
// savepoint. Local changes not yet sent, local-only records and their parents are
// spared; columns that never travel are dropped from incoming rows.
ApplyResult apply(Database& db,
    const ServerChanges& changes,
    std::optional<qint64> cursor,
    bool full,
    const std::optional<QJsonObject>& caller,
    bool reverting,
    const QSet<QString>& keepIfRefused);

// The same write, fed a part at a time (a reply read as a stream): the deletions
// first, then each table's link sets and rows in the order of SyncTables::all(), each
// record at most once in a table, then finish(). Runs inside the caller's write
// transaction, which an exception from any step leaves to be rolled back.
class Applier
{
public:
    Applier(Database& db, bool full, bool reverting, const QSet<QString>& keepIfRefused);
    ~Applier();
    Applier(const Applier&) = delete;
    Applier& operator=(const Applier&) = delete;

    // The texts of numbers no JSON double holds (ServerChanges::numbersAsSent), kept by
    // the caller for as long as the rows they name are written.
    void setNumbersAsSent(const QHash<QString, QString>* texts);
    // Deletes the records named, children first. A record that the same changes also
    // send as a row (`sentRows`: the ids of a table's rows, asked only of the tables with
    // deletions) is not deleted: it is written with the rows, and keeps its children.
    void deleteRecords(const QHash<QString, QStringList>& deleted,
        const std::function<QSet<QString>(const QString& table)>& sentRows = {});
    void writeLinks(const SyncTable& table, const QString& parentId, const QList<QJsonObject>& links);
    void writeRows(const SyncTable& table, const QList<QJsonObject>& rows);
    // After the last rows of a table.
    void endRows(const SyncTable& table);
    ApplyResult finish(
        const QStringList& unreadable, std::optional<qint64> cursor, const std::optional<QJsonObject>& caller);

private:
    struct State;
    std::unique_ptr<State> d;
};

void upsertRow(Database& db, const SyncTable& table, const QJsonObject& row);
void insertRow(Database& db, const QString& table, const QJsonObject& row);
// JSON null -> NULL; whole 64-bit numbers and Booleans -> INTEGER; other numbers ->
// REAL; strings -> TEXT; arrays and objects -> NULL.
QVariant toDatabaseValue(const QJsonValue& value);

} // namespace SyncExchange
