#include "services/migrations/Migrations.h"

#include "db/Database.h"

// The dashboard counts the attendance records of a span of days per session and
// status. Their index now orders each session's records by status, so the counts are
// made as the records come, without sorting them; the student stays in the index for
// the option filter. It replaces the index that ordered them by student.
namespace Migrations {

namespace {

void v56(Database& db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attendance_records_session_status_student "
                              "ON attendance_records(session_id, status, student_id)"));
    db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_attendance_records_session_student_status"));
}

} // namespace

void registerV56(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v56"), v56);
}

} // namespace Migrations
