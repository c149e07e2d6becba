#include <algorithm>

#include "db/Database.h"
#include "services/sync/JsonWriter.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace SyncExchange {

namespace {

constexpr int protocolVersion = 12;

struct QueuedRow
{
    QString entity;
    QString recordId;
    bool isDelete = false;
    qint64 seq = 0;
};

bool isPerson(const QString& table)
{
    return table == QLatin1String("students") || table == QLatin1String("teachers");
}

void dropEntry(Database& db, PushStatements* statements, const QueuedRow& row)
{
    PushSql::execute(db,
        statements,
        QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ? AND seq = ?"),
        { row.entity, row.recordId, row.seq });
}

// One member of the body ("rows", "deleted_ids" or "pivots"): a JSON value per table,
// the tables in the order first met.
class Section
{
public:
    // The open array (or object) of the table, begun on first use.
    JsonWriter& of(const QString& table, bool object = false)
    {
        auto found = m_byTable.find(table);
        if (found == m_byTable.end()) {
            m_order.append(table);
            found = m_byTable.insert(table, JsonWriter());
            if (object) {
                found->beginObject();
            } else {
                found->beginArray();
            }
            m_objects.insert(table, object);
        }
        return *found;
    }

    void writeTo(JsonWriter& out)
    {
        out.beginObject();
        for (const QString& table : std::as_const(m_order)) {
            JsonWriter& values = m_byTable[table];
            if (m_objects.value(table)) {
                values.endObject();
            } else {
                values.endArray();
            }
            out.key(table);
            out.raw(values.bytes());
        }
        out.endObject();
    }

private:
    QStringList m_order;
    QHash<QString, JsonWriter> m_byTable;
    QHash<QString, bool> m_objects;
};

// The column names as JSON strings, written once per statement; an empty one for a
// column that is not pushed.
QList<QByteArray> columnKeys(const QStringList& names, const QStringList* pushed = nullptr)
{
    QList<QByteArray> out;
    out.reserve(names.size());
    for (const QString& name : names) {
        QByteArray key;
        if (!pushed || pushed->contains(name)) {
            JsonWriter::appendString(key, name);
        }
        out.append(key);
    }
    return out;
}

// The pushed members of a row, in column order: integers exactly, blobs left out.
void writeMembers(JsonWriter& out, const RowValues& row, const QList<QByteArray>& keys)
{
    for (int i = 0; i < int(keys.size()); ++i) {
        const QByteArray& key = keys.at(i);
        if (key.isEmpty()) {
            continue;
        }
        switch (row.kindAt(i)) {
        case ValueKind::Null:
            out.quotedKey(key);
            out.null();
            break;
        case ValueKind::Integer:
            out.quotedKey(key);
            out.integer(row.integerAt(i));
            break;
        case ValueKind::Real:
            out.quotedKey(key);
            out.real(row.realAt(i));
            break;
        case ValueKind::Text:
            out.quotedKey(key);
            out.string(row.textViewAt(i));
            break;
        case ValueKind::Blob:
        case ValueKind::Other:
            break;
        }
    }
}

// The outbox in push order: deletions first, children before parents; then the other
// changes, parents before children; then the rows of unlisted tables; by sequence
// number within each table. At most `window` rows (-1: all).
QList<QueuedRow> readOutbox(Database& db, PushStatements* statements, qint64 window)
{
    // The groups (table, deletion or not) present, put in push order; then each group's
    // rows by sequence number, until the window is full.
    struct Group
    {
        QString entity;
        bool isDelete = false;
    };
    QList<Group> groups;
    // The tables are walked from one to the next through the outbox's index, so a long
    // outbox of few tables is not read whole for every batch.
    PushSql::visitRows(db,
        statements,
        QStringLiteral("WITH RECURSIVE tables(entity) AS (\n"
                       "  SELECT MIN(entity) FROM sync_outbox\n"
                       "  UNION ALL\n"
                       "  SELECT (SELECT MIN(o.entity) FROM sync_outbox o WHERE o.entity > tables.entity)\n"
                       "  FROM tables WHERE tables.entity IS NOT NULL)\n"
                       "SELECT t.entity, k.d FROM tables t CROSS JOIN (SELECT 0 AS d UNION ALL SELECT 1) k\n"
                       "WHERE t.entity IS NOT NULL\n"
                       "  AND EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = t.entity AND (o.op = "
                       "'delete') = k.d)"),
        {},
        [&groups](const RowValues& row) {
            groups.append({ row.textAt(0), row.integerAt(1) != 0 });
            return true;
        });
    groups = SyncTables::pushOrder(
        std::move(groups),
        [](const Group& g) { return g.entity; },
        [](const Group& g) { return g.isDelete; },
        [](const Group&) { return qint64(0); });
    QList<QueuedRow> out;
    for (const Group& group : groups) {
        const qint64 left = window < 0 ? -1 : window - out.size();
        if (left == 0) {
            break;
        }
        PushSql::visitRows(db,
            statements,
            QStringLiteral("SELECT record_id, seq FROM sync_outbox WHERE entity = ? AND (op = 'delete') = ? "
                           "ORDER BY seq LIMIT ?"),
            { group.entity, group.isDelete ? 1 : 0, left },
            [&out, &group](const RowValues& row) {
                out.append({ group.entity, row.textAt(0), group.isDelete, row.integerAt(1) });
                return true;
            });
    }
    return out;
}

PushBatch fillBatch(Database& db,
    PushStatements* statements,
    const QList<QueuedRow>& queued,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    const PortraitSync::ReconcileScope& scope,
    bool marks,
    bool& full);

// The stored row of a queued record, already written as the members of its JSON
// object. For persons "photo_hash" is kept apart: whether it travels is decided per
// batch.
struct StoredRow
{
    qsizetype begin = 0; // of its members in QueuedRows::members
    qsizetype size = -1; // -1: no stored row (the record is gone)
    ValueKind hashKind = ValueKind::Null; // of "photo_hash"; Other when the table has none
    QString hash;
    bool portraitPending = false;
};

// The pushed columns of the queued rows that are still there, read with one statement
// per table, and for persons whether their portrait waits to be sent.
struct QueuedRows
{
    QByteArray members; // every row's members, one after the other
    QList<StoredRow> byEntry; // in the order of the queued entries

    QByteArrayView membersOf(const StoredRow& row) const { return QByteArrayView(members).sliced(row.begin, row.size); }
};

QueuedRows readQueuedRows(Database& db, PushStatements* statements, const QList<QueuedRow>& queued)
{
    // Per table, the queued entries to read: their ids, and where each goes.
    QHash<QString, QHash<QString, qsizetype>> entriesByTable;
    for (qsizetype i = 0; i < queued.size(); ++i) {
        const QueuedRow& entry = queued.at(i);
        const SyncTable* table = SyncTables::find(entry.entity);
        if (table && !entry.isDelete && !table->importRule.isPivot()) {
            entriesByTable[entry.entity].insert(entry.recordId, i);
        }
    }
    QueuedRows out;
    out.byEntry.resize(queued.size());
    JsonWriter writer;
    for (auto it = entriesByTable.begin(); it != entriesByTable.end(); ++it) {
        const SyncTable* table = SyncTables::find(it.key());
        const QStringList columns = pushedColumnNames(db, *table);
        const bool person = isPerson(table->name);
        QStringList selected;
        for (const QString& name : columns) {
            selected.append(quoted(name));
        }
        const int count = int(columns.size());
        const int idColumn = int(columns.indexOf(QLatin1String("id")));
        const int hashColumn = person ? int(columns.indexOf(QLatin1String("photo_hash"))) : -1;
        if (person) {
            // Whether the portrait differs from the one agreed with the server, read alongside.
            selected.append(QStringLiteral("photo_hash IS NOT photo_local_hash"));
        }
        QList<QByteArray> keys = columnKeys(columns);
        if (hashColumn >= 0) {
            keys[hashColumn].clear();
        }
        const QHash<QString, qsizetype>& entries = it.value();
        // The ids as one JSON array, bound as a single parameter and read back with json_each.
        JsonWriter ids;
        ids.beginArray();
        for (auto id = entries.begin(); id != entries.end(); ++id) {
            ids.string(id.key());
        }
        ids.endArray();
        PushSql::visitRows(db,
            statements,
            QStringLiteral("SELECT %1 FROM %2 WHERE id IN (SELECT value FROM json_each(?))")
                .arg(selected.join(QStringLiteral(", ")), quoted(table->name)),
            { QString::fromUtf8(ids.bytes()) },
            [&](const RowValues& row) {
                // A row is found again by its id: one that is not a text cannot be.
                if (idColumn < 0 || row.kindAt(idColumn) != ValueKind::Text) {
                    return true;
                }
                const auto at = entries.constFind(row.textAt(idColumn));
                if (at == entries.constEnd()) {
                    return true;
                }
                StoredRow& stored = out.byEntry[at.value()];
                const qsizetype start = writer.bytes().size();
                writer.beginObject();
                writeMembers(writer, row, keys);
                writer.endObject();
                stored.begin = start + 1;
                stored.size = writer.bytes().size() - start - 2;
                if (person) {
                    stored.hashKind = hashColumn >= 0 ? row.kindAt(hashColumn) : ValueKind::Other;
                    if (stored.hashKind == ValueKind::Text) {
                        stored.hash = row.textAt(hashColumn);
                    }
                    stored.portraitPending = row.kindAt(count) == ValueKind::Integer && row.integerAt(count) == 1;
                }
                return true;
            });
    }
    out.members = writer.take();
    return out;
}

// The parent's current links as a JSON array; with local-only records (`marks`: some
// were marked when the batch began), those that stay on this computer are left out.
void writeLinks(JsonWriter& out,
    Database& db,
    PushStatements* statements,
    const SyncTable& table,
    const QString& parentId,
    bool marks)
{
    const QStringList columns = pushedColumnNames(db, table);
    const QString column = table.importRule.parent();
    out.beginArray();
    if (marks && LocalOnly::hasMarks(db)) {
        const QList<Row> rows = db.fetchAll(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoted(table.name), quoted(column)), { parentId });
        QList<QByteArray> keys;
        for (const Row& row : rows) {
            if (LocalOnly::isLocalOnly(db, table.name, row)) {
                continue;
            }
            if (keys.isEmpty()) {
                keys = columnKeys(row.names(), &columns);
            }
            out.beginObject();
            writeMembers(out, row, keys);
            out.endObject();
        }
        out.endArray();
        return;
    }
    QStringList selected;
    for (const QString& name : columns) {
        selected.append(quoted(name));
    }
    const QList<QByteArray> keys = columnKeys(columns);
    PushSql::visitRows(db,
        statements,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(selected.join(QStringLiteral(", ")), quoted(table.name), quoted(column)),
        { parentId },
        [&out, &keys](const RowValues& row) {
            out.beginObject();
            writeMembers(out, row, keys);
            out.endObject();
            return true;
        });
    out.endArray();
}

} // namespace

namespace {

// The pushed columns of each table, read once per batch (the schema does not change
// inside the batch's transaction).
thread_local QHash<QString, QStringList>* batchColumns = nullptr;
// The push's kept statements while a batch is built, if it has any.
thread_local PushStatements* batchStatements = nullptr;

} // namespace

QStringList pushedColumnNames(Database& db, const SyncTable& table)
{
    if (batchColumns) {
        const auto found = batchColumns->constFind(table.name);
        if (found != batchColumns->constEnd()) {
            return found.value();
        }
    }
    QStringList names;
    PushSql::visitRows(db,
        batchStatements,
        QStringLiteral("SELECT name FROM pragma_table_info(?)"),
        { table.name },
        [&names](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Null) {
                names.append(row.textAt(0));
            }
            return true;
        });
    if (names.isEmpty()) {
        throw SyncError::unknownTable(table.name);
    }
    const QStringList pushed = table.pushedColumns(names);
    if (batchColumns) {
        batchColumns->insert(table.name, pushed);
    }
    return pushed;
}

PushBatch buildPush(Database& db,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    PushStatements* statements,
    const QList<OutboxEntry>& travelling)
{
    const PortraitSync::ReconcileScope scope = PortraitSync::reconcileScope(db);
    // Asked once for the batch: entries of local-only records are dropped only when a
    // record is marked (the usual state has none).
    const bool marks = LocalOnly::hasMarks(db);
    // The outbox is read in push order a window at a time: a batch needs only its first
    // entries, and a long outbox is not read and sorted again for every batch. The window
    // holds the entries the batch can take, those it skips, and one more that tells the
    // batch is full; with marks, some room for the entries dropped on the way.
    qint64 window = limit == unlimited ? -1 : qint64(limit) + carried.size() + travelling.size() + (marks ? 16 : 1);
    // The entries of a batch on its way are left out as its reply's clearing will remove
    // them: those whose sequence number is unchanged.
    QHash<std::pair<QString, QString>, qint64> away;
    for (const OutboxEntry& entry : travelling) {
        away.insert({ entry.entity, entry.recordId }, entry.seq);
    }
    QHash<QString, QStringList> columns;
    batchColumns = &columns;
    batchStatements = statements;
    struct Reset
    {
        ~Reset()
        {
            batchColumns = nullptr;
            batchStatements = nullptr;
        }
    } reset;
    for (;;) {
        QList<QueuedRow> queued = readOutbox(db, statements, window);
        const qsizetype read = queued.size();
        if (!away.isEmpty()) {
            queued.removeIf([&away](const QueuedRow& row) {
                const auto found = away.constFind({ row.entity, row.recordId });
                return found != away.constEnd() && found.value() == row.seq;
            });
        }
        bool full = false;
        PushBatch batch = fillBatch(db, statements, queued, limit, skip, carried, seed, scope, marks, full);
        if (full || window < 0 || read < window) {
            return batch;
        }
        window *= 4;
    }
}

namespace {

PushBatch fillBatch(Database& db,
    PushStatements* statements,
    const QList<QueuedRow>& queued,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    const PortraitSync::ReconcileScope& scope,
    bool marks,
    bool& full)
{
    Section rows;
    Section deletedIds;
    Section pivots;
    const QueuedRows stored = readQueuedRows(db, statements, queued);
    PushBatch batch;
    int count = 0;
    // A stored row as the next element of its table's array, with its portrait hash or not.
    auto sendRow = [&rows, &stored](const QString& table, const StoredRow& row, bool withHash) {
        JsonWriter& out = rows.of(table);
        out.beginObject();
        out.rawMembers(stored.membersOf(row));
        if (withHash) {
            out.key(QLatin1String("photo_hash"));
            if (row.hashKind == ValueKind::Text) {
                out.string(row.hash);
            } else {
                out.null();
            }
        }
        out.endObject();
    };
    for (qsizetype index = 0; index < queued.size(); ++index) {
        const QueuedRow& entry = queued.at(index);
        if (limit != unlimited && count >= limit) {
            full = true;
            break;
        }
        const QString key = LocalOnlyRules::recordKey(entry.entity, entry.recordId);
        const OutboxEntry consumed { entry.entity, entry.recordId, entry.seq };
        const SyncTable* table = SyncTables::find(entry.entity);
        if (!table) {
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        if (marks) {
            bool drop = false;
            if (table->importRule.isPivot()) {
                const auto parent = LocalOnly::parentTable(db, table->name, table->importRule.parent());
                drop = parent && LocalOnly::isLocalOnly(db, *parent, entry.recordId);
            } else if (entry.isDelete) {
                if (LocalOnly::isMarked(db, table->name, entry.recordId)) {
                    LocalOnly::unmark(db, table->name, { entry.recordId });
                    drop = true;
                }
            } else {
                drop = LocalOnly::isLocalOnly(db, table->name, entry.recordId);
            }
            if (drop) {
                dropEntry(db, statements, entry);
                continue;
            }
        }
        if (table->importRule.isPivot()) {
            JsonWriter& parents = pivots.of(table->name, true);
            parents.key(entry.recordId);
            writeLinks(parents, db, statements, *table, entry.recordId, marks);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        if (entry.isDelete) {
            deletedIds.of(table->name).string(entry.recordId);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        const StoredRow* row = stored.byEntry.at(index).size < 0 ? nullptr : &stored.byEntry.at(index);
        if (!row) {
            // The record is gone since it was queued: the entry is consumed, nothing sent.
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        if (!isPerson(table->name)) {
            sendRow(table->name, *row, false);
            batch.sentKeys.insert(key);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        // A person: the portrait hash goes only when it is due and nothing holds it back.
        const bool reconciling = scope.covers(key);
        const bool held = skip.contains(key) || (reconciling && row->hashKind == ValueKind::Text);
        if (held) {
            if (carried.contains(key)) {
                continue;
            }
            sendRow(table->name, *row, false);
            batch.sentKeys.insert(key);
            batch.heldKeys.insert(key);
            ++count;
            continue;
        }
        const bool withHash = !reconciling && row->portraitPending;
        if (withHash) {
            batch.sentHashes.insert(
                key, row->hashKind == ValueKind::Text ? std::optional<QString>(row->hash) : std::nullopt);
        }
        sendRow(table->name, *row, withHash);
        batch.sentKeys.insert(key);
        batch.entries.append(consumed);
        ++count;
    }
    JsonWriter body;
    body.beginObject();
    body.key(QLatin1String("protocol"));
    body.integer(protocolVersion);
    body.key(QLatin1String("rows"));
    rows.writeTo(body);
    body.key(QLatin1String("deleted_ids"));
    deletedIds.writeTo(body);
    body.key(QLatin1String("pivots"));
    pivots.writeTo(body);
    if (seed) {
        body.key(QLatin1String("portraits_seed"));
        body.boolean(true);
    }
    body.endObject();
    batch.body = body.take();
    batch.seed = seed;
    return batch;
}

} // namespace

} // namespace SyncExchange
