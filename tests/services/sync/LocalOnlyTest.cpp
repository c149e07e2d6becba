/*
 * Checks how a local-only mark on one record spreads to others through the foreign keys of the
 * schema. Each database test builds a small in-memory database, stores marks as table and id pairs
 * in local_only, then asks LocalOnly about rows, ids or whole tables. Going up, a record is local
 * when it or a record it refers to, directly or through others, is marked. Going down, the search
 * for a local descendant follows cascading keys and leaves SET NULL ones aside. The last test
 * checks the bare rule on given marks and ancestors, with no database.
 */
#include <gtest/gtest.h>

#include "db/Database.h"
#include "services/sync/LocalOnly.h"

namespace {

// The primary key allows one mark for each table and id pair. Nothing ties record_id to an
// existing row, so a mark can stand for a record that is absent. The closing semicolon lets the
// schemas below be appended directly.
const char* const kLocalOnlyTable
    = "CREATE TABLE local_only (entity TEXT NOT NULL, record_id TEXT NOT NULL, PRIMARY KEY (entity, record_id));";

// A small school: two courses, each with a session, an evaluation and a grade, and
// a student. Foreign keys are not enforced, so dangling references can be stored.
class LocalOnlyTest : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so marks and rows never carry over. Both
    // courses belong to y1; c1 leads to a1, ev1 and g1, and c2 to a2, ev2 and g2. Two references
    // use SET NULL instead of CASCADE, the session of an evaluation and the course of a jury
    // grade, and the tests rely on that difference.
    void SetUp() override
    {
        m_db.executeScript(QString::fromLatin1(kLocalOnlyTable) + QStringLiteral(R"(
            CREATE TABLE academic_years (id TEXT PRIMARY KEY NOT NULL);
            CREATE TABLE courses (id TEXT PRIMARY KEY NOT NULL,
                created_in_year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE);
            CREATE TABLE students (id TEXT PRIMARY KEY NOT NULL);
            CREATE TABLE attendance_sessions (id TEXT PRIMARY KEY NOT NULL,
                course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE);
            CREATE TABLE evaluations (id TEXT PRIMARY KEY NOT NULL,
                course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,
                session_id TEXT REFERENCES attendance_sessions(id) ON DELETE SET NULL);
            CREATE TABLE grades (id TEXT PRIMARY KEY NOT NULL,
                evaluation_id TEXT NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE,
                student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE);
            CREATE TABLE jury_grades (id TEXT PRIMARY KEY NOT NULL,
                course_id TEXT REFERENCES courses(id) ON DELETE SET NULL);
            INSERT INTO academic_years VALUES ('y1');
            INSERT INTO courses VALUES ('c1', 'y1'), ('c2', 'y1');
            INSERT INTO students VALUES ('s1');
            INSERT INTO attendance_sessions VALUES ('a1', 'c1'), ('a2', 'c2');
            INSERT INTO evaluations VALUES ('ev1', 'c1', NULL), ('ev2', 'c2', NULL);
            INSERT INTO grades VALUES ('g1', 'ev1', 's1'), ('g2', 'ev2', 's1');
        )"));
    }

    void sql(const char* text) { m_db.execute(QString::fromUtf8(text)); }
    void mark(const char* table, const char* id)
    {
        LocalOnly::mark(m_db, QString::fromLatin1(table), { QString::fromLatin1(id) });
    }
    // Fetches all columns, since the isLocalOnly overload that takes a row needs its foreign key
    // values to find the parents. The table name goes into the text because SQL cannot bind
    // identifiers; the id is bound. A missing row fails the test but still returns an empty Row,
    // so the caller runs on.
    Row row(const char* table, const char* id)
    {
        const auto r = m_db.fetchOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(QString::fromLatin1(table)),
            { QString::fromLatin1(id) });
        EXPECT_TRUE(r.has_value());
        return r.value_or(Row());
    }
    // Asks about the rows stored in the table; the overload that takes a list of ids is called
    // directly where a test needs it.
    QSet<QString> localIds(const char* table) { return LocalOnly::localIds(m_db, QString::fromLatin1(table)); }

    Database m_db { QStringLiteral(":memory:") };
};

TEST_F(LocalOnlyTest, NothingIsLocalWithoutMarks)
{
    for (const char* table : { "courses", "attendance_sessions", "evaluations", "grades" }) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(localIds(table).isEmpty());
    }
    EXPECT_FALSE(LocalOnly::isLocalOnly(m_db, QStringLiteral("grades"), row("grades", "g1")));
    EXPECT_FALSE(LocalOnly::hasLocalOnlyDescendant(m_db, QStringLiteral("courses"), QStringLiteral("c1")));
}

TEST_F(LocalOnlyTest, AMarkedCourseMakesItsDependentsLocal)
{
    mark("courses", "c1");

    EXPECT_EQ(localIds("courses"), QSet<QString> { "c1" });
    EXPECT_EQ(localIds("attendance_sessions"), QSet<QString> { "a1" });
    EXPECT_EQ(localIds("evaluations"), QSet<QString> { "ev1" });
    EXPECT_EQ(localIds("grades"), QSet<QString> { "g1" }); // grade -> evaluation -> course
    EXPECT_TRUE(localIds("students").isEmpty()); // parents never inherit from children
    EXPECT_TRUE(LocalOnly::isLocalOnly(m_db, QStringLiteral("grades"), QStringLiteral("g1")));
    // g2 hangs from c2 through ev2, so the mark on c1 must not reach it.
    EXPECT_FALSE(LocalOnly::isLocalOnly(m_db, QStringLiteral("grades"), QStringLiteral("g2")));
}

TEST_F(LocalOnlyTest, AMarkedYearReachesGradesThroughEveryLevel)
{
    // The mark sits three steps above the grades: g1 -> ev1 -> c1 -> y1, and g2 -> ev2 -> c2 ->
    // y1.
    mark("academic_years", "y1");

    EXPECT_EQ(localIds("grades"), (QSet<QString> { "g1", "g2" }));
}

TEST_F(LocalOnlyTest, AMarkedIdWithoutItsRowCountsOnlyWhereIdsAreGiven)
{
    mark("courses", "gone");

    EXPECT_TRUE(LocalOnly::isLocalOnly(m_db, QStringLiteral("courses"), QStringLiteral("gone")));
    // With ids given, the answer rests on the marks even where no row exists. The whole-table form
    // below starts from stored rows, so it cannot return this id.
    EXPECT_EQ(LocalOnly::localIds(m_db, QStringLiteral("courses"), { "c1", "gone", "c2" }), QSet<QString> { "gone" });
    EXPECT_TRUE(localIds("courses").isEmpty());
}

TEST_F(LocalOnlyTest, NullOrDanglingReferencesGiveNoAncestor)
{
    mark("attendance_sessions", "a1");
    // The values are id, course and session. Both evaluations use c2, which is unmarked, so the
    // session is their one possible source of a mark. That key is SET NULL, which shows that
    // ancestors are followed through keys that do not cascade.
    sql("INSERT INTO evaluations VALUES ('ev3', 'c2', 'a1'), ('ev4', 'c2', 'missing')");
    // Marks the very id that ev4 refers to. ev4 still stays out, because a parent without a row is
    // no ancestor, even when its id is marked.
    mark("attendance_sessions", "missing");

    // ev2 has no session, ev4's session row does not exist: only ev3 follows a1.
    EXPECT_EQ(localIds("evaluations"), QSet<QString> { "ev3" });
}

TEST_F(LocalOnlyTest, IgnoringAMarkAsksWhetherTheRecordWouldStayLocal)
{
    mark("courses", "c1");
    // An ignored mark is written as table:id. With courses:c1 left out, a1 has no other reason to
    // be local.
    const QSet<QString> ignoring { QStringLiteral("courses:c1") };

    EXPECT_FALSE(LocalOnly::isLocalOnly(
        m_db, QStringLiteral("attendance_sessions"), row("attendance_sessions", "a1"), ignoring));

    // Its own mark is not in the ignored set, so a1 now stays local even without the course's
    // mark.
    mark("attendance_sessions", "a1");
    EXPECT_TRUE(LocalOnly::isLocalOnly(
        m_db, QStringLiteral("attendance_sessions"), row("attendance_sessions", "a1"), ignoring));
}

TEST_F(LocalOnlyTest, DescendantsAreFoundThroughCascadingKeysOnly)
{
    struct Case
    {
        const char* markedTable;
        const char* markedId;
        bool found;
    };
    // Each case sets one mark and asks about c1. g1 is reached through ev1, while a2 belongs to c2
    // and must not count.
    const Case cases[] = {
        { "attendance_sessions", "a1", true },
        { "courses", "c1", true }, // the course itself, which has sessions
        { "grades", "g1", true }, // two levels down
        { "attendance_sessions", "a2", false },
        { "jury_grades", "j1", false }, // refers to the course through SET NULL only
    };
    sql("INSERT INTO jury_grades VALUES ('j1', 'c1')");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.markedTable) + ":" + c.markedId);
        // Clears the mark of the previous case, which would otherwise still give c1 a local
        // descendant and spoil the false cases.
        sql("DELETE FROM local_only");
        mark(c.markedTable, c.markedId);
        EXPECT_EQ(LocalOnly::hasLocalOnlyDescendant(m_db, QStringLiteral("courses"), QStringLiteral("c1")), c.found);
    }
}

// Tables that are not synchronised are followed as the others are, both ways; a
// foreign key to a table the file lacks gives no ancestor.
TEST_F(LocalOnlyTest, EveryTableIsFollowedSynchronisedOrNot)
{
    // Storing m1 works because foreign keys are not enforced; missing_table does not exist. The
    // chains are n1 -> x1 -> c1 and n2 -> x2 -> c2, so each note has one real way up and one that
    // leads nowhere.
    m_db.executeScript(QStringLiteral(R"(
        CREATE TABLE course_extras (id TEXT PRIMARY KEY NOT NULL,
            course_id TEXT REFERENCES courses(id) ON DELETE CASCADE);
        CREATE TABLE extra_notes (id TEXT PRIMARY KEY NOT NULL,
            extra_id TEXT REFERENCES course_extras(id) ON DELETE CASCADE,
            other_id TEXT REFERENCES missing_table(id));
        INSERT INTO course_extras VALUES ('x1', 'c1'), ('x2', 'c2');
        INSERT INTO extra_notes VALUES ('n1', 'x1', 'm1'), ('n2', 'x2', 'm1');
    )"));
    mark("courses", "c1");
    EXPECT_TRUE(LocalOnly::isLocalOnly(m_db, QStringLiteral("extra_notes"), row("extra_notes", "n1")));
    EXPECT_FALSE(LocalOnly::isLocalOnly(m_db, QStringLiteral("extra_notes"), row("extra_notes", "n2")));
    EXPECT_EQ(localIds("extra_notes"), QSet<QString> { QStringLiteral("n1") });
    // The second half turns the direction round: a mark at the bottom, on n2, must be found from
    // c2 two levels up, and not from c1.
    sql("DELETE FROM local_only");
    mark("extra_notes", "n2");
    EXPECT_TRUE(LocalOnly::hasLocalOnlyDescendant(m_db, QStringLiteral("courses"), QStringLiteral("c2")));
    EXPECT_FALSE(LocalOnly::hasLocalOnlyDescendant(m_db, QStringLiteral("courses"), QStringLiteral("c1")));
}

TEST_F(LocalOnlyTest, MarkingTwiceAndUnmarkingAnUnmarkedIdChangeNothing)
{
    mark("courses", "c1");
    mark("courses", "c1");
    // c2 has no mark, so this must succeed quietly and leave the mark on c1 alone.
    LocalOnly::unmark(m_db, QStringLiteral("courses"), { QStringLiteral("c2") });

    // One row after two identical calls: the second mark neither adds a row nor fails on the
    // primary key.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM local_only")).toLongLong(), 1);
    EXPECT_TRUE(LocalOnly::isMarked(m_db, QStringLiteral("courses"), QStringLiteral("c1")));

    LocalOnly::unmark(m_db, QStringLiteral("courses"), { QStringLiteral("c1") });
    EXPECT_FALSE(LocalOnly::hasMarks(m_db));
}

TEST_F(LocalOnlyTest, ParentTableNamesTheReferencedTable)
{
    EXPECT_EQ(LocalOnly::parentTable(m_db, QStringLiteral("courses"), QStringLiteral("created_in_year_id")),
        std::optional<QString>(QStringLiteral("academic_years")));
    // id is a plain column without a foreign key, so there is no parent table to name.
    EXPECT_EQ(LocalOnly::parentTable(m_db, QStringLiteral("courses"), QStringLiteral("id")), std::nullopt);
}

// Tables referencing themselves: a mentor chain with a cycle, and a deep cascade.
class LocalOnlySelfReferenceTest : public ::testing::Test
{
protected:
    // mentor_id has no cascade and serves the upward walk; parent_id cascades and serves the
    // search for descendants.
    void SetUp() override
    {
        m_db.executeScript(QString::fromLatin1(kLocalOnlyTable) + QStringLiteral(R"(
            CREATE TABLE teachers (id TEXT PRIMARY KEY NOT NULL, mentor_id TEXT REFERENCES teachers(id));
            CREATE TABLE students (id TEXT PRIMARY KEY NOT NULL,
                parent_id TEXT REFERENCES students(id) ON DELETE CASCADE);
        )"));
    }

    Database m_db { QStringLiteral(":memory:") };
};

TEST_F(LocalOnlySelfReferenceTest, ACycleOfReferencesIsWalkedOnce)
{
    // t1 -> t2 -> t3 -> t1 is a cycle, t4 is its own mentor and t5 has none. A walk that did not
    // remember where it had been would never end on the first four.
    m_db.executeScript(QStringLiteral(
        "INSERT INTO teachers VALUES ('t1', 't2'), ('t2', 't3'), ('t3', 't1'), ('t4', 't4'), ('t5', NULL)"));
    LocalOnly::mark(m_db, QStringLiteral("teachers"), { QStringLiteral("t5") });
    // No mark lies on the cycle yet, so the walk from t1 has to go all the way round and stop
    // without finding one.
    EXPECT_EQ(LocalOnly::localIds(m_db, QStringLiteral("teachers")), QSet<QString> { "t5" });

    LocalOnly::mark(m_db, QStringLiteral("teachers"), { QStringLiteral("t3") });
    // t2 refers to t3, and t1 reaches it through t2, so the whole cycle becomes local. t4 sees
    // only itself and stays out.
    EXPECT_EQ(LocalOnly::localIds(m_db, QStringLiteral("teachers")), (QSet<QString> { "t1", "t2", "t3", "t5" }));
}

TEST_F(LocalOnlySelfReferenceTest, DescendantSearchLooksAtMost32LevelsDown)
{
    // s0 <- s1 <- ... <- s33, each child cascading from its parent.
    m_db.execute(QStringLiteral("INSERT INTO students VALUES ('s0', NULL)"));
    for (int level = 1; level <= 33; ++level) {
        m_db.execute(QStringLiteral("INSERT INTO students VALUES (?, ?)"),
            { QStringLiteral("s%1").arg(level), QStringLiteral("s%1").arg(level - 1) });
    }
    // The two sides of the limit: a mark on s32, 32 levels below s0, is found, and one on s33 is
    // not. The pairs are spelled out because the element type of a bare braced list could not be
    // deduced.
    for (const auto& [level, found] : { std::pair { 32, true }, std::pair { 33, false } }) {
        SCOPED_TRACE(level);
        // The mark on s32 has to go before the second round, or it would be found in place of s33
        // and make the result true.
        m_db.execute(QStringLiteral("DELETE FROM local_only"));
        LocalOnly::mark(m_db, QStringLiteral("students"), { QStringLiteral("s%1").arg(level) });
        EXPECT_EQ(LocalOnly::hasLocalOnlyDescendant(m_db, QStringLiteral("students"), QStringLiteral("s0")), found);
    }
}

// A table of any name is followed, its name quoted where it reaches SQL.
TEST(LocalOnlySchemaNames, TablesOfAnyNameAreFollowedUnderTheirQuotedNames)
{
    Database db(QStringLiteral(":memory:"));
    // In SQL a quote inside a quoted name is doubled, so the table is really called odd"name. That
    // plain form is what the LocalOnly calls below are given.
    db.executeScript(QString::fromLatin1(kLocalOnlyTable) + QStringLiteral(R"(
        CREATE TABLE "odd""name" (id TEXT PRIMARY KEY NOT NULL);
        CREATE TABLE grades (id TEXT PRIMARY KEY NOT NULL,
            holder_id TEXT REFERENCES "odd""name"(id) ON DELETE CASCADE);
        INSERT INTO "odd""name" VALUES ('o1');
        INSERT INTO grades VALUES ('g1', 'o1');
    )"));
    LocalOnly::mark(db, QStringLiteral("odd\"name"), { QStringLiteral("o1") });
    // A mark may name a table the database does not have; the questions below must still be
    // answered.
    LocalOnly::mark(db, QStringLiteral("other"), { QStringLiteral("x") });

    EXPECT_EQ(LocalOnly::localIds(db, QStringLiteral("grades")), QSet<QString> { QStringLiteral("g1") });
    EXPECT_TRUE(LocalOnly::hasLocalOnlyDescendant(db, QStringLiteral("odd\"name"), QStringLiteral("o1")));
    // The table still holds its one row after its name has passed through the queries.
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM \"odd\"\"name\"")).toLongLong(), 1);
}

TEST(LocalOnlyRulesTest, ARecordIsLocalWhenItOrAnAncestorIsMarked)
{
    // The ancestors are handed over ready-made, so the rule only has to match g1 and these two
    // pairs against the marks.
    const QList<LocalOnlyAncestor> parents { { "evaluations", "ev1" }, { "courses", "c1" } };
    struct Case
    {
        // Marks are written as table:id, the same form as the ignored marks above.
        QSet<QString> marked;
        bool local;
    };
    // The last case holds near misses: another course, another grade, and the id c1 under
    // evaluations instead of courses. Table and id must match together.
    const Case cases[] = {
        { {}, false },
        { { "grades:g1" }, true },
        { { "courses:c1" }, true },
        { { "courses:c2", "grades:g2", "evaluations:c1" }, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LocalOnlyRules::isLocalOnly(QStringLiteral("grades"), QStringLiteral("g1"), c.marked, parents), c.local);
    }
}

} // namespace
