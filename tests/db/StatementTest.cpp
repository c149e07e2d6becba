/*
 * Exercises a compiled statement against a real SQLite file. A fixture gives each test a fresh
 * database with one table whose columns cover text, integer, real and blob. One test reuses a
 * single insert and reads the stored values and their SQLite types back through the database
 * object; the other drives an insert and three savepoint statements inside one transaction,
 * through a constraint failure and on to a commit.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Statement.h"

namespace {

class StatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("t.db")));
        m_db->execute(
            QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, r REAL, s TEXT NOT NULL, b BLOB)"));
    }

    // The column name is spliced into the SQL because a placeholder can only stand for a value;
    // the id is bound. Asking SQLite for the type tells NULL from empty text, which both read back
    // as an empty string.
    QString typeOf(const QString& column, const QString& id)
    {
        return m_db->fetchValue(QStringLiteral("SELECT typeof(%1) FROM t WHERE id = ?").arg(column), { id }).toString();
    }

    // Declared before the database so that it is destroyed after it: the connection closes before
    // its folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// One compiled statement written again and again: each run takes only its own values.
TEST_F(StatementTest, EachRunTakesItsOwnValuesExactly)
{
    {
        Statement insert(*m_db, QStringLiteral("INSERT INTO t (id, n, r, s, b) VALUES (?, ?, ?, ?, ?)"));
        insert.bindText(1, u"a");
        // 2^53 + 1, which a double cannot hold: a detour through one would store 9007199254740992.
        insert.bindInteger(2, 9007199254740993LL);
        insert.bindReal(3, 12.5);
        insert.bindText(4, u"Bâtiment « É »");
        // The explicit length matters, since the first byte is zero and would end a C string at
        // once.
        insert.bindValue(5, QByteArray("\x00\x01", 2));
        insert.run();
        // Nothing carries over from the previous run: unbound values are NULL.
        insert.bindValue(1, QStringLiteral("b"));
        // Empty text must arrive as text: bound as NULL it would break the NOT NULL on s.
        insert.bindText(4, u"");
        insert.run();
    }
    EXPECT_EQ(m_db->fetchValue(QStringLiteral("SELECT n FROM t WHERE id = 'a'")).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(typeOf(QStringLiteral("r"), QStringLiteral("a")), QStringLiteral("real"));
    EXPECT_EQ(m_db->fetchValue(QStringLiteral("SELECT s FROM t WHERE id = 'a'")).toString(),
        QStringLiteral("Bâtiment « É »"));
    EXPECT_EQ(
        m_db->fetchValue(QStringLiteral("SELECT b FROM t WHERE id = 'a'")).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(typeOf(QStringLiteral("n"), QStringLiteral("b")), QStringLiteral("null"));
    EXPECT_EQ(typeOf(QStringLiteral("b"), QStringLiteral("b")), QStringLiteral("null"));
    EXPECT_EQ(typeOf(QStringLiteral("s"), QStringLiteral("b")), QStringLiteral("text"));
}

// A failing run reports SQLite's error and leaves the statement ready: the savepoint
// around it rolls back, and the next run with good values is written.
TEST_F(StatementTest, AFailedRunLeavesTheStatementReadyForTheNext)
{
    m_db->beginTransaction();
    Statement insert(*m_db, QStringLiteral("INSERT INTO t (id, s) VALUES (?, ?)"));
    Statement savepoint(*m_db, QStringLiteral("SAVEPOINT \"item\""));
    Statement rollback(*m_db, QStringLiteral("ROLLBACK TO \"item\""));
    Statement release(*m_db, QStringLiteral("RELEASE \"item\""));

    savepoint.run();
    insert.bindText(1, u"x");
    insert.bindText(2, u"first");
    insert.run();
    insert.bindText(1, u"y");
    try {
        // Only the id was bound since the last run, so "first" must not carry over.
        insert.run(); // s is NULL
        FAIL() << "a NULL in a NOT NULL column was written";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqliteCode(), SQLITE_CONSTRAINT_NOTNULL);
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOT NULL"))) << e.message().toStdString();
    }
    // ROLLBACK TO undoes the writes but keeps the savepoint open; RELEASE then removes it, so the
    // name can be opened afresh.
    rollback.run();
    release.run();

    savepoint.run();
    insert.bindText(1, u"y");
    insert.bindText(2, u"second");
    insert.run();
    release.run();
    m_db->commit();
    // "x" was written before the failure but inside the same savepoint, so it went with the
    // rollback.
    EXPECT_EQ(m_db->fetchStrings(QStringLiteral("SELECT id FROM t ORDER BY id")), QStringList { QStringLiteral("y") });

    try {
        // Never run: the error has to come from the constructor, where the SQL is compiled.
        Statement broken(*m_db, QStringLiteral("INSERT INTO t (\"inconnue\") VALUES (?)"));
        FAIL() << "a statement naming a missing column was compiled";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("inconnue"))) << e.message().toStdString();
    }
}

} // namespace
