// The dashboard's statistics of the active year on the large school, through the
// dashboard's own load (one read on the database queue), beside the same figures
// computed by hand-written SQL on a plain connection. Goal: at most 1.5 times the
// plain reading.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"

namespace {

struct School
{
    QTemporaryDir dir;
    QString path;
    QString yearId;
};

// A copy of the large school whose evaluations carry a day inside their period, so
// that the averages and the latest evaluations have rows to work on.
const School& school()
{
    static School* s = []() {
        auto* out = new School;
        BenchSchool::removeAtExit(out->dir.path()); // the school is kept for the whole run
        out->path = out->dir.filePath(QStringLiteral("dashboard.db"));
        LargeSchool::copyDatabase(LargeSchool::largeFile(), out->path);
        // A cached file made before the latest migrations gets them here.
        LargeSchool::migrate(out->path);
        Database db(out->path);
        db.execute(QStringLiteral(
            "UPDATE evaluations SET date = (SELECT date(p.start_date, '+' || (abs(random()) % 120) || ' days') "
            "FROM academic_periods p WHERE p.id = evaluations.period_id)"));
        out->yearId = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        return out;
    }();
    return *s;
}

void BM_DashboardStatsLoad(benchmark::State& state)
{
    auto queue = DatabaseQueue::openBlocking(school().path, &DatabaseService::prepareConnection);
    DashboardStatsLoader loader(fixedQueue(*queue));
    for (auto _ : state) {
        auto task = loader.load(school().yearId, QStringLiteral("year"), std::nullopt, OptionFilter());
        while (loader.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.counters["students"] = double(loader.stats().studentCount);
        state.counters["evaluations"] = double(loader.stats().evaluationCount);
    }
}
BENCHMARK(BM_DashboardStatsLoad)->Unit(benchmark::kMillisecond);

// The same with two of the six options shown on this computer: every mark and record
// is then kept or left by its student's option.
void BM_DashboardStatsLoadWithOptions(benchmark::State& state)
{
    auto queue = DatabaseQueue::openBlocking(school().path, &DatabaseService::prepareConnection);
    DashboardStatsLoader loader(fixedQueue(*queue));
    for (auto _ : state) {
        auto task
            = loader.load(school().yearId, QStringLiteral("year"), std::nullopt, OptionFilter(QSet<int> { 3, 4 }));
        while (loader.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.counters["students"] = double(loader.stats().studentCount);
    }
}
BENCHMARK(BM_DashboardStatsLoadWithOptions)->Unit(benchmark::kMillisecond);

// One statement with text arguments, stepped to the end; the number of rows.
int run(sqlite3* db, const char* sql, const QList<QByteArray>& args)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < args.size(); ++i) {
        sqlite3_bind_text(stmt, i + 1, args.at(i).constData(), int(args.at(i).size()), SQLITE_STATIC);
    }
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        benchmark::DoNotOptimize(sqlite3_column_value(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_DashboardPlainSql(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(school().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray year = school().yearId.toUtf8();
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        run(db, "SELECT * FROM academic_periods WHERE year_id = ? ORDER BY start_date", { year });
        sqlite3_stmt* span = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT MIN(start_date), MAX(end_date) FROM academic_periods WHERE year_id = ?", -1, &span, nullptr);
        sqlite3_bind_text(span, 1, year.constData(), int(year.size()), SQLITE_STATIC);
        sqlite3_step(span);
        const QByteArray from(reinterpret_cast<const char*>(sqlite3_column_text(span, 0)));
        const QByteArray to(reinterpret_cast<const char*>(sqlite3_column_text(span, 1)));
        sqlite3_finalize(span);
        run(db, "SELECT COUNT(DISTINCT se.student_id) FROM student_enrollments se WHERE se.year_id = ?", { year });
        run(db, "SELECT COUNT(*) FROM courses c", {});
        run(db,
            "SELECT COUNT(*) FROM evaluations e JOIN courses c ON e.course_id = c.id WHERE e.date BETWEEN ? AND ?",
            { from, to });
        run(db,
            "SELECT name, MAX(color), SUM(points * 20.0 / max_score), SUM(CASE WHEN points * 20.0 / max_score IS "
            "NULL THEN 0 ELSE marks END) FROM (SELECT c.name AS name, c.color AS color, e.max_score AS max_score, "
            "SUM(g.score) AS points, COUNT(*) AS marks FROM evaluations e CROSS JOIN courses c ON c.id = e.course_id "
            "CROSS JOIN grades g ON g.evaluation_id = e.id WHERE e.date BETWEEN ? AND ? GROUP BY e.rowid) "
            "GROUP BY name ORDER BY name",
            { from, to });
        run(db,
            "SELECT status, SUM(n) FROM (SELECT ar.status AS status, COUNT(*) AS n FROM attendance_sessions s CROSS "
            "JOIN courses c ON c.id = s.course_id CROSS JOIN attendance_records ar ON ar.session_id = s.id WHERE "
            "s.date BETWEEN ? AND ? GROUP BY s.rowid, ar.status) GROUP BY status",
            { from, to });
        run(db,
            "SELECT e.id, e.name, e.date, e.eval_type, c.name FROM evaluations e JOIN courses c ON e.course_id = c.id "
            "WHERE e.date BETWEEN ? AND ? ORDER BY e.date DESC LIMIT 5",
            { from, to });
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_DashboardPlainSql)->Unit(benchmark::kMillisecond);

} // namespace
