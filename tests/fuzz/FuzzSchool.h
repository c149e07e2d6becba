// What the fuzz targets that write into a school share: the application object, a
// small school made once, and the soundness check after each input.
#pragma once

#include <initializer_list>
#include <memory>

#include <QCoreApplication>
#include <QList>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/migrations/Migrations.h"

namespace FuzzSchool {

// Thrown at the end of an input's write so that nothing of it stays.
struct RolledBack
{
};

// The core application the database queue needs, made once for the program.
inline void ensureApplication(char* name)
{
    static int argc = 1;
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A migrated school in `dir`, holding `rows` (SQL inserts).
inline std::shared_ptr<DatabaseQueue> migrated(const QTemporaryDir& dir, std::initializer_list<const char*> rows)
{
    auto opened = DatabaseQueue::openBlocking(
        dir.filePath(QStringLiteral("quillbrook.db")), DatabaseService::prepareConnection);
    MigrationContext context;
    context.today = []() { return QStringLiteral("2025-10-01"); };
    opened->readBlocking([context](Database& db) { Migrations::all(context).migrate(db); });
    const QList<const char*> inserts(rows);
    opened->writeBlocking([inserts](Database& db) {
        for (const char* sql : inserts) {
            db.execute(QString::fromUtf8(sql));
        }
    });
    return opened;
}

// A school of one year, course, evaluation, student and grade, made once.
inline DatabaseQueue& small()
{
    static QTemporaryDir dir;
    static std::shared_ptr<DatabaseQueue> queue = migrated(dir,
        {
            "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)",
            "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')",
            "INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
            "('s1', 'E1', 'Dubois', 'Léa', '2025-09-01')",
            "INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode) VALUES "
            "('e1', 'c1', 'Examen', 'formal', '2025-10-01', 20, 'single')",
            "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
            "('g1', 'e1', 's1', 12, '2025-10-01')",
        });
    return *queue;
}

// The file is whole and every foreign key holds.
inline bool sound(Database& db)
{
    return db.fetchValue(QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok")
        && db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")).toLongLong() == 0;
}

} // namespace FuzzSchool
