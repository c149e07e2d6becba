/*
 * Produces the SQL that creates `branches` and fills it from the catalogue, as texts for the
 * caller to run in order. One column list serves the inserts, and the values in the loop must
 * follow its order.
 */
#include "services/migrations/BranchSeed.h"

#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "services/sync/SyncOutboxTriggers.h"

namespace BranchSeed {

const QStringList& columns()
{
    static const QStringList c {
        QStringLiteral("id"),
        QStringLiteral("number"),
        QStringLiteral("label"),
        QStringLiteral("code"),
        QStringLiteral("color"),
        QStringLiteral("sort_order"),
        QStringLiteral("archived_at"),
    };
    return c;
}

QStringList v50Statements(const QStringList& pushedColumns)
{
    // The unique index exists before the first insert, so two catalogue entries with the same
    // number would make the seeding fail.
    QStringList statements {
        QStringLiteral("CREATE TABLE branches (\n"
                       "    id TEXT PRIMARY KEY NOT NULL,\n"
                       "    number INTEGER NOT NULL,\n"
                       "    label TEXT NOT NULL,\n"
                       "    code TEXT NOT NULL,\n"
                       "    color TEXT NOT NULL,\n"
                       "    sort_order INTEGER NOT NULL,\n"
                       "    archived_at TEXT\n"
                       ")"),
        QStringLiteral("CREATE UNIQUE INDEX idx_branches_number ON branches(number)"),
    };
    // Only the column list goes through arg; the values are appended afterwards, so a percent sign
    // in a label is not taken for a placeholder.
    const QString insert
        = QStringLiteral("INSERT INTO branches (%1) VALUES (").arg(columns().join(QStringLiteral(", ")));
    for (const BranchInfo& b : BranchCatalog::launchValues()) {
        // Numbers go in bare, and an option without an archive date gets the keyword NULL.
        const QStringList values {
            quoteLiteral(b.id),
            QString::number(b.number),
            quoteLiteral(b.label),
            quoteLiteral(b.code),
            quoteLiteral(b.color),
            QString::number(b.sortOrder),
            b.archivedAt ? quoteLiteral(*b.archivedAt) : QStringLiteral("NULL"),
        };
        statements.append(insert + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    statements.append(SyncOutboxTriggers::rowTable(QStringLiteral("branches"), pushedColumns));
    return statements;
}

} // namespace BranchSeed
