/*
 * Generates the SQL text of the triggers that record local changes in the outbox; nothing is
 * executed here. Each table gets an insert, an update and a delete trigger, which share one guard
 * and one enqueue body. The body advances a counter in sync_state and stamps the entry with it, so
 * a later change to the same record carries a higher number.
 */
#include "services/sync/SyncOutboxTriggers.h"

namespace SyncOutboxTriggers {

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Ends inside the WHEN condition, so a caller can extend it with AND before adding BEGIN. The
// event text brings its own surrounding spaces.
QString head(const QString& table, const char* suffix, const char* event)
{
    return QStringLiteral("CREATE TRIGGER sync_outbox_") + table + QLatin1String(suffix) + QLatin1String(event)
        + quoted(table) + QStringLiteral(" WHEN ") + guard();
}

} // namespace

// If the row is missing, the comparison yields NULL and the triggers do not fire.
QString guard()
{
    return QStringLiteral("(SELECT value FROM sync_state WHERE key = 'applying_pull') = '0'");
}

// The counter must advance before the insert reads it: at 41, the entry gets 42. A record has one
// entry, so an upsert followed by a delete leaves just the delete, under the newer number.
// recordExpression is inserted as SQL, not as a quoted literal.
QString enqueue(const QString& table, const QString& recordExpression, const QString& operation)
{
    // An upsert rather than "INSERT OR REPLACE": inside a trigger fired by a foreign-key
    // action (ON DELETE SET NULL), SQLite applies the action's ABORT policy instead of
    // REPLACE, so a row already waiting in the outbox would make the user's delete fail.
    return QStringLiteral("UPDATE sync_state SET value = CAST(value AS INTEGER) + 1 WHERE key = 'outbox_seq';\n"
                          "INSERT INTO sync_outbox (entity, record_id, op, seq)\n"
                          "VALUES ('")
        + table + QStringLiteral("', ") + recordExpression + QStringLiteral(", '") + operation
        + QStringLiteral("',\n        (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'))\n"
                         "ON CONFLICT (entity, record_id) DO UPDATE SET op = excluded.op, seq = excluded.seq;");
}

// An update that changes no pushed column queues nothing; IS NOT also catches changes to or from
// NULL. The column list must not be empty, or the condition would become "AND ()", which is not
// valid SQL.
QStringList rowTable(const QString& table, const QStringList& pushedColumns)
{
    QStringList terms;
    for (const QString& c : pushedColumns) {
        terms.append(QStringLiteral("OLD.") + quoted(c) + QStringLiteral(" IS NOT NEW.") + quoted(c));
    }
    const QString upsert = enqueue(table, QStringLiteral("NEW.id"), QStringLiteral("upsert"));
    return {
        head(table, "_ins", " AFTER INSERT ON ") + QStringLiteral(" BEGIN ") + upsert + QStringLiteral(" END"),
        head(table, "_upd", " AFTER UPDATE ON ") + QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR "))
            + QStringLiteral(") BEGIN ") + upsert + QStringLiteral(" END"),
        head(table, "_del", " AFTER DELETE ON ") + QStringLiteral(" BEGIN ")
            + enqueue(table, QStringLiteral("OLD.id"), QStringLiteral("delete")) + QStringLiteral(" END"),
    };
}

// Entries are keyed by the parent, and even a removed link is queued as an upsert, because the
// push sends the parent's current links as a whole. Moving a link from parent 3 to parent 7 queues
// both, so that each list is sent again.
QStringList pivotTable(const QString& table, const QString& parent)
{
    const QString newParent = QStringLiteral("NEW.") + quoted(parent);
    const QString oldParent = QStringLiteral("OLD.") + quoted(parent);
    const QString upsert = QStringLiteral("upsert");
    return {
        head(table, "_ins", " AFTER INSERT ON ") + QStringLiteral(" BEGIN ") + enqueue(table, newParent, upsert)
            + QStringLiteral(" END"),
        head(table, "_upd", " AFTER UPDATE ON ") + QStringLiteral(" BEGIN ") + enqueue(table, newParent, upsert)
            + QLatin1Char(' ') + enqueue(table, oldParent, upsert) + QStringLiteral(" END"),
        head(table, "_del", " AFTER DELETE ON ") + QStringLiteral(" BEGIN ") + enqueue(table, oldParent, upsert)
            + QStringLiteral(" END"),
    };
}

// Relies on the exact text that head() produces, including the space after "_upd"; change the two
// together.
QStringList updateTriggerOnly(const QString& table, const QStringList& statements)
{
    const QString prefix = QStringLiteral("CREATE TRIGGER sync_outbox_") + table + QStringLiteral("_upd ");
    QStringList out;
    for (const QString& s : statements) {
        if (s.startsWith(prefix)) {
            out.append(s);
        }
    }
    return out;
}

} // namespace SyncOutboxTriggers
