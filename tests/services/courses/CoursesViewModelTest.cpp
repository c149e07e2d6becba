/*
 * Covers what the courses view model shows: the filtered course list, the team maps, the list
 * settings, the refusal of writes, and the loading state while loads overlap. Most tests insert
 * rows, load, and compare the published lists and maps; some then change a row or a setting and
 * load again. The last ones depend on tasks that start running when they are created, so several
 * loads can be under way before one is awaited.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class CoursesViewModelTest : public CoursesFixture
{
};

namespace {

// Awaits `task`, then calls `ended` in the same turn of the event loop.
QCoro::Task<> whenEnded(QCoro::Task<> task, std::function<void()> ended)
{
    // The task is moved because a QCoro task cannot be copied. ended() follows directly on the
    // resumption, with no other event handled in between.
    co_await std::move(task);
    ended();
}

} // namespace

TEST_F(CoursesViewModelTest, LoadKeepsTheCoursesOfTheShownOptionsInTheFrenchOrderOfNames)
{
    // One unit of option 1, one of option 3 and one without option, which belongs to all. The
    // courses below combine them with option rows of their own.
    const QString unitOf1 = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"), 1);
    const QString unitOf3 = addUnit(QStringLiteral("31UE01"), QStringLiteral("BAC1"), 3);
    const QString common = addUnit(QStringLiteral("01UE01"), QStringLiteral("BAC1"));
    offer(addCourse(QStringLiteral("Zeta"), QStringLiteral("Z")), 3);
    offer(addCourse(QStringLiteral("Élan"), QStringLiteral("E")), 1);
    // With neither unit nor option rows a course counts as common and stays under any choice of
    // options.
    addCourse(QStringLiteral("Alpha"), QStringLiteral("A"));
    // Option rows decide even against the unit's option.
    offer(addCourse(QStringLiteral("Beta"), QStringLiteral("B"), unitOf3), 1);
    addCourse(QStringLiteral("Gamma"), QStringLiteral("G"), unitOf1);
    addCourse(QStringLiteral("Delta"), QStringLiteral("D"), unitOf3);
    addCourse(QStringLiteral("Epsilon"), QStringLiteral("EP"), common);

    load();
    // All seven are shown. "Élan" sorts as if written without accent, between "Delta" and
    // "Epsilon"; by code point it would come after "Zeta".
    EXPECT_EQ(names(m_vm->courses()), (QStringList { "Alpha", "Beta", "Delta", "Élan", "Epsilon", "Gamma", "Zeta" }));
    EXPECT_EQ(m_vm->courseBranchesByCourseId().size(), 3);

    // With option 3 alone, Zeta stays by its option row, Delta by its unit, Alpha and Epsilon as
    // common. Élan and Gamma belong to option 1, and Beta goes because its row for option 1
    // outweighs its unit of option 3.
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
    // A teacher with empty names, to show that such a member keeps a place in the team instead of
    // being dropped.
    const QString cy = addTeacher(QStringLiteral(""), QStringLiteral(""));
    // Bob is linked first but expected last, so the order does not come from insertion.
    link(course, bob, QStringLiteral("suppleant"), QStringLiteral("2025-10-01"), QStringLiteral("2025-10-15"));
    link(course, ana);
    link(course, cy, QStringLiteral("suppleant"));
    m_settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true);
    // Read through the fixture's callback, so it takes effect without building the view model
    // again.
    m_personalTeacher = bob;

    load();
    EXPECT_TRUE(m_vm->teacherNamesLoaded());
    // The empty member becomes the single blank between first and last name, hence three blanks
    // between the two dots. Only the surnames are put in capitals.
    EXPECT_EQ(m_vm->teacherNamesByCourseId().value(course), QStringLiteral("Ana ZORN ·   · Bob ADAM"));
    const QList<TeacherAvatar> avatars = m_vm->teacherAvatarsByCourseId().value(course);
    ASSERT_EQ(avatars.size(), 3);
    EXPECT_EQ(avatars.at(0).initials, QStringLiteral("AZ"));
    EXPECT_EQ(avatars.at(0).surname, QStringLiteral("ZORN"));
    EXPECT_EQ(avatars.at(1).initials, QString());
    // A course without team has no entry at all, so a caller has to allow for a missing key.
    EXPECT_FALSE(m_vm->teacherNamesByCourseId().contains(lonely));
    EXPECT_FALSE(m_vm->teacherAvatarsByCourseId().contains(lonely));
    // An ended substitution still counts as the teacher's course.
    EXPECT_EQ(m_vm->personalTeacherCourseIds(), QSet<QString>({ course }));
    // No load follows, so the set of courses is worked out from the current teacher when asked
    // for.
    m_personalTeacher.reset();
    EXPECT_TRUE(m_vm->personalTeacherCourseIds().isEmpty());
}

TEST_F(CoursesViewModelTest, WithoutAnyYearTheTeamMapsAreEmptyButLoaded)
{
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The service has to read the years again, or it would still hold the year that was active in
    // SetUp.
    TestSupport::await(m_years->loadYears());
    ASSERT_FALSE(m_vm->workingYearId());
    // The link is stored under m_year, so the empty maps come from the lack of a working year and
    // not from a lack of rows.
    link(addCourse(QStringLiteral("A"), QStringLiteral("A")), addTeacher(QStringLiteral("X"), QStringLiteral("Y")));
    load();
    EXPECT_TRUE(m_vm->teacherNamesLoaded());
    EXPECT_TRUE(m_vm->teacherNamesByCourseId().isEmpty());
    EXPECT_EQ(m_vm->periods().size(), 2) << "without a year every period is listed";
}

// A load whose rows are those of the maps shown when it started gives those maps
// back, also when another load published different ones in the meantime.
TEST_F(CoursesViewModelTest, AReadOfTheRowsShownBeforeAnotherLoadLandedShowsThem)
{
    const QString dessin = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(dessin, ana);
    load();
    ASSERT_EQ(m_vm->teacherNamesByCourseId().value(dessin), QStringLiteral("Ana Zorn"));

    exec("UPDATE teachers SET first_name = 'Anna' WHERE id = ?", { ana });
    // The task runs from its creation, so this read is asked for before the next update and
    // overlaps the second load.
    auto first = m_vm->loadCourses(); // reads "Anna"
    exec("UPDATE teachers SET first_name = 'Ana' WHERE id = ?", { ana });
    auto second = m_vm->loadCourses(); // reads "Ana" again, started while "Ana" is shown
    // If the second load compared its rows with those shown at its start and published nothing,
    // "Anna" from the first load could remain on screen. After both have ended, the maps must
    // match the last stored name, "Ana".
    TestSupport::await(std::move(second));
    TestSupport::await(std::move(first));

    EXPECT_EQ(m_vm->teacherNamesByCourseId().value(dessin), QStringLiteral("Ana Zorn"));
    ASSERT_EQ(m_vm->teacherAvatarsByCourseId().value(dessin).size(), 1);
    EXPECT_EQ(m_vm->teacherAvatarsByCourseId().value(dessin).at(0).name, QStringLiteral("Ana Zorn"));
    // The three maps are checked together because they describe the same rows and must not come
    // from different loads.
    EXPECT_EQ(m_vm->courseIdsByTeacherId().value(ana), QSet<QString>({ dessin }));
}

TEST_F(CoursesViewModelTest, WritesAreRefusedWithoutTheEditRights)
{
    const QString a = addCourse(QStringLiteral("A"), QStringLiteral("A"));
    load();
    m_synchronised = true; // the caller is not known yet: shared tables are locked
    // Changing the flag is not enough: the rights are worked out on refresh, and the assertion
    // that follows confirms the lock before any write is tried.
    TestSupport::await(m_access->refresh());
    ASSERT_FALSE(m_access->canEditShared(QStringLiteral("courses"), a));
    // The expected text comes from the error class itself, so the test holds whatever the wording;
    // courses, periods and units must each refuse with it.
    const QString refused = CoursesError::refused().message();
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() { await(m_vm->bulk().deleteCourses({ a })); }), refused);
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() { await(m_vm->periodWrites().createPeriod(PeriodDraft::fresh())); }),
        refused);
    EXPECT_EQ(messageOfThrown<CoursesError>(
                  [&]() { await(m_vm->unitWrites().createTeachingUnit("X", "Y", std::nullopt, std::nullopt)); }),
        refused);
    // Refusing is not only a matter of the error: the course is still there and no unit was added.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teaching_units")), 0);
}

TEST_F(CoursesViewModelTest, VisibleCoursesFollowTheListSettings)
{
    const QString unitA = addUnit(QStringLiteral("U1"), QStringLiteral("BAC1"));
    const QString unitB = addUnit(QStringLiteral("U2"), QStringLiteral("BAC2"));
    // The names run against the codes: U1 is "Zèbre" and U2 is "Âne", so a sort by unit shows
    // which of the two it uses.
    exec(QStringLiteral("UPDATE teaching_units SET name = 'Zèbre' WHERE id = ?"), { unitA });
    exec(QStringLiteral("UPDATE teaching_units SET name = 'Âne' WHERE id = ?"), { unitB });
    const QString both = addCourse(QStringLiteral("Both"), QStringLiteral("B1"), unitA, m_q1);
    offer(both, 1);
    offer(both, 3);
    offer(addCourse(QStringLiteral("One"), QStringLiteral("O1"), unitB), 1);
    // Two blanks inside the name, used further down by a search for blanks.
    addCourse(QStringLiteral("Common  x"), QStringLiteral("C1"));
    load();
    // Reads the settings at each call, so changes below show without a new load.
    auto visible = [&](const QString& search = {}) { return names(m_vm->visibleCourses(search)); };

    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x", "One" }));
    // "Both" has a row for option 3 and "Common  x" has none, so it fits every option; "One" is of
    // option 1 only and goes.
    m_settings.setInt(QStringLiteral("filter.courses.branch"), 3);
    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x" }));
    // Values that cannot be read as a type or a direction are ignored: the list stays as it was,
    // in ascending order.
    m_settings.setString(QStringLiteral("filter.courses.type"), QStringLiteral("old"));
    m_settings.setString(QStringLiteral("filter.courses.sortAsc"), QStringLiteral("no"));
    EXPECT_EQ(visible(), (QStringList { "Both", "Common  x" }));
    // Zero lifts the option filter, which brings "One" back.
    m_settings.setInt(QStringLiteral("filter.courses.branch"), 0);
    m_settings.setString(QStringLiteral("filter.courses.sortKey"), QStringLiteral("unit"));
    // The course without unit comes first, then "Âne", then "Zèbre". By unit code "Both" would
    // precede "One", and by code point the accented "Âne" would follow "Zèbre".
    EXPECT_EQ(visible(), (QStringList { "Common  x", "One", "Both" }));
    m_settings.setBool(QStringLiteral("filter.courses.sortAsc"), false);
    EXPECT_EQ(visible(), (QStringList { "Both", "One", "Common  x" }));
    // The search text is not trimmed: two blanks match only the name that contains two in a row.
    EXPECT_EQ(visible(QStringLiteral("  ")), (QStringList { "Common  x" }));
    // Matches the code "O1", so the search covers codes and ignores case.
    EXPECT_EQ(visible(QStringLiteral("o1")), (QStringList { "One" }));
    m_settings.setString(QStringLiteral("filter.courses.periodId"), m_q1);
    EXPECT_EQ(visible(), (QStringList { "Both" }));
    m_settings.setBool(QStringLiteral("filter.courses.myOnly"), true);
    EXPECT_TRUE(visible().isEmpty()) << "no personal teacher";

    // Grouping works on the list it is given, here all loaded courses, so the filters set above
    // have no effect. The course without unit has no level and lands in the last group.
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
    // This first load gives the reloads below something to compare with.
    load();
    ASSERT_EQ(m_vm->teacherNamesByCourseId().value(gravure), QStringLiteral("Bob Adam · Ana Zorn"));
    ASSERT_EQ(m_vm->courseIdsByTeacherId().value(ana), QSet<QString>({ dessin, gravure }));

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        bool announced;
    };
    // The changes add up from case to case, so their order matters. Changing "Adam" to "ADAM" goes
    // unannounced only because the capitals setting was turned on earlier: the shown text is
    // "ADAM" both times.
    const QList<Case> cases {
        { "nothing", [] {}, false },
        { "a first name", [&] { exec("UPDATE teachers SET first_name = 'Anna' WHERE id = ?", { ana }); }, true },
        { "a photo", [&] { exec("UPDATE teachers SET photo = 'photos/b.jpg' WHERE id = ?", { bob }); }, true },
        { "the team order",
            [&] {
                // Bob, so far the holder, becomes a dated substitute and drops behind Ana, with no
                // change to either teacher's own row.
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
        // Made after the change and just before the reload, so it counts the announcements of this
        // reload alone.
        QSignalSpy announced(m_vm.get(), &CoursesViewModel::teamsChanged);
        TestSupport::await(m_vm->loadCourses());
        EXPECT_EQ(announced.size(), c.announced ? 1 : 0);

        CoursesViewModel::Dependencies deps { m_years.get(),
            m_options.get(),
            m_access.get(),
            &m_settings,
            &m_loads,
            [this]() { return m_personalTeacher; } };
        // A second store with the same services but no earlier maps to build on. Any entry that
        // the reload wrongly kept, such as the old team of "Solo", shows as a difference from it.
        CoursesViewModel fresh(*m_database, deps);
        TestSupport::await(fresh.loadCourses());
        EXPECT_EQ(m_vm->teacherNamesByCourseId(), fresh.teacherNamesByCourseId());
        EXPECT_EQ(m_vm->teacherAvatarsByCourseId(), fresh.teacherAvatarsByCourseId());
        EXPECT_EQ(m_vm->courseIdsByTeacherId(), fresh.courseIdsByTeacherId());
    }
    const QList<TeacherAvatar> solos = m_vm->teacherAvatarsByCourseId().value(solo);
    ASSERT_EQ(solos.size(), 1);
    // The sum of four changes: the old member left, Ana joined, her first name became "Anna", and
    // surnames are shown first and in capitals.
    EXPECT_EQ(solos.at(0).name, QStringLiteral("ZORN Anna"));
    const QList<TeacherAvatar> gravures = m_vm->teacherAvatarsByCourseId().value(gravure);
    ASSERT_EQ(gravures.size(), 2);
    // Bob is second since his change of role, and his avatar carries the photo set in an earlier
    // case.
    EXPECT_EQ(gravures.at(1).photoPath, QStringLiteral("photos/b.jpg"));
}

// A load of the year (after the unlock, or after a change of year) says the store is
// loading from its start, while the year's periods are read, until the year's teams are
// published, and not before or after; a reload that ends while a newer one runs leaves
// the store loading. Screens and whoever waits for the stores rely on it.
TEST_F(CoursesViewModelTest, AYearsLoadSaysItIsLoadingFromItsFirstReadUntilItPublishes)
{
    const QString dessin = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    link(dessin, addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn")));
    const QString other = QStringLiteral("22222222-2222-4222-8222-222222222222");
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2026-2027', 0)"), { other });
    // One period against two in the first year, so the number of periods tells which year was
    // loaded.
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2026-09-16"), QStringLiteral("2027-01-31"));
    TestSupport::await(m_years->loadYears());
    load();
    ASSERT_FALSE(m_vm->isLoading());

    QList<bool> loadingAtPeriods;
    // Records the loading state at the very moment the periods are published, which a check after
    // the await could not see.
    QObject::connect(m_vm.get(), &CoursesViewModel::periodsChanged, m_vm.get(), [&]() {
        loadingAtPeriods.append(m_vm->isLoading());
    });
    struct Case
    {
        const char* load;
        std::function<QCoro::Task<>()> start;
    };
    const QList<Case> cases {
        { "after the unlock", [&]() { return m_vm->loadAfterUnlock(); } },
        { "after a change of year", [&]() { return m_vm->reloadAfterYearChange(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        // Switches to the other year in the first case and back to the active one in the second,
        // so each load has a real change of year to follow.
        m_years->setViewingYearId(m_years->viewingYearId() == other ? std::optional<QString>() : other);
        loadingAtPeriods.clear();
        QSignalSpy changes(m_vm.get(), &StoreBase::loadingChanged);
        QCoro::Task<> task = c.start();
        // Checked before anything is awaited: the state must be set before the task first gives
        // way.
        EXPECT_TRUE(m_vm->isLoading()) << "the periods' read is under way";
        TestSupport::await(std::move(task));
        // A single entry, and true: the periods are published once, while the teams are still to
        // come.
        EXPECT_EQ(loadingAtPeriods, QList<bool>({ true }));
        EXPECT_FALSE(m_vm->isLoading());
        // Just one change to true and one to false. Two loads following each other, each with its
        // own state, would give four and make a screen flicker.
        ASSERT_EQ(changes.size(), 2);
        EXPECT_EQ(changes.at(0).at(0).toBool(), true);
        EXPECT_EQ(changes.at(1).at(0).toBool(), false);
        EXPECT_EQ(m_vm->periods().size(), m_years->viewingYearId() == other ? 1 : 2);
    }

    // Read at the moment the older reload ends, before any later event is handled.
    std::optional<bool> loadingAtTheOlderEnd;
    // Declared before the older task because the callback refers to it, and filled only once the
    // older reload has started.
    QCoro::Task<> newer;
    QCoro::Task<> older = whenEnded(m_vm->reloadAfterYearChange(), [&]() {
        // Records nothing if the newer reload has already finished, so the value stays empty and
        // the assertion below reports that the order was not the intended one.
        if (!newer.isReady()) {
            loadingAtTheOlderEnd = m_vm->isLoading();
        }
    });
    newer = m_vm->reloadAfterYearChange();
    TestSupport::await(std::move(older));
    ASSERT_TRUE(loadingAtTheOlderEnd.has_value()) << "the older reload ends first";
    EXPECT_TRUE(*loadingAtTheOlderEnd) << "the newer reload is still under way";
    // The state may drop only now, when the last reload under way has ended.
    TestSupport::await(std::move(newer));
    EXPECT_FALSE(m_vm->isLoading());
}
