/*
 * Checks how the course team store turns rows of links, teachers and years into typed values, and
 * what it does with rows that are incomplete or odd. Each test gets a database file in its own
 * temporary directory, fills the loosely defined tables and compares the complete result of a
 * store call. Two kinds of trouble are kept apart: a link or year without a text id makes the read
 * throw DatabaseError, whereas an unknown role or an empty day falls back to a default. The last
 * test goes the other way and writes links as records before reading them back.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Record.h"
#include "services/access/CourseTeamStore.h"

namespace {

using Day = std::optional<QString>;

// Serves for ids and roles as well as for days. Wrapping a literal this way also makes it a
// QVariant holding text.
QString day(const char* text)
{
    return QString::fromUtf8(text);
}

// The four tables the store reads, with their columns but without the types and checks
// of the application's schema, so that rows the schema would refuse can be tried.
class CourseTeamStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.executeScript(QStringLiteral(
            "CREATE TABLE academic_years (id TEXT PRIMARY KEY, label TEXT, is_active INTEGER);"
            "CREATE TABLE academic_periods (id TEXT PRIMARY KEY, year_id TEXT, name TEXT, type TEXT,"
            " start_date TEXT, end_date TEXT, is_active INTEGER);"
            "CREATE TABLE teachers (id TEXT PRIMARY KEY, first_name TEXT, last_name TEXT, inactive_since TEXT);"
            "CREATE TABLE course_teachers (course_id, teacher_id, year_id, role, start_date, end_date);"));
    }

    // The parameters are QVariants so that a test can bind NULL, with an invalid QVariant, or a
    // number where text is expected. The table declares no column types, so SQLite keeps a bound
    // integer as an integer; a TEXT column would turn it into text and hide the case.
    void addLink(const QVariant& course,
        const QVariant& teacher,
        const QVariant& year,
        const QVariant& role,
        const QVariant& start = {},
        const QVariant& end = {})
    {
        m_db.execute(QStringLiteral("INSERT INTO course_teachers VALUES (?, ?, ?, ?, ?, ?)"),
            { course, teacher, year, role, start, end });
    }

    void addPeriod(const char* id, const char* year, const QVariant& start, const QVariant& end)
    {
        m_db.execute(QStringLiteral("INSERT INTO academic_periods VALUES (?, ?, 'P', 'Q1', ?, ?, 0)"),
            { QString::fromUtf8(id), QString::fromUtf8(year), start, end });
    }

    // Must stay declared before the database: the path comes from it, and in reverse order the
    // database is closed before the directory is deleted.
    QTemporaryDir m_dir;
    Database m_db { m_dir.filePath(QStringLiteral("store.db")) };
};

} // namespace

// An unknown spelling such as "Suppleant" and a NULL role both count as Titulaire, a time after
// the date is dropped, and an empty or NULL day becomes no day. The link of y2 must not appear.
TEST_F(CourseTeamStoreTest, LinksOfOneYearDecodeRolesAndDaysTolerantly)
{
    addLink(day("c1"), day("t1"), day("y1"), day("suppleant"), day("2024-10-01"), day("2024-12-15T00:00:00Z"));
    addLink(day("c1"), day("t2"), day("y1"), day("Suppleant"), day(""), QVariant());
    addLink(day("c2"), day("t3"), day("y1"), QVariant(), QVariant(), day("2025-01-31"));
    addLink(day("c1"), day("t4"), day("y2"), day("titulaire"));

    const QList<TeamLink> links = CourseTeamStore::links(m_db, QStringLiteral("y1"));

    EXPECT_EQ(links,
        (QList<TeamLink> {
            { "c1", "t1", "y1", TeacherRole::Suppleant, day("2024-10-01"), day("2024-12-15") },
            { "c1", "t2", "y1", TeacherRole::Titulaire, std::nullopt, std::nullopt },
            { "c2", "t3", "y1", TeacherRole::Titulaire, std::nullopt, day("2025-01-31") },
        }));
}

TEST_F(CourseTeamStoreTest, LinkWithoutTextIdsFailsTheWholeRead)
{
    const QList<std::pair<QVariant, QVariant>> broken {
        { QVariant(), day("t") },
        { day("c"), QVariant() },
        { day("c"), QVariant(qint64(7)) },
    };
    for (const auto& [course, teacher] : broken) {
        m_db.execute(QStringLiteral("DELETE FROM course_teachers"));
        // The sound row shows that one broken link stops the whole read instead of being left out
        // of a shorter list.
        addLink(day("c0"), day("t0"), day("y1"), day("titulaire"));
        addLink(course, teacher, day("y1"), day("titulaire"));
        EXPECT_THROW(CourseTeamStore::links(m_db, QStringLiteral("y1")), DatabaseError);
    }
}

// NULL and the empty string mean active. Other text means inactive without being read as a date,
// so "2099-01-01" and "x" count as well.
TEST_F(CourseTeamStoreTest, TeacherIsInactiveAsSoonAsTheColumnHoldsText)
{
    m_db.executeScript(QStringLiteral("INSERT INTO teachers VALUES ('never', 'A', 'B', NULL);"
                                      "INSERT INTO teachers VALUES ('empty', 'A', 'B', '');"
                                      "INSERT INTO teachers VALUES ('dated', 'A', 'B', '2026-02-01');"
                                      "INSERT INTO teachers VALUES ('future', 'A', 'B', '2099-01-01');"
                                      "INSERT INTO teachers VALUES ('odd', 'A', 'B', 'x');"));
    EXPECT_EQ(CourseTeamStore::inactiveTeacherIds(m_db), (QSet<QString> { "dated", "future", "odd" }));
}

TEST_F(CourseTeamStoreTest, YearSpansRunFromTheEarliestStartToTheLatestEnd)
{
    m_db.executeScript(QStringLiteral("INSERT INTO academic_years VALUES ('y1', '2024-2025', 1);"
                                      "INSERT INTO academic_years VALUES ('y2', '2025-2026', 0);"
                                      "INSERT INTO academic_years VALUES ('y3', 'vide', 0);"));
    // The later period goes in first, so the span cannot come from insertion order: y1 runs from
    // the start of p1 to the end of p2, 2024-09-15 to 2025-06-30. A year with empty days and a
    // year without periods both get an open span, but neither is dropped.
    addPeriod("p2", "y1", day("2025-02-01"), day("2025-06-30T12:00:00"));
    addPeriod("p1", "y1", day("2024-09-15"), day("2025-01-31"));
    addPeriod("p3", "y2", day(""), day(""));

    QList<YearSpan> spans = CourseTeamStore::yearSpans(m_db);
    // Sorted here so that the comparison does not depend on the order the store returns.
    std::sort(spans.begin(), spans.end(), [](const YearSpan& a, const YearSpan& b) { return a.id < b.id; });

    EXPECT_EQ(spans,
        (QList<YearSpan> {
            { "y1", day("2024-09-15"), day("2025-06-30") },
            { "y2", std::nullopt, std::nullopt },
            { "y3", std::nullopt, std::nullopt },
        }));
}

TEST_F(CourseTeamStoreTest, YearWithoutTextIdFailsTheRead)
{
    // SQLite accepts NULL in a TEXT primary key, so such a row can exist and the store has to
    // refuse it itself.
    m_db.executeScript(QStringLiteral("INSERT INTO academic_years VALUES ('y1', 'a', 1);"
                                      "INSERT INTO academic_years VALUES (NULL, 'b', 0);"));
    EXPECT_THROW(CourseTeamStore::yearSpans(m_db), DatabaseError);
}

// With fixed widths, comparing two days as text gives their order in time. The pattern ends in \z
// because $ would also accept a trailing newline.
TEST(CourseTeamStoreTodayTest, TodayIsAZeroPaddedDayText)
{
    const QRegularExpression form(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    EXPECT_TRUE(form.match(CourseTeamStore::today()).hasMatch()) << CourseTeamStore::today().toStdString();
}

TEST_F(CourseTeamStoreTest, LinkRecordsAreWrittenAndRemovedByTheirThreeIds)
{
    const TeamLink substitute { "c1", "t1", "y1", TeacherRole::Suppleant, day("2024-10-01"), std::nullopt };
    // Both links share course and teacher and differ in the year, so removing the first must match
    // on the year too and leave the second in place.
    Records::insert(m_db, substitute);
    Records::insert(m_db, TeamLink { "c1", "t1", "y2", TeacherRole::Titulaire, std::nullopt, std::nullopt });

    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT role FROM course_teachers WHERE year_id = 'y1'")).toString(),
        QStringLiteral("suppleant"));
    EXPECT_EQ(CourseTeamStore::links(m_db, QStringLiteral("y1")), (QList<TeamLink> { substitute }));

    EXPECT_TRUE(Records::remove(m_db, substitute));
    EXPECT_TRUE(CourseTeamStore::links(m_db, QStringLiteral("y1")).isEmpty());
    EXPECT_EQ(CourseTeamStore::links(m_db, QStringLiteral("y2")).size(), 1);
}
