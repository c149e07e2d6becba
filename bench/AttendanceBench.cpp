// The attendance store on the large school: marking one status, written with its
// outbox row (goal: under 50 ms), and the overdue count beside the same rows read by
// hand-written SQL on a plain connection (goal: at most 1.5 times as long).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"

namespace {

using BenchSchool::waitInLoop;

// The large school in a folder of its own, and the services the store reads. Its
// sessions are all unconfirmed and past, so every one of them is overdue.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<AttendanceViewModel> store;
    QString sessionId;
    QStringList studentIds;

    Bench()
        : SchoolServices(LargeSchool::largeFile())
    {
        open();
        AttendanceViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        deps.clock = []() { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); };
        store = std::make_unique<AttendanceViewModel>(*database, deps);
        Database db(path, Database::OpenMode::ReadOnly);
        sessionId = db.fetchValue(QStringLiteral("SELECT id FROM attendance_sessions ORDER BY id LIMIT 1")).toString();
        studentIds = db.fetchStrings(
            QStringLiteral("SELECT student_id FROM attendance_records WHERE session_id = ? ORDER BY student_id"),
            { sessionId });
    }
};

Bench& bench()
{
    static Bench* b = new Bench();
    return *b;
}

QCoro::Task<> mark(AttendanceViewModel* store, QString sessionId, QString studentId, AttendanceStatus status)
{
    co_await store->records().upsertRecord(sessionId, studentId, status);
}

// One status chosen for one student: the write, its outbox row and the revision.
void BM_AttendanceMarkStatus(benchmark::State& state)
{
    Bench& b = bench();
    const AttendanceStatus statuses[] = { AttendanceStatus::Absent, AttendanceStatus::Late, AttendanceStatus::Present };
    int turn = 0;
    for (auto _ : state) {
        const QString& student = b.studentIds.at(turn % b.studentIds.size());
        waitInLoop(mark(b.store.get(), b.sessionId, student, statuses[turn % 3]));
        ++turn;
    }
    state.counters["revision"] = double(b.store->records().recordsRevision());
}
BENCHMARK(BM_AttendanceMarkStatus)->Unit(benchmark::kMillisecond);

// The overdue rows by hand: the same conditions, then the local-only marks.
qsizetype plainOverdue(sqlite3* db, const QByteArray& cutoff)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT s.id, s.course_id FROM attendance_sessions s WHERE s.is_confirmed = 0 AND s.date <= ?",
        -1,
        &stmt,
        nullptr);
    sqlite3_bind_text(stmt, 1, cutoff.constData(), int(cutoff.size()), SQLITE_TRANSIENT);
    QList<std::pair<QString, QString>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.append({ QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))) });
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM local_only", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const bool marks = sqlite3_column_int64(stmt, 0) > 0;
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(marks);
    return rows.size();
}

// The store's recount; "ratio" is its mean time over the plain reader's (goal: 1.5 at most).
void BM_AttendanceOverdueCount(benchmark::State& state)
{
    Bench& b = bench();
    QElapsedTimer clock;
    qint64 storeNs = 0;
    for (auto _ : state) {
        clock.start();
        waitInLoop(b.store->refreshOverdue());
        storeNs += clock.nsecsElapsed();
    }
    state.counters["overdue"] = double(b.store->overdueSessionCount());
    sqlite3* db = nullptr;
    sqlite3_open_v2(b.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray cutoff = b.store->overdueCutoff(AttendanceViewModel::confirmDeadlineDays(b.settings)).toUtf8();
    qsizetype plainCount = 0;
    clock.start();
    const int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        plainCount = plainOverdue(db, cutoff);
    }
    const double plainNs = double(clock.nsecsElapsed()) / rounds;
    sqlite3_close(db);
    state.counters["plainRows"] = double(plainCount);
    state.counters["ratio"] = state.iterations() ? double(storeNs) / double(state.iterations()) / plainNs : 0.0;
}
BENCHMARK(BM_AttendanceOverdueCount)->Unit(benchmark::kMillisecond);

} // namespace
