#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class CoursesViewModelTest : public CoursesFixture
{
};

TEST_F(CoursesViewModelTest, LoadKeepsTheCoursesOfTheShownOptionsInByteWiseNameOrder)
{
    const QString unitOf1 = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"), 1);
    const QString unitOf3 = addUnit(QStringLiteral("31UE01"), QStringLiteral("BAC1"), 3);
    const QString common = addUnit(QStringLiteral("01UE01"), QStringLiteral("BAC1"));
    offer(addCourse(QStringLiteral("Zeta"), QStringLiteral("Z")), 3);
    offer(addCourse(QStringLiteral("Élan"), QStringLiteral("E")), 1);
    addCourse(QStringLiteral("Alpha"), QStringLiteral("A"));
    // Option rows decide even against the unit's option.
    offer(addCourse(QStringLiteral("Beta"), QStringLiteral("B"), unitOf3), 1);
    addCourse(QStringLiteral("Gamma"), QStringLiteral("G"), unitOf1);
    addCourse(QStringLiteral("Delta"), QStringLiteral("D"), unitOf3);
    addCourse(QStringLiteral("Epsilon"), QStringLiteral("EP"), common);

    load();
    EXPECT_EQ(names(m_vm->courses()), (QStringList { "Alpha", "Beta", "Delta", "Epsilon", "Gamma", "Zeta", "Élan" }));
    EXPECT_EQ(m_vm->courseBranchesByCourseId().size(), 3);

    m_options->setActive(Branch { 3 }, true);
    ASSERT_EQ(m_options->branches(), QSet<Branch>({ Branch { 3 } }));
    load();
    EXPECT_EQ(names(m_vm->courses()), (QStringList { "Alpha", "Delta", "Epsilon", "Zeta" }));
    EXPECT_EQ(m_vm->courseBranchesByCourseId().size(), 3) << "option rows of hidden courses stay known";
    EXPECT_FALSE(m_vm->teachingUnit(unitOf1).has_value());
    EXPECT_FALSE(m_vm->isLoading());
}

TEST_F(CoursesViewModelTest, TeamMapsFollowTeamOrderAndTheWorkingYear)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString lonely = addCourse(QStringLiteral("Solo"), QStringLiteral("SOL"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Adam"));
    const QString cy = addTeacher(QStringLiteral(""), QStringLiteral(""));
    link(course, bob, QStringLiteral("suppleant"), QStringLiteral("2025-10-01"), QStringLiteral("2025-10-15"));
    link(course, ana);
    link(course, cy, QStringLiteral("suppleant"));
    m_settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true);
    m_personalTeacher = bob;

    load();
    EXPECT_TRUE(m_vm->teacherNamesLoaded());
    EXPECT_EQ(m_vm->teacherNamesByCourseId().value(course), QStringLiteral("Ana ZORN ·   · Bob ADAM"));
    const QList<TeacherAvatar> avatars = m_vm->teacherAvatarsByCourseId().value(course);
    ASSERT_EQ(avatars.size(), 3);
    EXPECT_EQ(avatars.at(0).initials, QStringLiteral("AZ"));
    EXPECT_EQ(avatars.at(0).surname, QStringLiteral("ZORN"));
    EXPECT_EQ(avatars.at(1).initials, QString());
    EXPECT_FALSE(m_vm->teacherNamesByCourseId().contains(lonely));
    EXPECT_FALSE(m_vm->teacherAvatarsByCourseId().contains(lonely));
    // An ended substitution still counts as the teacher's course.
    EXPECT_EQ(m_vm->personalTeacherCourseIds(), QSet<QString>({ course }));
    m_personalTeacher.reset();
    EXPECT_TRUE(m_vm->personalTeacherCourseIds().isEmpty());
}

TEST_F(CoursesViewModelTest, WithoutAnyYearTheTeamMapsAreEmptyButLoaded)
{
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    TestSupport::await(m_years->loadYears());
    ASSERT_FALSE(m_vm->workingYearId());
    link(addCourse(QStringLiteral("A"), QStringLiteral("A")), addTeacher(QStringLiteral("X"), QStringLiteral("Y")));
    load();
    EXPECT_TRUE(m_vm->teacherNamesLoaded());
    EXPECT_TRUE(m_vm->teacherNamesByCourseId().isEmpty());
    EXPECT_EQ(m_vm->periods().size(), 2) << "without a year every period is listed";
}

TEST_F(CoursesViewModelTest, CreatingACourseWritesEverythingInOneWrite)
{
    const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
    const QString required = addCourse(QStringLiteral("Bases"), QStringLiteral("BAS"));
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    load();
    QSignalSpy teamRevision(m_vm.get(), &CoursesViewModel::teamRevisionChanged);
    QSignalSpy alerts(m_vm.get(), &CoursesViewModel::alertRefreshRequested);

    CourseDraft draft;
    draft.name = QStringLiteral("  Dessin ");
    draft.code = QStringLiteral("  ABC ");
    draft.description = QStringLiteral("   ");
    TeamLink member { {}, teacher, m_year, TeacherRole::Titulaire, QStringLiteral("2025-09-16"), std::nullopt };
    const Course saved = await(m_vm->saveCourseForm(std::nullopt,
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
    EXPECT_EQ(teamRevision.count(), 1);
    EXPECT_EQ(m_vm->prerequisitesRevision(), 1);
    EXPECT_EQ(alerts.count(), 1);
    EXPECT_EQ(m_vm->teacherNamesByCourseId().value(saved.id), QStringLiteral("Ana Zorn"));

    // The same code is refused; another case of it is not.
    draft.code = QStringLiteral("ABC");
    EXPECT_EQ(messageOfThrown<CourseCodeAlreadyExistsError>(
                  [&]() { await(m_vm->saveCourseForm(std::nullopt, draft, std::nullopt, {}, {})); }),
        QStringLiteral("Le code « ABC » est déjà utilisé."));
    draft.code = QStringLiteral("abc");
    EXPECT_NO_THROW(await(m_vm->saveCourseForm(std::nullopt, draft, std::nullopt, {}, {})));
}

TEST_F(CoursesViewModelTest, AFailingPartOfTheSaveLeavesNothing)
{
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString existing = addCourse(QStringLiteral("Old"), QStringLiteral("OLD"));
    offer(existing, 1);
    load();
    const Course stored = m_vm->courses().first();
    struct Case
    {
        const char* what;
        std::optional<CourseTeamDraft> team;
        QList<PrerequisiteTarget> prerequisites;
    };
    const TeamLink early { {}, teacher, m_year, TeacherRole::Suppleant, QStringLiteral("2025-09-15"), std::nullopt };
    const TeamLink reversed {
        {}, teacher, m_year, TeacherRole::Titulaire, QStringLiteral("2025-10-02"), QStringLiteral("2025-10-01")
    };
    const QList<Case> cases {
        { "missing prerequisite", std::nullopt, { PrerequisiteTarget::course(Uuid::generate()) } },
        { "team before the year", CourseTeamDraft { m_year, { early } }, {} },
        { "end before start", CourseTeamDraft { m_year, { reversed } }, {} },
        { "teacher twice", CourseTeamDraft { m_year, { early, early } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CourseDraft fresh;
        fresh.name = QStringLiteral("New");
        fresh.code = QStringLiteral("NEW");
        EXPECT_ANY_THROW(await(m_vm->saveCourseForm(std::nullopt, fresh, c.team, { { 2, "N" } }, c.prerequisites)));
        CourseDraft edit = CourseDraft::from(stored);
        edit.name = QStringLiteral("Renamed");
        EXPECT_ANY_THROW(await(m_vm->saveCourseForm(stored, edit, c.team, {}, c.prerequisites)));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT name FROM courses")).toString(), QStringLiteral("Old"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_branches")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);
    }
    EXPECT_EQ(m_vm->prerequisitesRevision(), 0);
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() {
        await(m_vm->saveCourseForm(
            std::nullopt, CourseDraft { "N", "N" }, CourseTeamDraft { m_year, { early } }, {}, {}));
    }),
        QStringLiteral("Les dates d'un enseignant doivent être comprises dans l'année de l'équipe."));
}

TEST_F(CoursesViewModelTest, TeamDatesMustLieInsideTheYear)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString noPeriods = Uuid::generate();
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2030-2031', 0)"), { noPeriods });
    struct Case
    {
        std::optional<QString> start;
        std::optional<QString> end;
        QString year;
        bool accepted;
    };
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
        auto write = [&]() {
            m_database->queue().writeBlocking(
                [=](Database& db) { CoursesViewModel::writeTeam(db, course, yearId, { link }); });
        };
        if (c.accepted) {
            EXPECT_NO_THROW(write());
        } else {
            EXPECT_THROW(write(), CoursesError);
        }
    }
}

TEST_F(CoursesViewModelTest, WritingATeamTouchesOnlyWhatChanged)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Adam"));
    const QString other = Uuid::generate();
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)"), { other });
    link(course, ana, QStringLiteral("titulaire"), {}, {}, other);
    const TeamLink a { course, ana, m_year, TeacherRole::Titulaire, std::nullopt, std::nullopt };
    TeamLink b {
        course, bob, m_year, TeacherRole::Suppleant, QStringLiteral("2025-10-01"), QStringLiteral("2025-10-10")
    };
    auto write = [&](const QList<TeamLink>& links) {
        return m_database->queue().writeBlocking([=](Database& db) {
            const int before = db.fetchValue(QStringLiteral("SELECT total_changes()")).toInt();
            CoursesViewModel::writeTeam(db, course, m_year, links);
            return db.fetchValue(QStringLiteral("SELECT total_changes()")).toInt() - before;
        });
    };
    EXPECT_GT(write({ a, b }), 0);
    EXPECT_EQ(write({ a, b }), 0) << "an unchanged team runs no update or insert";
    b.endDate = QStringLiteral("2025-10-20");
    EXPECT_GT(write({ a, b }), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT end_date FROM course_teachers WHERE teacher_id = ? AND year_id = ?"),
                  { bob, m_year })
                  .toString(),
        QStringLiteral("2025-10-20"));
    EXPECT_GT(write({}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 1) << "other years stay";

    link(course, bob, QStringLiteral("suppleant"));
    const auto team = await(m_vm->loadTeam(course, m_year));
    ASSERT_EQ(team.size(), 1);
    EXPECT_EQ(team.first().teacher.firstName, QStringLiteral("Bob"));
    EXPECT_TRUE(await(m_vm->loadTeam(addCourse("D", "D"), m_year)).isEmpty());
    const auto span = await(m_vm->yearSpan(m_year));
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->start, QStringLiteral("2025-09-16"));
    EXPECT_EQ(span->end, QStringLiteral("2026-06-30"));
}

TEST_F(CoursesViewModelTest, PrerequisitesAreWrittenAsADifference)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString x = addCourse(QStringLiteral("X"), QStringLiteral("X"));
    const QString y = addCourse(QStringLiteral("Y"), QStringLiteral("Y"));
    const QString u = addUnit(QStringLiteral("11UE01"));
    auto write = [&](const QList<PrerequisiteTarget>& targets) {
        m_database->queue().writeBlocking(
            [=](Database& db) { CoursesViewModel::writePrerequisites(db, targets, course); });
    };
    auto idOf = [&](const QString& target) {
        return value(QStringLiteral("SELECT id FROM course_prerequisites WHERE course_id = ?1 AND (prereq_course_id = "
                                    "?2 OR prereq_unit_id = ?2)"),
            { course, target })
            .toString();
    };
    write({ PrerequisiteTarget::course(x), PrerequisiteTarget::unit(u) });
    const QString unitRow = idOf(u);
    write({ PrerequisiteTarget::course(y), PrerequisiteTarget::unit(u) });
    EXPECT_EQ(idOf(u), unitRow) << "a kept target keeps its row";
    EXPECT_TRUE(idOf(x).isEmpty());
    EXPECT_FALSE(idOf(y).isEmpty());
    EXPECT_EQ(await(m_vm->loadPrerequisites(course)).size(), 2);
    write({});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_prerequisites")), 0);
}

TEST_F(CoursesViewModelTest, PrerequisiteCandidatesComeFromTheLevelBelow)
{
    const QString b1 = addUnit(QStringLiteral("b1"), QStringLiteral("BAC1"));
    const QString bigB2 = addUnit(QStringLiteral("B2"), QStringLiteral("BAC1"));
    const QString archived = addUnit(QStringLiteral("A3"), QStringLiteral("BAC1"), {}, true);
    const QString noLevel = addUnit(QStringLiteral("A0"));
    addUnit(QStringLiteral("21UE01"), QStringLiteral("BAC2"));
    const QString ofArchived = addCourse(QStringLiteral("Old"), QStringLiteral("A3"), archived);
    const QString excluded = addCourse(QStringLiteral("Me"), QStringLiteral("A1"), b1);
    addCourse(QStringLiteral("NoLevel"), QStringLiteral("A4"), noLevel);
    const QString small = addCourse(QStringLiteral("Small"), QStringLiteral("b9"), bigB2);
    load();

    EXPECT_TRUE(m_vm->prerequisiteCandidates(StudyLevel::Bac1, std::nullopt).units.isEmpty());
    EXPECT_TRUE(m_vm->prerequisiteCandidates(std::nullopt, std::nullopt).courses.isEmpty());
    const auto c = m_vm->prerequisiteCandidates(StudyLevel::Bac2, excluded);
    QStringList unitCodes;
    for (const TeachingUnit& u : c.units) {
        unitCodes.append(u.code);
    }
    EXPECT_EQ(unitCodes, (QStringList { "B2", "b1" }));
    QStringList courseIds;
    for (const Course& course : c.courses) {
        courseIds.append(course.id);
    }
    EXPECT_EQ(courseIds, (QStringList { ofArchived, small }));
}

TEST_F(CoursesViewModelTest, WritesAreRefusedWithoutTheEditRights)
{
    const QString a = addCourse(QStringLiteral("A"), QStringLiteral("A"));
    load();
    m_synchronised = true; // the caller is not known yet: shared tables are locked
    TestSupport::await(m_access->refresh());
    ASSERT_FALSE(m_access->canEditShared(QStringLiteral("courses"), a));
    const QString refused = CoursesError::refused().message();
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() { await(m_vm->bulk().deleteCourses({ a })); }), refused);
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() { await(m_vm->periodWrites().createPeriod(PeriodDraft::fresh())); }),
        refused);
    EXPECT_EQ(messageOfThrown<CoursesError>(
                  [&]() { await(m_vm->unitWrites().createTeachingUnit("X", "Y", std::nullopt, std::nullopt)); }),
        refused);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teaching_units")), 0);
}

TEST_F(CoursesViewModelTest, VisibleCoursesFollowTheListSettings)
{
    const QString unitA = addUnit(QStringLiteral("U1"), QStringLiteral("BAC1"));
    const QString unitB = addUnit(QStringLiteral("U2"), QStringLiteral("BAC2"));
    exec(QStringLiteral("UPDATE teaching_units SET name = 'Zèbre' WHERE id = ?"), { unitA });
    exec(QStringLiteral("UPDATE teaching_units SET name = 'Âne' WHERE id = ?"), { unitB });
    const QString both = addCourse(QStringLiteral("Both"), QStringLiteral("B1"), unitA, m_q1);
    offer(both, 1);
    offer(both, 3);
    offer(addCourse(QStringLiteral("One"), QStringLiteral("O1"), unitB), 1);
    addCourse(QStringLiteral("Common  x"), QStringLiteral("C1"));
    load();
    auto visible = [&](const QString& search = {}) { return names(m_vm->visibleCourses(search)); };

    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x", "One" }));
    m_settings.setInt(QStringLiteral("filter.courses.branch"), 3);
    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x" }));
    m_settings.setString(QStringLiteral("filter.courses.type"), QStringLiteral("old"));
    m_settings.setString(QStringLiteral("filter.courses.sortAsc"), QStringLiteral("no"));
    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x" }));
    m_settings.setInt(QStringLiteral("filter.courses.branch"), 0);
    m_settings.setString(QStringLiteral("filter.courses.sortKey"), QStringLiteral("unit"));
    EXPECT_EQ(visible(), (QStringList { "Common  x", "One", "Both" }));
    m_settings.setBool(QStringLiteral("filter.courses.sortAsc"), false);
    EXPECT_EQ(visible(), (QStringList { "Both", "One", "Common  x" }));
    EXPECT_EQ(visible(QStringLiteral("  ")), (QStringList { "Common  x" }));
    EXPECT_EQ(visible(QStringLiteral("o1")), (QStringList { "One" }));
    m_settings.setString(QStringLiteral("filter.courses.periodId"), m_q1);
    EXPECT_EQ(visible(), (QStringList { "Both" }));
    m_settings.setBool(QStringLiteral("filter.courses.myOnly"), true);
    EXPECT_TRUE(visible().isEmpty()) << "no personal teacher";

    const auto groups = m_vm->groupedByLevel(m_vm->courses());
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).title, QStringLiteral("BAC 1"));
    EXPECT_EQ(groups.at(2).title, QStringLiteral("Autres"));
    EXPECT_TRUE(m_vm->pickerGroups(m_vm->courses(), true).isEmpty());
}

// A reload after each change gives the maps a store reading from scratch gives, and
// announces them only when they differ from the shown ones.
TEST_F(CoursesViewModelTest, ReloadedTeamMapsFollowEveryChangeOfTheRowsAndTheSettings)
{
    const QString dessin = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString gravure = addCourse(QStringLiteral("Gravure"), QStringLiteral("GRA"));
    const QString solo = addCourse(QStringLiteral("Solo"), QStringLiteral("SOL"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Adam"));
    const QString cy = addTeacher(QStringLiteral("Cy"), QStringLiteral("Mars"));
    // Ana and Bob in two teams each, so that teams of several courses share a teacher.
    link(dessin, ana);
    link(dessin, bob, QStringLiteral("suppleant"));
    link(gravure, bob);
    link(gravure, ana, QStringLiteral("suppleant"));
    link(solo, cy);
    load();
    ASSERT_EQ(m_vm->teacherNamesByCourseId().value(gravure), QStringLiteral("Bob Adam · Ana Zorn"));
    ASSERT_EQ(m_vm->courseIdsByTeacherId().value(ana), QSet<QString>({ dessin, gravure }));

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        bool announced;
    };
    const QList<Case> cases {
        { "nothing", [] {}, false },
        { "a first name", [&] { exec("UPDATE teachers SET first_name = 'Anna' WHERE id = ?", { ana }); }, true },
        { "a photo", [&] { exec("UPDATE teachers SET photo = 'photos/b.jpg' WHERE id = ?", { bob }); }, true },
        { "the team order",
            [&] {
                exec("UPDATE course_teachers SET role = 'suppleant', start_date = '2025-10-01' WHERE course_id = ? AND "
                     "teacher_id = ?",
                    { gravure, bob });
            },
            true },
        { "a team left", [&] { exec("DELETE FROM course_teachers WHERE course_id = ?", { solo }); }, true },
        { "a new member", [&] { link(solo, ana); }, true },
        { "the upper-case setting",
            [&] { m_settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true); },
            true },
        { "the name order",
            [&] { m_settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), true); },
            true },
        { "a last name that upper-cases alike",
            [&] { exec("UPDATE teachers SET last_name = 'ADAM' WHERE id = ?", { bob }); },
            false },
        { "nothing again", [] {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        QSignalSpy announced(m_vm.get(), &CoursesViewModel::teamsChanged);
        TestSupport::await(m_vm->loadCourses());
        EXPECT_EQ(announced.size(), c.announced ? 1 : 0);

        CoursesViewModel::Dependencies deps { m_years.get(),
            m_options.get(),
            m_access.get(),
            &m_settings,
            &m_loads,
            [this]() { return m_personalTeacher; } };
        CoursesViewModel fresh(*m_database, deps);
        TestSupport::await(fresh.loadCourses());
        EXPECT_EQ(m_vm->teacherNamesByCourseId(), fresh.teacherNamesByCourseId());
        EXPECT_EQ(m_vm->teacherAvatarsByCourseId(), fresh.teacherAvatarsByCourseId());
        EXPECT_EQ(m_vm->courseIdsByTeacherId(), fresh.courseIdsByTeacherId());
    }
    const QList<TeacherAvatar> solos = m_vm->teacherAvatarsByCourseId().value(solo);
    ASSERT_EQ(solos.size(), 1);
    EXPECT_EQ(solos.at(0).name, QStringLiteral("ZORN Anna"));
    const QList<TeacherAvatar> gravures = m_vm->teacherAvatarsByCourseId().value(gravure);
    ASSERT_EQ(gravures.size(), 2);
    EXPECT_EQ(gravures.at(1).photoPath, QStringLiteral("photos/b.jpg"));
}
