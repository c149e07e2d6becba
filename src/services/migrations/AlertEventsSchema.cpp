/*
 * Builds the SQL texts that replace `alert_events` with a table accepting a longer list of rules;
 * nothing is executed here. The rule list feeds the CHECK constraint, and the caller's column list
 * goes on to the outbox triggers. The statements must run in the order returned.
 */
#include "services/migrations/AlertEventsSchema.h"

#include "services/sync/SyncOutboxTriggers.h"

namespace AlertEventsSchema {

const QStringList& rules()
{
    static const QStringList r {
        QStringLiteral("absence_series"),
        QStringLiteral("absences_repeated"),
        QStringLiteral("notes"),
        QStringLiteral("grades"),
        QStringLiteral("absences_week"),
    };
    return r;
}

QStringList v49Statements(const QStringList& pushedColumns)
{
    // Each rule becomes an SQL text literal, so the constraint reads rule IN
    // ('absence_series','absences_repeated',...). A rule text must hold no apostrophe, as none is
    // escaped here.
    QStringList quotedRules;
    for (const QString& rule : rules()) {
        quotedRules.append(QLatin1Char('\'') + rule + QLatin1Char('\''));
    }
    // SQLite cannot change a CHECK in place, hence the copy into a second table. DROP TABLE also
    // removes the old index, which frees its name.
    QStringList statements {
        QStringLiteral("CREATE TABLE alert_events_v49 (\n"
                       "    id TEXT PRIMARY KEY NOT NULL,\n"
                       "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
                       "    rule TEXT NOT NULL CHECK (rule IN (")
            + quotedRules.join(QLatin1Char(','))
            + QStringLiteral(")),\n"
                             "    course_id TEXT REFERENCES courses(id) ON DELETE CASCADE,\n"
                             "    action TEXT NOT NULL CHECK (action IN ('resolved','reopened')),\n"
                             "    teacher_id TEXT REFERENCES teachers(id) ON DELETE SET NULL,\n"
                             "    at TEXT NOT NULL,\n"
                             "    comment TEXT\n"
                             ")"),
        QStringLiteral(
            "INSERT INTO alert_events_v49 (id, student_id, rule, course_id, action, teacher_id, at, comment)\n"
            "SELECT id, student_id, rule, course_id, action, teacher_id, at, comment FROM alert_events"),
        QStringLiteral("DROP TABLE alert_events"),
        QStringLiteral("ALTER TABLE alert_events_v49 RENAME TO alert_events"),
        QStringLiteral("CREATE INDEX idx_alert_events_lookup ON alert_events(student_id, rule, course_id, at)"),
    };
    // Comes last, since dropping the old table took its triggers with it.
    statements.append(SyncOutboxTriggers::rowTable(QStringLiteral("alert_events"), pushedColumns));
    return statements;
}

} // namespace AlertEventsSchema
