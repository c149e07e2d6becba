#include "services/migrations/Migrations.h"

#include "db/Database.h"

// Every attendance record is written into each index of its table, and a generated
// period writes a whole level's roster for every session. The index on the session
// alone repeats the first column of the session-and-student key, which answers the
// same lookups, so it only cost each written record one more index entry.
namespace Migrations {

namespace {

void v59(Database& db)
{
    db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_attendance_records_session"));
}

} // namespace

void registerV59(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v59"), v59);
}

} // namespace Migrations
