#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/ReadHelpers.h"

namespace {

// Lets `expected` parts meet: each waits for the others, at most a few seconds; true
// when all arrived, which only parts running at the same time can do.
class Meeting
{
public:
    explicit Meeting(int expected)
        : m_expected(expected)
    {
    }

    bool arriveAndWait()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this]() { return m_arrived >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_expected;
    int m_arrived = 0;
};

class ReadHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("school.db")));
        m_db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        m_db->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        m_db->execute(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    }

    void giveHelpers(int count)
    {
        m_db->setReadHelpers(std::make_unique<ReadHelpers>(
            m_db->path(),
            [this](Database& helper) {
                ++m_prepared;
                helper.execute(QStringLiteral("PRAGMA cache_size = -1024"));
            },
            count));
    }

    qint64 total(Database& db) { return db.fetchValue(QStringLiteral("SELECT SUM(n) FROM t")).toLongLong(); }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    int m_prepared = 0;
};

TEST_F(ReadHelpersTest, PartsRunAtTheSameTimeEachOnAPreparedConnectionOfItsOwn)
{
    giveHelpers(2);
    Meeting meeting(3);
    std::mutex mutex;
    std::set<sqlite3*> connections;
    std::vector<qint64> totals(3, 0);
    std::vector<bool> met(3, false);
    std::vector<std::function<void(Database&)>> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back([&, i](Database& db) {
            totals[i] = total(db);
            met[i] = meeting.arriveAndWait();
            std::lock_guard lock(mutex);
            connections.insert(db.handle());
        });
    }
    m_db->runTogether(parts);
    EXPECT_EQ(connections.size(), 3u);
    EXPECT_TRUE(connections.contains(m_db->handle())) << "the first part runs on the connection itself";
    EXPECT_EQ(totals, std::vector<qint64>({ 6, 6, 6 }));
    EXPECT_EQ(met, std::vector<bool>({ true, true, true }));
    EXPECT_EQ(m_prepared, 2);

    // The helpers stay open with what they read: a second run opens none.
    m_db->runTogether({ [](Database&) {}, [](Database&) {}, [](Database&) {} });
    EXPECT_EQ(m_prepared, 2);
}

TEST_F(ReadHelpersTest, PartsBeyondTheHelpersOrInsideATransactionRunOnTheConnectionItself)
{
    giveHelpers(1);
    std::vector<sqlite3*> used(3, nullptr);
    const auto recordAll = [&]() {
        std::vector<std::function<void(Database&)>> parts;
        for (int i = 0; i < 3; ++i) {
            parts.push_back([&used, i](Database& db) { used[i] = db.handle(); });
        }
        return parts;
    };
    m_db->runTogether(recordAll());
    EXPECT_EQ(used[0], m_db->handle());
    EXPECT_NE(used[1], m_db->handle());
    EXPECT_EQ(used[2], m_db->handle());

    // A helper would not see the rows the transaction has not committed.
    m_db->beginTransaction();
    m_db->execute(QStringLiteral("INSERT INTO t VALUES (10)"));
    std::vector<qint64> totals(2, 0);
    m_db->runTogether({ [&](Database& db) { totals[0] = total(db); }, [&](Database& db) { totals[1] = total(db); } });
    m_db->rollback();
    EXPECT_EQ(totals, std::vector<qint64>({ 16, 16 }));
}

// Another program commits while the parts read: every part reads the file as it stood
// before, the parts that had read already and those that read after the commit alike.
TEST_F(ReadHelpersTest, ACommitBetweenThePartsIsSeenByNoneOfThem)
{
    giveHelpers(2);
    Database other(m_db->path());
    std::mutex mutex;
    std::condition_variable changed;
    int counted = 0;
    std::vector<qint64> totals(3, 0);
    std::vector<std::function<void(Database&)>> parts;
    parts.push_back([&](Database& db) {
        // The helpers have counted: the other program writes, then this part counts.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&]() { return counted == 2; });
        other.execute(QStringLiteral("INSERT INTO t VALUES (100)"));
        totals[0] = total(db);
    });
    for (int i = 1; i < 3; ++i) {
        parts.push_back([&, i](Database& db) {
            totals[i] = total(db);
            std::lock_guard lock(mutex);
            ++counted;
            changed.notify_all();
        });
    }
    m_db->runTogether(parts);
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(totals, std::vector<qint64>({ 6, 6, 6 }));
    EXPECT_EQ(total(*m_db), 106) << "the next read sees the commit";
    EXPECT_FALSE(m_db->isInTransaction());
}

// A commit that lands while the helpers take their state of the file: the parts run on
// the connection itself, all in its one state.
TEST_F(ReadHelpersTest, ACommitWhileTheHelpersOpenLeavesEveryPartToTheConnection)
{
    Database other(m_db->path());
    m_db->setReadHelpers(std::make_unique<ReadHelpers>(
        m_db->path(), [&other](Database&) { other.execute(QStringLiteral("INSERT INTO t VALUES (100)")); }, 2));
    std::vector<qint64> totals(3, 0);
    std::vector<sqlite3*> used(3, nullptr);
    std::vector<std::function<void(Database&)>> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back([&, i](Database& db) {
            totals[i] = total(db);
            used[i] = db.handle();
        });
    }
    m_db->runTogether(parts);
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_EQ(totals[0], totals[2]);
    EXPECT_EQ(used, std::vector<sqlite3*>(3, m_db->handle()));

    // The next run, with nothing written meanwhile, reads on the helpers again.
    m_db->runTogether(parts);
    EXPECT_EQ(totals, std::vector<qint64>(3, 206));
    EXPECT_NE(used[1], m_db->handle());
}

TEST_F(ReadHelpersTest, AFailingPartIsRethrownOnceEveryPartHasEnded)
{
    giveHelpers(2);
    bool lastRan = false;
    try {
        m_db->runTogether({ [](Database&) {},
            [](Database&) { throw std::runtime_error("second"); },
            [&lastRan](Database& db) {
                db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t"));
                lastRan = true;
            } });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second");
    }
    EXPECT_TRUE(lastRan);
}

TEST_F(ReadHelpersTest, HelpersOnlyRead)
{
    giveHelpers(1);
    bool refused = false;
    m_db->runTogether({ [](Database&) {},
        [&refused](Database& db) {
            try {
                db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
            } catch (const DatabaseError&) {
                refused = true;
            }
        } });
    EXPECT_TRUE(refused);
    EXPECT_EQ(total(*m_db), 6);
}

// SQLite's count of every allocation takes one lock shared by every connection of the
// process: parts read at the same time would wait for each other at nearly every row.
TEST_F(ReadHelpersTest, NoConnectionCountsItsAllocationsUnderTheProcessWideLock)
{
    giveHelpers(2);
    m_db->runTogether({ [this](Database& db) { total(db); },
        [this](Database& db) { total(db); },
        [this](Database& db) { total(db); } });
    sqlite3_int64 current = -1;
    sqlite3_int64 highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MALLOC_COUNT, &current, &highest, 0), SQLITE_OK);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(highest, 0);
}

TEST_F(ReadHelpersTest, WithoutHelpersThePartsRunInTurn)
{
    std::vector<int> order;
    m_db->runTogether({ [&](Database&) { order.push_back(0); }, [&](Database&) { order.push_back(1); } });
    EXPECT_EQ(order, std::vector<int>({ 0, 1 }));
}

} // namespace
