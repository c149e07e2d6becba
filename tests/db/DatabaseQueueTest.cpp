#include <gtest/gtest.h>

#include <atomic>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include "db/DatabaseQueue.h"
#include "support/TestSupport.h"

namespace {

QB_DECLARE_ERROR(SampleError, AppError)

QCoro::Task<int> countRows(DatabaseQueue& queue)
{
    const int n = co_await queue.read(
        [](Database& db) { return int(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong()); });
    co_return n;
}

class DatabaseQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_queue = DatabaseQueue::openBlocking(m_dir.filePath(QStringLiteral("sub/folder/test.db")));
        m_queue->writeBlocking(
            [](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY)")); });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<DatabaseQueue> m_queue;
};

TEST_F(DatabaseQueueTest, TypedErrorArrivesWithItsTextAndRollsTheWriteBack)
{
    try {
        TestSupport::await(m_queue->write([](Database& db) {
            db.execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
            throw SampleError(QStringLiteral("Le cours n'existe plus."));
        }));
        FAIL() << "no exception";
    } catch (const SampleError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Le cours n'existe plus."));
    }
    EXPECT_EQ(TestSupport::await(countRows(*m_queue)), 0);
}

TEST_F(DatabaseQueueTest, JobsRunInOrderOnOneWorkerThreadAndResumeOnTheCaller)
{
    QThread* caller = QThread::currentThread();
    QThread* worker = nullptr;
    TestSupport::await(m_queue->write([&](Database& db) {
        worker = QThread::currentThread();
        db.execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
    }));
    EXPECT_NE(worker, caller);
    EXPECT_EQ(QThread::currentThread(), caller);
    // A read asked after a write sees it.
    EXPECT_EQ(TestSupport::await(countRows(*m_queue)), 1);
}

TEST_F(DatabaseQueueTest, AccessAfterCloseFailsWithoutCrashing)
{
    m_queue->close();
    EXPECT_THROW(TestSupport::await(countRows(*m_queue)), DatabaseError);
}

// A write whose log is flushed after its caller resumed: committed at once (another
// connection sees it), a failure leaves nothing, and either way the connection's commits
// keep the safety level they had, in every journal mode.
TEST(DatabaseQueueFlushedLater, CommitsAtOnceAndLeavesTheSafetyLevelAsItWas)
{
    struct Case
    {
        const char* journal;
        int level;
    };
    for (const Case& c : { Case { "WAL", 2 }, Case { "WAL", 3 }, Case { "WAL", 1 }, Case { "DELETE", 2 } }) {
        SCOPED_TRACE(std::string(c.journal) + " " + std::to_string(c.level));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.db"));
        auto queue = DatabaseQueue::openBlocking(path, [&c](Database& db) {
            db.execute(QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(c.journal)));
            db.execute(QStringLiteral("PRAGMA synchronous = %1").arg(c.level));
        });
        queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY)")); });
        auto level = [&queue]() {
            return queue->readBlocking(
                [](Database& db) { return db.fetchValue(QStringLiteral("PRAGMA synchronous")).toInt(); });
        };

        TestSupport::await(
            queue->writeFlushedLater([](Database& db) { db.execute(QStringLiteral("INSERT INTO t VALUES ('a')")); }));
        Database other(path);
        EXPECT_EQ(other.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
        EXPECT_EQ(level(), c.level);

        EXPECT_THROW(TestSupport::await(queue->writeFlushedLater([](Database& db) {
            db.execute(QStringLiteral("INSERT INTO t VALUES ('b')"));
            throw SampleError(QStringLiteral("refusé"));
        })),
            SampleError);
        EXPECT_EQ(other.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
        EXPECT_EQ(level(), c.level);
        // The usual write still commits after both.
        queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("INSERT INTO t VALUES ('c')")); });
        EXPECT_EQ(other.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 2);
    }
    // A log removed before its flush came has nothing left to flush.
    QTemporaryDir dir;
    EXPECT_NO_THROW(Database::flushFile(dir.filePath(QStringLiteral("gone.db-wal"))));
}

// Large writes: their commits leave the log to be copied into the database by another
// connection of the queue, later; nothing written is lost, with writes going on while it
// copies, and closing the queue still copies the rest and removes the log.
TEST(DatabaseQueueCheckpoint, LargeWritesReachTheDatabaseFileAfterTheirCommits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.db"));
    auto queue = DatabaseQueue::openBlocking(
        path, [](Database& db) { db.execute(QStringLiteral("PRAGMA journal_mode = WAL")); });
    queue->writeBlocking(
        [](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, data BLOB)")); });
    // The commits themselves never copy the log (SQLite's automatic checkpoint is off).
    EXPECT_EQ(queue->readBlocking(
                  [](Database& db) { return db.fetchValue(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(); }),
        0);
    // 12 writes of about 1,500 pages each (4 KiB pages).
    constexpr int writes = 12;
    constexpr int rowsPerWrite = 750;
    for (int w = 0; w < writes; ++w) {
        queue->writeBlocking([w](Database& db) {
            db.execute(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < "
                                      "?2) INSERT INTO t (n, data) SELECT ?1 * ?2 + i, randomblob(6000) FROM k"),
                { w, rowsPerWrite });
        });
        EXPECT_EQ(queue->readBlocking(
                      [](Database& db) { return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }),
            (w + 1) * rowsPerWrite);
    }
    // With the queue open and nothing more asked, the rows reach the database file.
    const qint64 written = qint64(writes) * rowsPerWrite * 6000;
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return QFileInfo(path).size() >= written; }, std::chrono::seconds(60)))
        << QFileInfo(path).size() << " bytes of at least " << written;
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("INSERT INTO t (n) VALUES (-1)")); });
    queue->close();
    queue.reset();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    Database reopened(path);
    EXPECT_EQ(reopened.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), writes * rowsPerWrite + 1);
    EXPECT_EQ(reopened.fetchValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST(DatabaseQueueOpen, FailingPreparationFailsTheOpen)
{
    QTemporaryDir dir;
    auto open = DatabaseQueue::open(dir.filePath(QStringLiteral("x.db")),
        [](Database& db) { db.execute(QStringLiteral("SELECT * FROM missing_table")); });
    EXPECT_THROW(TestSupport::await(std::move(open)), DatabaseError);
}

} // namespace

namespace {

QCoro::Task<int> throwAfterAwait(DatabaseQueue& queue)
{
    co_await queue.read([](Database&) { return 1; });
    throw SampleError(QStringLiteral("après l'attente"));
}

QCoro::Task<std::shared_ptr<int>> throwAfterAwaitPointer(DatabaseQueue& queue)
{
    auto p = std::make_shared<int>(co_await queue.read([](Database&) { return 1; }));
    if (*p == 1) {
        throw SampleError(QStringLiteral("après l'attente"));
    }
    co_return p;
}

TEST_F(DatabaseQueueTest, ErrorThrownInACoroutineAfterAnAwaitReachesTheCaller)
{
    EXPECT_THROW(TestSupport::await(throwAfterAwait(*m_queue)), SampleError);
    EXPECT_THROW(TestSupport::await(throwAfterAwaitPointer(*m_queue)), SampleError);
}

} // namespace

namespace {

QCoro::Task<QString> readWithCapture(DatabaseQueue& queue)
{
    const QString prefix = QStringLiteral("préfixe-");
    QString text = co_await queue.read(
        [prefix](Database& db) { return prefix + db.fetchValue(QStringLiteral("SELECT 'x'")).toString(); });
    co_return text;
}

TEST_F(DatabaseQueueTest, CapturingLambdaInAnAwaitExpressionIsSafe)
{
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(TestSupport::await(readWithCapture(*m_queue)), QStringLiteral("préfixe-x"));
    }
}

} // namespace

// A read beside the queue runs on a connection and thread of its own: a queue job asked
// while it runs ends first; it reads what the queue committed; its failure reaches the
// caller; the queue's close waits for it, closes its connection (so that the log is
// removed) and later reads beside fail.
TEST(DatabaseQueueBeside, AReadBesideHoldsNoJobBackAndEndsWithTheQueue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beside.db"));
    auto queue = DatabaseQueue::openBlocking(
        path, [](Database& db) { db.execute(QStringLiteral("PRAGMA journal_mode = WAL")); });
    queue->writeBlocking([](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES (1), (2)"));
    });

    std::atomic<bool> release { false };
    QThread* caller = QThread::currentThread();
    QThread* beside = nullptr;
    QCoro::Task<int> held = queue->readBeside([&](Database& db) {
        beside = QThread::currentThread();
        while (!release) {
            QThread::msleep(1);
        }
        return db.fetchValue(QStringLiteral("SELECT SUM(n) FROM t")).toInt();
    });
    // Would wait forever if the read beside held the queue.
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("INSERT INTO t VALUES (3)")); });
    release = true;
    EXPECT_EQ(TestSupport::await(std::move(held)), 6);
    EXPECT_NE(beside, caller);
    EXPECT_EQ(QThread::currentThread(), caller);

    EXPECT_THROW(TestSupport::await(queue->readBeside(
                     [](Database& db) { return db.fetchValue(QStringLiteral("SELECT nothing FROM nowhere")); })),
        DatabaseError);
    EXPECT_THROW(TestSupport::await(queue->readBeside([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
        return 0;
    })),
        DatabaseError)
        << "the connection beside is read-only";
    EXPECT_EQ(TestSupport::await(queue->readBeside(
                  [](Database& db) { return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); })),
        3)
        << "a failed read leaves the next one its connection";

    queue->close();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_THROW(TestSupport::await(queue->readBeside([](Database&) { return 0; })), DatabaseError);
}

namespace {

// What the queue's connection and the connection beside it read of the table: the rows,
// the bytes of their data and the sum of their tags, and the file's check.
QString contentOf(Database& db)
{
    const std::optional<Row> row
        = db.fetchOne(QStringLiteral("SELECT COUNT(*) AS n, SUM(length(data)) AS bytes, SUM(tag) AS tags FROM t"));
    return QStringLiteral("%1 rows, %2 bytes, tags %3, %4")
        .arg(row->value(QStringLiteral("n")).toLongLong())
        .arg(row->value(QStringLiteral("bytes")).toLongLong())
        .arg(row->value(QStringLiteral("tags")).toLongLong())
        .arg(db.fetchValue(QStringLiteral("PRAGMA quick_check")).toString());
}

} // namespace

// The queue's connection reads the file through a memory map, and still reads every
// write it made: rows that only the log holds, rows copied into the file that grew past
// what was mapped, and the file shrunk again by a VACUUM.
TEST(DatabaseQueueMap, TheQueueReadsThroughAMapAndSeesItsWritesAsTheFileGrowsAndShrinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapped.db"));
    auto queue = DatabaseQueue::openBlocking(
        path, [](Database& db) { db.execute(QStringLiteral("PRAGMA journal_mode = WAL")); });
    EXPECT_GT(queue->readBlocking(
                  [](Database& db) { return db.fetchValue(QStringLiteral("PRAGMA mmap_size")).toLongLong(); }),
        0);
    const auto onQueue = [&]() { return queue->readBlocking([](Database& db) { return contentOf(db); }); };
    const auto beside
        = [&]() { return TestSupport::await(queue->readBeside([](Database& db) { return contentOf(db); })); };
    // Every page into the file, once the checkpoints the commits asked for have ended.
    const auto checkpoint = [&]() {
        queue->waitForFlushes();
        EXPECT_EQ(queue->readBlocking([](Database& db) {
            return db.fetchValue(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).toInt();
        }),
            0)
            << "the checkpoint was kept waiting";
    };

    queue->writeBlocking([](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, data BLOB, tag INTEGER)"));
        db.execute(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200) "
                                  "INSERT INTO t (n, data, tag) SELECT i, randomblob(3000), 1 FROM k"));
    });
    checkpoint();
    EXPECT_EQ(onQueue(), QStringLiteral("200 rows, 600000 bytes, tags 200, ok"));

    // Pages changed after the map was read: the log's copies are the ones read.
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("UPDATE t SET tag = 5 WHERE n % 2 = 0")); });
    EXPECT_EQ(onQueue(), QStringLiteral("200 rows, 600000 bytes, tags 600, ok"));
    EXPECT_EQ(beside(), onQueue());

    // The file grows well past what was mapped, once the log is copied into it.
    queue->writeBlocking([](Database& db) {
        db.execute(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 201 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
                                  "INSERT INTO t (n, data, tag) SELECT i, randomblob(3000), 2 FROM k"));
    });
    checkpoint();
    EXPECT_EQ(onQueue(), QStringLiteral("3000 rows, 9000000 bytes, tags 6200, ok"));
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("UPDATE t SET tag = tag + 1 WHERE n > 2900")); });
    EXPECT_EQ(onQueue(), QStringLiteral("3000 rows, 9000000 bytes, tags 6300, ok"));

    // And shrinks below it.
    const qint64 grown = QFileInfo(path).size();
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("DELETE FROM t WHERE n > 100")); });
    queue->readBlocking([](Database& db) { db.execute(QStringLiteral("VACUUM")); });
    checkpoint();
    EXPECT_LT(QFileInfo(path).size(), grown / 10);
    EXPECT_EQ(onQueue(), QStringLiteral("100 rows, 300000 bytes, tags 300, ok"));
    EXPECT_EQ(beside(), onQueue());
    queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("UPDATE t SET tag = 0 WHERE n <= 10")); });
    EXPECT_EQ(onQueue(), QStringLiteral("100 rows, 300000 bytes, tags 270, ok"));

    queue->close();
    Database reopened(path);
    EXPECT_EQ(contentOf(reopened), QStringLiteral("100 rows, 300000 bytes, tags 270, ok"));
}

namespace {

qint64 cacheUsed(DatabaseQueue& queue)
{
    return queue.readBlocking([](Database& db) {
        int used = 0;
        int highest = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return qint64(used);
    });
}

} // namespace

// A commit that filled the log past the size copied at once (an import, a pull) gives
// its written pages' cache back, read again from the file as they are needed; an
// ordinary commit keeps the cache it warmed. Small pages make that size a few MB here.
TEST(DatabaseQueueMap, ALargeCommitGivesBackTheCacheItsPagesFilled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.db"));
    auto queue = DatabaseQueue::openBlocking(path, [](Database& db) {
        db.execute(QStringLiteral("PRAGMA page_size = 512"));
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.execute(QStringLiteral("PRAGMA cache_size = -131072"));
    });
    const auto insert = [&](int from, int to) {
        queue->writeBlocking([from, to](Database& db) {
            db.execute(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                                      "INSERT INTO t (n, data) SELECT i, randomblob(400) FROM k"),
                { from, to });
        });
    };
    queue->writeBlocking(
        [](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, data BLOB)")); });
    insert(1, 2000);
    EXPECT_GT(cacheUsed(*queue), 1 << 20) << "an ordinary commit keeps its pages";

    insert(2001, 72000); // about 70,000 pages of log
    EXPECT_LT(cacheUsed(*queue), 1 << 20);
    EXPECT_EQ(queue->readBlocking(
                  [](Database& db) { return db.fetchValue(QStringLiteral("SELECT count(*) FROM t")).toLongLong(); }),
        72000);
}

// Writes none of which is large, one after the other, fill the worker's cache with the
// pages they wrote; past 32 MB it is given back, and what they wrote reads the same.
TEST(DatabaseQueueMap, ACacheFilledByManyJobsIsGivenBackPastItsBound)
{
    QTemporaryDir dir;
    auto queue = DatabaseQueue::openBlocking(dir.filePath(QStringLiteral("many.db")), [](Database& db) {
        db.execute(QStringLiteral("PRAGMA page_size = 512"));
        db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.execute(QStringLiteral("PRAGMA cache_size = -131072"));
    });
    queue->writeBlocking(
        [](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, data BLOB)")); });
    qint64 most = 0;
    for (int part = 0; part < 6; ++part) {
        queue->writeBlocking([part](Database& db) {
            // About 10,000 pages of log each: well under what a large commit is.
            db.execute(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                                      "INSERT INTO t (n, data) SELECT i, randomblob(400) FROM k"),
                { part * 10000 + 1, part * 10000 + 10000 });
        });
        most = std::max(most, cacheUsed(*queue));
    }
    EXPECT_GT(most, qint64(8) << 20) << "each job keeps what it wrote";
    EXPECT_LE(most, qint64(40) << 20);
    EXPECT_EQ(queue->readBlocking(
                  [](Database& db) { return db.fetchValue(QStringLiteral("SELECT count(*) FROM t")).toLongLong(); }),
        60000);
}
