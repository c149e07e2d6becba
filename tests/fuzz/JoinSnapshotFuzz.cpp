// Any bytes as the server's full snapshot of a join: read as the join reads it, keyed,
// planned against a small school, summarised and applied; the file stays sound
// (integrity and foreign keys) whatever arrives, and the join is rolled back before the
// next input.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/join/JoinError.h"
#include "services/core/DatabaseService.h"
#include "services/join/JoinService.h"
#include "services/migrations/Migrations.h"

namespace {

struct RolledBack
{
};

// A school of one year, course, evaluation, student and grade, made once.
DatabaseQueue& school()
{
    static QTemporaryDir dir;
    static std::shared_ptr<DatabaseQueue> queue = [] {
        auto opened = DatabaseQueue::openBlocking(
            dir.filePath(QStringLiteral("quillbrook.db")), DatabaseService::prepareConnection);
        MigrationContext context;
        context.today = []() { return QStringLiteral("2025-10-01"); };
        opened->readBlocking([context](Database& db) { Migrations::all(context).migrate(db); });
        opened->writeBlocking([](Database& db) {
            for (const char* sql : {
                     "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)",
                     "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')",
                     "INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                     "('s1', 'E1', 'Dubois', 'Léa', '2025-09-01')",
                     "INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode) VALUES "
                     "('e1', 'c1', 'Examen', 'formal', '2025-10-01', 20, 'single')",
                     "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                     "('g1', 'e1', 's1', 12, '2025-10-01')",
                 }) {
                db.execute(QString::fromUtf8(sql));
            }
        });
        return opened;
    }();
    return *queue;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_join_snapshot";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) {
        return 0;
    }
    JoinSnapshot snapshot;
    try {
        snapshot = JoinSnapshot::fromJson(doc.object());
    } catch (const JoinError&) {
        return 0;
    }
    try {
        school().writeBlocking([snapshot](Database& db) {
            const JoinPlan plan = JoinPlanner::plan(JoinService::records(db, QStringLiteral("t1")),
                JoinService::records(snapshot),
                JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15")));
            if (plan.ambiguous.isEmpty()) {
                const JoinSummary summary = JoinService::summary(plan, db, snapshot, std::nullopt);
                try {
                    JoinService::apply(
                        plan, snapshot, QStringLiteral("https://x/api/sync.php"), std::nullopt, db, summary);
                } catch (const std::exception&) {
                    // A refused join is rolled back with the rest below.
                }
                JoinService::linkPreview(db,
                    snapshot,
                    { QStringLiteral("students:s1"), QStringLiteral("courses:c1") },
                    std::nullopt,
                    QStringLiteral("2025-10-15"));
                JoinService::courseWorkPreview(db, snapshot, QStringLiteral("c1"), QStringLiteral("2025-10-15"));
            }
            if (db.fetchValue(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok")
                || db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")).toLongLong() != 0) {
                std::abort();
            }
            throw RolledBack {};
        });
    } catch (const RolledBack&) {
    } catch (const std::exception&) {
        // A database error of a malformed row ends that input's join; nothing stays.
    }
    return 0;
}
