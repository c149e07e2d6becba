#include <atomic>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString key = QStringLiteral("cle-poste-2");

qsizetype pushesTo(const SchoolServer& server)
{
    qsizetype out = 0;
    for (const auto& r : server.requests()) {
        out += r.endpoint == QLatin1String("sync.php") ? 1 : 0;
    }
    return out;
}

// A batch leaves only once the reply to the one before is written. When that write
// fails (here the clearing of the sent entries, refused once the first batch is at the
// server, after the next batch was prepared), the push ends: the first batch's entries
// stay in the outbox, to go again, and no later batch has reached the server.
TEST(SyncPushWriteTest, AFailedWriteOfAReplyEndsThePushBeforeTheNextBatchLeaves)
{
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    SyncComputer computer(server, key);
    computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
        { server.syncAddress() });
    for (int i = 0; i < 250; ++i) {
        computer.exec(
            QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, ?, '2025-09-01')"),
            { QStringLiteral("b%1").arg(i), QStringLiteral("B%1").arg(i), QStringLiteral("Bâtiment %1").arg(i) });
    }
    ASSERT_EQ(computer.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 250);
    // The clearing is refused from the moment the first batch reaches the server, once the
    // database has run what was asked before (the next batch, prepared meanwhile): a flag
    // outside the database, so that nothing is written that the push could see.
    static std::atomic<bool> refusing { false };
    refusing = false;
    computer.queue->readBlocking([](Database& db) {
        sqlite3_create_function_v2(
            db.handle(),
            "refusing",
            0,
            SQLITE_UTF8,
            nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, refusing ? 1 : 0); },
            nullptr,
            nullptr,
            nullptr);
    });
    computer.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_clearing BEFORE DELETE ON main.sync_outbox "
                                 "WHEN refusing() BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    server.setPushArrival([&computer]() {
        computer.queue->readBlocking([](Database&) {});
        refusing = true;
    });

    qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
    TestSupport::await(computer.sync->syncBothWays());

    EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(pushesTo(server), 1);
    EXPECT_EQ(server.rows().value(QStringLiteral("buildings")).size(), 100);
    EXPECT_EQ(computer.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 250);

    // Once the disk takes writes again, the next round sends the rest, each batch once.
    refusing = false;
    server.setPushArrival({});
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
        << computer.sync->state().message.toStdString();
    EXPECT_EQ(pushesTo(server), 1 + 3);
    EXPECT_EQ(server.rows().value(QStringLiteral("buildings")).size(), 250);
    EXPECT_EQ(computer.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
}

} // namespace
