// The full pull of the large school (scale 1, about 1.2 million records and a reply of
// about half a gigabyte; scale 2, twice that) beside the same reply fetched, read and
// written by hand, with the peak resident memory of each side (the 2x school with
// QB_BENCH_FULL=1; with QB_BENCH_QUICK=1, as make bench-quick sets it, a school of a
// twentieth of scale 1).
//
// The server is the tests' school server in a process of its own (build/tests/school-server
// --school <the school>), so that what it holds and writes is not counted in this
// process's memory. The pull is a round of a computer joined to it whose next pull is a
// full one: its reply goes to a file as it arrives and is read from there as a stream, a
// few hundred rows at a time. The reference is SyncBench's pull by hand (its comment
// says what it does and leaves out): the whole reply in memory, parsed with QJsonDocument,
// its rows written on the computer's connection in one transaction, one compiled statement
// per shape of row. Each side's peak resident memory (VmHWM, reset before the side runs
// through /proc/self/clear_refs, the heap the other side freed first handed back) is what
// this process held at most while it ran; SQLite's page cache of the computer's connection
// (256 MiB, DatabaseService::prepareConnection) is part of both.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Statement.h"
#include "services/core/DatabaseService.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTables.h"
#include "services/sync/SyncTransport.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/PeakMemory.h"
#include "support/PinnedRequest.h"
#include "support/Reference.h"

namespace {

const QString key = QStringLiteral("cle-banc-essai");

// The school server of the tests, holding the school, in its own process.
struct ServerProcess
{
    explicit ServerProcess(const QString& school)
    {
        const QString program
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tests/school-server"));
        process.setProgram(program);
        process.setArguments({ key, QStringLiteral("--school"), school });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(10000)) {
            qFatal("cannot start %s", qPrintable(program));
        }
        QByteArray seen;
        while (!seen.contains("link:")) {
            if (!process.waitForReadyRead(600000)) {
                qFatal("the school server said nothing: %s", seen.constData());
            }
            seen += process.readAllStandardOutput();
        }
        for (const QByteArray& line : seen.split('\n')) {
            if (line.startsWith("address:")) {
                address = QString::fromUtf8(line.mid(8).trimmed());
            } else if (line.startsWith("fingerprint:")) {
                fingerprint = QByteArray::fromHex(line.mid(12).trimmed().replace(':', ""));
            } else if (line.startsWith("school:")) {
                rows = line.mid(7).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    ~ServerProcess()
    {
        process.kill();
        process.waitForFinished(10000);
    }

    QProcess process;
    QString address;
    QByteArray fingerprint;
    qint64 rows = 0; // rows and links it holds
};

QCoro::Task<> runThenQuit(QCoro::Task<> task, bool* done, QEventLoop* loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// A computer joined to the server, its certificate approved, its next pull a full one.
struct Computer
{
    explicit Computer(const ServerProcess& server)
        : settings(dir.filePath(QStringLiteral("settings.dat")))
    {
        LargeSchool::copyDatabase(LargeSchool::emptyFile(), dir.filePath(QStringLiteral("q.db")));
        LargeSchool::migrate(dir.filePath(QStringLiteral("q.db")));
        queue = DatabaseQueue::openBlocking(dir.filePath(QStringLiteral("q.db")), DatabaseService::prepareConnection);
        queue->writeBlocking([&server](Database& db) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
                { server.address });
            db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'portraits_reconcile'"));
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')"));
        });
        settings.setBool(QStringLiteral("sync.enabled"), true);
        settings.setString(QStringLiteral("sync.serverURL"), server.address);
        settings.setBool(SyncTransport::selfSignedKey(), true);
        secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), key.toUtf8());
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), secrets);
        sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint);
        BenchSchool::waitPolling(sync->loadDeviceKey(), 5);
    }

    // The round, the thread sleeping between events as an application's event loop does.
    void round()
    {
        QEventLoop loop;
        bool done = false;
        auto driver = runThenQuit(sync->syncBothWays(), &done, &loop);
        if (!done) {
            loop.exec();
        }
        if (sync->state().phase != SyncService::State::Phase::success) {
            qFatal("round failed: %s", qPrintable(sync->state().message));
        }
    }

    // The synchronised rows and links it holds.
    qint64 held()
    {
        return queue->readBlocking([](Database& db) {
            qint64 count = 0;
            for (const SyncTable& table : SyncTables::all()) {
                count += db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(SyncExchange::quoted(table.name)))
                             .toLongLong();
            }
            return count;
        });
    }

    QTemporaryDir dir;
    Settings settings;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<SyncService> sync;
};

// SyncBench's hand-written writes of a pull's rows and links, in the caller's transaction.
qint64 writeByHand(Database& db, const QJsonObject& answer)
{
    db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
    const QJsonObject changes = answer.value(QLatin1String("changes")).toObject();
    const QJsonObject rows = changes.value(QLatin1String("rows")).toObject();
    const QJsonObject pivots = changes.value(QLatin1String("pivots")).toObject();
    QHash<QString, QHash<QStringList, std::shared_ptr<Statement>>> shapes;
    qint64 written = 0;
    const auto write = [&](const SyncTable& table, const QJsonObject& row, bool link) {
        const QStringList columns = row.keys();
        std::shared_ptr<Statement>& statement = shapes[table.name][columns];
        if (!statement) {
            statement = std::make_shared<Statement>(db, Reference::rowWriteSql(table.name, columns, link));
        }
        Reference::bindJsonRow(*statement, row);
        statement->run();
        ++written;
    };
    for (const SyncTable& table : SyncTables::all()) {
        if (table.importRule.isPivot()) {
            const QJsonObject sets = pivots.value(table.name).toObject();
            for (auto set = sets.begin(); set != sets.end(); ++set) {
                db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(SyncExchange::quoted(table.name), SyncExchange::quoted(table.importRule.parent())),
                    { set.key() });
                for (const QJsonValue& link : set.value().toArray()) {
                    write(table, link.toObject(), true);
                }
            }
            continue;
        }
        for (const QJsonValue& value : rows.value(table.name).toArray()) {
            write(table, value.toObject(), false);
        }
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?)"),
        { QString::number(answer.value(QLatin1String("cursor")).toInteger()) });
    db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'full_next'"));
    const QJsonObject caller = answer.value(QLatin1String("caller")).toObject();
    const QJsonValue teacher = caller.value(QLatin1String("teacher_id"));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_teacher_id', ?), "
                              "('caller_is_admin', ?), ('caller_permissions', 'all')"),
        { teacher.isString() ? QVariant(teacher.toString()) : QVariant(),
            caller.value(QLatin1String("is_admin")).toBool() ? QStringLiteral("1") : QStringLiteral("0") });
    db.execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
    return written;
}

// The reply fetched whole with a bare GET, parsed, and written by hand.
qint64 pullByHand(const ServerProcess& server, Computer& computer)
{
    QNetworkAccessManager network;
    network.setStrictTransportSecurityEnabled(false);
    QUrl url(server.address);
    url.setPath(url.path().replace(QStringLiteral("sync.php"), QStringLiteral("pull.php")));
    url.setQuery(QStringLiteral("protocol=12&full=1"));
    QNetworkReply* reply = network.get(PinnedRequest::to(url, key));
    PinnedRequest::waitFor(reply, server.fingerprint);
    QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (answer.value(QLatin1String("protocol")).toInt() != 12 || !answer.value(QLatin1String("full")).toBool()) {
        qFatal("the bare GET was not answered a full reply");
    }
    return computer.queue->writeBlocking([&answer](Database& db) { return writeByHand(db, answer); });
}

// The quick run (make bench-quick) pulls a twentieth of the school: the same shape of
// reply, ending in seconds rather than minutes.
bool quickRun()
{
    return qEnvironmentVariableIntValue("QB_BENCH_QUICK") == 1;
}

void BM_FullPullOfTheLargeSchool(benchmark::State& state)
{
    const double scale = quickRun() ? 0.05 : double(state.range(0));
    state.SetLabel(QStringLiteral("school x%1").arg(scale).toStdString());
    const ServerProcess server(LargeSchool::largeFile({ scale }));
    std::vector<double> pullTimes;
    std::vector<double> handTimes;
    double pullPeak = 0;
    double handPeak = 0;
    double pullBefore = 0;
    double handBefore = 0;
    qint64 pullHeld = 0;
    qint64 handHeld = 0;
    auto pull = [&]() {
        Computer computer(server);
        pullBefore = std::max(pullBefore, PeakMemory::reset());
        QElapsedTimer clock;
        clock.start();
        computer.round();
        pullTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        pullPeak = std::max(pullPeak, PeakMemory::peakMiB());
        pullHeld = computer.held();
    };
    auto byHand = [&]() {
        Computer computer(server);
        handBefore = std::max(handBefore, PeakMemory::reset());
        QElapsedTimer clock;
        clock.start();
        pullByHand(server, computer);
        handTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        handPeak = std::max(handPeak, PeakMemory::peakMiB());
        handHeld = computer.held();
    };
    bool pullFirst = true;
    for (auto _ : state) {
        if (pullFirst) {
            pull();
            byHand();
        } else {
            byHand();
            pull();
        }
        pullFirst = !pullFirst;
        // Both sides hold the same rows, or one of them did less.
        if (pullHeld != handHeld || pullHeld == 0) {
            qFatal("the pull holds %lld rows, the pull by hand %lld", pullHeld, handHeld);
        }
        state.SetIterationTime(pullTimes.back() / 1000.0);
    }
    const double pullMedian = Reference::median(pullTimes);
    const double handMedian = Reference::median(handTimes);
    state.counters["rows"] = double(pullHeld);
    state.counters["pull_ms"] = pullMedian;
    state.counters["reference_ms"] = handMedian;
    state.counters["ratio"] = handMedian > 0 ? pullMedian / handMedian : 0.0;
    state.counters["pull_peak_mib"] = pullPeak;
    state.counters["reference_peak_mib"] = handPeak;
    // What the process held when each side began.
    state.counters["pull_start_mib"] = pullBefore;
    state.counters["reference_start_mib"] = handBefore;
    state.counters["rounds"] = double(pullTimes.size());
}
// The pull alone, without its reference (which would hold the whole reply in memory a
// few times over): QB_BENCH_PULL_SCALE=4 measures the 4x school's, a reply of about 850 MB.
void BM_FullPullAlone(benchmark::State& state)
{
    const ServerProcess server(LargeSchool::largeFile({ double(state.range(0)) }));
    std::vector<double> times;
    double peak = 0;
    double start = 0;
    qint64 held = 0;
    for (auto _ : state) {
        Computer computer(server);
        start = std::max(start, PeakMemory::reset());
        QElapsedTimer clock;
        clock.start();
        computer.round();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        peak = std::max(peak, PeakMemory::peakMiB());
        held = computer.held();
        state.SetIterationTime(times.back() / 1000.0);
    }
    state.counters["rows"] = double(held);
    state.counters["pull_ms"] = Reference::median(times);
    state.counters["pull_peak_mib"] = peak;
    state.counters["pull_start_mib"] = start;
}

// The 2x school's run takes many minutes: with QB_BENCH_FULL=1 only (and never in the
// quick run).
const bool registered = []() {
    auto* pull = benchmark::RegisterBenchmark("BM_FullPullOfTheLargeSchool", BM_FullPullOfTheLargeSchool);
    pull->Arg(1);
    if (qEnvironmentVariableIntValue("QB_BENCH_FULL") == 1 && !quickRun()) {
        pull->Arg(2);
    }
    pull->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
    if (const int scale = qEnvironmentVariableIntValue("QB_BENCH_PULL_SCALE"); scale > 0) {
        benchmark::RegisterBenchmark("BM_FullPullAlone", BM_FullPullAlone)
            ->Arg(scale)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    return true;
}();

} // namespace
