/*
 * Checks how OptionFilter turns a set of option numbers into SQL conditions on students, courses
 * and teachers, and how OptionImpact counts what a narrower set would hide. Some tests compare the
 * clause text or the visibility answers without a database. Those on the fixture run the clauses
 * against a few rows whose links and units disagree on purpose of the rules tested. A clause takes
 * an SQL alias or expression from its caller, so it fits a WHERE as well as a bare SELECT.
 */
#include <gtest/gtest.h>

#include "db/Database.h"
#include "models/programme/OptionFilter.h"
#include "models/programme/OptionImpact.h"

namespace {

// The columns the option clauses read, nothing more.
void createTables(Database& db)
{
    // The default on is_archived lets a test insert students with only an id and a branch.
    db.executeScript(QStringLiteral(
        "CREATE TABLE teaching_units (id TEXT PRIMARY KEY, branch INTEGER);"
        "CREATE TABLE courses (id TEXT PRIMARY KEY, teaching_unit_id TEXT);"
        "CREATE TABLE course_branches (course_id TEXT, branch_id INTEGER);"
        "CREATE TABLE teachers (id TEXT PRIMARY KEY);"
        "CREATE TABLE course_teachers (course_id TEXT, teacher_id TEXT, year_id TEXT);"
        "CREATE TABLE students (id TEXT PRIMARY KEY, branch INTEGER, is_archived INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE student_enrollments (id TEXT PRIMARY KEY, student_id TEXT, year_id TEXT);"));
}

// The SELECT has no FROM, so the clause may refer to its row only through literals, not columns. A
// NULL result converts to 0 and counts as not passing.
bool passes(Database& db, const QString& clause)
{
    return db.fetchValue(QStringLiteral("SELECT ") + clause).toLongLong() == 1;
}

OptionFilter shown(std::initializer_list<int> numbers)
{
    return OptionFilter(QSet<int>(numbers));
}

class OptionFilterDb : public ::testing::Test
{
protected:
    // Course linked13 has a unit of option 4 but links to 1 and 3, while bare has no unit and
    // unitNone has a unit without option. Teacher free has no course, hidden has only linked13,
    // and mixed has linked13 and unit4, both in y1.
    void SetUp() override
    {
        createTables(m_db);
        m_db.executeScript(QStringLiteral(
            "INSERT INTO teaching_units VALUES ('u4', 4), ('u0', NULL);"
            "INSERT INTO courses VALUES ('linked13', 'u4'), ('bare', NULL), ('unit4', 'u4'), ('unitNone', 'u0');"
            "INSERT INTO course_branches VALUES ('linked13', 1), ('linked13', 3);"
            "INSERT INTO teachers VALUES ('free'), ('hidden'), ('mixed');"
            "INSERT INTO course_teachers VALUES ('linked13', 'hidden', 'y1'), ('linked13', 'mixed', 'y1'),"
            "  ('unit4', 'mixed', 'y1');"));
    }

    // The id is placed as a quoted literal where a query would put a column such as c.id. It is
    // not escaped here, so test ids must not contain a quote.
    bool course(const OptionFilter& f, const char* id)
    {
        return passes(m_db, f.courseClause(QStringLiteral("'") + QString::fromUtf8(id) + QStringLiteral("'")));
    }
    bool teacher(const OptionFilter& f, const char* id, std::optional<QString> year)
    {
        return passes(m_db, f.teacherClause(QStringLiteral("'") + QString::fromUtf8(id) + QStringLiteral("'"), year));
    }

    Database m_db { QStringLiteral(":memory:") };
};

// An empty set means no filter, not that nothing is shown. Each clause becomes the constant 1,
// which can be joined with AND to other conditions without changing them.
TEST(OptionFilter, EmptySetRestrictsNothing)
{
    const OptionFilter f = OptionFilter::unfiltered();
    EXPECT_EQ(f.studentClause(QStringLiteral("s")), QStringLiteral("1"));
    EXPECT_EQ(f.courseClause(QStringLiteral("c.id")), QStringLiteral("1"));
    EXPECT_EQ(f.teacherClause(QStringLiteral("t.id"), QStringLiteral("y")), QStringLiteral("1"));
    EXPECT_TRUE(f.shows(42));
    EXPECT_TRUE(f.isVisible(42));
    EXPECT_TRUE(f.isVisible(std::nullopt));
}

// QSet has no fixed iteration order, so the numbers must be sorted for the clause text to be
// stable: 5 and 2 come out as (2, 5). The NULL test in the clause agrees with isVisible, which
// accepts a missing option.
TEST(OptionFilter, StudentClauseListsNumbersAscending)
{
    EXPECT_EQ(
        shown({ 5, 2 }).studentClause(QStringLiteral("s")), QStringLiteral("(s.branch IS NULL OR s.branch IN (2, 5))"));
    EXPECT_TRUE(shown({ 2 }).isVisible(std::nullopt));
    EXPECT_FALSE(shown({ 2 }).isVisible(3));
    EXPECT_FALSE(shown({ 2 }).shows(3));
}

// The quote in the year id is doubled, or it would end the SQL literal too early.
TEST(OptionFilter, YearIdIsWrittenAsAQuotedLiteral)
{
    const QString clause = shown({ 1 }).teacherClause(QStringLiteral("t.id"), QStringLiteral("it's"));
    EXPECT_TRUE(clause.contains(QStringLiteral("oct.year_id = 'it''s'"))) << clause.toStdString();
    // Comparing with NULL is never true in SQL, so without a year no course link matches.
    EXPECT_TRUE(shown({ 1 })
                    .teacherClause(QStringLiteral("t.id"), std::nullopt)
                    .contains(QStringLiteral("oct.year_id = NULL")));
}

// Equal filters must also have equal hashes, or lookups in a QHash or QSet keyed by them would
// fail.
TEST(OptionFilter, EqualFiltersHaveEqualSets)
{
    EXPECT_EQ(shown({ 1, 2 }), shown({ 2, 1 }));
    EXPECT_EQ(qHash(shown({ 1, 2 })), qHash(shown({ 2, 1 })));
    EXPECT_NE(shown({ 1 }), OptionFilter::unfiltered());
}

// One shared option is enough: 3 is in both {3, 6} and the links {1, 3}.
TEST_F(OptionFilterDb, CourseLinksWinOverTheUnitOption)
{
    EXPECT_TRUE(course(shown({ 3, 6 }), "linked13"));
    EXPECT_FALSE(course(shown({ 6 }), "linked13"));
    EXPECT_FALSE(course(shown({ 4 }), "linked13")); // unit of option 4, but linked to 1 and 3 only
}

// With no links the option comes from the unit. Where there is no unit, or the unit has no option,
// the course stays visible under a filter on option 1.
TEST_F(OptionFilterDb, UnlinkedCourseFollowsItsUnit)
{
    EXPECT_TRUE(course(shown({ 1 }), "bare"));
    EXPECT_TRUE(course(shown({ 1 }), "unitNone"));
    EXPECT_TRUE(course(shown({ 4 }), "unit4"));
    EXPECT_FALSE(course(shown({ 1, 2 }), "unit4"));
}

// Under option 4, mixed passes through unit4 even though linked13 is hidden. Links count only for
// the year given, so hidden passes like free when the year is absent or has no links.
TEST_F(OptionFilterDb, TeacherPassesWithoutLinksOrWithAShownCourse)
{
    const QString y = QStringLiteral("y1");
    EXPECT_TRUE(teacher(shown({ 6 }), "free", y));
    EXPECT_FALSE(teacher(shown({ 6 }), "hidden", y));
    EXPECT_TRUE(teacher(shown({ 4 }), "mixed", y));
    EXPECT_TRUE(teacher(shown({ 6 }), "hidden", std::nullopt));
    EXPECT_TRUE(teacher(shown({ 6 }), "hidden", QStringLiteral("other year")));
}

TEST_F(OptionFilterDb, StudentClauseKeepsStudentsWithoutOption)
{
    m_db.executeScript(
        QStringLiteral("INSERT INTO students (id, branch) VALUES ('none', NULL), ('two', 2), ('three', 3)"));
    // The alias given to studentClause must match the one in the FROM part, and the sort makes the
    // list comparison stable.
    const auto ids = m_db.fetchStrings(QStringLiteral("SELECT id FROM students s WHERE ")
        + shown({ 2 }).studentClause(QStringLiteral("s")) + " ORDER BY id");
    EXPECT_EQ(ids, (QStringList { "none", "two" }));
}

// The impact covers what passes the first filter but not the second, in the order students,
// courses, teachers. Student d has no option and passes both. When option 1 is hidden and 4 stays,
// mixed remains through unit4, so only hidden is lost among the teachers.
TEST_F(OptionFilterDb, HidingImpactCountsWhatLeavesTheLists)
{
    m_db.executeScript(QStringLiteral(
        "INSERT INTO students (id, branch, is_archived) VALUES ('a', 3, 0), ('b', 3, 1), ('c', 1, 0), ('d', NULL, 0);"
        "INSERT INTO student_enrollments VALUES ('e1', 'a', 'y1'), ('e3', 'c', 'y1');"));
    // Hiding option 3 among 1 and 3: student a, course linked13 stays (option 1), teacher hidden stays.
    const OptionImpact withYear
        = OptionImpact::hiding(shown({ 1, 3 }), shown({ 1 }), QStringLiteral("y1"), QString(), m_db);
    EXPECT_EQ(withYear, (OptionImpact { 1, 0, 0 }));
    // Hiding option 1 among 1 and 4: linked13 goes, and with it teacher hidden, unless it is the personal one.
    EXPECT_EQ(OptionImpact::hiding(shown({ 1, 4 }), shown({ 4 }), QStringLiteral("y1"), QString(), m_db),
        (OptionImpact { 1, 1, 1 }));
    EXPECT_EQ(OptionImpact::hiding(shown({ 1, 4 }), shown({ 4 }), QStringLiteral("y1"), QStringLiteral("hidden"), m_db),
        (OptionImpact { 1, 1, 0 }));
    // An option carried only by an archived student counts no student.
    m_db.execute(QStringLiteral("UPDATE students SET branch = 7 WHERE id = 'b'"));
    EXPECT_EQ(OptionImpact::hiding(shown({ 1, 7 }), shown({ 1 }), std::nullopt, QString(), m_db).students, 0);
}

// Kinds with a count of 0 are left out, and the last part is joined with "et". The verb follows
// the total, not the single counts: 1 student and 1 teacher already need the plural. "cours" keeps
// the same form in both numbers.
TEST(OptionImpact, Sentence)
{
    const struct
    {
        OptionImpact impact;
        const char* text;
    } cases[] = {
        { { 0, 0, 0 }, "Aucun élément affiché ne sera masqué." },
        { { 1, 0, 0 }, "1 étudiant ne sera plus affiché. Aucune donnée n'est supprimée." },
        { { 0, 1, 0 }, "1 cours ne sera plus affiché. Aucune donnée n'est supprimée." },
        { { 2, 0, 0 }, "2 étudiants ne seront plus affichés. Aucune donnée n'est supprimée." },
        { { 0, 3, 0 }, "3 cours ne seront plus affichés. Aucune donnée n'est supprimée." },
        { { 1, 0, 1 }, "1 étudiant et 1 enseignant ne seront plus affichés. Aucune donnée n'est supprimée." },
        { { 12, 4, 1 },
            "12 étudiants, 4 cours et 1 enseignant ne seront plus affichés. Aucune donnée n'est supprimée." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.impact.sentence(), QString::fromUtf8(c.text));
    }
}

} // namespace
