/*
 * Runs the trigger SQL that SyncOutboxTriggers generates against an in-memory SQLite database and
 * compares what reaches sync_outbox with literal expected rows. A write to grades or
 * course_branches can fire a trigger, which raises outbox_seq in sync_state and stores the new
 * number with the queued change. The tests therefore read two things: the outbox ordered by that
 * number, and the counter itself, which still shows a firing once the outbox has been emptied. The
 * last two tests need no database and pin the generated text.
 */
#include <gtest/gtest.h>

#include "support/OutboxEntry.h"

#include "db/Database.h"
#include "services/sync/SyncOutboxTriggers.h"

namespace {

using Entry = OutboxEntry;

// A row table with a local-only column, and a link table, each carrying its triggers;
// the counter starts at 7.
class SyncOutboxTriggersTest : public ::testing::Test
{
protected:
    // Both sync_state rows have to exist before the first write: queueing updates outbox_seq in
    // place, so without that row the number read back would be NULL, which the seq column refuses.
    void SetUp() override
    {
        // The queueing statement names (entity, record_id) as its conflict target, and SQLite
        // accepts that only if a primary key or unique index covers those columns.
        m_db.executeScript(QStringLiteral(
            "CREATE TABLE sync_outbox (entity TEXT NOT NULL, record_id TEXT NOT NULL, op TEXT NOT NULL,"
            " seq INTEGER NOT NULL, PRIMARY KEY (entity, record_id));"
            "CREATE TABLE sync_state (key TEXT PRIMARY KEY NOT NULL, value TEXT);"
            "INSERT INTO sync_state (key, value) VALUES ('applying_pull', '0'), ('outbox_seq', '7');"
            "CREATE TABLE grades (id TEXT PRIMARY KEY NOT NULL, score REAL, comment TEXT, graded_by TEXT);"
            "CREATE TABLE course_branches (course_id TEXT NOT NULL, branch_id INTEGER NOT NULL,"
            " PRIMARY KEY (course_id, branch_id));"));
        // Leaving graded_by out of this list is what makes it the unwatched column.
        for (const QString& sql : SyncOutboxTriggers::rowTable(QStringLiteral("grades"),
                 { QStringLiteral("id"), QStringLiteral("score"), QStringLiteral("comment") })) {
            m_db.execute(sql);
        }
        for (const QString& sql :
            SyncOutboxTriggers::pivotTable(QStringLiteral("course_branches"), QStringLiteral("course_id"))) {
            m_db.execute(sql);
        }
    }

    // Sorting by seq lets a list comparison check the order of queueing as well.
    QList<Entry> outbox()
    {
        QList<Entry> out;
        for (const Row& r :
            m_db.fetchAll(QStringLiteral("SELECT entity, record_id, op, seq FROM sync_outbox ORDER BY seq"))) {
            out.append({ r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toLongLong() });
        }
        return out;
    }

    qint64 counter()
    {
        return m_db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'outbox_seq'")).toLongLong();
    }

    // The counter is left alone, so changes made after a clearing carry on from the numbers
    // already used.
    void clearOutbox() { m_db.execute(QStringLiteral("DELETE FROM sync_outbox")); }

    Database m_db { QStringLiteral(":memory:") };
};

TEST_F(SyncOutboxTriggersTest, InsertQueuesAnUpsertWithTheNextSequenceNumber)
{
    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g1', 12)"));

    EXPECT_EQ(outbox(), (QList<Entry> { { "grades", "g1", "upsert", 8 } }));
    EXPECT_EQ(counter(), 8);
}

// The insert takes number 8. A counter still at 8 after the update shows that no number was spent.
TEST_F(SyncOutboxTriggersTest, ChangingOnlyAnUnwatchedColumnQueuesNothing)
{
    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g1', 12)"));
    clearOutbox();

    m_db.execute(QStringLiteral("UPDATE grades SET graded_by = 'someone' WHERE id = 'g1'"));

    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(counter(), 8);
}

// Going to or from NULL counts as a change. A plain <> would give NULL for those two cases, and a
// trigger whose WHEN is NULL does not fire.
TEST_F(SyncOutboxTriggersTest, WatchedColumnQueuesOnlyWhenItsValueReallyChanges)
{
    struct Case
    {
        const char* before; // SQL literal
        const char* after;
        bool queued;
    };
    const Case cases[] = {
        { "NULL", "'vu'", true },
        { "'vu'", "NULL", true },
        { "'vu'", "'lu'", true },
        { "'vu'", "'vu'", false },
        { "NULL", "NULL", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        // Resetting the row queues g1 by itself, so the outbox is cleared and the counter read
        // only afterwards; the update is then the one write measured.
        m_db.execute(QStringLiteral("DELETE FROM grades"));
        // The case text is spliced in as SQL, so NULL arrives as the keyword and 'vu' as a string.
        m_db.execute(QStringLiteral("INSERT INTO grades (id, score, comment) VALUES ('g1', 12, %1)").arg(c.before));
        clearOutbox();
        const qint64 before = counter();

        m_db.execute(QStringLiteral("UPDATE grades SET comment = %1 WHERE id = 'g1'").arg(c.after));

        EXPECT_EQ(outbox().size(), c.queued ? 1 : 0);
        EXPECT_EQ(counter(), before + (c.queued ? 1 : 0));
    }
}

// The three writes take numbers 8, 9 and 10, yet one row remains throughout, holding the latest op
// and number.
TEST_F(SyncOutboxTriggersTest, LatestChangeOfARecordReplacesItsWaitingRow)
{
    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g1', 12)"));
    m_db.execute(QStringLiteral("DELETE FROM grades WHERE id = 'g1'"));
    EXPECT_EQ(outbox(), (QList<Entry> { { "grades", "g1", "delete", 9 } }));

    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g1', 14)"));
    EXPECT_EQ(outbox(), (QList<Entry> { { "grades", "g1", "upsert", 10 } }));
}

// Removing a link is still an upsert, because the queued record is the course, whose set of links
// has changed, and not the link itself.
TEST_F(SyncOutboxTriggersTest, LinkRowsQueueTheirParentAsAnUpsert)
{
    m_db.execute(QStringLiteral("INSERT INTO course_branches (course_id, branch_id) VALUES ('c1', 2)"));
    EXPECT_EQ(outbox(), (QList<Entry> { { "course_branches", "c1", "upsert", 8 } }));

    m_db.execute(QStringLiteral("DELETE FROM course_branches"));
    EXPECT_EQ(outbox(), (QList<Entry> { { "course_branches", "c1", "upsert", 9 } }));
}

TEST_F(SyncOutboxTriggersTest, MovingALinkRowQueuesTheNewParentThenTheOldOne)
{
    m_db.execute(QStringLiteral("INSERT INTO course_branches (course_id, branch_id) VALUES ('A', 2)"));
    clearOutbox();

    m_db.execute(QStringLiteral("UPDATE course_branches SET course_id = 'B'"));
    EXPECT_EQ(
        outbox(), (QList<Entry> { { "course_branches", "B", "upsert", 9 }, { "course_branches", "A", "upsert", 10 } }));

    clearOutbox();
    // The course stays B here, so B is queued as the new parent with 11 and again as the old one
    // with 12; the second replaces the first, leaving one row.
    m_db.execute(QStringLiteral("UPDATE course_branches SET branch_id = 3"));
    EXPECT_EQ(outbox(), (QList<Entry> { { "course_branches", "B", "upsert", 12 } }));
}

// The two rows made before the flag is set use numbers 8 and 9, so the counter must still read 9
// after the six writes that follow.
TEST_F(SyncOutboxTriggersTest, NothingIsQueuedWhileApplyingAPull)
{
    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g0', 10)"));
    m_db.execute(QStringLiteral("INSERT INTO course_branches (course_id, branch_id) VALUES ('A', 1)"));
    clearOutbox();
    m_db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));

    m_db.execute(QStringLiteral("INSERT INTO grades (id, score) VALUES ('g1', 12)"));
    m_db.execute(QStringLiteral("UPDATE grades SET score = 13"));
    m_db.execute(QStringLiteral("DELETE FROM grades"));
    m_db.execute(QStringLiteral("INSERT INTO course_branches (course_id, branch_id) VALUES ('B', 1)"));
    m_db.execute(QStringLiteral("UPDATE course_branches SET course_id = 'C' WHERE course_id = 'A'"));
    m_db.execute(QStringLiteral("DELETE FROM course_branches"));

    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(counter(), 9);
}

// The record argument goes in unquoted, so a caller can pass a placeholder or an expression, while
// entity and op become string literals. Reading the counter before raising it would reuse the
// previous number.
TEST(SyncOutboxTriggerText, QueueingTextRaisesTheCounterThenReadsItBack)
{
    EXPECT_EQ(SyncOutboxTriggers::enqueue(
                  QStringLiteral("attendance_sessions"), QStringLiteral("?"), QStringLiteral("upsert")),
        QStringLiteral("UPDATE sync_state SET value = CAST(value AS INTEGER) + 1 WHERE key = 'outbox_seq';\n"
                       "INSERT INTO sync_outbox (entity, record_id, op, seq)\n"
                       "VALUES ('attendance_sessions', ?, 'upsert',\n"
                       "        (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'))\n"
                       "ON CONFLICT (entity, record_id) DO UPDATE SET op = excluded.op, seq = excluded.seq;"));
}

TEST(SyncOutboxTriggerText, OnlyTheUpdateStatementCarriesTheUpdatePrefix)
{
    const QStringList statements = SyncOutboxTriggers::rowTable(
        QStringLiteral("students"), { QStringLiteral("id"), QStringLiteral("last_name") });
    // Stops the test here on a wrong size, since the at() calls below would otherwise index past
    // the end.
    ASSERT_EQ(statements.size(), 3);
    EXPECT_TRUE(statements.at(0).startsWith(
        QStringLiteral("CREATE TRIGGER sync_outbox_students_ins AFTER INSERT ON \"students\" WHEN ")));
    EXPECT_TRUE(statements.at(1).startsWith(
        QStringLiteral("CREATE TRIGGER sync_outbox_students_upd AFTER UPDATE ON \"students\" WHEN ")));
    EXPECT_TRUE(statements.at(2).startsWith(
        QStringLiteral("CREATE TRIGGER sync_outbox_students_del AFTER DELETE ON \"students\" WHEN ")));
    // IS NOT treats NULL as an ordinary value, and the OR chain lets a change in a single watched
    // column suffice.
    EXPECT_TRUE(statements.at(1).contains(
        QStringLiteral(" AND (OLD.\"id\" IS NOT NEW.\"id\" OR OLD.\"last_name\" IS NOT NEW.\"last_name\") BEGIN ")));
    EXPECT_EQ(SyncOutboxTriggers::updateTriggerOnly(QStringLiteral("students"), statements),
        QStringList { statements.at(1) });
    // A table whose name begins like another's is not mistaken for it.
    EXPECT_TRUE(SyncOutboxTriggers::updateTriggerOnly(QStringLiteral("student"), statements).isEmpty());
}

} // namespace
