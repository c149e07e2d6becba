#include "services/migrations/Migrations.h"

#include "db/Database.h"

// The alert centre reads every grade of a teacher's students: the score, the
// evaluation and when it was entered. Indexed by student with those columns, that
// read stays in the index instead of fetching each grade's row with its comments. It
// replaces the index on the student alone, which it starts with.
namespace Migrations {

namespace {

void v58(Database& db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_grades_student_evaluation_score "
                              "ON grades(student_id, evaluation_id, score, graded_at)"));
    db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_grades_student"));
}

} // namespace

void registerV58(Migrator& migrator, const MigrationContext&)
{
    migrator.registerMigration(QStringLiteral("v58"), v58);
}

} // namespace Migrations
