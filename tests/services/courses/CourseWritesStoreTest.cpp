/*
 * Exercises the writes of the courses store against a real test database: saving the course form,
 * replacing a team, replacing prerequisites, and the reads that feed the form. Form saves go
 * through the view model's writes() and are awaited, while writeTeam and writePrerequisites are
 * called directly inside a blocking write on the queue. Tests then compare the rows with what the
 * call returned, threw or announced. Two rules come back throughout: a save is all or nothing, and
 * a rewrite touches just the rows that differ.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class CourseWritesStoreTest : public CoursesFixture
{
};

TEST_F(CourseWritesStoreTest, CreatingACourseWritesEverythingInOneWrite)
{
    const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
    const QString required = addCourse(QStringLiteral("Bases"), QStringLiteral("BAS"));
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    load();
    // Both spies are made after load(), so they count only what the save announces.
    QSignalSpy teamRevision(&m_vm->writes(), &CourseWritesStore::teamRevisionChanged);
    QSignalSpy alerts(m_vm.get(), &CoursesViewModel::alertRefreshRequested);

    CourseDraft draft;
    // Name and code lose their outer blanks on saving, while a description made of blanks is
    // stored as typed; the checks on the saved course below pin both.
    draft.name = QStringLiteral("  Dessin ");
    draft.code = QStringLiteral("  ABC ");
    draft.description = QStringLiteral("   ");
    // The course id is left empty because the course does not exist yet. The count of
    // course_teachers rows under saved.id shows that the save fills it in.
    TeamLink member { {}, teacher, m_year, TeacherRole::Titulaire, QStringLiteral("2025-09-16"), std::nullopt };
    // No stored course as first argument means a creation. The unit is listed twice on purpose:
    // three targets must end as two prerequisite rows.
    const Course saved = await(m_vm->writes().saveCourseForm(std::nullopt,
        draft,
        CourseTeamDraft { m_year, { member } },
        { { 1, QStringLiteral("D1") }, { 2, QStringLiteral("D2") } },
        { PrerequisiteTarget::course(required), PrerequisiteTarget::unit(unit), PrerequisiteTarget::unit(unit) }));

    EXPECT_TRUE(isLowerUuid(saved.id));
    EXPECT_EQ(saved.code, QStringLiteral("ABC"));
    EXPECT_EQ(saved.name, QStringLiteral("Dessin"));
    EXPECT_EQ(saved.description, QStringLiteral("   "));
    EXPECT_FALSE(saved.language.has_value());
    EXPECT_EQ(saved.createdInYearId, m_year);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_branches WHERE course_id = ?"), { saved.id }), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE course_id = ?"), { saved.id }), 1);
    const QStringList prereqIds
        = strings(QStringLiteral("SELECT id FROM course_prerequisites WHERE course_id = ?"), { saved.id });
    ASSERT_EQ(prereqIds.size(), 2) << "a target given twice makes one row";
    EXPECT_TRUE(isLowerUuid(prereqIds.at(0)) && isLowerUuid(prereqIds.at(1)));
    // One save that holds both a team and prerequisites raises each revision once and asks once
    // for an alert refresh, however many rows it wrote.
    EXPECT_EQ(teamRevision.count(), 1);
    EXPECT_EQ(m_vm->writes().prerequisitesRevision(), 1);
    EXPECT_EQ(alerts.count(), 1);
    // The name is there without another load(), so the save itself brings the team map up to date.
    EXPECT_EQ(m_vm->teacherNamesByCourseId().value(saved.id), QStringLiteral("Ana Zorn"));

    // The same code is refused; another case of it is not.
    draft.code = QStringLiteral("ABC");
    EXPECT_EQ(messageOfThrown<CourseCodeAlreadyExistsError>(
                  [&]() { await(m_vm->writes().saveCourseForm(std::nullopt, draft, std::nullopt, {}, {})); }),
        QStringLiteral("Le code « ABC » est déjà utilisé."));
    // Uniqueness of codes is case-sensitive: "abc" may stand beside "ABC".
    draft.code = QStringLiteral("abc");
    EXPECT_NO_THROW(await(m_vm->writes().saveCourseForm(std::nullopt, draft, std::nullopt, {}, {})));
}

TEST_F(CourseWritesStoreTest, AFailingPartOfTheSaveLeavesNothing)
{
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString existing = addCourse(QStringLiteral("Old"), QStringLiteral("OLD"));
    // Gives the stored course one option row. An edit below passes no options, so a save that was
    // only half undone would show as a missing row.
    offer(existing, 1);
    load();
    const Course stored = m_vm->courses().first();
    struct Case
    {
        const char* what;
        std::optional<CourseTeamDraft> team;
        QList<PrerequisiteTarget> prerequisites;
    };
    // One day before the first period, which starts on 2025-09-16.
    const TeamLink early { {}, teacher, m_year, TeacherRole::Suppleant, QStringLiteral("2025-09-15"), std::nullopt };
    // Both dates lie inside the year, so only their order can be at fault.
    const TeamLink reversed {
        {}, teacher, m_year, TeacherRole::Titulaire, QStringLiteral("2025-10-02"), QStringLiteral("2025-10-01")
    };
    const QList<Case> cases {
        { "missing prerequisite", std::nullopt, { PrerequisiteTarget::course(Uuid::generate()) } },
        { "team before the year", CourseTeamDraft { m_year, { early } }, {} },
        { "end before start", CourseTeamDraft { m_year, { reversed } }, {} },
        { "teacher twice", CourseTeamDraft { m_year, { early, early } }, {} },
    };
    // Each bad part is tried on a creation and on an edit, because the two could fail after
    // different rows were already written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CourseDraft fresh;
        fresh.name = QStringLiteral("New");
        fresh.code = QStringLiteral("NEW");
        EXPECT_ANY_THROW(
            await(m_vm->writes().saveCourseForm(std::nullopt, fresh, c.team, { { 2, "N" } }, c.prerequisites)));
        // Starts from the stored course so that the new name is the only field changed; finding
        // "Old" afterwards proves that the course row was rolled back too.
        CourseDraft edit = CourseDraft::from(stored);
        edit.name = QStringLiteral("Renamed");
        EXPECT_ANY_THROW(await(m_vm->writes().saveCourseForm(stored, edit, c.team, {}, c.prerequisites)));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT name FROM courses")).toString(), QStringLiteral("Old"));
        // One row catches both leaks: a creation that left its option "N" would give two, an edit
        // that kept its removal would give none.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_branches")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);
    }
    // The revision moves on success only, so eight failed saves leave it at its start value.
    EXPECT_EQ(m_vm->writes().prerequisitesRevision(), 0);
    // The loop accepts any error; this pins the message shown for a date outside the year of the
    // team.
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() {
        await(m_vm->writes().saveCourseForm(
            std::nullopt, CourseDraft { "N", "N" }, CourseTeamDraft { m_year, { early } }, {}, {}));
    }),
        QStringLiteral("Les dates d'un enseignant doivent être comprises dans l'année de l'équipe."));
}

TEST_F(CourseWritesStoreTest, TeamDatesMustLieInsideTheYear)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString noPeriods = Uuid::generate();
    // A year without periods has no first or last day, so there is nothing to hold the dates
    // against.
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2030-2031', 0)"), { noPeriods });
    struct Case
    {
        std::optional<QString> start;
        std::optional<QString> end;
        QString year;
        bool accepted;
    };
    // The year runs from 2025-09-16 to 2026-06-30, both days included. One day early or one day
    // late is refused, also when the other date is open, and a link may start and end on the same
    // last day. In the year without periods even 1990 to 2090 passes.
    const QList<Case> cases {
        { "2025-09-15", std::nullopt, m_year, false },
        { "2025-09-16", std::nullopt, m_year, true },
        { std::nullopt, "2026-07-01", m_year, false },
        { "2026-06-30", "2026-06-30", m_year, true },
        { "1990-01-01", "2090-01-01", noPeriods, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.value_or("-").toStdString() + " " + c.end.value_or("-").toStdString());
        const TeamLink link { course, teacher, c.year, TeacherRole::Suppleant, c.start, c.end };
        const QString yearId = c.year;
        // writeTeam needs the Database handle of a running write, so the date check happens there
        // and its error must travel out through writeBlocking to reach the expectations below.
        auto write = [&]() {
            m_database->queue().writeBlocking(
                [=](Database& db) { CourseWritesStore::writeTeam(db, course, yearId, { link }); });
        };
        if (c.accepted) {
            EXPECT_NO_THROW(write());
        } else {
            EXPECT_THROW(write(), CoursesError);
        }
    }
}

TEST_F(CourseWritesStoreTest, WritingATeamTouchesOnlyWhatChanged)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Adam"));
    const QString other = Uuid::generate();
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)"), { other });
    // A link in another year, which has to outlive every rewrite of the m_year team, including the
    // one with an empty list.
    link(course, ana, QStringLiteral("titulaire"), {}, {}, other);
    const TeamLink a { course, ana, m_year, TeacherRole::Titulaire, std::nullopt, std::nullopt };
    TeamLink b {
        course, bob, m_year, TeacherRole::Suppleant, QStringLiteral("2025-10-01"), QStringLiteral("2025-10-10")
    };
    // Returns how many rows the write changed. SQLite's total_changes() grows with each row
    // inserted, updated or deleted on the connection, so the difference around writeTeam is its
    // own work; both readings sit in the same block to keep other writes out.
    auto write = [&](const QList<TeamLink>& links) {
        return m_database->queue().writeBlocking([=](Database& db) {
            const int before = db.fetchValue(QStringLiteral("SELECT total_changes()")).toInt();
            CourseWritesStore::writeTeam(db, course, m_year, links);
            return db.fetchValue(QStringLiteral("SELECT total_changes()")).toInt() - before;
        });
    };
    EXPECT_GT(write({ a, b }), 0);
    EXPECT_EQ(write({ a, b }), 0) << "an unchanged team runs no update or insert";
    // Same teacher, role and start, new end: this has to be seen as a difference and reach the
    // stored row.
    b.endDate = QStringLiteral("2025-10-20");
    EXPECT_GT(write({ a, b }), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT end_date FROM course_teachers WHERE teacher_id = ? AND year_id = ?"),
                  { bob, m_year })
                  .toString(),
        QStringLiteral("2025-10-20"));
    // An empty list means a team with no members, so the year's links are deleted.
    EXPECT_GT(write({}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 1) << "other years stay";

    // Ana's link of the other year is still stored, so a single result also shows that loadTeam
    // keeps to the year asked for.
    link(course, bob, QStringLiteral("suppleant"));
    const auto team = await(m_vm->writes().loadTeam(course, m_year));
    ASSERT_EQ(team.size(), 1);
    EXPECT_EQ(team.first().teacher.firstName, QStringLiteral("Bob"));
    EXPECT_TRUE(await(m_vm->writes().loadTeam(addCourse("D", "D"), m_year)).isEmpty());
    // The span goes from the start of Q1 to the end of Q2, the same limits that the team dates are
    // held to.
    const auto span = await(m_vm->writes().yearSpan(m_year));
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->start, QStringLiteral("2025-09-16"));
    EXPECT_EQ(span->end, QStringLiteral("2026-06-30"));
}

TEST_F(CourseWritesStoreTest, PrerequisitesAreWrittenAsADifference)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString x = addCourse(QStringLiteral("X"), QStringLiteral("X"));
    const QString y = addCourse(QStringLiteral("Y"), QStringLiteral("Y"));
    const QString u = addUnit(QStringLiteral("11UE01"));
    auto write = [&](const QList<PrerequisiteTarget>& targets) {
        m_database->queue().writeBlocking(
            [=](Database& db) { CourseWritesStore::writePrerequisites(db, targets, course); });
    };
    // Finds the row of a target whether it is a course or a unit: ?2 is numbered, so one bound
    // value is compared with both columns. No row gives an empty string.
    auto idOf = [&](const QString& target) {
        return value(QStringLiteral("SELECT id FROM course_prerequisites WHERE course_id = ?1 AND (prereq_course_id = "
                                    "?2 OR prereq_unit_id = ?2)"),
            { course, target })
            .toString();
    };
    write({ PrerequisiteTarget::course(x), PrerequisiteTarget::unit(u) });
    const QString unitRow = idOf(u);
    // X gives way to Y while the unit stays. Deleting everything and inserting it again would
    // leave the right targets but a new id for the unit's row, which the next check would catch.
    write({ PrerequisiteTarget::course(y), PrerequisiteTarget::unit(u) });
    EXPECT_EQ(idOf(u), unitRow) << "a kept target keeps its row";
    EXPECT_TRUE(idOf(x).isEmpty());
    EXPECT_FALSE(idOf(y).isEmpty());
    EXPECT_EQ(await(m_vm->writes().loadPrerequisites(course)).size(), 2);
    // An empty list removes the last prerequisites, as it does for a team.
    write({});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_prerequisites")), 0);
}

TEST_F(CourseWritesStoreTest, PrerequisiteCandidatesComeFromTheLevelBelow)
{
    // Around the two plain BAC1 units stand the cases to leave out: an archived unit, a unit
    // without level and a unit of BAC2 itself.
    const QString b1 = addUnit(QStringLiteral("b1"), QStringLiteral("BAC1"));
    const QString bigB2 = addUnit(QStringLiteral("B2"), QStringLiteral("BAC1"));
    const QString archived = addUnit(QStringLiteral("A3"), QStringLiteral("BAC1"), {}, true);
    const QString noLevel = addUnit(QStringLiteral("A0"));
    addUnit(QStringLiteral("21UE01"), QStringLiteral("BAC2"));
    // The archived unit is not offered, but its course is.
    const QString ofArchived = addCourse(QStringLiteral("Old"), QStringLiteral("A3"), archived);
    const QString excluded = addCourse(QStringLiteral("Me"), QStringLiteral("A1"), b1);
    addCourse(QStringLiteral("NoLevel"), QStringLiteral("A4"), noLevel);
    const QString small = addCourse(QStringLiteral("Small"), QStringLiteral("b9"), bigB2);
    load();

    // The first level has nothing below it, and without a level there is nothing to look below, so
    // both give empty lists.
    EXPECT_TRUE(m_vm->writes().prerequisiteCandidates(StudyLevel::Bac1, std::nullopt).units.isEmpty());
    EXPECT_TRUE(m_vm->writes().prerequisiteCandidates(std::nullopt, std::nullopt).courses.isEmpty());
    // For BAC2 the candidates are those of BAC1, less the course being edited, which must not
    // become its own prerequisite.
    const auto c = m_vm->writes().prerequisiteCandidates(StudyLevel::Bac2, excluded);
    QStringList unitCodes;
    for (const TeachingUnit& u : c.units) {
        unitCodes.append(u.code);
    }
    // Codes are compared with case: capitals come before small letters, so "B2" precedes "b1",
    // where an order blind to case would swap them.
    EXPECT_EQ(unitCodes, (QStringList { "B2", "b1" }));
    QStringList courseIds;
    for (const Course& course : c.courses) {
        courseIds.append(course.id);
    }
    EXPECT_EQ(courseIds, (QStringList { ofArchived, small }));
}
