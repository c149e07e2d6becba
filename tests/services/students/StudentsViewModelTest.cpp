/*
 * Checks the students store against a real SQL database: each test writes rows, starts a load and
 * then reads the roster, the per-year enrolment facts, the personal teacher's students or the
 * at-risk marks. The store keeps what its last load published, so rows have to be written before
 * that load, and a change to the year table has to be read in by loadYears() first. Some tests
 * write through a second connection or rename a table or column, to see how kept results and
 * failed reads behave. The at-risk rules are tried at their thresholds, then over date windows,
 * and at last on random data whose answer is also worked out in plain SQL.
 */
#include <gtest/gtest.h>

#include <random>

#include <QSignalSpy>

#include "platform/SettingsKeys.h"
#include "services/students/StudentsFixture.h"

using TestSupport::await;

// Adds nothing to the fixture; it gives these tests a suite name apart from the parameterized
// suites built on the same base.
class StudentsViewModelTest : public StudentsFixture
{
};

// Each student carries a different case: Dubois an outcome text that is unknown, Adam a group on
// the student row but none on the enrolment, Zed an archived row and a group of last year that
// does not parse, Away an enrolment in last year alone.
TEST_F(StudentsViewModelTest, RosterHoldsTheViewedYearsEnrolmentsWithTheirGroupsAndEveryYearsFacts)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    const QString tom = addStudent(QStringLiteral("Adam"), QStringLiteral("Tom"), 2);
    const QString old = addStudent(QStringLiteral("Zed"), QStringLiteral("Old"), QVariant(), true);
    const QString away = addStudent(QStringLiteral("Away"), QStringLiteral("Only"), QVariant());
    // Sets a group on the row itself, so that a roster reading the wrong column would show BAC3
    // where the enrolment has nothing.
    exec(QStringLiteral("UPDATE students SET class_group = 'BAC3' WHERE id = ?"), { tom });
    enrol(lea, m_year, QStringLiteral("BAC1A"), QStringLiteral("bogus"));
    enrol(tom, m_year, QVariant());
    enrol(old, m_year, QVariant());
    enrol(old, m_lastYear, QStringLiteral("not-a-group"));
    enrol(away, m_lastYear, QStringLiteral("BAC2"), QStringLiteral("passed"));
    // An empty string is stored here instead of null, because the two must come out the same: no
    // comment text, and nothing added to the count of comments.
    exec(QStringLiteral("UPDATE student_enrollments SET outcome_comment = '' WHERE student_id = ?"), { away });
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id = ?"), { lea });

    load();

    QStringList names;
    for (const Student& s : m_store->students()) {
        names << s.lastName;
    }
    // Dubois was added before Adam, so the expected list also fixes the order by last name.
    EXPECT_EQ(names, (QStringList { "Adam", "Dubois", "Zed" })); // archived kept, other year absent
    EXPECT_FALSE(rosterStudent(tom)->classGroup.has_value()) << "the group is the enrolment's, not the row's";
    EXPECT_EQ(m_store->outcome(lea), EnrollmentOutcome::Pending) << "unknown outcome text";
    EXPECT_EQ(m_store->outcome(away, m_lastYear), EnrollmentOutcome::Passed);
    EXPECT_TRUE(m_store->outcomeComment(away, m_lastYear).isEmpty());
    EXPECT_EQ(m_store->enrolmentFacts().counts().comments, 0) << "an empty comment is none";
    EXPECT_TRUE(m_store->isEnrolled(old, m_lastYear));
    EXPECT_FALSE(m_store->classGroup(old, m_lastYear).has_value()) << "a group text that does not parse";
    EXPECT_TRUE(m_store->hasPAE(lea));
    // Without a year argument the viewed year is meant. Dubois has no enrolment last year, and a
    // missing enrolment answers false.
    EXPECT_FALSE(m_store->hasPAE(lea, m_lastYear));
    EXPECT_EQ(m_store->classGroup(away, m_lastYear)->rawValue(), QStringLiteral("BAC2"));
    EXPECT_FALSE(m_store->isLoading());
}

// The row says BAC3 and the enrolment says BAC1, so the group that comes out tells which of the
// two was read when no year is viewed.
TEST_F(StudentsViewModelTest, WithoutAnyYearEveryStudentIsListedWithTheRowsGroupAndNoFacts)
{
    // Changing the table is not enough: the years are read again before the load, so that it runs
    // with no active year.
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    await(m_years->loadYears());
    const QString tom = addStudent(QStringLiteral("Adam"), QStringLiteral("Tom"), QVariant());
    exec(QStringLiteral("UPDATE students SET class_group = 'BAC3' WHERE id = ?"), { tom });
    enrol(tom, m_year, QStringLiteral("BAC1"));

    load();

    ASSERT_EQ(m_store->students().size(), 1);
    EXPECT_EQ(m_store->students().first().classGroup->rawValue(), QStringLiteral("BAC3"));
    EXPECT_TRUE(m_store->enrolmentFacts().counts().enrolled == 0);
    EXPECT_FALSE(m_store->isEnrolled(tom));
    EXPECT_TRUE(m_store->atRiskStudentIds().isEmpty());
}

// Three students differ in nothing but their option: the shown one, a hidden one, and none at all.
// The last must stay, since a null option matches no hidden option.
TEST_F(StudentsViewModelTest, HiddenOptionsDropTheirStudentsButNeverThoseWithoutOption)
{
    m_options->setActive(Branch { 1 }, true); // only option 1 shown
    const QString one = addStudent(QStringLiteral("A"), QStringLiteral("One"), 1);
    const QString two = addStudent(QStringLiteral("B"), QStringLiteral("Two"), 2);
    const QString none = addStudent(QStringLiteral("C"), QStringLiteral("None"), QVariant());
    for (const QString& id : { one, two, none }) {
        enrol(id, m_year, QVariant());
    }
    load();
    EXPECT_TRUE(rosterStudent(one).has_value());
    EXPECT_FALSE(rosterStudent(two).has_value());
    EXPECT_TRUE(rosterStudent(none).has_value());
}

// A first load fills the store, so the emptiness checked after the second one is a result of the
// failure and not the starting state. That load() comes back normally is part of what is tested.
TEST_F(StudentsViewModelTest, AFailedReadEmptiesTheRosterAndTheFactsWithoutFailingTheLoad)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_year, QStringLiteral("BAC1A"));
    load();
    ASSERT_EQ(m_store->students().size(), 1);

    // The student and the enrolment rows stay in place; what breaks is a read that names the
    // renamed table. An empty roster here can therefore not come from missing data.
    execOnOtherConnection(QStringLiteral("ALTER TABLE student_path_courses RENAME TO spc_gone"));
    // Created after the first load, so it counts the signals of the failing load alone. Views have
    // to hear that the roster was emptied, hence at least one.
    QSignalSpy roster(m_store.get(), &StudentsViewModel::studentsChanged);
    load();
    EXPECT_TRUE(m_store->students().isEmpty()) << "the enrolment-state read failed";
    EXPECT_TRUE(m_store->enrolmentFacts().counts().enrolled == 0);
    EXPECT_TRUE(m_store->enrolmentFacts().counts().outcomes == 0);
    EXPECT_FALSE(m_store->isLoading());
    EXPECT_GE(roster.count(), 1);
}

// The outcomes are a read of their own: when it fails only they are empty, and the
// next load that can read them brings them back.
TEST_F(StudentsViewModelTest, AFailedOutcomeReadEmptiesOnlyTheOutcomes)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_year, QStringLiteral("BAC1A"));
    // The outcome is put on last year while the viewed year has none, so the test follows a fact
    // that comes from outside the viewed year.
    enrol(lea, m_lastYear, QStringLiteral("BAC1B"), QStringLiteral("failed"));
    exec(QStringLiteral("UPDATE student_enrollments SET outcome_comment = 'à revoir' WHERE year_id = ?"),
        { m_lastYear });
    load();
    ASSERT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Failed);

    // Renaming this one column breaks the read that names it and leaves the group and enrolment
    // columns readable, which is what separates the outcomes from the rest.
    execOnOtherConnection(
        QStringLiteral("ALTER TABLE student_enrollments RENAME COLUMN outcome_comment TO comment_gone"));
    load();
    EXPECT_EQ(m_store->students().size(), 1) << "the roster stands";
    EXPECT_EQ(m_store->classGroup(lea)->rawValue(), QStringLiteral("BAC1A"));
    EXPECT_EQ(m_store->classGroup(lea, m_lastYear)->rawValue(), QStringLiteral("BAC1B"));
    EXPECT_TRUE(m_store->isEnrolled(lea, m_lastYear));
    EXPECT_TRUE(m_store->enrolmentFacts().counts().outcomes == 0);
    EXPECT_TRUE(m_store->enrolmentFacts().counts().comments == 0);
    // Pending is also the answer for an enrolment without a known outcome, so a failed read looks
    // like no outcome. The zero counts above show that nothing old was kept.
    EXPECT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Pending);
    EXPECT_FALSE(m_store->isLoading());

    // Renaming back leaves the stored values as they were, so the next load should find the same
    // outcome and comment again without any row being rewritten.
    execOnOtherConnection(
        QStringLiteral("ALTER TABLE student_enrollments RENAME COLUMN comment_gone TO outcome_comment"));
    load();
    EXPECT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Failed);
    EXPECT_EQ(m_store->outcomeComment(lea, m_lastYear), QStringLiteral("à revoir"));
}

// A row that does not decode must cost one student and not the whole roster, and leftOutCount()
// has to say how many are missing. Dubois stays intact throughout; Adam is the one spoiled.
TEST_F(StudentsViewModelTest, AStoredStudentThatDoesNotDecodeIsLeftOutAndCountedAndTheOthersShown)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    const QString tom = addStudent(QStringLiteral("Adam"), QStringLiteral("Tom"), QVariant());
    enrol(lea, m_year, QVariant());
    enrol(tom, m_year, QVariant());
    // Each statement spoils one column. '0x' and '2x' begin with a digit, so a conversion that
    // stops at the first bad character, as a SQL CAST to integer does, would take them for 0 and
    // 2; the load must refuse them instead.
    const char* spoilers[] = {
        "UPDATE students SET is_archived = '0x' WHERE id = ?",
        "UPDATE students SET branch = '2x' WHERE id = ?",
        "UPDATE students SET gender = 'Male' WHERE id = ?",
    };
    // Both ways of listing are covered: through the enrolments of a year, and over all students
    // when no year is active.
    for (const bool withYear : { true, false }) {
        exec(QStringLiteral("UPDATE academic_years SET is_active = ?"), { withYear ? 1 : 0 });
        await(m_years->loadYears());
        for (const char* spoiler : spoilers) {
            // Clears the previous spoiler first, so one column at a time is bad and a failure
            // points to the statement named in the message.
            exec(QStringLiteral("UPDATE students SET is_archived = 0, branch = NULL, gender = NULL"));
            exec(QString::fromLatin1(spoiler), { tom });
            load();
            ASSERT_EQ(m_store->students().size(), 1) << spoiler << withYear;
            EXPECT_EQ(m_store->students().first().id, lea) << spoiler;
            EXPECT_EQ(m_store->leftOutCount(), 1) << spoiler;
        }
        exec(QStringLiteral("UPDATE students SET is_archived = 0, branch = NULL, gender = NULL"));
        // The last spoiled load left the count at 1, so the clean load takes it from 1 to 0 and
        // must signal that change exactly once. A spy made earlier would also count the changes
        // before it.
        QSignalSpy counted(m_store.get(), &StudentsViewModel::leftOutCountChanged);
        load();
        EXPECT_EQ(m_store->students().size(), 2);
        EXPECT_EQ(m_store->leftOutCount(), 0);
        EXPECT_EQ(counted.count(), 1);
    }
}

// Dubois is enrolled this year and Adam last year, so the single student left in the roster shows
// which of the two loads published.
TEST_F(StudentsViewModelTest, OnlyTheNewestOfTwoOverlappingLoadsPublishes)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_year, QVariant());
    const QString tom = addStudent(QStringLiteral("Adam"), QStringLiteral("Tom"), QVariant());
    enrol(tom, m_lastYear, QVariant());

    // Started but not awaited, so it is still pending when the viewed year changes and the second
    // load begins.
    auto first = m_store->loadStudents();
    m_years->setViewingYearId(m_lastYear);
    await(m_store->loadStudents());
    // The older load is awaited last, which gives it its chance to publish late. The roster
    // checked afterwards must still be last year's, and the loading flag must be down once both
    // have ended.
    await(std::move(first));
    ASSERT_EQ(m_store->students().size(), 1);
    EXPECT_EQ(m_store->students().first().id, tom);
    EXPECT_FALSE(m_store->isLoading());
}

// Three histories: A was in BAC2 two years back and is in BAC2A now, which is the same level; B
// stays in BAC2 but has has_pae set this year, which rules a repeat out; C goes from BAC1 to BAC2
// and repeats nothing.
TEST_F(StudentsViewModelTest, RepeatedLevelComesFromAnEarlierYearsGroupOfTheSameLevel)
{
    // A year older than last year, in which A was enrolled with a gap in between: the search must
    // reach past the year just before the viewed one.
    const QString older = addYear(QStringLiteral("2023-2024"), false);
    await(m_years->loadYears());
    const QString a = addStudent(QStringLiteral("A"), QStringLiteral("Repeats"), QVariant());
    enrol(a, older, QStringLiteral("BAC2"));
    enrol(a, m_year, QStringLiteral("BAC2A"));
    const QString b = addStudent(QStringLiteral("B"), QStringLiteral("OnPath"), QVariant());
    enrol(b, m_lastYear, QStringLiteral("BAC2"));
    enrol(b, m_year, QStringLiteral("BAC2"));
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id = ? AND year_id = ?"),
        { b, m_year });
    const QString c = addStudent(QStringLiteral("C"), QStringLiteral("Moves"), QVariant());
    enrol(c, m_lastYear, QStringLiteral("BAC1"));
    enrol(c, m_year, QStringLiteral("BAC2"));
    load();
    EXPECT_EQ(m_store->repeatedLevel(a), StudyLevel::Bac2);
    EXPECT_FALSE(m_store->repeatedLevel(b).has_value());
    EXPECT_FALSE(m_store->repeatedLevel(c).has_value());
}

// --- my students ---

TEST_F(StudentsViewModelTest, TeachersStudentsFollowTheCourseLevelOrTheirAnnualPath)
{
    // The course sits in a BAC1 unit, and five students cover the rule. Without has_pae the group
    // decides: BAC1B is in, BAC2 is out, no group is in. With has_pae the listed path courses
    // decide: BAC1 without the course is out, BAC2 with it is in.
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Prof"));
    const QString unit = Uuid::generate();
    exec(QStringLiteral("INSERT INTO teaching_units (id, code, name, study_level, year_id) VALUES (?, 'UE1', "
                        "'UE', 'BAC1', ?)"),
        { unit, m_year });
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    // The course gets its level from its teaching unit; without this link it would have none and
    // take students of other levels too.
    exec(QStringLiteral("UPDATE courses SET teaching_unit_id = ? WHERE id = ?"), { unit, course });
    link(course, teacher, m_year, QStringLiteral("titulaire"));

    const QString level = addStudent(QStringLiteral("A"), QStringLiteral("Level"), QVariant());
    enrol(level, m_year, QStringLiteral("BAC1B"));
    const QString other = addStudent(QStringLiteral("B"), QStringLiteral("OtherLevel"), QVariant());
    enrol(other, m_year, QStringLiteral("BAC2"));
    const QString noGroup = addStudent(QStringLiteral("C"), QStringLiteral("NoGroup"), QVariant());
    enrol(noGroup, m_year, QVariant());
    const QString pathWithout = addStudent(QStringLiteral("D"), QStringLiteral("PathWithout"), QVariant());
    enrol(pathWithout, m_year, QStringLiteral("BAC1"));
    const QString pathWith = addStudent(QStringLiteral("E"), QStringLiteral("PathWith"), QVariant());
    enrol(pathWith, m_year, QStringLiteral("BAC2"));
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id IN (?, ?)"),
        { pathWithout, pathWith });
    exec(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
        { Uuid::generate(), pathWith, m_year, course });

    m_teacher = teacher;
    load();
    EXPECT_EQ(m_store->personalTeacherStudentIds(), (QSet<QString> { level, noGroup, pathWith }));

    // An empty set of courses is a restriction to nothing and yields nobody. It differs from
    // std::nullopt, which puts no restriction on the courses.
    const QSet<QString> none = m_service->queue().readBlocking([teacher](Database& db) {
        return StudentsViewModel::personalStudentIds(db, teacher, std::nullopt, QSet<QString>(), OptionFilter());
    });
    EXPECT_TRUE(none.isEmpty());

    // Without a personal teacher the next load must clear the set, not keep the one of the
    // previous load.
    m_teacher.reset();
    load();
    EXPECT_TRUE(m_store->personalTeacherStudentIds().isEmpty());
}

// "Mes étudiants uniquement" follows the personal teacher chosen in the preferences at
// once, with no other load in between.
TEST_F(StudentsViewModelTest, MyStudentsFollowThePersonalTeacherAsSoonAsItIsChosen)
{
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Prof"));
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    link(course, teacher, m_year, QStringLiteral("titulaire"));
    const QString mine = addStudent(QStringLiteral("A"), QStringLiteral("Mine"), QVariant());
    enrol(mine, m_year, QStringLiteral("BAC1A"));
    // A store of its own is built here, because its currentTeacherId reads the settings at each
    // call. Writing the setting is then the one thing that changes the teacher.
    StudentsCollaborators c;
    c.access = m_access.get();
    c.years = m_years.get();
    c.options = m_options.get();
    c.settings = &m_settings;
    c.currentTeacherId = [this]() { return m_settings.stringValue(SettingsKeys::personalTeacherId); };
    StudentsViewModel store(*m_service, nullptr, m_loads, c);
    // With the filter on and no teacher chosen the list must be empty, not complete, which the
    // assertion after the load confirms before the teacher is set.
    m_settings.setBool(StudentListSettings::myOnlyKey(), true);
    await(store.loadStudents());
    ASSERT_TRUE(store.visibleStudents(QString()).isEmpty()) << "no personal teacher yet";

    m_settings.setString(QString(SettingsKeys::personalTeacherId), teacher);
    // The test starts no load after changing the setting; it waits for the store to refresh by
    // itself, since the students are not there yet when setString() returns.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !store.visibleStudents(QString()).isEmpty(); }));
    EXPECT_EQ(store.visibleStudents(QString()).first().id, mine);

    // The way back is checked as well: with the teacher removed, the list has to empty itself
    // without a load being asked for.
    m_settings.remove(QString(SettingsKeys::personalTeacherId));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return store.visibleStudents(QString()).isEmpty(); }));
}

// Over every year, each enrolment is held against the teacher's courses of its own
// year: a course without level takes every group, another teacher's course none, and
// a restriction to some courses leaves the others out.
TEST_F(StudentsViewModelTest, TeachersStudentsOfEveryYearFollowThatYearsCourses)
{
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Prof"));
    const QString other = addTeacher(QStringLiteral("Bob"), QStringLiteral("Autre"));
    // This unit gives the course the level BAC2. The course added next has no unit, and so no
    // level, and takes whatever group an enrolment of last year has.
    const QString bac2 = addCourse(m_year, QStringLiteral("Chimie"), QStringLiteral("C2"), addUnit("UE2", "BAC2"));
    const QString anyLevel = addCourse(m_lastYear, QStringLiteral("Stage"), QStringLiteral("S1"));
    const QString notTheirs = addCourse(m_year, QStringLiteral("Bio"), QStringLiteral("B1"), addUnit("UE1", "BAC1"));
    // The role 'suppleant' counts just as 'titulaire' does: Bac2 is expected in the result through
    // this link alone.
    link(bac2, teacher, m_year, QStringLiteral("suppleant"));
    link(anyLevel, teacher, m_lastYear, QStringLiteral("titulaire"));
    link(notTheirs, other, m_year, QStringLiteral("titulaire"));

    const QString second = addStudent(QStringLiteral("A"), QStringLiteral("Bac2"), QVariant());
    enrol(second, m_year, QStringLiteral("BAC2"));
    const QString first = addStudent(QStringLiteral("B"), QStringLiteral("Bac1"), QVariant());
    enrol(first, m_year, QStringLiteral("BAC1A"));
    enrol(first, m_lastYear, QStringLiteral("BAC1B"));

    // Asks the static query directly, without the store. A std::nullopt year means every year, and
    // std::nullopt courses mean all the courses of the teacher.
    const auto ids = [this, teacher](const std::optional<QString>& year, const std::optional<QSet<QString>>& courses) {
        return m_service->queue().readBlocking([teacher, year, courses](Database& db) {
            return StudentsViewModel::personalStudentIds(db, teacher, year, courses, OptionFilter());
        });
    };
    // Bac2 comes in through the chemistry course of this year, Bac1 through the course without
    // level of last year. For this year alone Bac1 drops out, since the one BAC1 course belongs to
    // the other teacher.
    EXPECT_EQ(ids(std::nullopt, std::nullopt), (QSet<QString> { first, second }));
    EXPECT_EQ(ids(m_year, std::nullopt), (QSet<QString> { second }));
    EXPECT_EQ(ids(std::nullopt, QSet<QString> { anyLevel }), (QSet<QString> { first }));
    // Naming a course does not grant it: the restriction narrows the teacher's own courses, so
    // another teacher's course gives nobody.
    EXPECT_TRUE(ids(m_year, QSet<QString> { notTheirs }).isEmpty());
}

// --- students at risk ---

struct RiskCase
{
    // Streamed into the failure message, so that a failing case can be told apart from the others.
    const char* name;
    double score; // on 20
    int absent; // of 10 records
    // How many notes of type 'concerning' the student gets.
    int concerning;
    bool atRisk;
};

// Joins the fixture with a parameter, which GetParam() hands to the test body once for each case.
class StudentsAtRiskTest : public StudentsFixture, public ::testing::WithParamInterface<RiskCase>
{
};

// One student gets a grade, ten attendance records and some notes from the case. An average is at
// risk below 10 and absences above 20 %, so 10 and 2 of 10 are not; notes are at risk from 3 on,
// so 3 is.
TEST_P(StudentsAtRiskTest, ThresholdsAreStrictForGradesAndAbsencesAndReachedForNotes)
{
    const RiskCase c = GetParam();
    addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    const QString s = addStudent(QStringLiteral("Risk"), QStringLiteral("Case"), QVariant());
    enrol(s, m_year, QStringLiteral("BAC1"));
    const QString eval = Uuid::generate();
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, 'E', "
                        "'formal', '2025-10-10', 40)"),
        { eval, course });
    // The evaluation is out of 40, so the score on 20 is doubled: 9.5 is stored as 19 and has to
    // be scaled back to 9.5. Read unscaled, 19 would look like a good average.
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                        "'2025-10-10T10:00:00Z')"),
        { Uuid::generate(), eval, s, c.score * 2 });
    // An evaluation outside the window never counts.
    const QString outside = Uuid::generate();
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, 'O', "
                        "'formal', '2027-01-01', 20)"),
        { outside, course });
    // Were this 0 counted, the 12 of the first case would average to 6 and mark a student who is
    // expected to be fine.
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 0, "
                        "'2025-10-10T10:00:00Z')"),
        { Uuid::generate(), outside, s });
    // One record per session. Those that are not absences are 'late' and not 'present', so the
    // test also shows that lateness does not add to the share of absences.
    for (int i = 0; i < 10; ++i) {
        const QString session = Uuid::generate();
        exec(QStringLiteral(
                 "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, '2025-10-01', 'S')"),
            { session, course });
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { Uuid::generate(), session, s, i < c.absent ? QStringLiteral("absent") : QStringLiteral("late") });
    }
    // The notes are dated 2020, long before the year's period, and three of them still mark the
    // student: the window does not apply to notes.
    for (int i = 0; i < c.concerning; ++i) {
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, is_private) VALUES "
                            "(?, ?, 'n', 'concerning', '2020-01-01T00:00:00Z', 0)"),
            { Uuid::generate(), s });
    }
    load();
    EXPECT_EQ(m_store->atRiskStudentIds().contains(s), c.atRisk) << c.name;
}

// Each rule has a case at its threshold and one on the other side, while the other two measures
// are kept harmless, so a wrong answer points to one rule.
INSTANTIATE_TEST_SUITE_P(Thresholds,
    StudentsAtRiskTest,
    ::testing::Values(RiskCase { "all fine", 12, 1, 0, false },
        RiskCase { "average equal to the grade threshold", 10, 0, 0, false },
        RiskCase { "average below", 9.5, 0, 0, true },
        RiskCase { "absences equal to the threshold", 15, 2, 0, false },
        RiskCase { "absences above", 15, 3, 0, true },
        RiskCase { "notes reaching the threshold", 15, 0, 3, true },
        RiskCase { "notes below", 15, 0, 2, false }));

// The grades rule is averaged per student and course, over the evaluations dated in
// the year's window, for the year's unarchived students, and absences count over the
// window's sessions only; with periods and without.
struct GradeWindowCase
{
    const char* name;
    // Whether a period is added to the year. With one, its dates are the window; without, each
    // evaluation and session that has a date counts.
    bool periods;
    bool lateIsAtRisk; // an evaluation and sessions of 2027 are outside the periods' window
};

// Adds helpers that write evaluations and grades, so the test can build several averages from a
// few shared evaluations.
class StudentsAtRiskGradesTest : public StudentsFixture, public ::testing::WithParamInterface<GradeWindowCase>
{
protected:
    // The date is a QVariant so that a null one can store an undated evaluation, and the maximum
    // may be zero or negative on purpose. The returned id is what grade() needs.
    QString addEvaluation(const QString& course, const QVariant& date, double maxScore)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, "
                            "'E', 'formal', ?, ?)"),
            { id, course, date, maxScore });
        return id;
    }
    // The score is raw, out of the maximum of the evaluation: 28 in one out of 40 is 14 on 20.
    void grade(const QString& evaluation, const QString& student, double score)
    {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-10T10:00:00Z')"),
            { Uuid::generate(), evaluation, student, score });
    }
};

// Each student is named after the one thing that sets them apart, and the whole set of marks is
// compared, so a student marked by mistake fails the test as surely as one who is missed.
TEST_P(StudentsAtRiskGradesTest, AveragesPerCourseOverTheWindowForTheYearsStudents)
{
    const GradeWindowCase c = GetParam();
    if (c.periods) {
        addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    }
    const QString maths = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    const QString physics = addCourse(m_year, QStringLiteral("Physique"), QStringLiteral("P1"));
    const QString m1 = addEvaluation(maths, QStringLiteral("2025-10-01"), 20);
    const QString m2 = addEvaluation(maths, QStringLiteral("2025-11-01"), 40);
    const QString p1 = addEvaluation(physics, QStringLiteral("2025-10-02"), 20);
    // Having no date, it lies in no window, with periods or without, so UndatedOnly is expected in
    // neither case.
    const QString undated = addEvaluation(maths, QVariant(), 20);
    const QString late = addEvaluation(physics, QStringLiteral("2027-01-01"), 20);

    const auto enrolled = [this](const char* name, bool archived = false) {
        const QString id = addStudent(QString::fromUtf8(name), QStringLiteral("X"), QVariant(), archived);
        enrol(id, m_year, QStringLiteral("BAC1"));
        return id;
    };
    // All three grades together would average about 11.3 and hide the weak course, so this student
    // is marked only if the average is taken per course.
    const QString lowInOne = enrolled("LowInOne"); // Maths 6 and 10 on 20: 8; Physics 18
    grade(m1, lowInOne, 6);
    grade(m2, lowInOne, 20);
    grade(p1, lowInOne, 18);
    const QString evensOut = enrolled("EvensOut"); // Maths 6 and 14 on 20: exactly 10
    grade(m1, evensOut, 6);
    grade(m2, evensOut, 28);
    // A grade out of a maximum not above zero has no score on 20: it is no value of the
    // average (here it would bring it down to 0).
    grade(addEvaluation(maths, QStringLiteral("2025-10-03"), 0), evensOut, 5);
    // Against a maximum of -20 this 20 would scale to -20, and the average would be (6 + 14 - 20)
    // / 3 = 0 instead of 10.
    grade(addEvaluation(maths, QStringLiteral("2025-10-04"), -20), evensOut, 20);
    const QString undatedOnly = enrolled("UndatedOnly");
    grade(undated, undatedOnly, 0);
    grade(p1, undatedOnly, 15);
    // Without periods both physics grades count and average 7.5, which is at risk. With them the
    // 2027 grade falls away and 15 remains.
    const QString lateOnly = enrolled("LateOnly");
    grade(late, lateOnly, 0);
    grade(p1, lateOnly, 15);
    // A 0 inside the window would mark any unarchived student of the year; being archived is what
    // keeps this one out.
    const QString archived = enrolled("Archived", true);
    grade(m1, archived, 0);
    // Absences: only the records of the window's sessions make the share.
    const QString absentLate = enrolled("AbsentLate");
    grade(p1, absentLate, 15);
    const auto attend = [this](const QString& course, const char* date, const QString& student, const char* status) {
        const QString session = Uuid::generate();
        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, 'S')"),
            { session, course, QString::fromUtf8(date) });
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { Uuid::generate(), session, student, QString::fromUtf8(status) });
    };
    // Four presences inside the window and four absences in 2027: without periods 4 of 8 is 50 %
    // and at risk, with them 0 of 4 is not.
    for (int i = 0; i < 4; ++i) {
        attend(maths, "2025-10-05", absentLate, "present");
        attend(physics, "2027-02-01", absentLate, "absent");
    }
    // Graded 0 in a course of this year but enrolled in last year alone, so the enrolment and not
    // the grade decides who is looked at.
    const QString elsewhere = addStudent(QStringLiteral("Elsewhere"), QStringLiteral("X"), QVariant());
    enrol(elsewhere, m_lastYear, QStringLiteral("BAC1"));
    grade(m1, elsewhere, 0);

    load();

    QSet<QString> expected { lowInOne };
    if (c.lateIsAtRisk) {
        expected.insert(lateOnly);
        expected.insert(absentLate);
    }
    EXPECT_EQ(m_store->atRiskStudentIds(), expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Windows,
    StudentsAtRiskGradesTest,
    ::testing::Values(GradeWindowCase { "the periods' span", true, false },
        GradeWindowCase { "no periods: every dated evaluation", false, true }));

// The every-year facts are kept between loads while the file is unchanged; a write
// through the application's connection or another one's commit brings them again.
TEST_F(StudentsViewModelTest, EveryYearsFactsFollowWritesOfEitherConnection)
{
    // Last year's outcome is followed through four loads: the first read, one with nothing
    // written, one after a write of the application's connection, and one after a commit from
    // outside it.
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_year, QStringLiteral("BAC1A"));
    enrol(lea, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("failed"));
    load();
    ASSERT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Failed);

    load();
    EXPECT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Failed) << "kept";

    exec(QStringLiteral("UPDATE student_enrollments SET outcome = 'passed' WHERE year_id = ?"), { m_lastYear });
    load();
    EXPECT_EQ(m_store->outcome(lea, m_lastYear), EnrollmentOutcome::Passed) << "this connection's write";

    {
        // The block closes the second connection before the load, so its write is complete and the
        // store has to notice it without having made it.
        Database other(m_dir.filePath(QStringLiteral("quillbrook.db")));
        other.execute(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE year_id = ?"), { m_lastYear });
    }
    load();
    EXPECT_TRUE(m_store->hasPAE(lea, m_lastYear)) << "another connection's commit";
}

// After an unlock or a change of year the roster is shown first; the at-risk marks
// follow with the later loads, and a year never shows another year's marks meanwhile.
TEST_F(StudentsViewModelTest, TheAtRiskMarksFollowTheRosterAndAreNeverAnotherYears)
{
    // Both years have a period, but the failing grade lies in this year alone. Marks that appear
    // over last year's roster can then only be this year's.
    addPeriod(Uuid::generate(), m_lastYear, QStringLiteral("2024-09-01"), QStringLiteral("2025-06-30"));
    addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_lastYear, QStringLiteral("BAC1"));
    enrol(lea, m_year, QStringLiteral("BAC2"));
    // 2 on 20 this year, nothing last year.
    const QString eval = Uuid::generate();
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, 'E', "
                        "'formal', '2025-10-10', 20)"),
        { eval, course });
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 2, "
                        "'2025-10-10T10:00:00Z')"),
        { Uuid::generate(), eval, lea });

    // Loads the store alone, which publishes the roster without marks. The marks come when m_loads
    // runs the later loads, so the order of these two awaits is what the test is about.
    TestSupport::await(m_store->loadAfterUnlock());
    ASSERT_EQ(m_store->students().size(), 1);
    EXPECT_TRUE(m_store->atRiskStudentIds().isEmpty()) << "the roster waits for no rule";
    TestSupport::await(m_loads.loadAfterUnlock());
    EXPECT_EQ(m_store->atRiskStudentIds(), QSet<QString> { lea }) << "the later loads";

    m_years->setViewingYearId(m_lastYear);
    TestSupport::await(m_store->loadAfterUnlock());
    ASSERT_EQ(m_store->students().size(), 1);
    EXPECT_TRUE(m_store->atRiskStudentIds().isEmpty()) << "this year's marks shown over last year's roster";
    TestSupport::await(m_loads.reloadAreas());
    EXPECT_TRUE(m_store->atRiskStudentIds().isEmpty());

    m_years->setViewingYearId(m_year);
    // The same call left the marks empty at the start. Now they are there at once, because this
    // year's were already read and nothing has been written since.
    TestSupport::await(m_store->loadAfterUnlock());
    EXPECT_EQ(m_store->atRiskStudentIds(), QSet<QString> { lea }) << "the marks kept for the file as it stands";
    load();
    EXPECT_EQ(m_store->atRiskStudentIds(), QSet<QString> { lea }) << "a load after a write reads them too";
}

TEST_F(StudentsViewModelTest, AYearShownAgainHoldsWhatChangedMeanwhileOnEitherConnection)
{
    addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    enrol(lea, m_year, QStringLiteral("BAC1"));
    // Shows this year, last year and this year again with nothing at risk, so whatever is kept per
    // year is in place before the writes below.
    load();
    m_years->setViewingYearId(m_lastYear);
    load();
    m_years->setViewingYearId(m_year);
    load();
    ASSERT_EQ(m_store->students().size(), 1);
    EXPECT_TRUE(m_store->atRiskStudentIds().isEmpty());

    m_years->setViewingYearId(m_lastYear);
    load();
    // The writes are made while last year is shown: an enrolment through the application's
    // connection, and a grade of 4 on 20 through another. Coming back to this year must show both,
    // not the kept roster and marks.
    const QString tom = addStudent(QStringLiteral("Adam"), QStringLiteral("Tom"), QVariant());
    enrol(tom, m_year, QStringLiteral("BAC1"));
    {
        Database other(m_dir.filePath(QStringLiteral("quillbrook.db")));
        const QString eval = Uuid::generate();
        other.execute(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) "
                                     "VALUES (?, ?, 'E', 'formal', '2025-10-10', 20)"),
            { eval, course });
        other.execute(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                                     "(?, ?, ?, 4, '2025-10-10T10:00:00Z')"),
            { Uuid::generate(), eval, lea });
    }
    m_years->setViewingYearId(m_year);
    load();
    EXPECT_EQ(m_store->students().size(), 2) << "a student enrolled while another year was shown";
    EXPECT_TRUE(m_store->atRiskStudentIds().contains(lea)) << "a grade written by another connection";
}

namespace {

// A year of many courses, sessions and notes, filled at random from a fixed seed: the
// year's load, whose at-risk rules share their work between connections, must find
// the students the same rules find read in turn on one plain connection.
TEST_F(StudentsFixture, AtRiskStudentsAreTheSameWhenTheRulesShareTheirWork)
{
    addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
    // The output of std::mt19937 for a given seed is fixed by the C++ standard, so every run
    // builds the same data and a failure can be repeated.
    std::mt19937 random(20261216);
    // Gives 0 to n - 1, so n has to be above zero. A plain remainder is used, as the standard
    // distributions may give different numbers from one library to another.
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    QStringList students;
    for (int i = 0; i < 40; ++i) {
        // Archives the students 0, 13, 26 and 39, who get grades, records and notes like the
        // others and must still be left out.
        students << addStudent(QStringLiteral("Nom%1").arg(i), QStringLiteral("Prénom"), QVariant(), i % 13 == 0);
        enrol(students.last(), m_year, QStringLiteral("BAC1"));
    }
    for (int c = 0; c < 12; ++c) {
        const QString course = addCourse(m_year, QStringLiteral("Cours %1").arg(c), QStringLiteral("C%1").arg(c));
        // The bound is drawn again at each turn of the loop; the first turn always passes and the
        // fourth is the last possible, so a course gets one to four evaluations.
        for (int e = 0; e < 1 + below(4); ++e) {
            const QString eval = Uuid::generate();
            // About one evaluation in eight is dated outside the period and one in ten has a
            // maximum of 0, so both exclusions of the grades rule come up in the random data.
            exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, "
                                "?, 'E', 'formal', ?, ?)"),
                { eval,
                    course,
                    below(8) == 0 ? QStringLiteral("2027-01-10") : QStringLiteral("2025-11-10"),
                    below(10) == 0 ? 0 : 20 });
            for (const QString& s : std::as_const(students)) {
                // About two students in three get a grade, from 0 to 20. These average around 10,
                // which puts many courses close to the threshold.
                if (below(3) != 0) {
                    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                                        "(?, ?, ?, ?, '2025-11-10T10:00:00Z')"),
                        { Uuid::generate(), eval, s, below(21) });
                }
            }
        }
        for (int d = 0; d < 8; ++d) {
            const QString session
                = addSession(course, QStringLiteral("2025-10-%1").arg(10 + d), false, QStringLiteral("S"));
            // Absent from 14 to 26 % of the time: many students near the threshold.
            for (int i = 0; i < students.size(); ++i) {
                if (below(4) != 0) {
                    exec(QStringLiteral(
                             "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                        { Uuid::generate(),
                            session,
                            students.at(i),
                            below(100) < 14 + i % 13 ? QStringLiteral("absent") : QStringLiteral("present") });
                }
            }
        }
    }
    // Sixty notes over forty students, drawn at random, so some reach three notes while others
    // stay below.
    for (int n = 0; n < 60; ++n) {
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, is_private) VALUES "
                            "(?, ?, 'n', 'concerning', '2020-01-01T00:00:00Z', 0)"),
            { Uuid::generate(), students.at(below(int(students.size()))) });
    }
    load();

    Database plain(m_service->queue().path());
    const QSet<QString> inTurn = StudentsAtRisk::read(plain, m_year, {}, OptionFilter());
    // Keeps the comparisons meaningful: two empty sets, or two sets of all students, would agree
    // without showing anything.
    EXPECT_GT(inTurn.size(), 3);
    EXPECT_LT(inTurn.size(), students.size());
    EXPECT_EQ(m_store->atRiskStudentIds(), inTurn);
    // Parts run one after the other: the first takes every share, the others find none left.
    StudentsAtRisk::Reading reading(m_year, {}, OptionFilter());
    for (const auto& part : reading.parts(5)) {
        part(plain);
    }
    // The result is asked for after the last part has run, when each share of the work has been
    // added to it.
    EXPECT_EQ(reading.result(), inTurn);

    // The three rules as plain SQL says them, over the unarchived students of the year.
    QSet<QString> plainAnswer;
    // The year is bound as ?1 inside this subquery, which is put in place of %1 in each rule, so
    // every statement takes one bound value.
    const QString unarchived = QStringLiteral("(SELECT e.student_id FROM student_enrollments e JOIN students s "
                                              "ON s.id = e.student_id WHERE e.year_id = ?1 AND s.is_archived = 0)");
    // SQLite gives null for a division by zero and AVG skips nulls, so grades out of 0 drop out
    // here as well. The attendance query needs no dates, since all sessions lie in October 2025,
    // inside the period.
    for (const QString& sql : {
             QStringLiteral("SELECT g.student_id FROM grades g JOIN evaluations ev ON ev.id = g.evaluation_id "
                            "WHERE ev.date BETWEEN '2025-09-01' AND '2026-06-30' AND g.student_id IN %1 "
                            "GROUP BY ev.course_id, g.student_id HAVING AVG(g.score * 20.0 / ev.max_score) < 10.0"),
             QStringLiteral("SELECT r.student_id FROM attendance_records r JOIN attendance_sessions se "
                            "ON se.id = r.session_id WHERE r.student_id IN %1 GROUP BY r.student_id "
                            "HAVING CAST(SUM(r.status = 'absent') AS REAL) / COUNT(*) * 100.0 > 20.0"),
             QStringLiteral("SELECT student_id FROM student_notes WHERE type = 'concerning' AND student_id IN %1 "
                            "GROUP BY student_id HAVING COUNT(*) >= 3"),
         }) {
        // A student can come back from several courses or rules; the set holds them once, as the
        // result it is compared with does.
        for (const Row& row : plain.fetchAll(sql.arg(unarchived), { m_year })) {
            plainAnswer.insert(row.value(QStringLiteral("student_id")).toString());
        }
    }
    EXPECT_EQ(inTurn, plainAnswer);
}

} // namespace
