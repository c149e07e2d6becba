// Synchronisation against the test school server on this machine: pushing 10,000
// pending changes beside POSTing the same bytes with a bare HTTPS client, a full pull
// beside inserting the same rows by hand-written SQL in one transaction, and an empty round.
//
// Bare client forms tried for the push's 100 batches (one run, busy machine): one access
// manager keeping its connection, 74-152 ms; one access manager asking each request's
// connection to be closed, as the application's requests do, 73-135 ms (no cost of its
// own); an access manager of its own for every request, 1.0-2.2 s, the set-up of each new
// manager's SSL context taking about 10 ms. The first is kept. The test server answers a
// full pull in one reply, so the pull pays for one connection.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/migrations/Migrations.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTables.h"
#include "services/sync/SyncTransport.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolServer.h"

namespace {

const QString key = QStringLiteral("cle-banc-essai");

QCoro::Task<> runThenQuit(QCoro::Task<> task, bool* done, QEventLoop* loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// One computer joined to the server, its certificate approved.
struct Computer
{
    explicit Computer(SchoolServer& server)
        : settings(dir.filePath(QStringLiteral("settings.dat")))
    {
        LargeSchool::copyDatabase(LargeSchool::emptyFile(), dir.filePath(QStringLiteral("q.db")));
        // A cached file made before the latest migrations gets them here.
        LargeSchool::migrate(dir.filePath(QStringLiteral("q.db")));
        queue = DatabaseQueue::openBlocking(dir.filePath(QStringLiteral("q.db")), DatabaseService::prepareConnection);
        queue->writeBlocking([&server](Database& db) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
                { server.syncAddress() });
            db.execute(QStringLiteral("DELETE FROM sync_state WHERE key IN ('portraits_reconcile', 'full_next')"));
        });
        settings.setBool(QStringLiteral("sync.enabled"), true);
        settings.setString(QStringLiteral("sync.serverURL"), server.syncAddress());
        settings.setBool(SyncTransport::selfSignedKey(), true);
        secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), key.toUtf8());
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), secrets);
        sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint());
        wait(sync->loadDeviceKey());
    }

    static void wait(QCoro::Task<> task) { BenchSchool::waitPolling(std::move(task), 5); }
    void round()
    {
        wait(sync->syncBothWays());
        if (sync->state().phase != SyncService::State::Phase::success) {
            qFatal("round failed: %s", qPrintable(sync->state().message));
        }
    }
    // The same, the thread sleeping between events as an application's event loop does.
    void roundInEventLoop()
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

    QTemporaryDir dir;
    Settings settings;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<SyncService> sync;
};

void queueBuildings(Computer& c, int count)
{
    c.queue->writeBlocking([count](Database& db) {
        db.execute(QStringLiteral("DELETE FROM buildings"));
        for (int i = 0; i < count; ++i) {
            db.execute(
                QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, ?, '2025-09-01')"),
                { QStringLiteral("b%1").arg(i), QStringLiteral("B%1").arg(i), QStringLiteral("Bâtiment %1").arg(i) });
        }
    });
}

void BM_PushTenThousandChanges(benchmark::State& state)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    Computer computer(server);
    // The round's time is the benchmark's; the push alone ends when the round turns to
    // its pull.
    QElapsedTimer clock;
    double pushing = 0;
    QObject::connect(computer.sync.get(), &SyncService::stateChanged, [&]() {
        if (computer.sync->state().phase == SyncService::State::Phase::pulling) {
            pushing += double(clock.nsecsElapsed()) / 1e6;
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        queueBuildings(computer, 10000);
        state.ResumeTiming();
        clock.start();
        computer.roundInEventLoop();
    }
    state.counters["push_ms"] = benchmark::Counter(pushing, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PushTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same batches POSTed with a bare client, one after the other.
void BM_PostSameBytesBare(benchmark::State& state)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    Computer computer(server);
    queueBuildings(computer, 10000);
    const QList<QByteArray> bodies = computer.queue->writeBlocking([](Database& db) {
        QList<QByteArray> out;
        QSet<QString> none;
        for (;;) {
            const SyncExchange::PushBatch batch = SyncExchange::buildPush(db, 100, none, none, false);
            if (batch.entries.isEmpty()) {
                break;
            }
            out.append(batch.body);
            SyncExchange::clearSent(db, batch.entries);
        }
        return out;
    });
    QNetworkAccessManager network;
    const QByteArray fingerprint = server.fingerprint();
    for (auto _ : state) {
        for (const QByteArray& body : bodies) {
            QNetworkRequest request(QUrl(server.syncAddress()));
            request.setRawHeader("X-Api-Key", key.toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            QNetworkReply* reply = network.post(request, body);
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>& errors) {
                reply->ignoreSslErrors(errors);
            });
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            benchmark::DoNotOptimize(reply->readAll());
            reply->deleteLater();
        }
    }
    Q_UNUSED(fingerprint);
}
BENCHMARK(BM_PostSameBytesBare)->Unit(benchmark::kMillisecond)->Iterations(5);

// The synchronised rows of a school, as the server holds them.
struct Rows
{
    QList<std::pair<QString, QJsonObject>> rows; // table, row, in dependency order
};

const Rows& schoolRows()
{
    static const Rows rows = []() {
        // A fifth of the large school: 1,000 students and about 150,000 grades.
        Database db(LargeSchool::largeFile({ 0.2 }));
        Rows out;
        for (const SyncTable& table : SyncTables::all()) {
            if (table.importRule.isPivot()) {
                continue;
            }
            const QStringList columns = SyncExchange::pushedColumnNames(db, table);
            QStringList quoted;
            for (const QString& c : columns) {
                quoted.append(SyncExchange::quoted(c));
            }
            for (const Row& row :
                db.fetchAll(QStringLiteral("SELECT %1 FROM %2")
                                .arg(quoted.join(QStringLiteral(", ")), SyncExchange::quoted(table.name)))) {
                out.rows.append({ table.name, SyncExchange::rowToDict(row) });
            }
        }
        return out;
    }();
    return rows;
}

void BM_FullPullOfASchool(benchmark::State& state)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    for (const auto& [table, row] : schoolRows().rows) {
        server.putRow(table, row);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto computer = std::make_unique<Computer>(server);
        computer->queue->writeBlocking([](Database& db) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')"));
        });
        state.ResumeTiming();
        computer->round();
        state.PauseTiming();
        // A pull that skipped rows would be quicker for the wrong reason.
        const auto& report = computer->sync->lastReport();
        if (!report || report->fullPull.value_or(0) != schoolRows().rows.size()) {
            qFatal("the pull applied %lld of %lld rows",
                qint64(report ? report->fullPull.value_or(0) : 0),
                qint64(schoolRows().rows.size()));
        }
        computer.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(schoolRows().rows.size());
}
BENCHMARK(BM_FullPullOfASchool)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same rows inserted by hand-written SQL in one transaction.
void BM_InsertSameRowsByHand(benchmark::State& state)
{
    const Rows& rows = schoolRows();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        LargeSchool::copyDatabase(LargeSchool::emptyFile(), dir.filePath(QStringLiteral("q.db")));
        LargeSchool::migrate(dir.filePath(QStringLiteral("q.db")));
        Database db(dir.filePath(QStringLiteral("q.db")));
        DatabaseService::prepareConnection(db);
        state.ResumeTiming();
        db.beginTransaction();
        db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        for (const auto& [table, row] : rows.rows) {
            QStringList names;
            QStringList marks;
            QVariantList values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                names.append(SyncExchange::quoted(it.key()));
                marks.append(QStringLiteral("?"));
                values.append(SyncExchange::toDatabaseValue(it.value()));
            }
            db.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                           .arg(SyncExchange::quoted(table),
                               names.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", "))),
                values);
        }
        db.commit();
    }
}
BENCHMARK(BM_InsertSameRowsByHand)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EmptyRound(benchmark::State& state)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    Computer computer(server);
    computer.round();
    for (auto _ : state) {
        computer.round();
    }
}
BENCHMARK(BM_EmptyRound)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
