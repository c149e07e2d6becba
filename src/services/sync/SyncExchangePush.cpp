#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/PortraitSyncState.h"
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

void dropEntry(Database& db, const QueuedRow& row)
{
    db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ? AND seq = ?"),
        { row.entity, row.recordId, row.seq });
}

// Gathered per table, turned into one JSON object at the end.
template <typename T> QJsonObject toObject(const QHash<QString, T>& byTable)
{
    QJsonObject out;
    for (auto it = byTable.begin(); it != byTable.end(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

void appendTo(QHash<QString, QJsonArray>& byTable, const QString& table, const QJsonValue& value)
{
    byTable[table].append(value);
}

// The outbox in push order: deletions first, children before parents; then the other
// changes, parents before children; then the rows of unlisted tables; by sequence
// number within each table. At most `window` rows (-1: all).
QList<QueuedRow> readOutbox(Database& db, qint64 window)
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
    db.visitRows(QStringLiteral("WITH RECURSIVE tables(entity) AS (\n"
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
        db.visitRows(QStringLiteral("SELECT record_id, seq FROM sync_outbox WHERE entity = ? AND (op = 'delete') = ? "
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
    const QList<QueuedRow>& queued,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    const PortraitSync::ReconcileScope& scope,
    bool& full);

// The ids as one JSON array, bound as a single parameter and read back with json_each.
QString idArray(const QStringList& ids)
{
    QJsonArray array;
    for (const QString& id : ids) {
        array.append(id);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The pushed columns of the queued rows that are still there, one statement per table,
// and for persons whether their portrait waits to be sent; by table, then id.
struct QueuedRows
{
    QHash<QString, QHash<QString, QJsonObject>> rows;
    QHash<QString, QSet<QString>> portraitPending;
};

QueuedRows readQueuedRows(Database& db, const QList<QueuedRow>& queued)
{
    QHash<QString, QStringList> idsByTable;
    for (const QueuedRow& entry : queued) {
        const SyncTable* table = SyncTables::find(entry.entity);
        if (table && !entry.isDelete && !table->importRule.isPivot()) {
            idsByTable[entry.entity].append(entry.recordId);
        }
    }
    QueuedRows out;
    for (auto it = idsByTable.begin(); it != idsByTable.end(); ++it) {
        const SyncTable* table = SyncTables::find(it.key());
        const QStringList columns = pushedColumnNames(db, *table);
        QStringList selected;
        for (const QString& name : columns) {
            selected.append(quoted(name));
        }
        const QString ids = idArray(it.value());
        QHash<QString, QJsonObject>& rows = out.rows[it.key()];
        for (const Row& row :
            db.fetchAll(QStringLiteral("SELECT %1 FROM %2 WHERE id IN (SELECT value FROM json_each(?))")
                            .arg(selected.join(QStringLiteral(", ")), quoted(table->name)),
                { ids })) {
            QJsonObject dict = rowToDict(row);
            rows.insert(dict.value(QLatin1String("id")).toString(), std::move(dict));
        }
        if (isPerson(table->name)) {
            out.portraitPending.insert(it.key(),
                db.fetchStringSet(QStringLiteral("SELECT id FROM %1 WHERE id IN (SELECT value FROM json_each(?)) AND "
                                                 "photo_hash IS NOT photo_local_hash")
                                      .arg(quoted(table->name)),
                    { ids }));
        }
    }
    return out;
}

} // namespace

QString quoted(const QString& identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool fullNext(Database& db)
{
    const QVariant value = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'full_next'"));
    return value.isValid() && value.toString() == QLatin1String("1");
}

QJsonObject rowToDict(const Row& row)
{
    QJsonObject out;
    const QStringList& names = row.names();
    for (int i = 0; i < row.size(); ++i) {
        switch (row.kindAt(i)) {
        case ValueKind::Null:
            out.insert(names.at(i), QJsonValue::Null);
            break;
        case ValueKind::Integer:
            out.insert(names.at(i), QJsonValue(row.integerAt(i)));
            break;
        case ValueKind::Real:
            out.insert(names.at(i), QJsonValue(row.realAt(i)));
            break;
        case ValueKind::Text:
            out.insert(names.at(i), QJsonValue(row.textAt(i)));
            break;
        case ValueKind::Blob:
        case ValueKind::Other:
            break;
        }
    }
    return out;
}

namespace {

// The pushed columns of each table, read once per batch (the schema does not change
// inside the batch's transaction).
thread_local QHash<QString, QStringList>* batchColumns = nullptr;

} // namespace

QStringList pushedColumnNames(Database& db, const SyncTable& table)
{
    if (batchColumns) {
        const auto found = batchColumns->constFind(table.name);
        if (found != batchColumns->constEnd()) {
            return found.value();
        }
    }
    const QStringList names = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table.name });
    if (names.isEmpty()) {
        throw SyncError::unknownTable(table.name);
    }
    const QStringList pushed = table.pushedColumns(names);
    if (batchColumns) {
        batchColumns->insert(table.name, pushed);
    }
    return pushed;
}

QList<QJsonObject> fetchRows(
    Database& db, const SyncTable& table, const QString& column, const QString& equals, bool dropLocalOnly)
{
    const QStringList columns = pushedColumnNames(db, table);
    QList<QJsonObject> out;
    if (dropLocalOnly && LocalOnly::hasMarks(db)) {
        const QList<Row> rows = db.fetchAll(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoted(table.name), quoted(column)), { equals });
        for (const Row& row : rows) {
            if (LocalOnly::isLocalOnly(db, table.name, row)) {
                continue;
            }
            QJsonObject dict = rowToDict(row);
            for (const QString& name : row.names()) {
                if (!columns.contains(name)) {
                    dict.remove(name);
                }
            }
            out.append(dict);
        }
        return out;
    }
    QStringList selected;
    for (const QString& name : columns) {
        selected.append(quoted(name));
    }
    const QList<Row> rows
        = db.fetchAll(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(selected.join(QStringLiteral(", ")), quoted(table.name), quoted(column)),
            { equals });
    out.reserve(rows.size());
    for (const Row& row : rows) {
        out.append(rowToDict(row));
    }
    return out;
}

bool portraitPending(Database& db, const QString& table, const QString& id)
{
    const QVariant value = db.fetchValue(
        QStringLiteral("SELECT photo_hash IS NOT photo_local_hash FROM %1 WHERE id = ?").arg(quoted(table)), { id });
    return value.isValid() && value.toLongLong() == 1;
}

PushBatch buildPush(Database& db, int limit, const QSet<QString>& skip, const QSet<QString>& carried, bool seed)
{
    const PortraitSync::ReconcileScope scope = PortraitSync::reconcileScope(db);
    // The outbox is read in push order a window at a time: a batch needs only its first
    // entries, and a long outbox is not read and sorted again for every batch.
    qint64 window = limit == unlimited ? -1 : qint64(limit) + carried.size() + 16;
    QHash<QString, QStringList> columns;
    batchColumns = &columns;
    struct Reset
    {
        ~Reset() { batchColumns = nullptr; }
    } reset;
    for (;;) {
        const QList<QueuedRow> queued = readOutbox(db, window);
        bool full = false;
        PushBatch batch = fillBatch(db, queued, limit, skip, carried, seed, scope, full);
        if (full || window < 0 || queued.size() < window) {
            return batch;
        }
        window *= 4;
    }
}

namespace {

PushBatch fillBatch(Database& db,
    const QList<QueuedRow>& queued,
    int limit,
    const QSet<QString>& skip,
    const QSet<QString>& carried,
    bool seed,
    const PortraitSync::ReconcileScope& scope,
    bool& full)
{

    QHash<QString, QJsonArray> rows;
    QHash<QString, QJsonArray> deletedIds;
    QHash<QString, QJsonObject> pivots;
    const QueuedRows stored = readQueuedRows(db, queued);
    PushBatch batch;
    int count = 0;
    std::optional<bool> marks;
    for (const QueuedRow& entry : queued) {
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
        if (!marks) {
            marks = LocalOnly::hasMarks(db);
        }
        if (*marks) {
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
                dropEntry(db, entry);
                continue;
            }
        }
        if (table->importRule.isPivot()) {
            QJsonArray links;
            for (const QJsonObject& link : fetchRows(db, *table, table->importRule.parent(), entry.recordId, true)) {
                links.append(link);
            }
            pivots[table->name].insert(entry.recordId, links);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        if (entry.isDelete) {
            appendTo(deletedIds, table->name, entry.recordId);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        // A stored row always has its id: an empty one is a row gone since it was queued.
        const auto tableRows = stored.rows.constFind(table->name);
        QJsonObject row = tableRows == stored.rows.constEnd() ? QJsonObject() : tableRows->value(entry.recordId);
        if (row.isEmpty()) {
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        if (!isPerson(table->name)) {
            appendTo(rows, table->name, row);
            batch.sentKeys.insert(key);
            batch.entries.append(consumed);
            ++count;
            continue;
        }
        // A person: the portrait hash goes only when it is due and nothing holds it back.
        const bool reconciling = scope.covers(key);
        const bool held = skip.contains(key) || (reconciling && row.value(QLatin1String("photo_hash")).isString());
        if (held) {
            if (carried.contains(key)) {
                continue;
            }
            row.remove(QStringLiteral("photo_hash"));
            appendTo(rows, table->name, row);
            batch.sentKeys.insert(key);
            batch.heldKeys.insert(key);
            ++count;
            continue;
        }
        if (reconciling) {
            row.remove(QStringLiteral("photo_hash"));
        } else if (stored.portraitPending.value(table->name).contains(entry.recordId)) {
            const QJsonValue hash = row.value(QLatin1String("photo_hash"));
            batch.sentHashes.insert(key, hash.isString() ? std::optional<QString>(hash.toString()) : std::nullopt);
            if (!row.contains(QLatin1String("photo_hash"))) {
                row.insert(QStringLiteral("photo_hash"), QJsonValue::Null);
            }
        } else {
            row.remove(QStringLiteral("photo_hash"));
        }
        appendTo(rows, table->name, row);
        batch.sentKeys.insert(key);
        batch.entries.append(consumed);
        ++count;
    }
    batch.body.insert(QStringLiteral("protocol"), protocolVersion);
    batch.body.insert(QStringLiteral("rows"), toObject(rows));
    batch.body.insert(QStringLiteral("deleted_ids"), toObject(deletedIds));
    batch.body.insert(QStringLiteral("pivots"), toObject(pivots));
    if (seed) {
        batch.body.insert(QStringLiteral("portraits_seed"), true);
    }
    return batch;
}

} // namespace

bool hasQueuedDeletion(Database& db)
{
    return db.fetchValue(QStringLiteral("WITH RECURSIVE tables(entity) AS (\n"
                                        "  SELECT MIN(entity) FROM sync_outbox\n"
                                        "  UNION ALL\n"
                                        "  SELECT (SELECT MIN(o.entity) FROM sync_outbox o WHERE o.entity > "
                                        "tables.entity)\n"
                                        "  FROM tables WHERE tables.entity IS NOT NULL)\n"
                                        "SELECT EXISTS (SELECT 1 FROM tables t WHERE t.entity IS NOT NULL AND EXISTS "
                                        "(SELECT 1 FROM sync_outbox o WHERE o.entity = t.entity AND (o.op = 'delete') "
                                        "= 1))"))
               .toLongLong()
        != 0;
}

qint64 clearSent(Database& db, const QList<OutboxEntry>& entries)
{
    // Up to 200 entries a statement: a row goes only when its sequence number is unchanged.
    qint64 total = 0;
    constexpr qsizetype chunk = 200;
    for (qsizetype start = 0; start < entries.size(); start += chunk) {
        const qsizetype end = std::min(entries.size(), start + chunk);
        QStringList tuples;
        QVariantList args;
        for (qsizetype i = start; i < end; ++i) {
            tuples.append(QStringLiteral("(?, ?, ?)"));
            args << entries.at(i).entity << entries.at(i).recordId << entries.at(i).seq;
        }
        db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE (entity, record_id, seq) IN (VALUES %1)")
                       .arg(tuples.join(QStringLiteral(", "))),
            args);
        total += db.changes();
    }
    return total;
}

} // namespace SyncExchange
