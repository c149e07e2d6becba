/*
 * Registers the schema steps "v49" to "v54" with the migrator and holds the code they run. A step
 * gets its SQL from a schema module, in v49, v52, v53 and v54 after reading the columns a table
 * has at that moment, and executes it between raising and lowering `applying_pull`. The last step
 * goes further: with the flag down again, it puts sessions confirmed earlier into the outbox, one
 * by one.
 */
#include "services/migrations/Migrations.h"

#include <QStringList>
#include <QVariant>

#include "services/migrations/AlertEventsSchema.h"
#include "services/migrations/BranchSeed.h"
#include "services/migrations/GradeCommentsSchema.h"
#include "services/migrations/LevelGroupsSchema.h"
#include "services/migrations/SessionConfirmQueue.h"
#include "services/migrations/SessionConfirmSchema.h"

// Alert events with the weekly-absence rule, the options table, group counts per
// level, grade and group comments, group names, and sending session confirmations.
// Each runs with `applying_pull` at '1' so that the outbox triggers stay silent.
namespace Migrations {

namespace {

void executeAll(Database& db, const QStringList& statements)
{
    for (const QString& sql : statements) {
        db.execute(sql);
    }
}

// Only updates, so the 'applying_pull' row must already exist: without it, neither call changes
// anything. Every call with true is paired with one with false after the step's statements.
void setApplyingPull(Database& db, bool on)
{
    db.execute(on ? QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'")
                  : QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
}

QStringList columnList(Database& db, const char* sql)
{
    return db.fetchStrings(QString::fromUtf8(sql));
}

// The statements of a script, split at the semicolons outside string literals.
QStringList splitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    // A doubled quote inside a literal flips this twice and so leaves it as it was. For "UPDATE a
    // SET x = 'p;q'; DELETE FROM b;" the first semicolon is kept, the other two split, and the
    // blank rest is dropped: two statements. A trigger body would be cut at its inner semicolons,
    // so only plain statements belong here.
    bool inLiteral = false;
    for (const QChar c : script) {
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral;
        }
        if (c == QLatin1Char(';') && !inLiteral) {
            statements.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    statements.append(current);
    QStringList nonEmpty;
    for (const QString& s : statements) {
        if (!s.trimmed().isEmpty()) {
            nonEmpty.append(s.trimmed());
        }
    }
    return nonEmpty;
}

// Runs a script whose placeholders all stand for `argument`, one statement at a time
// (a prepared statement holds only one).
void executeWithArgument(Database& db, const QStringList& statements, const QVariant& argument)
{
    for (const QString& sql : statements) {
        // The list must be as long as the number of placeholders: "VALUES ('?', ?, ?)" gets two
        // copies of the argument, since the quoted mark is text.
        QVariantList args;
        bool inLiteral = false;
        for (const QChar c : sql) {
            if (c == QLatin1Char('\'')) {
                inLiteral = !inLiteral;
            } else if (c == QLatin1Char('?') && !inLiteral) {
                args.append(argument);
            }
        }
        db.execute(sql, args);
    }
}

// The columns come from the live table, so the generated statements can follow what this database
// really holds.
void v49(Database& db)
{
    setApplyingPull(db, true);
    const QStringList columns = columnList(db, "SELECT name FROM pragma_table_info('alert_events')");
    executeAll(db, AlertEventsSchema::v49Statements(columns));
    setApplyingPull(db, false);
}

void v50(Database& db)
{
    setApplyingPull(db, true);
    executeAll(db, BranchSeed::v50Statements(BranchSeed::columns()));
    setApplyingPull(db, false);
}

void v51(Database& db)
{
    // Read before the statements are built, because the SQL itself depends on the caller. No value
    // at all counts as an administrator, as does any text except "0".
    const QVariant admin = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'caller_is_admin'"));
    const bool callerIsAdmin = !admin.isValid() || admin.toString() != QLatin1String("0");
    setApplyingPull(db, true);
    executeAll(db, LevelGroupsSchema::v51Statements(LevelGroupsSchema::columns(), callerIsAdmin));
    setApplyingPull(db, false);
}

void v52(Database& db)
{
    // Both lists are taken before any statement of this step runs, so they describe the tables as
    // they were before it.
    const QStringList grades = columnList(db, "SELECT name FROM pragma_table_info('grades')");
    const QStringList groups = columnList(db, "SELECT name FROM pragma_table_info('evaluation_groups')");
    setApplyingPull(db, true);
    executeAll(db,
        GradeCommentsSchema::v52Statements(GradeCommentsSchema::pushedColumns(QStringLiteral("grades"), grades),
            GradeCommentsSchema::pushedColumns(QStringLiteral("evaluation_groups"), groups)));
    setApplyingPull(db, false);
}

void v53(Database& db)
{
    const QStringList groups = columnList(db, "SELECT name FROM pragma_table_info('evaluation_groups')");
    setApplyingPull(db, true);
    executeAll(db, GradeCommentsSchema::v53Statements(GradeCommentsSchema::v53PushedColumns(groups)));
    setApplyingPull(db, false);
}

void v54(Database& db, const QString& today)
{
    const QStringList sessions = columnList(db, "SELECT name FROM pragma_table_info('attendance_sessions')");
    setApplyingPull(db, true);
    // The update trigger is rebuilt before the sessions below are queued.
    executeAll(db, SessionConfirmSchema::v54Statements(SessionConfirmSchema::v54PushedColumns(sessions)));
    setApplyingPull(db, false);
    const QStringList enqueue = splitStatements(SessionConfirmSchema::enqueueSQL());
    // The script is split once and reused; each session id then fills every placeholder of both
    // statements.
    for (const QString& id : SessionConfirmQueue::ids(db, today)) {
        executeWithArgument(db, enqueue, id);
    }
}

} // namespace

void registerV49ToV54(Migrator& migrator, const MigrationContext& context)
{
    migrator.registerMigration(QStringLiteral("v49"), v49);
    migrator.registerMigration(QStringLiteral("v50"), v50);
    migrator.registerMigration(QStringLiteral("v51"), v51);
    migrator.registerMigration(QStringLiteral("v52"), v52);
    migrator.registerMigration(QStringLiteral("v53"), v53);
    // Copied into the lambda, which calls it when "v54" runs, so the day is that of the migration
    // and not that of the registration.
    const auto today = context.completed().today;
    migrator.registerMigration(QStringLiteral("v54"), [today](Database& db) { v54(db, today()); });
}

} // namespace Migrations
