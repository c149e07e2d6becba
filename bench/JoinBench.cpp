// Joining the large school to a server that holds an overlapping copy of it (every row
// under a new id, half the students and courses under renamed codes, so that they stay
// on each side only): planning (both sides' natural keys and the matching) against a
// hand-written matching by natural keys in SQL, the whole read of the join sheet
// (planning and summary), and applying the join against the same rows written by
// plain SQL in one transaction (JoinPlainWrites).
// Goals: planning at most 2 times its reference; the sheet's read under 10 s at 1x;
// applying at most 1.2 times its reference. The sheet's read and the apply run at 1x,
// and also at the scales listed in QB_BENCH_SCALES ("1,2"), one school held at a time;
// make bench-quick (QB_BENCH_QUICK=1) runs them all on a twentieth of the school.
//
// The apply's reference, the forms tried (1x, one run each beside the join):
// - one statement text built per row, run through the connection's statement cache,
//   the moves set-based over a table of pairs: 71-82 s (join 0.89-1.13x); it also left
//   another file than the join (no cursor, server or caller, the outbox numbered without
//   its counter, link sets moved instead of replaced), which nothing checked;
// - each shape of row compiled once and bound straight from the snapshot, the join's
//   rows and checks, every step set-based: 53 s (join 1.20x);
// - the same with each table's rows sorted by id first: slower (join 0.97x on a loaded
//   machine);
// - the same with the plain indexes of the tables sent in bulk (10,000 rows or more)
//   dropped before their rows and made again after: the fastest, kept (1.51x in one run
//   on a loaded machine; medians of 3 on a loaded machine: join 87 s, reference 76 s,
//   1.15x). The join dropping its own the same way gained nothing measurable (1.69x in a
//   run as loaded), so it writes through its indexes.
// Each run checks that both files then hold the same rows (a digest of every table) and
// that the join matched students and queued grades.
//
// BM_JoinPeakMemory joins a fresh copy of the school in a process of its own, as the
// application does (the snapshot read from the reply's file, planning and summary in
// one read, the apply in one write), so that its peak resident memory (`peak_mib`) is
// the join's alone; `whole` does the same with the snapshot's rows read into memory,
// as the join did before it left them in the file.
//
// The server's reply is written to a file once, as the join downloads it, and each run
// reads its snapshot from there as the join does. The sheet's read and the apply give
// the peak resident memory of the join (`peak_mib`, `join_peak_mib`: from the reading of
// the snapshot to the end of the run, VmHWM reset before it, beside `base_mib`, what the
// process held then); the apply's reference, which holds the whole reply in memory, gives
// its own (`reference_peak_mib`). SQLite's page cache of the connection (256 MiB; 16 MiB
// while the join's work reads the local tables, 128 MiB while a large snapshot's rows are
// written) is part of both.
//
// Measured at 1x (load 4 to 8 on 8 cores), the snapshot's rows held in memory as the join
// did before, then left in the file: the sheet's read peaked at 1,724 then 398 MiB (its
// snapshot read in 8.2 then 1.4 s, its planning and summary 7.8 then 7.2 s); the apply at
// 1,842 then 766 MiB, 1.39 then 1.32 times its reference (which peaks at about 2.2 GiB); a
// whole join in its own process at 1,551 (`whole`) then 615 MiB (`file`), of which 256 MiB
// are the page cache and about 330 MiB the local tables the work reads whole. A page cache
// of 128 MiB for the join's writes took the whole join to 485 MiB, but its write a fifth
// longer: the writes keep the connection's cache.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "JoinPlainWrites.h"
#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "services/core/DatabaseService.h"
#include "services/join/JoinService.h"
#include "services/sync/PullReplyFile.h"
#include "support/BenchRun.h"
#include "support/JoinServerCopy.h"
#include "support/LargeSchool.h"
#include "support/PeakMemory.h"
#include "support/Reference.h"

namespace {

using Clock = std::chrono::steady_clock;

// The snapshot of the reply written at `path`, read as the join reads it: its rows stay
// in the file (which stays too: every run reads it).
JoinSnapshot snapshotOf(const QString& path)
{
    auto file = std::make_shared<const PullReplyFile>(path);
    const QJsonObject head = file->head();
    return JoinSnapshot::fromFile(head, std::move(file));
}

// The snapshot with every row in memory, as the hand-written reference takes it.
JoinSnapshot wholeSnapshotOf(const QString& path)
{
    const PullReplyFile file(path);
    JoinSnapshot out = JoinSnapshot::fromJson(file.head());
    out.changes = file.changes();
    return out;
}

// The quick run (make bench-quick) joins a twentieth of the school: the same shape of
// snapshot and the same steps, in seconds rather than minutes.
double baseScale()
{
    return qEnvironmentVariableIntValue("QB_BENCH_QUICK") == 1 ? 0.05 : 1.0;
}

struct Bench
{
    QTemporaryDir dir;
    QString source;
    QString reply; // the server's full reply, as downloaded
    qint64 snapshotRows = 0;

    explicit Bench(double scale = baseScale())
        : source(LargeSchool::largeFile({ scale }))
        , reply(dir.filePath(QStringLiteral("reply.json")))
    {
        auto db = Reference::open(source);
        const QJsonObject answer = JoinServerCopy::make(*db, true);
        const QJsonObject rows
            = answer.value(QLatin1String("changes")).toObject().value(QLatin1String("rows")).toObject();
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
            snapshotRows += it.value().toArray().size();
        }
        QFile file(reply);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(answer).toJson(QJsonDocument::Compact)) < 0) {
            qFatal("the reply could not be written");
        }
    }

    QString freshCopy(const QString& name)
    {
        const QString path = dir.filePath(name);
        LargeSchool::copyDatabase(source, path);
        return path;
    }
};

Bench& bench()
{
    return Reference::once<Bench>();
}

// The bench of one scale; the 1x one is shared with the planning's, a larger one
// replaces the one held before it.
Bench& benchAt(int scale)
{
    if (scale == 1) {
        return bench();
    }
    static std::unique_ptr<Bench> held;
    static int heldScale = 0;
    if (!held || heldScale != scale) {
        held.reset();
        held = std::make_unique<Bench>(double(scale));
        heldScale = scale;
        Reference::atExit([]() { held.reset(); });
    }
    return *held;
}

// 1, and the scales of QB_BENCH_SCALES ("1,2,4").
void scales(benchmark::internal::Benchmark* b)
{
    QList<int> out { 1 };
    for (const QString& part : qEnvironmentVariable("QB_BENCH_SCALES").split(QLatin1Char(','))) {
        const int scale = part.trimmed().toInt();
        if (scale > 1 && !out.contains(scale)) {
            out.append(scale);
        }
    }
    for (const int scale : out) {
        b->Arg(scale);
    }
}

using Matches = QMap<QString, QMap<QString, QString>>;

Matches studentsAndCourses(const JoinPlan& plan)
{
    Matches out;
    for (const char* table : { "students", "courses" }) {
        out.insert(QString::fromLatin1(table), plan.matches.value(QString::fromLatin1(table)));
    }
    return out;
}

// The matching of the students and courses by natural key written by hand: the
// server's keys in a temporary table, joined to the local rows by trimmed,
// lower-cased code (keys shared by two records of a side left out).
Matches referenceMatching(Database& db, const QList<JoinRecord>& server)
{
    db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS server_keys (tbl TEXT, id TEXT, nkey TEXT)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.server_keys_k ON server_keys (tbl, nkey)"));
    db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS local_keys (id TEXT, nkey TEXT)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.local_keys_k ON local_keys (nkey)"));
    db.execute(QStringLiteral("DELETE FROM temp.server_keys"));
    db.execute(QStringLiteral("BEGIN"));
    for (const JoinRecord& r : server) {
        if (r.table == QLatin1String("students") || r.table == QLatin1String("courses")) {
            db.execute(QStringLiteral("INSERT INTO temp.server_keys VALUES (?, ?, ?)"),
                { r.table, r.id, r.key.trimmed().toLower() });
        }
    }
    db.execute(QStringLiteral("COMMIT"));
    Matches out;
    const auto match = [&db, &out](const QString& table, const QString& column) {
        QMap<QString, QString>& pairs = out[table];
        db.execute(QStringLiteral("DELETE FROM temp.local_keys"));
        db.execute(QStringLiteral("INSERT INTO temp.local_keys SELECT id, lower(trim(%2)) FROM %1 "
                                  "WHERE trim(COALESCE(%2, '')) <> ''")
                       .arg(table, column));
        const QString sql = QStringLiteral(
            "SELECT l.id, s.id FROM temp.local_keys l JOIN temp.server_keys s ON s.tbl = '%1' AND s.nkey = l.nkey "
            "WHERE l.nkey IN (SELECT nkey FROM temp.local_keys GROUP BY nkey HAVING COUNT(*) = 1) "
            "AND l.nkey IN (SELECT nkey FROM temp.server_keys WHERE tbl = '%1' GROUP BY nkey HAVING COUNT(*) = 1)")
                                .arg(table);
        db.visitRows(sql, {}, [&pairs](const RowValues& row) {
            pairs.insert(row.textAt(0), row.textAt(1));
            return true;
        });
    };
    match(QStringLiteral("students"), QStringLiteral("internal_code"));
    match(QStringLiteral("courses"), QStringLiteral("code"));
    return out;
}

void BM_JoinPlanning(benchmark::State& state)
{
    Bench& b = bench();
    auto db = Reference::open(b.source);
    const JoinSnapshot snapshot = snapshotOf(b.reply);
    Reference::compare(
        state,
        [&]() {
            const QList<JoinRecord> local = JoinService::records(*db, std::nullopt);
            const QList<JoinRecord> server = JoinService::records(snapshot);
            const QSet<QString> mine = JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15"));
            return studentsAndCourses(JoinPlanner::plan(local, server, mine));
        },
        [&]() {
            const QList<JoinRecord> server = JoinService::records(snapshot);
            return referenceMatching(*db, server);
        },
        [](const Matches& m) {
            return QStringLiteral("%1 students, %2 courses")
                .arg(m.value("students").size())
                .arg(m.value("courses").size());
        });
    state.counters["snapshot_rows"] = double(b.snapshotRows);
}

void BM_JoinSheetRead(benchmark::State& state)
{
    Bench& b = benchAt(int(state.range(0)));
    auto db = Reference::open(b.source);
    std::vector<double> seconds;
    std::vector<double> readSeconds;
    double peak = 0;
    double base = 0;
    for (auto _ : state) {
        base = std::max(base, PeakMemory::reset());
        const auto t0 = Clock::now();
        const JoinSnapshot snapshot = snapshotOf(b.reply);
        const auto t1 = Clock::now();
        const JoinPlan plan = JoinPlanner::plan(JoinService::records(*db, std::nullopt),
            JoinService::records(snapshot),
            JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15")));
        const JoinSummary summary = JoinService::summary(plan, *db, snapshot, std::nullopt);
        benchmark::DoNotOptimize(summary);
        const auto t2 = Clock::now();
        peak = std::max(peak, PeakMemory::peakMiB());
        readSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        seconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        state.counters["moved"] = double(summary.moved.value(QStringLiteral("grades")));
    }
    state.counters["median_ms"] = Reference::median(seconds) * 1000.0;
    state.counters["snapshot_read_ms"] = Reference::median(readSeconds) * 1000.0;
    state.counters["peak_mib"] = peak;
    state.counters["base_mib"] = base;
}

void BM_JoinApply(benchmark::State& state)
{
    Bench& b = benchAt(int(state.range(0)));
    const QString server = QStringLiteral("https://x/api/sync.php");
    std::vector<double> joinSeconds;
    std::vector<double> plainSeconds;
    double joinPeak = 0;
    double plainPeak = 0;
    double base = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString joinPath = b.freshCopy(QStringLiteral("join.db"));
        const QString plainPath = b.freshCopy(QStringLiteral("plain.db"));
        auto queue = DatabaseQueue::openBlocking(joinPath, DatabaseService::prepareConnection);
        base = std::max(base, PeakMemory::reset());
        std::optional<JoinSnapshot> snapshot = snapshotOf(b.reply);
        const auto prepared = queue->readBlocking([&snapshot](Database& db) {
            const JoinPlan plan = JoinPlanner::plan(JoinService::records(db, std::nullopt),
                JoinService::records(*snapshot),
                JoinService::myCourseIds(*snapshot, QStringLiteral("2025-10-15")));
            return std::make_pair(plan, JoinService::Work(plan, *snapshot, std::nullopt, db));
        });
        state.ResumeTiming();
        const auto t0 = Clock::now();
        queue->writeBlocking(
            [&](Database& db) { JoinService::apply(prepared.first, *snapshot, server, std::nullopt, db); });
        const auto t1 = Clock::now();
        state.PauseTiming();
        joinPeak = std::max(joinPeak, PeakMemory::peakMiB());
        snapshot.reset();
        const JoinPlainWrites::Digest joined
            = queue->readBlocking([](Database& db) { return JoinPlainWrites::digestOf(db); });
        queue->close();
        queue.reset();
        auto plain = Reference::open(plainPath);
        PeakMemory::reset();
        const JoinSnapshot whole = wholeSnapshotOf(b.reply);
        const auto t2 = Clock::now();
        JoinPlainWrites::write(*plain, whole, prepared.second, server);
        const auto t3 = Clock::now();
        plainPeak = std::max(plainPeak, PeakMemory::peakMiB());
        const JoinPlainWrites::Digest written = JoinPlainWrites::digestOf(*plain);
        plain.reset();
        // Both files must hold the same rows, and the join must have moved something.
        const QStringList differences = JoinPlainWrites::differences(joined, written);
        if (!differences.isEmpty()) {
            Reference::fail(state,
                QStringLiteral("the join and its plain writes leave different tables: ") + differences.join(", "));
            break;
        }
        const qint64 moved = prepared.second.matches.value(QStringLiteral("students")).size();
        const qint64 queued = prepared.second.queue.value(QStringLiteral("grades")).size();
        if (moved == 0 || queued == 0 || joined.value(QStringLiteral("grades")).rows == 0) {
            Reference::fail(state, QStringLiteral("the join moved or queued nothing"));
            break;
        }
        joinSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        plainSeconds.push_back(std::chrono::duration<double>(t3 - t2).count());
        state.counters["queued"] = double(queued);
        state.counters["matched_students"] = double(moved);
        state.ResumeTiming();
    }
    const double join = Reference::median(joinSeconds);
    const double plain = Reference::median(plainSeconds);
    state.counters["join_ms"] = join * 1000.0;
    state.counters["reference_ms"] = plain * 1000.0;
    state.counters["ratio"] = plain > 0.0 ? join / plain : 0.0;
    state.counters["join_peak_mib"] = joinPeak;
    state.counters["reference_peak_mib"] = plainPeak;
    state.counters["base_mib"] = base;
}

// The child: one join of `school` to the reply at `reply`; prints its peak resident
// memory in MiB, then the seconds of the sheet's read and of the write.
int runChild(const QString& mode, const QString& school, const QString& reply)
{
    try {
        const auto t0 = Clock::now();
        const JoinSnapshot snapshot = mode == QLatin1String("whole") ? wholeSnapshotOf(reply) : snapshotOf(reply);
        auto queue = DatabaseQueue::openBlocking(school, DatabaseService::prepareConnection);
        const auto prepared = queue->readBlocking([&snapshot](Database& db) {
            const JoinPlan plan = JoinPlanner::plan(JoinService::records(db, std::nullopt),
                JoinService::records(snapshot),
                JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15")));
            return std::make_pair(plan, JoinService::summary(plan, db, snapshot, std::nullopt));
        });
        const auto t1 = Clock::now();
        queue->writeBlocking([&](Database& db) {
            JoinService::apply(
                prepared.first, snapshot, QStringLiteral("https://x/api/sync.php"), std::nullopt, db, prepared.second);
        });
        const auto t2 = Clock::now();
        queue->close();
        // VmHWM, not getrusage: the maximum it gives outlives exec, and would be the
        // parent's, which built the reply.
        std::printf("%.1f %.3f %.3f\n",
            PeakMemory::peakMiB(),
            std::chrono::duration<double>(t1 - t0).count(),
            std::chrono::duration<double>(t2 - t1).count());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

void BM_JoinPeakMemory(benchmark::State& state, const char* mode)
{
    Bench& b = bench();
    double peak = 0;
    double sheet = 0;
    double write = 0;
    for (auto _ : state) {
        const QString school = b.freshCopy(QStringLiteral("child.db"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--join-child"), QString::fromLatin1(mode), school, b.reply });
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            Reference::fail(state,
                QStringLiteral("the join child failed: ") + QString::fromLocal8Bit(child.readAllStandardError()));
            return;
        }
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        peak = answer.value(0).toDouble();
        sheet = answer.value(1).toDouble();
        write = answer.value(2).toDouble();
        state.SetIterationTime(sheet + write);
        QFile::remove(school);
    }
    state.counters["peak_mib"] = peak;
    state.counters["sheet_ms"] = sheet * 1000.0;
    state.counters["apply_ms"] = write * 1000.0;
}

} // namespace

BENCHMARK_CAPTURE(BM_JoinPeakMemory, file, "file")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// The join as it was, for its peak beside the one above: with the whole set only.
[[maybe_unused]] const bool joinWholeRegistered = Reference::fullSet()
    && benchmark::RegisterBenchmark("BM_JoinPeakMemory/whole", BM_JoinPeakMemory, "whole")
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
        != nullptr;
BENCHMARK(BM_JoinPlanning)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// The sheet's read takes seconds: three runs for its median. The apply and its reference take
// minutes on the large school (one run of both, with its two copies of the school, takes more
// than two minutes on a quiet machine, a tenth of the whole `make bench`): they run only in
// the whole set (QB_BENCH_FULL=1), three runs and their medians.
BENCHMARK(BM_JoinSheetRead)->Unit(benchmark::kMillisecond)->ArgName("scale")->Apply(scales)->Iterations(3);
[[maybe_unused]] const bool joinApplyRegistered = Reference::fullSet()
    && benchmark::RegisterBenchmark("BM_JoinApply", BM_JoinApply)
            ->Unit(benchmark::kMillisecond)
            ->ArgName("scale")
            ->Apply(scales)
            ->Iterations(3)
        != nullptr;

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads(); // as the application does
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--join-child") {
        return runChild(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
