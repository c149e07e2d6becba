// The attendance store on the benchmark school as generated: marking one status,
// written with its outbox row (goal: under 50 ms), and the count of overdue sessions
// against the same count asked of SQLite by hand on a connection prepared as the
// application's (goal: the store within 1.5 times its reference).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QDateTime>
#include <QElapsedTimer>

#include "db/Database.h"
#include "services/attendance/AttendanceViewModel.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using BenchSchool::waitInLoop;

// A copy of the school at one scale and the services the store reads. The store's
// clock stands at the end of the school's active year, a week after its last
// sessions: the sessions some courses never took are then past their deadline.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<AttendanceViewModel> store;
    std::unique_ptr<Database> plain;
    QString sessionId;
    QStringList studentIds;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        openDatabase(BenchSchool::benchMigrators());
        openAccess();
        AttendanceViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        deps.clock = []() { return QDateTime(QDate(2026, 6, 30), QTime(10, 0)); };
        store = std::make_unique<AttendanceViewModel>(*database, deps);
        plain = Reference::open(path);
        sessionId
            = plain->fetchValue(QStringLiteral("SELECT id FROM attendance_sessions ORDER BY id LIMIT 1")).toString();
        studentIds = plain->fetchStrings(
            QStringLiteral("SELECT student_id FROM attendance_records WHERE session_id = ? ORDER BY student_id"),
            { sessionId });
    }
};

QCoro::Task<> mark(AttendanceViewModel* store, QString sessionId, QString studentId, AttendanceStatus status)
{
    co_await store->records().upsertRecord(sessionId, studentId, status);
}

// One status chosen for one student: the write, its outbox row and the revision.
void BM_AttendanceMarkStatus(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(1);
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

// The overdue sessions by hand: unconfirmed, dated on or before the last overdue day,
// of a course of the shown options (all of them here). The school is not synchronised,
// so the user may mark every one of them and no local-only mark changes that.
qint64 plainOverdue(sqlite3* db, const QByteArray& cutoff)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT COUNT(*) FROM attendance_sessions WHERE is_confirmed = 0 AND date <= ?", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, cutoff.constData(), int(cutoff.size()), SQLITE_TRANSIENT);
    const qint64 count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
}

QCoro::Task<> emptyRead(DatabaseService& database)
{
    co_await database.queue().read([](Database&) { return 0; });
}

// The store's recount of the sessions past their deadline.
void BM_AttendanceOverdueCount(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    const QByteArray cutoff = b.store->overdueCutoff(AttendanceViewModel::confirmDeadlineDays(b.settings)).toUtf8();
    const auto store = [&]() {
        waitInLoop(b.store->refreshOverdue());
        return qint64(b.store->overdueSessionCount());
    };
    const auto reference = [&]() {
        return Reference::onQueueThread(b.database->queue(), [&]() { return plainOverdue(b.plain->handle(), cutoff); });
    };
    // Once each before timing, so that neither reads the file into the system's cache
    // for the other.
    store();
    reference();
    Reference::compare(state, store, reference, [](qint64 count) { return QString::number(count); });
    state.counters["overdue"] = double(b.store->overdueSessionCount());
    // What any read on the queue costs beyond its work: the hand-over to the queue's
    // thread and back, measured on a read that does nothing.
    constexpr int trips = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < trips; ++i) {
        waitInLoop(emptyRead(*b.database));
    }
    state.counters["round_trip_ms"] = double(clock.nsecsElapsed()) / 1e6 / trips;
}
BENCHMARK(BM_AttendanceOverdueCount)->Apply(Reference::atScales);

} // namespace
