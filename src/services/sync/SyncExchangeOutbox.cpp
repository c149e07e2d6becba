/*
 * Answers whether the outbox holds a queued deletion and removes a given batch of entries from it.
 * Entries are matched by table, record id and sequence number together, so a record queued again
 * after the batch was read keeps its newer entry. Both queries go through PushSql with the
 * statements object the caller passes in.
 */
#include <algorithm>

#include "db/Database.h"
#include "services/sync/JsonWriter.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncExchange.h"

namespace SyncExchange {

// Steps from one table name to the next greater one, then probes each for a deletion. On an empty
// outbox MIN yields NULL, which is filtered out, so the answer is false.
bool hasQueuedDeletion(Database& db, PushStatements* statements)
{
    return PushSql::fetchValue(db,
               statements,
               QStringLiteral("WITH RECURSIVE tables(entity) AS (\n"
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

qint64 clearSent(Database& db, const QList<OutboxEntry>& entries, PushStatements* statements)
{
    if (entries.isEmpty()) {
        return 0;
    }
    // One statement for the batch, given {entity: {record id: sequence number}}: each
    // entry is one lookup through the outbox's key (CROSS JOIN keeps the list outside),
    // and its row goes only when its sequence number is unchanged.
    QList<std::pair<QString, JsonWriter>> byEntity;
    // Entries (students, a, 5), (students, b, 7) and (teachers, c, 6) become
    // {"students":{"a":5,"b":7},"teachers":{"c":6}}.
    for (const OutboxEntry& entry : entries) {
        auto it = std::find_if(
            byEntity.begin(), byEntity.end(), [&entry](const auto& e) { return e.first == entry.entity; });
        if (it == byEntity.end()) {
            byEntity.append({ entry.entity, JsonWriter() });
            it = byEntity.end() - 1;
            it->second.beginObject();
        }
        it->second.key(entry.recordId);
        it->second.integer(entry.seq);
    }
    JsonWriter list;
    list.beginObject();
    for (auto& [entity, ids] : byEntity) {
        // Each inner object was left open while entries were added, so it must be closed before
        // its bytes are embedded.
        ids.endObject();
        list.key(entity);
        list.raw(ids.bytes());
    }
    list.endObject();
    PushSql::execute(db,
        statements,
        QStringLiteral("DELETE FROM sync_outbox WHERE rowid IN (\n"
                       "  SELECT o.rowid FROM json_each(?) AS t CROSS JOIN json_each(t.value) AS e\n"
                       "  CROSS JOIN sync_outbox AS o\n"
                       "    ON o.entity = t.key AND o.record_id = e.key AND o.seq = e.value)"),
        { QString::fromUtf8(list.take()) });
    // Lower than the number of entries when some were queued again or already gone.
    return db.changes();
}

} // namespace SyncExchange
