/*
 * Checks the journal a connection keeps of the rows it writes. A test turns the journal on for
 * some tables, notes a position, writes, and then asks for the changes since that position. The
 * schema makes one statement touch several tables, through a trigger and a cascading foreign key,
 * so the journal is compared with more than the statements name. The second test looks at its
 * limits: writes of another connection, and a span too long to be kept.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"

namespace {

class RowJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("t.db"));
        m_db = std::make_unique<Database>(m_path);
        m_db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        // SQLite enforces foreign keys per connection and only when asked. Without this the delete
        // from `parents` would not cascade to `rows`.
        m_db->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // `v` has no declared type, so a real, a text and a blob are stored as given and can be
        // compared as such. An insert into `rows` also updates the single row of `counts`, which
        // adds a second entry to the journal.
        m_db->executeScript(QStringLiteral(
            "CREATE TABLE parents (id TEXT PRIMARY KEY);"
            "CREATE TABLE rows (id TEXT PRIMARY KEY, parent TEXT REFERENCES parents(id) ON DELETE CASCADE, v);"
            "CREATE TABLE counts (n INTEGER);"
            "INSERT INTO counts VALUES (0);"
            "CREATE TRIGGER rows_count AFTER INSERT ON rows BEGIN UPDATE counts SET n = n + 1; END;"));
    }

    QTemporaryDir m_dir;
    QString m_path;
    // Destroyed first, being the last member, so the connection closes before its folder is
    // removed.
    std::unique_ptr<Database> m_db;
};

// From the first call on, every row written through the connection is journaled: its
// table, and for the tables asked for, the row before and after, triggers' and cascades'
// changes and rolled-back ones included. A position before the journal or past its end
// has no answer.
TEST_F(RowJournalTest, EveryRowWrittenSinceAPositionWithTheColumnsOfTheTablesAsked)
{
    m_db->execute(QStringLiteral("INSERT INTO parents VALUES ('p')"));
    // The insert above came before the journal was turned on, so the position has not moved.
    EXPECT_EQ(m_db->journalPosition(), 0);
    EXPECT_FALSE(m_db->changesSince(0)) << "no journal yet";
    m_db->journalTables({ QStringLiteral("rows") });
    const qint64 start = m_db->journalPosition();
    const qint64 changesAtStart = m_db->totalChanges();

    m_db->execute(QStringLiteral("INSERT INTO rows VALUES ('a', 'p', 1.5)"));
    m_db->execute(QStringLiteral("UPDATE rows SET v = 'x' WHERE id = 'a'"));
    m_db->beginTransaction();
    m_db->execute(QStringLiteral("INSERT INTO rows VALUES ('b', NULL, X'00ff')"));
    m_db->rollback();
    m_db->execute(QStringLiteral("DELETE FROM parents")); // cascades to 'a'

    const std::optional<JournalChanges> journal = m_db->changesSince(start);
    ASSERT_TRUE(journal);
    // The journal may hold more rows than SQLite counted, but not fewer.
    EXPECT_GE(journal->rows, m_db->totalChanges() - changesAtStart);
    struct Expected
    {
        QString table;
        QVariantList before;
        QVariantList after;
    };
    // In the order of the writes: the insert of 'a' and its trigger, the update, the rolled-back
    // insert of 'b' and its trigger, the parent, then the cascade. `counts` and `parents` were not
    // asked for, so their entries carry the table name without values.
    const QList<Expected> expected {
        { QStringLiteral("rows"), {}, { QStringLiteral("a"), QStringLiteral("p"), 1.5 } },
        { QStringLiteral("counts"), {}, {} },
        { QStringLiteral("rows"),
            { QStringLiteral("a"), QStringLiteral("p"), 1.5 },
            { QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("x") } },
        { QStringLiteral("rows"), {}, { QStringLiteral("b"), QVariant(), QByteArray("\x00\xff", 2) } },
        { QStringLiteral("counts"), {}, {} },
        { QStringLiteral("parents"), {}, {} },
        { QStringLiteral("rows"), { QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("x") }, {} },
    };
    ASSERT_EQ(journal->changes.size(), expected.size());
    EXPECT_EQ(journal->rows, expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(journal->changes[i].table, expected[i].table);
        EXPECT_EQ(journal->changes[i].before, expected[i].before);
        EXPECT_EQ(journal->changes[i].after, expected[i].after);
    }

    const qint64 end = m_db->journalPosition();
    // The position moves by one per journaled row: seven entries put the end at start + 7.
    EXPECT_EQ(end, start + expected.size());
    // The end itself is a valid position with nothing after it, which gives an empty answer; one
    // further gives none.
    const std::optional<JournalChanges> none = m_db->changesSince(end);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->rows, 0);
    EXPECT_TRUE(none->changes.isEmpty());
    EXPECT_FALSE(m_db->changesSince(end + 1));
}

// Another connection's commits are not seen (the stamp tells of them); past the rows it
// keeps the journal no longer answers for the oldest positions.
TEST_F(RowJournalTest, SeesOnlyItsConnectionAndForgetsTheOldest)
{
    m_db->journalTables({ QStringLiteral("rows") });
    Database other(m_path);
    other.execute(QStringLiteral("INSERT INTO rows VALUES ('o', NULL, 1)"));
    EXPECT_EQ(m_db->journalPosition(), 0);

    const qint64 start = m_db->journalPosition();
    m_db->beginTransaction();
    // Writing to `counts` directly fires no trigger, so one insert is one journaled row and the
    // position moves by exactly 8000. The table was not asked for, yet its rows still count.
    for (int i = 0; i < 8000; ++i) {
        m_db->execute(QStringLiteral("INSERT INTO counts VALUES (?)"), { i });
    }
    m_db->commit();
    EXPECT_EQ(m_db->journalPosition(), start + 8000);
    // The 8000 rows have pushed out the oldest, so the start has no answer, while a position ten
    // rows back still gets its ten changes.
    EXPECT_FALSE(m_db->changesSince(start));
    const std::optional<JournalChanges> recent = m_db->changesSince(m_db->journalPosition() - 10);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->changes.size(), 10);
}

} // namespace
