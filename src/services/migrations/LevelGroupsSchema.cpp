/*
 * Builds the SQL that creates `year_level_groups`, seeds it from the older split settings and, for
 * an administrator, queues the seeded rows for sync. The order of the statements matters: rows
 * must exist before they are queued, and the outbox counter is raised last. They also read
 * `branches`, which v50 creates.
 */
#include "services/migrations/LevelGroupsSchema.h"

#include "services/sync/SyncOutboxTriggers.h"

namespace LevelGroupsSchema {

const QStringList& columns()
{
    static const QStringList c {
        QStringLiteral("id"),
        QStringLiteral("year_id"),
        QStringLiteral("branch"),
        QStringLiteral("level"),
        QStringLiteral("group_count"),
    };
    return c;
}

const QString& uuidExpression()
{
    // Gives groups of 8, 4, 4, 4 and 12 hex digits. Each substr from 2 drops one of four random
    // digits to make room for the fixed version digit 4, or for a variant digit drawn from 8, 9, a
    // and b.
    static const QString e = QStringLiteral(
        "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), "
        "2)\n"
        "    || '-' || substr('89ab', 1 + (abs(random()) % 4), 1) || substr(lower(hex(randomblob(2))), 2)\n"
        "    || '-' || lower(hex(randomblob(6)))");
    return e;
}

QStringList v51Statements(const QStringList& pushedColumns, bool callerIsAdmin)
{
    // A split first year gives 2 groups, an unsplit one 1; both lie within the CHECK bounds.
    // Settings whose year or option does not exist are skipped.
    QStringList statements {
        QStringLiteral("CREATE TABLE year_level_groups (\n"
                       "    id TEXT PRIMARY KEY NOT NULL,\n"
                       "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
                       "    branch INTEGER NOT NULL,\n"
                       "    level TEXT NOT NULL CHECK (level IN ('BAC1', 'BAC2', 'BAC3')),\n"
                       "    group_count INTEGER NOT NULL CHECK (group_count BETWEEN ")
            + QString::number(minGroupCount) + QStringLiteral(" AND ") + QString::number(maxGroupCount)
            + QStringLiteral(")\n)"),
        QStringLiteral("CREATE UNIQUE INDEX idx_year_level_groups_key ON year_level_groups(year_id, branch, level)"),
        QStringLiteral("INSERT INTO year_level_groups (id, year_id, branch, level, group_count)\nSELECT ")
            + uuidExpression()
            + QStringLiteral(", s.year_id, s.branch, 'BAC1', CASE WHEN s.bac1_split <> 0 THEN 2 ELSE 1 END\n"
                             "FROM year_branch_settings s\n"
                             "WHERE s.year_id IN (SELECT id FROM academic_years) AND s.branch IN (SELECT number FROM "
                             "branches)\n"
                             "ORDER BY s.year_id, s.branch"),
    };
    // The seeding runs before the triggers exist, so it queues nothing by itself.
    statements.append(SyncOutboxTriggers::rowTable(QStringLiteral("year_level_groups"), pushedColumns));
    if (callerIsAdmin) {
        // Sequence numbers continue from the stored counter: with outbox_seq at 40, three rows get
        // 41, 42 and 43.
        statements.append(
            QStringLiteral("INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n"
                           "SELECT 'year_level_groups', id, 'upsert',\n"
                           "       (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq')\n"
                           "           + ROW_NUMBER() OVER (ORDER BY year_id, branch, level)\n"
                           "FROM year_level_groups"));
        // Raises the counter to the highest number used, 43 in that example, and never lowers it;
        // COALESCE covers an empty outbox.
        statements.append(
            QStringLiteral("UPDATE sync_state\n"
                           "SET value = MAX(CAST(value AS INTEGER), (SELECT COALESCE(MAX(seq), 0) FROM sync_outbox))\n"
                           "WHERE key = 'outbox_seq'"));
    }
    return statements;
}

} // namespace LevelGroupsSchema
