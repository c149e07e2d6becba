#include "services/migrations/BranchSeed.h"

#include "db/Record.h"
#include "services/sync/SyncOutboxTriggers.h"

namespace BranchSeed {

const QList<SeededBranch>& seeds()
{
    static const QList<SeededBranch> s {
        { QStringLiteral("00000000-0000-4000-8000-000000000001"),
            1,
            QStringLiteral("Création d'Intérieurs"),
            QStringLiteral("CI"),
            QStringLiteral("#8C45D1"),
            1 },
        { QStringLiteral("00000000-0000-4000-8000-000000000002"),
            2,
            QStringLiteral("Graphisme"),
            QStringLiteral("GR"),
            QStringLiteral("#1A66E6"),
            2 },
        { QStringLiteral("00000000-0000-4000-8000-000000000003"),
            3,
            QStringLiteral("Photo/Vidéo"),
            QStringLiteral("PH"),
            QStringLiteral("#129970"),
            3 },
        { QStringLiteral("00000000-0000-4000-8000-000000000004"),
            4,
            QStringLiteral("Publicité"),
            QStringLiteral("PB"),
            QStringLiteral("#C76114"),
            4 },
        { QStringLiteral("00000000-0000-4000-8000-000000000005"),
            5,
            QStringLiteral("Stylisme de Vêtement"),
            QStringLiteral("SV"),
            QStringLiteral("#D93380"),
            5 },
        { QStringLiteral("00000000-0000-4000-8000-000000000006"),
            6,
            QStringLiteral("Stylisme de l'Objet"),
            QStringLiteral("SO"),
            QStringLiteral("#5E852E"),
            6 },
    };
    return s;
}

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
    for (const SeededBranch& b : seeds()) {
        const QStringList values {
            quoteLiteral(b.id),
            QString::number(b.number),
            quoteLiteral(b.label),
            quoteLiteral(b.code),
            quoteLiteral(b.color),
            QString::number(b.sortOrder),
        };
        statements.append(
            QStringLiteral("INSERT INTO branches (id, number, label, code, color, sort_order, archived_at) VALUES (")
            + values.join(QStringLiteral(", ")) + QStringLiteral(", NULL)"));
    }
    statements.append(SyncOutboxTriggers::rowTable(QStringLiteral("branches"), pushedColumns));
    return statements;
}

} // namespace BranchSeed
