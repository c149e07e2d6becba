/*
 * Computes which columns of grades and evaluation groups are sent to the server, and builds the
 * SQL that adds columns and renews the update triggers to match. The column functions combine the
 * caller's earlier list with the two maps. The statement functions use the lists they are given
 * and filter nothing themselves.
 */
#include "services/migrations/GradeCommentsSchema.h"

#include "services/sync/SyncOutboxTriggers.h"

namespace GradeCommentsSchema {

namespace {

QString grades()
{
    return QStringLiteral("grades");
}

// Stands for `evaluation_groups`, not for the `groups` table of the first schema.
QString groups()
{
    return QStringLiteral("evaluation_groups");
}

QStringList appendMissing(QStringList columns, const QStringList& extra)
{
    for (const QString& c : extra) {
        if (!columns.contains(c)) {
            columns.append(c);
        }
    }
    return columns;
}

QStringList without(QStringList columns, const QStringList& leftOut)
{
    for (const QString& c : leftOut) {
        columns.removeAll(c);
    }
    return columns;
}

// rowTable builds the trigger set for the table and updateTriggerOnly picks from it, so the insert
// and delete triggers stay as they are. The dropped name, such as sync_outbox_grades_upd, must
// match the one SyncOutboxTriggers gives.
QStringList replacedUpdateTrigger(const QString& table, const QStringList& pushed)
{
    QStringList statements { QStringLiteral("DROP TRIGGER IF EXISTS sync_outbox_") + table + QStringLiteral("_upd") };
    statements.append(SyncOutboxTriggers::updateTriggerOnly(table, SyncOutboxTriggers::rowTable(table, pushed)));
    return statements;
}

} // namespace

const QMap<QString, QStringList>& added()
{
    static const QMap<QString, QStringList> m {
        { grades(), { QStringLiteral("private_comment") } },
        { groups(), { QStringLiteral("comment"), QStringLiteral("private_comment") } },
    };
    return m;
}

const QMap<QString, QStringList>& localOnly()
{
    static const QMap<QString, QStringList> m {
        { grades(), { QStringLiteral("graded_by"), QStringLiteral("private_comment") } },
        { groups(), { QStringLiteral("private_comment") } },
    };
    return m;
}

// Removal comes last, so a column in both maps stays out: {id, evaluation_id} for
// evaluation_groups gains comment and private_comment, then loses private_comment.
QStringList pushedColumns(const QString& table, const QStringList& before)
{
    return without(appendMissing(before, added().value(table)), localOnly().value(table));
}

QStringList v52Statements(const QStringList& gradesPushed, const QStringList& groupsPushed)
{
    QStringList statements {
        QStringLiteral("ALTER TABLE grades ADD COLUMN private_comment TEXT"),
        QStringLiteral("ALTER TABLE evaluation_groups ADD COLUMN comment TEXT"),
        QStringLiteral("ALTER TABLE evaluation_groups ADD COLUMN private_comment TEXT"),
    };
    statements.append(replacedUpdateTrigger(grades(), gradesPushed));
    statements.append(replacedUpdateTrigger(groups(), groupsPushed));
    return statements;
}

QStringList v53PushedColumns(const QStringList& groupsBefore)
{
    // `name` is passed by hand because added() covers only v52.
    return without(appendMissing(groupsBefore, { QStringLiteral("name") }), localOnly().value(groups()));
}

QStringList v53Statements(const QStringList& groupsPushed)
{
    QStringList statements { QStringLiteral("ALTER TABLE evaluation_groups ADD COLUMN name TEXT") };
    statements.append(replacedUpdateTrigger(groups(), groupsPushed));
    return statements;
}

} // namespace GradeCommentsSchema
