/*
 * Checks that rows read in several parts and merged come out in the same order as from one sorted
 * SQL statement. The fixture fills a small table and gives the database as many read helpers as
 * the test parameter says; the test then compares the merged names with those of the plain
 * statement.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/ReadHelpers.h"
#include "services/core/NewestFirstInParts.h"

namespace {

// Rows of several years, the days given in table order: days shared within and across
// the parts, a day with a time, an empty text and days left out.
class NewestFirstInPartsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("rows.db")));
        m_db->execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        m_db->execute(QStringLiteral("CREATE TABLE t (name TEXT, year TEXT, day TEXT)"));
        const QList<QVariant> days { QStringLiteral("2025-10-01"),
            QVariant(),
            QStringLiteral("2025-10-01"),
            QStringLiteral("2026-01-15"),
            QStringLiteral(""),
            QStringLiteral("2025-10-01T08:00:00"),
            QVariant(),
            QStringLiteral("2024-12-31"),
            QStringLiteral("2026-01-15"),
            QStringLiteral("2025-10-01"),
            QStringLiteral("2025-09-30"),
            QStringLiteral("2026-01-15") };
        for (int i = 0; i < days.size(); ++i) {
            // Rows 3 and 8 get the other year, which leaves 10 of the 12 for the read to return.
            m_db->execute(QStringLiteral("INSERT INTO t (name, year, day) VALUES (?, ?, ?)"),
                { QStringLiteral("r%1").arg(i),
                    i % 5 == 3 ? QStringLiteral("other") : QStringLiteral("year"),
                    days.at(i) });
        }
        // With a parameter of 0 the database gets no helpers and has to do the reading alone.
        if (GetParam() > 0) {
            m_db->setReadHelpers(std::make_unique<ReadHelpers>(m_db->path(), ReadHelpers::Preparation {}, GetParam()));
        }
    }

    // The names of the year's rows as one statement ordering by day gives them.
    QStringList inOneStatement()
    {
        // The expected order is r11, r5, r0, r2, r9, r10, r7, r4, r1, r6: a day with a time sorts
        // above the same bare day, the empty text comes after the dates, missing days come last,
        // and equal days follow the rowid.
        QStringList names;
        for (const Row& row : m_db->fetchAll(QStringLiteral("SELECT name FROM t WHERE year = 'year' "
                                                            "ORDER BY day IS NULL, day DESC, rowid"))) {
            names.append(row.value(QStringLiteral("name")).toString());
        }
        return names;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

TEST_P(NewestFirstInPartsTest, GivesTheOrderOfOneStatementByDayWhateverThePartsRead)
{
    std::atomic<int> decoders = 0;
    // The remainder of rowid by 3 makes the parts: r2, r5, r11, then r0, r6, r9, then r1, r4, r7,
    // r10. The equal days of r0 and r2 fall in different parts, so the merge needs the row number
    // to order them.
    const QStringList names = NewestFirstInParts::read<QString>(*m_db,
        QStringLiteral("SELECT name, day, rowid AS row_number FROM t WHERE year = ? AND rowid % ? = ?"),
        QStringLiteral("year"),
        3,
        QStringLiteral("row_number"),
        [&decoders]() {
            ++decoders;
            return [](const RowValues& row, QString& name) -> std::optional<QByteArray> {
                name = row.textAt(0);
                // A missing day is returned as no value and an empty one as empty bytes, so the
                // merge can place them apart.
                return row.kindAt(1) == ValueKind::Null ? std::nullopt : std::optional<QByteArray>(row.bytesAt(1));
            };
        });
    EXPECT_EQ(names, inOneStatement());
    EXPECT_EQ(names.size(), 10);
    // Parameters 0, 1, 2 and 5 give 1, 2, 3 and 3 decoders, so helpers beyond the three parts add
    // none.
    EXPECT_EQ(decoders.load(), std::min(GetParam() + 1, 3)) << "one decoder a part, at most as many parts as asked";
}

INSTANTIATE_TEST_SUITE_P(Helpers, NewestFirstInPartsTest, ::testing::Values(0, 1, 2, 5));

} // namespace
