#include <gtest/gtest.h>

#include <memory>

#include "support/SchoolServer.h"
#include "support/SyncComputer.h"

namespace {

const QString key = QStringLiteral("cle-poste-1");

// A computer joined to the test server, with a year and a course queued.
class SyncPushNextBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
        computer = std::make_unique<SyncComputer>(server, key);
        computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server.syncAddress() });
        computer->exec(
            QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)"));
        computer->exec(QStringLiteral(
            "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')"));
    }

    void round()
    {
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        TestSupport::await(computer->sync->syncBothWays());
    }
    qint64 count(const QString& sql) { return computer->count(sql); }

    SchoolServer server;
    std::unique_ptr<SyncComputer> computer;
};

// The batch that follows an accepted one is built in the reply's write. When that
// build fails half way (here after it has already dropped the change of one record
// kept on this computer), what it wrote is taken back: the reply's clearing stays,
// and both changes are still queued for the next round.
TEST_F(SyncPushNextBatchTest, AFailingNextBatchTakesBackWhatItWroteAndKeepsTheReply)
{
    for (int i = 0; i < 100; ++i) {
        computer->exec(
            QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES (?, ?, ?, '2025-09-01')"),
            { QStringLiteral("b%1").arg(i), QStringLiteral("B%1").arg(i), QStringLiteral("Bâtiment %1").arg(i) });
    }
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 102); // a full batch and two more
    computer->exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('buildings', 'x1'), "
                                  "('buildings', 'x2')"));
    computer->exec(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT 'buildings', 'x1', "
                                  "'upsert', MAX(seq) + 1 FROM sync_outbox"));
    computer->exec(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) SELECT 'buildings', 'x2', "
                                  "'upsert', MAX(seq) + 1 FROM sync_outbox"));
    computer->exec(QStringLiteral("CREATE TRIGGER refuse_drop BEFORE DELETE ON sync_outbox WHEN OLD.record_id = 'x2' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));

    round();

    EXPECT_NE(computer->sync->state().phase, SyncService::State::Phase::success);
    EXPECT_TRUE(server.row(QStringLiteral("buildings"), QStringLiteral("b97"))) << "the first batch went";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id NOT IN ('x1', 'x2')")), 2)
        << "the first batch's hundred entries stay cleared";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id IN ('x1', 'x2')")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM local_only WHERE record_id IN ('x1', 'x2')")), 2);
}

} // namespace
