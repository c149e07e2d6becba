#include "services/migrations/Migrations.h"

#include "db/Database.h"

// Indexes for the dashboard's figures (the grades and the attendance records of a
// span of days are read from the index alone, without visiting their rows) and for
// the push (the outbox of one table and one kind of change, in sequence order).
namespace Migrations {

namespace {

void v55(Database& db)
{
    db.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_grades_evaluation_student_score ON grades(evaluation_id, student_id, score)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attendance_records_session_student_status "
                              "ON attendance_records(session_id, student_id, status)"));
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_outbox_push ON sync_outbox(entity, op = 'delete', seq)"));
}

} // namespace

void registerV55(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v55"), v55);
}

} // namespace Migrations
