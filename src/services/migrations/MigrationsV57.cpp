#include "services/migrations/Migrations.h"

#include "db/Database.h"

// The students at risk count each student's absences over the sessions of a year's
// window. Their records are now indexed by student with the session and the status,
// so the count reads the index alone, without a record row per session. It replaces
// the index on the student alone, which it starts with.
namespace Migrations {

namespace {

void v57(Database& db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attendance_records_student_session_status "
                              "ON attendance_records(student_id, session_id, status)"));
    db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_attendance_records_student"));
}

} // namespace

void registerV57(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v57"), v57);
}

} // namespace Migrations
