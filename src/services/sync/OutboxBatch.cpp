#include "services/sync/OutboxBatch.h"

#include <optional>

#include "db/Database.h"
#include "db/Row.h"

namespace OutboxBatch {

namespace {

// Above this the next row id is no longer the largest plus one (SQLite then picks free
// ids at random), so "inserted after" could not be told by the row id.
constexpr qint64 kHighestOrderedRowId = qint64(1) << 62;

void setApplyingPull(Database& db, const char* value)
{
    db.execute(
        QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'applying_pull'"), { QString::fromLatin1(value) });
}

} // namespace

void insertQueued(Database& db, const QString& table, const std::function<void()>& insert)
{
    const bool triggerQueues
        = db.fetchValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                                       "name = 'sync_outbox_' || ? || '_ins') AND (SELECT value FROM sync_state "
                                       "WHERE key = 'applying_pull') = '0'"),
                { table })
              .toInt()
        == 1;
    const QString quoted
        = QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    const qint64 before = triggerQueues
        ? db.fetchValue(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM ") + quoted).toLongLong()
        : 0;
    if (!triggerQueues || before >= kHighestOrderedRowId) {
        insert();
        return;
    }
    // The guard every outbox trigger checks, held for these inserts only; a failure
    // gives it back before the error goes on (the caller's rollback would as well).
    setApplyingPull(db, "1");
    try {
        insert();
    } catch (...) {
        setApplyingPull(db, "0");
        throw;
    }
    setApplyingPull(db, "0");
    const std::optional<Row> range = db.fetchOne(
        QStringLiteral("SELECT COUNT(*), COALESCE(MAX(rowid), 0) FROM ") + quoted + QStringLiteral(" WHERE rowid > ?"),
        { before });
    const qint64 inserted = range ? range->at(0).toLongLong() : 0;
    if (inserted == 0) {
        return;
    }
    const qint64 seq
        = db.fetchValue(QStringLiteral("SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'"))
              .toLongLong();
    // The new rows' row ids follow each other from the largest before them, so that a
    // row's place among them is its row id less that one: their sequence numbers come
    // from it without numbering the rows by a window (an ordering table filled and
    // emptied for every row, a tenth of the cost of each inserted row). Should the ids
    // leave gaps, the rows are numbered one by one.
    const bool consecutive = range->at(1).toLongLong() - before == inserted;
    const QString place
        = consecutive ? QStringLiteral("rowid - ?3") : QStringLiteral("row_number() OVER (ORDER BY rowid)");
    db.execute(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT ?1, id, 'upsert', ?2 + ")
            + place + QStringLiteral(" FROM ") + quoted
            + QStringLiteral(" WHERE rowid > ?3 ORDER BY rowid ON CONFLICT (entity, record_id) DO UPDATE SET "
                             "op = excluded.op, seq = excluded.seq"),
        { table, seq, before });
    db.execute(QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'outbox_seq'"), { seq + inserted });
}

} // namespace OutboxBatch
