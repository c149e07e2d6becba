// Synchronisation against the test school server on this machine: pushing 10,000
// pending changes beside POSTing the same bytes with a bare HTTPS client (alone, and each
// answer followed by the clearing of its entries), a full pull beside the same reply
// fetched, read and written by hand, and an empty round.
//
// The bare client is what a competent caller of the network layer writes for the push's
// 100 batches: one access manager whose connection is kept from one POST to the next,
// HTTP/1.1, the server's certificate let through only by its approved fingerprint, each
// answer checked (status 200, protocol 12, nothing rejected). Forms tried (one run, busy
// machine): one access manager keeping its connection, 74-152 ms; one access manager
// asking each request's connection to be closed, 73-135 ms; an access manager of its own
// for every request, 1.0-2.2 s, each new manager's HTTP thread, SSL context and full
// handshake costing 7-10 ms. The first is kept. Both sides count their requests and the
// connections (TLS handshakes) the server saw.
//
// The push's profile (perf record -g, 5 rounds of 100 batches and a pull) when each batch had an
// access manager and a connection of its own: 7-10 ms a batch against 0.9 ms for the
// bare client, of which the TCP connection and full TLS handshake about 2.9 ms (the
// client's SSL context and certificate check, the test server's SSL context and key
// decoded for every connection), the new manager's HTTP thread 0.8 ms, the database
// write of the answer and the next batch 1 ms, the server's own work 0.8 ms. The batches
// now share a kept connection (their bodies cannot be sent twice). A batch leaves only
// once the answer to the one before is written (a failed write must end the push with
// nothing more at the server), so each batch pays its request and that write one after
// the other; the next batch is built while the request travels, from the outbox less
// the travelling entries, so that the sent entries are cleared once, by the answer's
// write.
// Timed per batch over 500 batches (busy machine, load 10-13), the answer written before
// the next batch leaves: the request 1.7-2.3 ms (the same requests POSTed back to back
// through the transport alone take 0.8-1.0 ms, and 1.3-1.5 ms with a pause of 0.8 ms
// between them: the network thread and the server's wake-ups cost more after a pause);
// the answer's write 0.7-0.9 ms, of which clearing the 100 sent entries 0.35-0.45 ms (one
// DELETE through json_each, or one kept DELETE per entry: the same) and the hops to the
// database thread and back the rest.
// Timed again per step (load 4-9): the request 1.0-1.3 ms, of which the server's own work
// 0.45-0.55 ms (0.29-0.40 ms for the bare client's); the answer's write, from the reply
// to the next request, 0.6-0.8 ms: the hop to the database thread with the transaction's
// start 0.08-0.10 ms, the clearing 0.37-0.48 ms (the DELETE itself 0.33-0.42 ms: 100 rows
// out of the table and its two indexes), the commit 0.11-0.15 ms, the hop back 0.04-0.06 ms.
// The bare client pays that pause too: sleeping 0.3 ms or 0.8 ms between its POSTs makes
// each request 0.1 ms or 0.3 ms longer, and the server's own work with it.
// BM_PostSameBytesThenClear is the least a push of these batches takes here when a batch
// leaves only once the answer before it is written: the bare POSTs, each answer followed
// before the next POST by the same clearing written by hand (one DELETE, in a transaction
// of the queue whose log is flushed later).
// Four runs (load 4.3-5): the bare POSTs 70-113 ms, the same with the clearing 184-227 ms
// (2.0-2.6 times), the push 203-231 ms (1.0-1.1 times the latter, 2.0-3.0 times the bare
// POSTs). Tried: clearing the entries through the rowids the build read, 0.05-0.06 ms less
// a batch, within the noise of the round, left out; kept: an answer without corrections
// written without the empty apply (which only raised and lowered its guard), and the
// request sent before the following batch's build is asked.
// Earlier, when a plain answer was written while the next batch travelled (busy machine,
// load 4-9): from the request to its read reply 2.0 ms against the bare client's 0.7 ms.
// Tried, none beyond the noise: the body as a plain byte array instead of the read-once
// device; the bare client given each of the push's request settings in turn (transfer
// timeout, redirects left to the caller, Content-Length and connection expiry,
// sendCustomRequest, the signals the transport connects). Without the early build a
// request took 1.6 ms but the round was slower (the answer's write then builds the batch:
// 1.3 ms instead of 0.7-0.9 ms).
// The test server answers a full pull in one reply, so the pull pays for one connection.
// Its reference (pullByHand) fetches the same reply with a bare GET, reads it with
// QJsonDocument and writes its rows on the computer's writing connection in one
// transaction, one compiled statement per shape of row, and does what the pull must do
// besides (the guard that keeps the outbox quiet, the cursor, the caller and its removal of
// another teacher's private notes). It does not do what the pull does for a hostile or a
// changing server: each row checked against its columns, each row written so that one
// failing row fails alone (in a savepoint where it takes more than one statement), a record
// listed twice written once, the records
// waiting in the outbox left alone, the rows counted for the report. Forms tried for the
// reference: the rows inserted from rows parsed beforehand, without the GET and the
// reading, each insert's SQL built for its row and run through Database::execute's
// statement cache: 3.9 s a round (busy machine), slower than the whole pull by hand with
// compiled shapes (2.5-3.7 s in the same conditions); the compiled shapes are kept.
// BM_ApplySnapshotBesideWrites compares the database thread's part alone: the apply
// beside writeByHand on the same parsed rows. Its instruction counts (callgrind,
// QB_BENCH_APPLY_ROWS=20000, 3 rounds): the hand-written writes 6.09 G; the apply 8.14 G
// when each row had a savepoint of its own and its check read each column's declared type
// anew (copying the row), 7.00 G once a full pull's row written by one statement goes
// without one (SQLite undoes a failing statement by itself) and the check reads the
// columns' types once per table; of those 7.00 G the upserts are 6.07 G, the check 0.70 G
// (mostly each text value copied out of its JSON object).
#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Statement.h"
#include "services/core/DatabaseService.h"
#include "services/migrations/Migrations.h"
#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTables.h"
#include "services/sync/SyncTransport.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/PinnedRequest.h"
#include "support/Reference.h"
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

// A push or a clearing that left changes behind would be quicker for the wrong reason.
void expectEmptyOutbox(Computer& computer, const char* what)
{
    const qint64 left = computer.queue->readBlocking(
        [](Database& db) { return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong(); });
    if (left != 0) {
        qFatal("%s left %lld changes", what, left);
    }
}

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

// The rounds of each push benchmark.
constexpr int pushIterations = 5;

// The push requests a run sent from `from` on, and the connections they came on.
void countPushes(benchmark::State& state, const SchoolServer& server, qsizetype from)
{
    QSet<quint16> connections;
    qsizetype pushes = 0;
    for (qsizetype i = from; i < server.requests().size(); ++i) {
        if (server.requests().at(i).endpoint == QLatin1String("sync.php")) {
            ++pushes;
            connections.insert(server.requests().at(i).peerPort);
        }
    }
    state.counters["requests"] = benchmark::Counter(double(pushes), benchmark::Counter::kAvgIterations);
    state.counters["connections"] = double(connections.size()); // over the whole run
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
    const qsizetype from = server.requests().size();
    for (auto _ : state) {
        state.PauseTiming();
        queueBuildings(computer, 10000);
        state.ResumeTiming();
        clock.start();
        computer.roundInEventLoop();
        state.PauseTiming();
        expectEmptyOutbox(computer, "the push");
        state.ResumeTiming();
    }
    state.counters["push_ms"] = benchmark::Counter(pushing, benchmark::Counter::kAvgIterations);
    countPushes(state, server, from);
}
BENCHMARK(BM_PushTenThousandChanges)->Unit(benchmark::kMillisecond)->Iterations(pushIterations);

// A push batch's entries.
constexpr int batchSize = 100;

// The bodies of the push's batches of 10,000 queued changes, built beforehand.
QList<QByteArray> pushBodies(Computer& computer)
{
    queueBuildings(computer, 10000);
    return computer.queue->writeBlocking([](Database& db) {
        QList<QByteArray> out;
        QSet<QString> none;
        for (;;) {
            const SyncExchange::PushBatch batch = SyncExchange::buildPush(db, batchSize, none, none, false);
            if (batch.entries.isEmpty()) {
                break;
            }
            out.append(batch.body);
            SyncExchange::clearSent(db, batch.entries);
        }
        return out;
    });
}

// One bare POST of `body`, the certificate let through only by its fingerprint; ends the
// program unless the answer is a plain one (status 200, protocol 12, nothing rejected).
void postBare(QNetworkAccessManager& network, const SchoolServer& server, const QByteArray& body)
{
    QNetworkRequest request = PinnedRequest::to(QUrl(server.syncAddress()), key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.post(request, body);
    PinnedRequest::waitFor(reply, server.fingerprint());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (status != 200 || answer.value(QLatin1String("protocol")).toInt() != 12
        || answer.value(QLatin1String("stats")).toObject().value(QLatin1String("rejected")).toInt() != 0
        || answer.contains(QLatin1String("corrections"))) {
        qFatal("the bare POST was answered %d", status);
    }
    reply->deleteLater();
}

// The same batches POSTed with a bare client, one after the other.
// A server, a computer whose push would send `bodies`, and a bare client beside them.
struct BareBatches
{
    BareBatches() { network.setStrictTransportSecurityEnabled(false); }

    SchoolServer server;
    const bool keyed = (server.addKey(key, SchoolServer::Caller(QStringLiteral("t1"))), true); // before the computer
    Computer computer { server };
    const QList<QByteArray> bodies = pushBodies(computer);
    QNetworkAccessManager network;
    const qsizetype from = server.requests().size();
};

void BM_PostSameBytesBare(benchmark::State& state)
{
    BareBatches bare;
    for (auto _ : state) {
        for (const QByteArray& body : bare.bodies) {
            postBare(bare.network, bare.server, body);
        }
    }
    countPushes(state, bare.server, bare.from);
}
BENCHMARK(BM_PostSameBytesBare)->Unit(benchmark::kMillisecond)->Iterations(pushIterations);

// The clearing that an answer needs before the next batch may leave, written by hand: the
// batch's entries deleted by key and sequence number in one statement, in a transaction of
// the computer's queue whose log is flushed later, as the push's own.
QCoro::Task<> clearByHand(DatabaseQueue& queue, QString entries, qint64 count)
{
    co_await queue.writeFlushedLater([entries, count](Database& db) {
        db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE rowid IN (\n"
                                  "  SELECT o.rowid FROM json_each(?) AS e CROSS JOIN sync_outbox AS o\n"
                                  "    ON o.entity = 'buildings' AND o.record_id = e.key AND o.seq = e.value)"),
            { entries });
        if (db.changes() != count) {
            qFatal("the clearing by hand removed %lld of %lld entries", qlonglong(db.changes()), qlonglong(count));
        }
    });
}

// The bare POSTs again, each answer followed by that clearing before the next POST, as the
// push must (a batch leaves only once the answer before it is written): the least a push
// of these batches can take on this machine, beside which the push's own work shows.
void BM_PostSameBytesThenClear(benchmark::State& state)
{
    BareBatches bare;
    Computer& computer = bare.computer;
    const QList<QByteArray>& bodies = bare.bodies;
    for (auto _ : state) {
        state.PauseTiming();
        queueBuildings(computer, 10000);
        // The entries of each batch, in the push's order ({record id: sequence number}).
        const QStringList batches = computer.queue->readBlocking([](Database& db) {
            QStringList out;
            QJsonObject batch;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT record_id, seq FROM sync_outbox ORDER BY seq"))) {
                batch.insert(row.at(0).toString(), row.at(1).toLongLong());
                if (batch.size() == batchSize) {
                    out.append(QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact)));
                    batch = {};
                }
            }
            return out;
        });
        if (batches.size() != bodies.size()) {
            qFatal("%lld batches of entries for %lld bodies", qlonglong(batches.size()), qlonglong(bodies.size()));
        }
        state.ResumeTiming();
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            postBare(bare.network, bare.server, bodies.at(i));
            QEventLoop loop;
            bool done = false;
            auto clearing = runThenQuit(clearByHand(*computer.queue, batches.at(i), batchSize), &done, &loop);
            if (!done) {
                loop.exec();
            }
        }
        state.PauseTiming();
        expectEmptyOutbox(computer, "the clearing by hand");
        state.ResumeTiming();
    }
    countPushes(state, bare.server, bare.from);
}
BENCHMARK(BM_PostSameBytesThenClear)->Unit(benchmark::kMillisecond)->Iterations(pushIterations);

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

// A computer about to pull the whole school: joined, its next pull a full one.
std::unique_ptr<Computer> computerBeforeFullPull(SchoolServer& server)
{
    auto computer = std::make_unique<Computer>(server);
    computer->queue->writeBlocking([](Database& db) {
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')"));
    });
    return computer;
}

// The synchronised rows the computer holds.
qint64 rowsHeld(Computer& computer)
{
    return computer.queue->readBlocking([](Database& db) {
        qint64 count = 0;
        for (const SyncTable& table : SyncTables::all()) {
            if (!table.importRule.isPivot()) {
                count += db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(SyncExchange::quoted(table.name)))
                             .toLongLong();
            }
        }
        return count;
    });
}

// The rows of a pull's reply written by hand (see pullByHand), in the caller's transaction.
qint64 writeByHand(Database& db, const QJsonObject& answer)
{
    db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
    const QJsonObject rows = answer.value(QLatin1String("changes")).toObject().value(QLatin1String("rows")).toObject();
    QHash<QString, QHash<QStringList, std::shared_ptr<Statement>>> shapes;
    qint64 written = 0;
    for (const SyncTable& table : SyncTables::all()) {
        const QJsonArray list = rows.value(table.name).toArray();
        for (const QJsonValue& value : list) {
            const QJsonObject row = value.toObject();
            const QStringList columns = row.keys();
            std::shared_ptr<Statement>& statement = shapes[table.name][columns];
            if (!statement) {
                statement = std::make_shared<Statement>(db, Reference::rowWriteSql(table.name, columns, false));
            }
            Reference::bindJsonRow(*statement, row);
            statement->run();
            ++written;
        }
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?)"),
        { QString::number(answer.value(QLatin1String("cursor")).toInteger()) });
    db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'full_next'"));
    // The caller: another teacher's private notes are not kept.
    const QJsonObject caller = answer.value(QLatin1String("caller")).toObject();
    const QString teacher = caller.value(QLatin1String("teacher_id")).toString();
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_teacher_id', ?), "
                              "('caller_is_admin', ?), ('caller_permissions', ?)"),
        { teacher,
            caller.value(QLatin1String("is_admin")).toBool() ? QStringLiteral("1") : QStringLiteral("0"),
            QString::number(caller.value(QLatin1String("permissions")).toInteger()) });
    db.execute(QStringLiteral("DELETE FROM student_notes WHERE is_private = 1 AND author_teacher_id IS NOT NULL "
                              "AND author_teacher_id IS NOT ?"),
        { teacher });
    db.execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
    return written;
}

// What a competent caller writes to pull the school by hand: one GET of the same reply on a
// bare client (as the push's reference), the reply parsed, and its rows written on the
// computer's writing connection in one transaction, the pull's guard set so that the outbox
// triggers stay as quiet as they are for the pull, each shape of row (table and columns)
// compiled once and run with the row's values bound from the JSON, the same insert-or-update
// as the pull's, then the cursor and the caller stored (another teacher's private notes
// removed, as the pull does).
qint64 pullByHand(SchoolServer& server, Computer& computer, QNetworkAccessManager& network)
{
    QUrl url(server.syncAddress());
    url.setPath(url.path().replace(QStringLiteral("sync.php"), QStringLiteral("pull.php")));
    url.setQuery(QStringLiteral("protocol=12&full=1"));
    QNetworkRequest request(url);
    request.setRawHeader("X-Api-Key", key.toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    const QByteArray fingerprint = server.fingerprint();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, fingerprint](const QList<QSslError>& errors) {
        if (reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256) == fingerprint) {
            reply->ignoreSslErrors(errors);
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    if (answer.value(QLatin1String("protocol")).toInt() != 12 || !answer.value(QLatin1String("full")).toBool()) {
        qFatal("the bare GET was not answered a full reply");
    }
    return computer.queue->writeBlocking([&answer](Database& db) { return writeByHand(db, answer); });
}

// The full pull of a round beside the same reply pulled by hand (pullByHand), each on a
// computer of its own made for the round, the pull first in one round and the hand-written
// side first in the next. Both sides then hold the same, non-empty, number of rows.
void BM_FullPullOfASchool(benchmark::State& state)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    for (const auto& [table, row] : schoolRows().rows) {
        server.putRow(table, row);
    }
    const qint64 expected = qint64(schoolRows().rows.size());
    QNetworkAccessManager network;
    network.setStrictTransportSecurityEnabled(false);
    std::vector<double> pullTimes;
    std::vector<double> handTimes;
    qint64 pullHeld = 0;
    qint64 handHeld = 0;
    auto pull = [&]() {
        auto computer = computerBeforeFullPull(server);
        QElapsedTimer clock;
        clock.start();
        // The thread sleeps between events, as the application's does: a loop polling
        // for them would take a core from the network and database threads.
        computer->roundInEventLoop();
        pullTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        // A pull that skipped rows would be quicker for the wrong reason.
        const auto& report = computer->sync->lastReport();
        const qint64 applied = report ? report->fullPull.value_or(0) : 0;
        pullHeld = rowsHeld(*computer);
        if (applied != expected || pullHeld == 0) {
            qFatal("the pull applied %lld of %lld rows", applied, expected);
        }
    };
    auto byHand = [&]() {
        auto computer = computerBeforeFullPull(server);
        QElapsedTimer clock;
        clock.start();
        const qint64 written = pullByHand(server, *computer, network);
        handTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        handHeld = rowsHeld(*computer);
        if (written != expected || handHeld == 0) {
            qFatal("the pull by hand wrote %lld of %lld rows", written, expected);
        }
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
        if (pullHeld != handHeld) {
            qFatal("the pull holds %lld rows, the pull by hand %lld", pullHeld, handHeld);
        }
        state.SetIterationTime(pullTimes.back() / 1000.0);
    }
    const double pullMedian = Reference::median(pullTimes);
    const double handMedian = Reference::median(handTimes);
    state.counters["rows"] = double(expected);
    state.counters["pull_ms"] = pullMedian;
    state.counters["reference_ms"] = handMedian;
    state.counters["ratio"] = handMedian > 0 ? pullMedian / handMedian : 0.0;
    state.counters["rounds"] = double(pullTimes.size());
}
BENCHMARK(BM_FullPullOfASchool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The apply of the same reply on the writing connection beside writeByHand, with no
// network and no round around them: what each costs the database thread. Each side writes
// into a fresh copy of the empty school, in one transaction. QB_BENCH_APPLY_ROWS keeps the
// first rows only (e.g. 20000 under callgrind, whose instruction counts are repeatable).
void BM_ApplySnapshotBesideWrites(benchmark::State& state)
{
    const qsizetype cap = qEnvironmentVariableIsSet("QB_BENCH_APPLY_ROWS")
        ? qsizetype(qEnvironmentVariableIntValue("QB_BENCH_APPLY_ROWS"))
        : schoolRows().rows.size();
    QJsonObject rows;
    QHash<QString, QJsonArray> lists;
    qsizetype taken = 0;
    for (const auto& [table, row] : schoolRows().rows) {
        if (taken++ == cap) {
            break;
        }
        lists[table].append(row);
    }
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        rows.insert(it.key(), it.value());
    }
    const QJsonObject caller { { QStringLiteral("teacher_id"), QStringLiteral("t1") },
        { QStringLiteral("is_admin"), false },
        { QStringLiteral("permissions"), 0 } };
    const QJsonObject answer { { QStringLiteral("cursor"), 1 },
        { QStringLiteral("changes"), QJsonObject { { QStringLiteral("rows"), rows } } },
        { QStringLiteral("caller"), caller } };
    const ServerChanges changes = ServerChanges::member(answer, QStringLiteral("changes"));
    struct Fresh
    {
        Fresh()
        {
            LargeSchool::copyDatabase(LargeSchool::emptyFile(), dir.filePath(QStringLiteral("q.db")));
            LargeSchool::migrate(dir.filePath(QStringLiteral("q.db")));
            db = std::make_unique<Database>(dir.filePath(QStringLiteral("q.db")));
            DatabaseService::prepareConnection(*db);
        }
        qint64 held()
        {
            qint64 count = 0;
            for (const SyncTable& table : SyncTables::all()) {
                if (!table.importRule.isPivot()) {
                    count += db->fetchValue(
                                   QStringLiteral("SELECT COUNT(*) FROM %1").arg(SyncExchange::quoted(table.name)))
                                 .toLongLong();
                }
            }
            return count;
        }
        QTemporaryDir dir;
        std::unique_ptr<Database> db;
    };
    std::vector<double> applyTimes;
    std::vector<double> handTimes;
    bool applyFirst = true;
    for (auto _ : state) {
        Fresh forApply;
        Fresh byHand;
        const auto timeApply = [&]() {
            QElapsedTimer clock;
            clock.start();
            forApply.db->beginTransaction();
            const SyncExchange::ApplyResult result
                = SyncExchange::apply(*forApply.db, changes, 1, true, caller, false, {});
            forApply.db->commit();
            applyTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (!result.skips.isEmpty()) {
                qFatal("the apply skipped rows");
            }
        };
        const auto timeHand = [&]() {
            QElapsedTimer clock;
            clock.start();
            byHand.db->beginTransaction();
            writeByHand(*byHand.db, answer);
            byHand.db->commit();
            handTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        if (applyFirst) {
            timeApply();
            timeHand();
        } else {
            timeHand();
            timeApply();
        }
        applyFirst = !applyFirst;
        const qint64 applied = forApply.held();
        if (applied == 0 || applied != byHand.held()) {
            qFatal("the apply holds %lld rows, the writes by hand %lld", applied, byHand.held());
        }
        state.SetIterationTime(applyTimes.back() / 1000.0);
    }
    const double applyMedian = Reference::median(applyTimes);
    const double handMedian = Reference::median(handTimes);
    state.counters["rows"] = double(std::min(cap, schoolRows().rows.size()));
    state.counters["apply_ms"] = applyMedian;
    state.counters["reference_ms"] = handMedian;
    state.counters["ratio"] = handMedian > 0 ? applyMedian / handMedian : 0.0;
    state.counters["rounds"] = double(applyTimes.size());
}
BENCHMARK(BM_ApplySnapshotBesideWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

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
