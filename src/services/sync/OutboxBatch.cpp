#include "services/sync/OutboxBatch.h"

#include "db/Database.h"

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
    const qint64 inserted
        = db.fetchValue(
                QStringLiteral("SELECT COUNT(*) FROM ") + quoted + QStringLiteral(" WHERE rowid > ?"), { before })
              .toLongLong();
    if (inserted == 0) {
        return;
    }
    const qint64 seq
        = db.fetchValue(QStringLiteral("SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'"))
              .toLongLong();
    db.execute(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT ?, id, 'upsert', ? + "
                              "row_number() OVER (ORDER BY rowid) FROM ")
            + quoted
            + QStringLiteral(" WHERE rowid > ? ORDER BY rowid ON CONFLICT (entity, record_id) DO UPDATE SET "
                             "op = excluded.op, seq = excluded.seq"),
        { table, seq, before });
    db.execute(QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'outbox_seq'"), { seq + inserted });
}

} // namespace OutboxBatch
