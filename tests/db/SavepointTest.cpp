#include <gtest/gtest.h>

#include <stdexcept>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/Database.h"

namespace {

class SavepointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("t.db")));
        m_db->execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
    }

    void insert(int n) { m_db->execute(QStringLiteral("INSERT INTO t (n) VALUES (?)"), { n }); }
    QString rows()
    {
        return m_db
            ->fetchValue(QStringLiteral("SELECT COALESCE(GROUP_CONCAT(n, ','), '') FROM (SELECT n FROM t ORDER BY n)"))
            .toString();
    }
    bool inTransaction() { return sqlite3_get_autocommit(m_db->handle()) == 0; }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// Inside a transaction, a savepoint that leaves its scope unreleased (by its end or by
// an exception) takes back only what was written since it began; the transaction goes
// on and commits the rest. A released one keeps its writes.
TEST_F(SavepointTest, LeavingItsScopeUnreleasedRollsBackOnlyItsOwnWrites)
{
    m_db->execute(QStringLiteral("BEGIN"));
    insert(1);
    {
        Savepoint dropped(*m_db);
        insert(2);
    }
    EXPECT_EQ(rows(), QStringLiteral("1"));
    try {
        Savepoint unwound(*m_db, QStringLiteral("unwound"));
        insert(3);
        throw std::runtime_error("the batch failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rows(), QStringLiteral("1"));
    {
        Savepoint kept(*m_db);
        insert(4);
        kept.release();
    }
    ASSERT_TRUE(inTransaction());
    m_db->execute(QStringLiteral("COMMIT"));
    EXPECT_EQ(rows(), QStringLiteral("1,4"));
}

// Nested savepoints: the inner one dropped, the outer one released keeps the outer
// writes; the outer one dropped takes back both, the inner released one included.
TEST_F(SavepointTest, NestedSavepointsUnwindInOrder)
{
    {
        Savepoint outer(*m_db, QStringLiteral("outer"));
        insert(1);
        {
            Savepoint inner(*m_db, QStringLiteral("inner"));
            insert(2);
        }
        outer.release();
    }
    EXPECT_EQ(rows(), QStringLiteral("1"));
    {
        Savepoint outer(*m_db, QStringLiteral("outer"));
        insert(3);
        {
            Savepoint inner(*m_db, QStringLiteral("inner"));
            insert(4);
            inner.release();
        }
    }
    EXPECT_EQ(rows(), QStringLiteral("1"));
}

// Outside a transaction a savepoint is one: dropped, it leaves nothing written and no
// transaction open behind it.
TEST_F(SavepointTest, OutsideATransactionItEndsItsOwn)
{
    {
        Savepoint alone(*m_db);
        insert(1);
        EXPECT_TRUE(inTransaction());
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(rows(), QString());
    {
        Savepoint alone(*m_db);
        insert(2);
        alone.release();
    }
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(rows(), QStringLiteral("2"));
}

} // namespace
