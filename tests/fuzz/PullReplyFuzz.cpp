// Any bytes as the reply to a pull: read as the pull reads it, then applied to a small
// school; the file stays sound (integrity and foreign keys) whatever arrives, and the
// application is rolled back before the next input.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/migrations/Migrations.h"
#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncValues.h"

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
    static char name[] = "fuzz_pull_reply";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) {
        return 0;
    }
    const QJsonObject reply = doc.object();
    const std::optional<qint64> cursor = SyncValues::integral(reply.value(QLatin1String("cursor")));
    const bool full = SyncValues::flag(reply.value(QLatin1String("full"))).value_or(false);
    const QJsonValue callerValue = reply.value(QLatin1String("caller"));
    const std::optional<QJsonObject> caller
        = callerValue.isObject() ? std::optional<QJsonObject>(callerValue.toObject()) : std::nullopt;
    try {
        school().writeBlocking([reply, cursor, full, caller](Database& db) {
            const ServerChanges changes = ServerChanges::member(reply, QStringLiteral("changes"));
            SyncExchange::apply(db, changes, cursor, full, caller, false, {});
            if (db.fetchValue(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok")
                || db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")).toLongLong() != 0
                || db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString()
                    != QLatin1String("0")) {
                std::abort();
            }
            throw RolledBack {};
        });
    } catch (const RolledBack&) {
    }
    return 0;
}
