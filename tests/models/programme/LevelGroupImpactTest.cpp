/*
 * Checks what LevelGroupImpact reports when a level is cut to fewer groups: the students and
 * schedule slots still in removed groups, the names of those groups and a French notice. The
 * fixture fills an in-memory database with fixed units, courses and option links, and its tests
 * add their own enrolments or slots before calling compute with a year, an option, a level, the
 * new group count and the database. The last test builds the result by hand and looks only at the
 * wording.
 */
#include <gtest/gtest.h>

#include "db/Database.h"
#include "models/programme/LevelGroupImpact.h"

namespace {

class LevelGroupImpactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db.executeScript(QStringLiteral(
            "CREATE TABLE students (id TEXT PRIMARY KEY, branch INTEGER);"
            "CREATE TABLE student_enrollments (id TEXT PRIMARY KEY, student_id TEXT, year_id TEXT, class_group TEXT);"
            "CREATE TABLE academic_periods (id TEXT PRIMARY KEY, year_id TEXT);"
            "CREATE TABLE teaching_units (id TEXT PRIMARY KEY, study_level TEXT, branch INTEGER);"
            "CREATE TABLE courses (id TEXT PRIMARY KEY, teaching_unit_id TEXT);"
            "CREATE TABLE course_branches (course_id TEXT, branch_id INTEGER);"
            "CREATE TABLE teaching_schedule_slots (id TEXT PRIMARY KEY, course_id TEXT, period_id TEXT, class_group "
            "TEXT);"
            "INSERT INTO academic_periods VALUES ('p', 'y');"
            "INSERT INTO teaching_units VALUES ('u2', 'BAC1', 2), ('u3', 'BAC1', 3);"
            // linked to option 2; unit of option 3 but unlinked; linked to option 5 only; without unit
            "INSERT INTO courses VALUES ('c2', 'u3'), ('c3', 'u3'), ('c5', 'u2'), ('cx', NULL), ('cu2', 'u2');"
            "INSERT INTO course_branches VALUES ('c2', 2), ('c5', 5);"));
    }

    // The enrolment id is derived from the student id, so enrolling the same id twice in a test
    // would break the primary keys.
    void enrol(const QString& id, int branch, const QString& group, const QString& year = QStringLiteral("y"))
    {
        m_db.execute(QStringLiteral("INSERT INTO students VALUES (?, ?)"), { id, branch });
        m_db.execute(
            QStringLiteral("INSERT INTO student_enrollments VALUES (?, ?, ?, ?)"), { id + "-e", id, year, group });
    }
    // Slots carry no year of their own. Period 'p' belongs to year 'y', so these slots fall in the
    // year the tests ask about.
    void slot(const QString& id, const QString& course, const QString& group)
    {
        m_db.execute(
            QStringLiteral("INSERT INTO teaching_schedule_slots VALUES (?, ?, 'p', ?)"), { id, course, group });
    }

    // GoogleTest builds a new fixture object for each test, so the database starts empty and SetUp
    // can create its tables again.
    Database m_db { QStringLiteral(":memory:") };
};

// Two groups keep A and B, so C and D are left behind. Students s1 to s3 give 3. Slot sl1 counts
// because c2 is linked to option 2, although its unit is of option 3. BAC1D is listed through that
// slot alone, since s5 has another option.
TEST_F(LevelGroupImpactTest, LoweringFourToTwoCountsStudentsAndSlotsLeftBehind)
{
    enrol("s1", 2, "BAC1C");
    enrol("s2", 2, "BAC1C");
    enrol("s3", 2, "BAC1C");
    enrol("s4", 2, "BAC1B"); // kept
    enrol("s5", 3, "BAC1D"); // other option
    enrol("s6", 2, "bac1c"); // lower case: never counted
    enrol("s7", 2, "BAC1Z"); // malformed
    slot("sl1", "c2", "BAC1D");
    slot("sl2", "c5", "BAC1D"); // course of option 5 only
    slot("sl3", "cx", "BAC1D"); // no unit
    const auto impact = LevelGroupImpact::compute(QStringLiteral("y"), 2, StudyLevel::Bac1, 2, m_db);
    EXPECT_EQ(impact.students, 3);
    EXPECT_EQ(impact.slots, 1);
    // A wrong size must stop the test here, as the next lines index into the list.
    ASSERT_EQ(impact.groups.size(), 2);
    EXPECT_EQ(impact.groups[0].rawValue(), QStringLiteral("BAC1C"));
    EXPECT_EQ(impact.groups[1].rawValue(), QStringLiteral("BAC1D"));
    EXPECT_EQ(impact.notice(),
        QStringLiteral("3 étudiants et 1 créneau restent dans des groupes supprimés (BAC 1C, BAC 1D)"));
}

// Course cu2 has no row in course_branches, so option 2 of its unit u2 decides. The notice leaves
// out the student part when that count is 0.
TEST_F(LevelGroupImpactTest, UnlinkedCourseCountsThroughItsUnit)
{
    slot("sl1", "cu2", "BAC1B");
    slot("sl2", "c3", "BAC1B"); // unit of option 3
    const auto impact = LevelGroupImpact::compute(QStringLiteral("y"), 2, StudyLevel::Bac1, 1, m_db);
    EXPECT_EQ(impact.slots, 1);
    EXPECT_EQ(impact.notice(), QStringLiteral("1 créneau reste dans des groupes supprimés (BAC 1B)"));
}

// A level with a single group uses the bare name BAC1, so even BAC1A is a removed group and s2
// counts.
TEST_F(LevelGroupImpactTest, LoweringToOneNeverCountsTheBareGroup)
{
    enrol("s1", 2, "BAC1");
    enrol("s2", 2, "BAC1A");
    const auto impact = LevelGroupImpact::compute(QStringLiteral("y"), 2, StudyLevel::Bac1, 1, m_db);
    EXPECT_EQ(impact.students, 1);
    EXPECT_EQ(impact.notice(), QStringLiteral("1 étudiant reste dans des groupes supprimés (BAC 1A)"));
}

// Three groups keep A to C, so BAC1B stays and the result equals a default-built one.
TEST_F(LevelGroupImpactTest, NothingLeftGivesNoNotice)
{
    enrol("s1", 2, "BAC1B");
    const auto impact = LevelGroupImpact::compute(QStringLiteral("y"), 2, StudyLevel::Bac1, 3, m_db);
    EXPECT_EQ(impact, LevelGroupImpact {});
    EXPECT_FALSE(impact.notice().has_value());
}

// The values are positional: students, slots, groups.
TEST(LevelGroupImpactNotice, Wording)
{
    EXPECT_EQ((LevelGroupImpact { 0, 2, { *ClassGroup::parse("BAC2B") } }).notice(),
        QStringLiteral("2 créneaux restent dans des groupes supprimés (BAC 2B)"));
    EXPECT_EQ((LevelGroupImpact { 2, 0, { *ClassGroup::parse("BAC2B") } }).notice(),
        QStringLiteral("2 étudiants restent dans des groupes supprimés (BAC 2B)"));
}

} // namespace
