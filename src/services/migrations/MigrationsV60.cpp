#include "services/migrations/Migrations.h"

#include "db/Database.h"
#include "db/Row.h"
#include "models/programme/AcademicYear.h"

// A year's label is its identity in presets, CSV files and class lists: a label stored
// with spaces around its dash ("2027 - 2028") is written in its one form ("2027-2028"),
// unless another year already holds that form (both are then kept as they are).
namespace Migrations {

namespace {

void v60(Database& db)
{
    const QList<Row> years = db.fetchAll(QStringLiteral("SELECT id, label FROM academic_years WHERE label LIKE '% %'"));
    for (const Row& year : years) {
        const QString label = year.value(QStringLiteral("label")).toString();
        const QString canonical = AcademicYear::canonicalLabel(label);
        if (canonical == label) {
            continue;
        }
        db.execute(QStringLiteral("UPDATE academic_years SET label = ? WHERE id = ?\n"
                                  "  AND NOT EXISTS (SELECT 1 FROM academic_years o WHERE lower(o.label) = lower(?))"),
            { canonical, year.value(QStringLiteral("id")), canonical });
    }
}

} // namespace

void registerV60(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v60"), v60);
}

} // namespace Migrations
