/*
 * Drives the course form dialog against a real database and checks both what the form holds in
 * memory and what ends up in the tables. A test typically seeds rows with SQL or fixture helpers,
 * calls load() so that the view model knows them, and builds the form with a stored course to edit
 * or with nothing to create one. The form reads its lists asynchronously, so tests that depend on
 * them wait for that read before touching widgets, which they find by object name. Saving is
 * asynchronous too: a test waits for the dialog to be accepted, or for an error label to appear,
 * before it queries the tables. Seeding after load() leaves the view model's copy behind the
 * database, so the order matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "services/core/StoreLoads.h"
#include "services/courses/CoursesFixture.h"
#include "services/rooms/RoomsViewModel.h"
#include "support/TestSupport.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/style/Colours.h"
#include "views/widgets/DateField.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/TestId.h"

using TestSupport::waitUntil;

namespace {

// Gives the object names of the menu's actions in menu order, so a comparison checks the order as
// well as the content. Actions without a name are skipped. A null button or one without a menu
// gives an empty list, which makes the comparison fail instead of crashing the test.
QStringList menuIds(QToolButton* button)
{
    QStringList ids;
    if (button && button->menu()) {
        for (QAction* action : button->menu()->actions()) {
            if (!action->objectName().isEmpty()) {
                ids.append(action->objectName());
            }
        }
    }
    return ids;
}

} // namespace

class CourseFormViewTest : public CoursesFixture
{
protected:
    // Searches the view model's list and not the table, so a row added by SQL is found only after
    // load(). An unknown id gives nullopt, which the form takes as "create a new course": a
    // forgotten load() would therefore test the wrong mode without any error here.
    std::optional<Course> stored(const QString& id)
    {
        for (const Course& course : m_vm->courses()) {
            if (course.id == id) {
                return course;
            }
        }
        return std::nullopt;
    }

    // True once the opening read has ended, whether it succeeded or failed, so waiting on it also
    // returns after a failed read. A test that needs the lists must check for Loaded, or check
    // their contents, separately.
    bool loaded(const CourseFormView& form) { return form.loadState() != CourseFormView::LoadState::Loading; }
};

TEST_F(CourseFormViewTest, EditingLoadsTheStoredListsAndSavesThemBackInOneWrite)
{
    const QString bac1 = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
    const QString bac2 = addUnit(QStringLiteral("UE2"), QStringLiteral("BAC2"));
    const QString base = addCourse(QStringLiteral("Bases"), QStringLiteral("BAS11"), bac1);
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES21"), bac2);
    // Two option rows on purpose: option 2 is an ordinary one, while the row numbered 0 is read
    // into the form but must be gone after the save.
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'DES22'), "
                        "(?, 0, 'OLD')"),
        { course, course });
    exec(QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_course_id) VALUES ('P1', ?, ?)"),
        { course, base });
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    // The role differs from the titulaire given to a newly picked teacher, so finding "suppleant"
    // after the save shows that the stored link was kept and not rebuilt with default values.
    link(course, ana, QStringLiteral("suppleant"), QStringLiteral("2025-10-01"));
    load();

    CourseFormView form(*m_vm, stored(course));
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    EXPECT_EQ(form.loadState(), CourseFormView::LoadState::Loaded);
    ASSERT_EQ(form.team().size(), 1);
    EXPECT_EQ(form.team().at(0).link.role, TeacherRole::Suppleant);
    // Both rows count here, the one numbered 0 included: it is dropped on saving, not on reading.
    EXPECT_EQ(form.courseBranches().size(), 2);
    EXPECT_EQ(form.prerequisites(), (QList<PrerequisiteTarget> { PrerequisiteTarget::course(base) }));
    EXPECT_EQ(find<QLabel>(form, "courses.form.code-fixed")->text(), QStringLiteral("DES21"));
    EXPECT_EQ(find<QLineEdit>(form, "courses.form.code"), nullptr) << "a stored course keeps its code";
    EXPECT_FALSE(find<QCheckBox>(form, "courses.form.option.2") == nullptr);
    EXPECT_TRUE(find<QCheckBox>(form, "courses.form.option.2")->isChecked());

    form.resize(540, 720);
    // Lets the event loop handle the resize and lay the page out before the picture is taken.
    QTest::qWait(50);
    EXPECT_TRUE(TestSupport::saveRender(form, "course-form-edit", false));
    find<QLineEdit>(form, "courses.form.name")->setText(QStringLiteral("Dessin 2"));
    // The course sits in a BAC2 unit, so a BAC1 unit is an acceptable prerequisite. With the
    // stored course prerequisite this makes the two rows counted after the save.
    form.addPrerequisite(PrerequisiteTarget::unit(bac1));
    auto* save = find<QPushButton>(form, "courses.form.save");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    // The dialog is accepted only once the write has gone through, so the queries below need no
    // further wait.
    ASSERT_TRUE(waitUntil([&]() { return form.result() == QDialog::Accepted; }));

    EXPECT_EQ(value(QStringLiteral("SELECT name FROM courses WHERE id = ?"), { course }).toString(), "Dessin 2");
    EXPECT_EQ(strings(QStringLiteral("SELECT branch_code FROM course_branches WHERE course_id = ? ORDER BY branch_id"),
                  { course }),
        (QStringList { QStringLiteral("DES22") }))
        << "an option row numbered 0 is not handed back";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_prerequisites WHERE course_id = ?"), { course }), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT role FROM course_teachers WHERE course_id = ?"), { course }).toString(),
        QStringLiteral("suppleant"));
}

// The form of a course with a team, prerequisites and options, at its least size:
// everything fits its width (no sideways scrolling) and no text is cut.
TEST_F(CourseFormViewTest, AtItsLeastSizeTheFormFitsItsWidth)
{
    const QString unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
    const QString base = addCourse(QStringLiteral("Bases du dessin d'observation"), QStringLiteral("BAS11"), unit);
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES21"), unit);
    exec(QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_course_id) VALUES ('P1', ?, ?)"),
        { course, base });
    link(course,
        addTeacher(QStringLiteral("Éloïse-Marguerite"), QStringLiteral("Delacroix-Montgomery")),
        QStringLiteral("titulaire"));
    load();
    // Two rounds: the stored course with its filled lists, then an empty form for a new course.
    // Each form is destroyed before the next one is built.
    for (const std::optional<Course>& shown : { stored(course), std::optional<Course>() }) {
        CourseFormView form(*m_vm, shown);
        // Sized before it is shown, so the first layout already happens at the least width.
        form.resize(form.minimumSize());
        form.show();
        ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
        // The loaded lists reach the page's layout through a request at each level.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(10);
        }
        EXPECT_EQ(TestSupport::fitFindings(form), "") << (shown ? "editing" : "creating");
    }
}

TEST_F(CourseFormViewTest, AFailedOpeningReadKeepsSaveOffAndWritesNothing)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    // One option and one team member are stored so that a save made from lists that were never
    // read would show up as lost rows in the counts at the end.
    offer(course, 1);
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(course, ana);
    load();
    // Takes away just the options' table, after load() has succeeded, so that the form's own read
    // is what fails while the course itself is still known to the view model.
    exec(QStringLiteral("ALTER TABLE course_branches RENAME TO course_branches_away"));

    CourseFormView form(*m_vm, stored(course));
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    // The table must be back before the checks: the counts below read it, and a save that wrongly
    // went through would now be able to write. The wait above makes sure the form's read has
    // already failed by then.
    exec(QStringLiteral("ALTER TABLE course_branches_away RENAME TO course_branches"));

    EXPECT_EQ(form.loadState(), CourseFormView::LoadState::Failed);
    auto* message = find<QLabel>(form, "courses.form.load-error");
    // isHidden() looks at the label's own hidden flag, so the result does not depend on whether
    // its parents are on screen.
    EXPECT_FALSE(message->isHidden());
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Le cours n'a pas pu être lu")));
    auto* save = find<QPushButton>(form, "courses.form.save");
    // A valid new name removes any other reason for the button to be off, and would be visible in
    // the table if a write happened.
    find<QLineEdit>(form, "courses.form.name")->setText(QStringLiteral("Autre nom"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(form.canSave());
    save->click();
    // Clicking a disabled button does nothing; the pause gives an unexpected asynchronous write
    // time to reach the tables before they are read.
    QTest::qWait(50);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM courses WHERE id = ?"), { course }).toString(), "Dessin");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_branches WHERE course_id = ?"), { course }), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE course_id = ?"), { course }), 1);
}

TEST_F(CourseFormViewTest, CreatingStartsEmptyAndReportsEachKindOfFailureInItsPlace)
{
    load();
    CourseFormView form(*m_vm, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nouveau cours"));
    EXPECT_EQ(form.draft().color, QStringLiteral("#007AFF"));
    EXPECT_EQ(form.draft().type, CourseType::Theorique);
    EXPECT_EQ(find<QLabel>(form, "courses.form.ects-label")->text(), QStringLiteral("Crédits ECTS : Non défini"));
    EXPECT_EQ(
        find<QLabel>(form, "courses.form.hours-label")->text(), QStringLiteral("Volume (heures/année) : Non défini"));
    auto* save = find<QPushButton>(form, "courses.form.save");
    QTest::keyClicks(find<QLineEdit>(form, "courses.form.name"), " \t");
    QTest::keyClicks(find<QLineEdit>(form, "courses.form.code"), "GR101");
    EXPECT_FALSE(save->isEnabled()) << "a name of spaces and tabs is no name";
    find<QLineEdit>(form, "courses.form.name")->setText(QStringLiteral("Gravure"));
    EXPECT_TRUE(save->isEnabled());

    auto* ects = find<QSpinBox>(form, "courses.form.ects");
    // The field starts undefined. One step up gives 1, and stepping back down to the bottom gives
    // nullopt again and not 0 credits.
    ects->stepUp();
    EXPECT_EQ(form.draft().ects, 1);
    ects->stepDown();
    EXPECT_EQ(form.draft().ects, std::nullopt);
    // Hours move in steps of five, so a single step from undefined gives 5.
    find<QSpinBox>(form, "courses.form.hours")->stepUp();
    EXPECT_EQ(form.draft().totalHours, 5);

    // A duplicate code is named trimmed, under the code field; nothing is written.
    addCourse(QStringLiteral("Autre"), QStringLiteral("GR101"));
    find<QLineEdit>(form, "courses.form.code")->setText(QStringLiteral("  GR101\t"));
    save->click();
    auto* codeError = find<QLabel>(form, "courses.form.code-error");
    ASSERT_TRUE(waitUntil([&]() { return !codeError->isHidden(); }));
    EXPECT_EQ(codeError->text(), QStringLiteral("Le code « GR101 » est déjà utilisé."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);

    // Refused by the rights: the refusal line, and still nothing written.
    m_synchronised = true;
    // The access rights are refreshed after the flag changes, and awaited, so that the click below
    // is judged by the new rights.
    TestSupport::await(m_access->refresh());
    find<QLineEdit>(form, "courses.form.code")->setText(QStringLiteral("GR102"));
    save->click();
    // Checked right after the click without waiting: a refusal by the rights is shown at once,
    // unlike the duplicate code above, whose message has to be awaited. The button stays on so
    // that the user can try again.
    EXPECT_FALSE(find<QLabel>(form, "courses.form.refused")->isHidden());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);
}

TEST_F(CourseFormViewTest, WithoutAnyYearThereIsNoTeamAndCreatingFails)
{
    exec(QStringLiteral("DELETE FROM academic_periods"));
    exec(QStringLiteral("DELETE FROM academic_years"));
    // The years are read again so that the years store also finds none; deleting the rows alone
    // would leave it with what it had loaded before.
    TestSupport::await(m_years->loadYears());
    load();
    CourseFormView form(*m_vm, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    EXPECT_NE(find<QLabel>(form, "courses.form.team-no-year"), nullptr);
    // Without a year there is no team editor at all, so callers of teamEditor() must expect null.
    // A label stands in its place.
    EXPECT_EQ(form.teamEditor(), nullptr);
    find<QLineEdit>(form, "courses.form.name")->setText(QStringLiteral("Gravure"));
    find<QLineEdit>(form, "courses.form.code")->setText(QStringLiteral("GR1"));
    // The missing year does not switch the button off: a name and a code are enough to click it,
    // and the save itself then reports the failure in the general error label.
    find<QPushButton>(form, "courses.form.save")->click();
    auto* error = find<QLabel>(form, "courses.form.error");
    ASSERT_TRUE(waitUntil([&]() { return !error->isHidden(); }));
    EXPECT_EQ(error->text(),
        QStringLiteral("Enregistrement impossible : Aucune année académique active. Créez-en une d'abord."));
}

TEST_F(CourseFormViewTest, TeamDaysOutOfOrderOrOutsideTheYearKeepSaveOff)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(course, ana);
    load();
    CourseFormView form(*m_vm, stored(course));
    // The form is never shown in this test; its opening read runs all the same.
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    ASSERT_EQ(form.team().size(), 1);
    const TeamMember member = form.team().at(0);
    struct Case
    {
        const char* start;
        const char* end;
        bool saves;
    };
    // A null day means that the field is open. The first two rows use the same days in both
    // orders, so only the order decides. The next two set a single day, which shows that each end
    // is checked against the year by itself: 2025-08-01 is too early to start and 2026-07-15 too
    // late to end.
    const Case cases[] = {
        { "2025-10-01", "2025-12-01", true },
        { "2025-12-01", "2025-10-01", false },
        { "2025-08-01", nullptr, false },
        { nullptr, "2026-07-15", false },
        { "2025-09-16", "2026-06-30", true },
    };
    for (const Case& c : cases) {
        // Starts from the loaded member each time, so only the two days differ between cases and
        // nothing carries over from the case before.
        TeamMember changed = member;
        changed.link.startDate = c.start ? std::optional<QString>(QString::fromLatin1(c.start)) : std::nullopt;
        changed.link.endDate = c.end ? std::optional<QString>(QString::fromLatin1(c.end)) : std::nullopt;
        form.teamEditor()->setMembers({ changed });
        EXPECT_EQ(form.canSave(), c.saves) << (c.start ? c.start : "-") << " " << (c.end ? c.end : "-");
    }

    // Picking a teacher already in the team adds nothing; another comes as titulaire without days.
    form.teamEditor()->setMembers({ member });
    form.addPickedTeacher(member.teacher);
    Teacher bea;
    bea.id = addTeacher(QStringLiteral("Béa"), QStringLiteral("Roy"));
    form.addPickedTeacher(bea);
    ASSERT_EQ(form.team().size(), 2);
    EXPECT_EQ(form.team().at(1).link.role, TeacherRole::Titulaire);
    // The new link already carries the id of the course being edited, and the picked teacher is
    // appended after the members already there.
    EXPECT_EQ(form.team().at(1).link.courseId, course);
    EXPECT_EQ(form.team().at(1).link.startDate, std::nullopt);
}

// A team day that does not exist is refused in its field: "Enregistrer" is off and the
// stored day stays; the day typed again is the one saved.
TEST_F(CourseFormViewTest, ARefusedTeamDayKeepsSaveOffAndStoresNothing)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(course, ana);
    exec(QStringLiteral("UPDATE course_teachers SET start_date = '2025-10-01'"));
    load();
    CourseFormView form(*m_vm, stored(course));
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    auto* save = find<QPushButton>(form, "courses.form.save");
    ASSERT_TRUE(save->isEnabled());
    // The field's name contains the teacher's id, so each member of the team has a day field that
    // can be found separately.
    auto* from = find<DateField>(form, "courses.form.team-from." + ana + ".date");
    ASSERT_FALSE(from->isHidden());
    // November has 30 days, so the text has the right shape but names no real day. Return is what
    // makes the field judge it.
    QTest::keyClicks(from, QStringLiteral("31/11/2025"));
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(find<QLabel>(form, "courses.form.team-from." + ana + ".date.refused")->isHidden());
    // The member in memory keeps its earlier day, so a refused text never reaches the draft.
    EXPECT_EQ(form.team().at(0).link.startDate, QStringLiteral("2025-10-01"));
    save->click();
    QTest::qWait(50);
    EXPECT_EQ(strings(QStringLiteral("SELECT start_date FROM course_teachers")), QStringList({ "2025-10-01" }));

    QTest::keyClicks(from, QStringLiteral("30/11/2025"));
    QTest::keyClick(from, Qt::Key_Return); // applies the day, then saves as the default button
    ASSERT_TRUE(waitUntil([&]() { return form.result() == QDialog::Accepted; }));
    EXPECT_EQ(strings(QStringLiteral("SELECT start_date FROM course_teachers")), QStringList({ "2025-11-30" }));
}

TEST_F(CourseFormViewTest, OptionCodesFollowTheCourseUntilTheUserTypesTheirOwn)
{
    const QString bac2 = addUnit(QStringLiteral("UE2"), QStringLiteral("BAC2"));
    load();
    CourseFormView form(*m_vm, std::nullopt);
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    find<QLineEdit>(form, "courses.form.code")->setText(QStringLiteral(" INF12 "));
    // Option 3 is ticked before option 1, and the list keeps that order: below, index 0 is option
    // 3 and index 1 is option 1.
    find<QCheckBox>(form, "courses.form.option.3")->click();
    find<QCheckBox>(form, "courses.form.option.1")->click();
    EXPECT_EQ(form.courseBranches().at(0).branchCode, QStringLiteral("INF12")) << "no unit yet: the trimmed code";

    auto* unit = form.findChild<QComboBox*>("courses.form.unit");
    unit->setCurrentIndex(unit->findData(bac2));
    // With a BAC2 unit the digits are replaced by the option and then the level: INF12 for option
    // 3 becomes INF followed by 3 and 2. The field on screen is checked as well as the list.
    EXPECT_EQ(form.courseBranches().at(0).branchCode, QStringLiteral("INF32"));
    EXPECT_EQ(find<QLineEdit>(form, "courses.form.option-code.3")->text(), QStringLiteral("INF32"));

    QLineEdit* own = find<QLineEdit>(form, "courses.form.option-code.1");
    own->selectAll();
    // Typed with key events because QLineEdit emits textEdited for edits by the user but not for
    // setText(). This is what makes the code count as the user's own.
    QTest::keyClicks(own, "MINE");
    auto* type = form.findChild<QComboBox*>("courses.form.type");
    type->setCurrentIndex(type->findData(QStringLiteral("atelier")));
    // For an atelier the digits go in front of the letters, so INF32 becomes 32INF. Changing the
    // type recomputes option 3 but leaves the typed code of option 1 alone.
    EXPECT_EQ(form.courseBranches().at(0).branchCode, QStringLiteral("32INF"));
    EXPECT_EQ(form.courseBranches().at(1).branchCode, QStringLiteral("MINE")) << "the user's code stays";

    find<QCheckBox>(form, "courses.form.option.3")->click();
    ASSERT_EQ(form.courseBranches().size(), 1);
    // Unticking removes option 3 from the list, so option 1 moves up to index 0.
    EXPECT_EQ(form.courseBranches().at(0).branchId, 1);
}

TEST_F(CourseFormViewTest, SuggestedCodesFollowTheLevelAndTheType)
{
    const QString bac1 = addUnit(QStringLiteral("U1"), QStringLiteral("BAC1"));
    const QString bac2 = addUnit(QStringLiteral("U2"), QStringLiteral("BAC2"));
    // A unit that exists but has no level, as opposed to no unit being chosen at all. Both are
    // tried below.
    const QString noLevel = addUnit(QStringLiteral("U0"));
    load();
    struct Case
    {
        const char* code;
        CourseType type;
        QString unit;
        int option;
        const char* expected;
    };
    // The digits of the course's code are dropped and replaced by option then level, after the
    // letters or, for an atelier, before them: 21DES at BAC1 for option 4 gives 41DES. Without a
    // level, whether from no unit or from a unit lacking one, the trimmed code is returned
    // unchanged. A code of digits only, 2024 at BAC2 for option 5, leaves just 52.
    const Case cases[] = {
        { "INF12", CourseType::Theorique, bac2, 3, "INF32" },
        { "21DES", CourseType::Atelier, bac1, 4, "41DES" },
        { " INF12\t", CourseType::Technique, QString(), 3, "INF12" },
        { "INF12", CourseType::Theorique, noLevel, 3, "INF12" },
        { "2024", CourseType::Theorique, bac2, 5, "52" },
    };
    for (const Case& c : cases) {
        CourseDraft draft;
        draft.code = QString::fromUtf8(c.code);
        draft.type = c.type;
        draft.teachingUnitId = c.unit.isEmpty() ? std::nullopt : std::optional<QString>(c.unit);
        EXPECT_EQ(CourseFormView::suggestedBranchCode(draft, c.option, *m_vm), QString::fromLatin1(c.expected))
            << c.code;
    }
}

TEST_F(CourseFormViewTest, AUnitChosenWhileCreatingColoursTheCourseUntilAColourIsPickedByHand)
{
    const QString bac1 = addUnit(QStringLiteral("U1"), QStringLiteral("BAC1"));
    const QString bac2 = addUnit(QStringLiteral("U2"), QStringLiteral("BAC2"));
    const QString bac3 = addUnit(QStringLiteral("U3"), QStringLiteral("BAC3"));
    load();
    CourseFormView form(*m_vm, std::nullopt);
    auto* unit = form.findChild<QComboBox*>("courses.form.unit");
    // The unit can be chosen straight after construction, without waiting for the opening read.
    // BAC2 gives teal and BAC3 orange, and each choice of unit recolours the course as long as no
    // colour was set by hand.
    unit->setCurrentIndex(unit->findData(bac2));
    EXPECT_EQ(form.selectedColor(), Colours::named(Colours::Named::Teal));
    EXPECT_EQ(form.draft().color, Colours::hexString(Colours::named(Colours::Named::Teal)));
    unit->setCurrentIndex(unit->findData(bac3));
    EXPECT_EQ(form.selectedColor(), Colours::named(Colours::Named::Orange));
    // Setting the colour this way counts as a choice by hand, so the move to BAC1 on the next line
    // must leave it alone.
    form.setSelectedColor(QColor(QStringLiteral("#FF0000")));
    unit->setCurrentIndex(unit->findData(bac1));
    EXPECT_EQ(form.draft().color, QStringLiteral("#FF0000"));

    // Editing never recolours.
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    exec(QStringLiteral("UPDATE courses SET color = 'pas une couleur' WHERE id = ?"), { course });
    // Needed a second time so that stored() returns the course with the colour text just written.
    load();
    CourseFormView edit(*m_vm, stored(course));
    auto* editUnit = edit.findChild<QComboBox*>("courses.form.unit");
    editUnit->setCurrentIndex(editUnit->findData(bac2));
    // A stored text that is no colour is kept as it is in the draft, so saving an unrelated change
    // does not overwrite it. The colour shown falls back to blue.
    EXPECT_EQ(edit.draft().color, QStringLiteral("pas une couleur"));
    EXPECT_EQ(edit.selectedColor(), Colours::named(Colours::Named::Blue));
}

TEST_F(CourseFormViewTest, ThePrerequisitesEditorOffersOnlyThePreviousLevelOnce)
{
    const QString u1 = addUnit(QStringLiteral("A1"), QStringLiteral("BAC1"));
    // The last argument archives the unit. It is at BAC1 like A1, so being archived is the reason
    // it is absent from the menu below.
    addUnit(QStringLiteral("Z1"), QStringLiteral("BAC1"), {}, true);
    const QString u2 = addUnit(QStringLiteral("B2"), QStringLiteral("BAC2"));
    const QString u3 = addUnit(QStringLiteral("C3"), QStringLiteral("BAC3"));
    const QString c1 = addCourse(QStringLiteral("Bases"), QStringLiteral("BAS"), u1);
    const QString self = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"), u1);
    load();
    CourseFormView form(*m_vm, stored(self));
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    // Looks the label up on each call, so it reads the hint currently in the form. A missing label
    // gives an empty text and a failed comparison instead of a crash.
    auto hint = [&]() {
        auto* label = find<QLabel>(form, "courses.form.prerequisites-hint");
        return label ? label->text() : QString();
    };
    auto* unit = form.findChild<QComboBox*>("courses.form.unit");
    EXPECT_EQ(hint(), QStringLiteral("Un cours de BAC 1 n'a pas de prérequis."));
    // The first entry of the list stands for no unit.
    unit->setCurrentIndex(0);
    EXPECT_EQ(hint(),
        QStringLiteral("Choisissez d'abord une unité d'enseignement : les prérequis viennent du BAC précédent."));

    // A BAC2 course: the BAC1 unit that is not archived and the BAC1 courses but itself.
    unit->setCurrentIndex(unit->findData(u2));
    auto* add = find<QToolButton>(form, "courses.form.prerequisite-add");
    ASSERT_NE(add, nullptr);
    // Units come before courses. The edited course is itself stored at BAC1, so it would be listed
    // if it were not left out explicitly.
    EXPECT_EQ(menuIds(add),
        (QStringList { QStringLiteral("courses.form.prerequisite-add.unit:") + u1,
            QStringLiteral("courses.form.prerequisite-add.course:") + c1 }));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Choisir un cours ou une unité d'enseignement du BAC 1"));

    // Refusals: itself and a target already chosen are never added twice.
    form.addPrerequisite(PrerequisiteTarget::course(self));
    form.addPrerequisite(PrerequisiteTarget::course(c1));
    form.addPrerequisite(PrerequisiteTarget::course(c1));
    EXPECT_EQ(form.prerequisites(), (QList<PrerequisiteTarget> { PrerequisiteTarget::course(c1) }));
    // The button is fetched again after each change to the list, so the checks read the one that
    // now stands in the form and not an earlier pointer.
    add = find<QToolButton>(form, "courses.form.prerequisite-add");
    EXPECT_EQ(menuIds(add), (QStringList { QStringLiteral("courses.form.prerequisite-add.unit:") + u1 }));
    // One action is left, the BAC1 unit. Choosing it through the menu uses up everything on offer,
    // so the button goes off and its tooltip gives the reason.
    add->menu()->actions().last()->trigger();
    add = find<QToolButton>(form, "courses.form.prerequisite-add");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip(), QStringLiteral("Tout le BAC 1 est déjà en prérequis"));
    EXPECT_EQ(form.prerequisites().size(), 2);
    EXPECT_EQ(form.findChild<QLabel*>(TestId::id({ "courses.form.prerequisite-stale", "course:" + c1 })), nullptr);

    // A unit of BAC3 keeps the list and flags the BAC1 targets.
    unit->setCurrentIndex(unit->findData(u3));
    // At BAC3 the prerequisites should come from BAC2, so both BAC1 targets are now out of step.
    // They are marked and can be removed one by one, but changing the unit does not delete them.
    EXPECT_NE(form.findChild<QLabel*>(TestId::id({ "courses.form.prerequisite-stale", "course:" + c1 })), nullptr);
    EXPECT_NE(form.findChild<QLabel*>(TestId::id({ "courses.form.prerequisite-stale", "unit:" + u1 })), nullptr);
    find<QToolButton>(form, TestId::id({ "courses.form.prerequisite-remove", "course:" + c1 }))->click();
    EXPECT_EQ(form.prerequisites(), (QList<PrerequisiteTarget> { PrerequisiteTarget::unit(u1) }));
}

// Given the rooms store, the usual room is chosen in the shared picker: the stored
// room is shown, a room no longer offered stays chosen, and another choice is saved.
TEST_F(CourseFormViewTest, WithTheRoomsStoreTheUsualRoomIsChosenInTheRoomPicker)
{
    exec(QStringLiteral("INSERT INTO buildings (id, code, name, sort_order, created_at) VALUES ('B', 'B', 'Annexe', "
                        "0, '2025-09-01T08:00:00Z')"));
    // R1, the course's room, is not offered for courses, while R2 is. The picker must still show
    // R1 because it is the stored choice.
    exec(QStringLiteral("INSERT INTO rooms (id, building_id, code, name, level, is_workspace, offered_for_courses, "
                        "created_at) VALUES ('R1', 'B', 'B1', 'Atelier', 0, 0, 0, '2025-09-01T08:00:00Z'), "
                        "('R2', 'B', 'B2', 'Studio', 0, 0, 1, '2025-09-01T08:00:00Z')"));
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES21"));
    exec(QStringLiteral("UPDATE courses SET room_id = 'R1' WHERE id = ?"), { course });
    load();
    StoreLoads loads;
    RoomsViewModel rooms(*m_database, nullptr, fixedQueue(*m_queue), loads);
    // The rooms are loaded before the form is built, and the store is declared before the form so
    // that it outlives the pointer given to it.
    TestSupport::await(rooms.load());

    CourseFormView form(*m_vm, stored(course), {}, nullptr, &rooms);
    form.show();
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    auto* picker = qobject_cast<RoomPicker*>(find<QComboBox>(form, "rooms.picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Atelier")) << "a room no longer offered stays chosen";
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Aucun"));
    const int studio = picker->findData(QStringLiteral("R2"));
    ASSERT_GE(studio, 0);
    picker->setCurrentIndex(studio);
    // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to imitate that choice.
    Q_EMIT picker->activated(studio);
    EXPECT_EQ(form.draft().roomId, std::optional<QString>(QStringLiteral("R2")));
    auto* save = find<QPushButton>(form, "courses.form.save");
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return form.result() == QDialog::Accepted; }));
    EXPECT_EQ(value(QStringLiteral("SELECT room_id FROM courses WHERE id = ?"), { course }).toString(), "R2");
}

// Ticking an option rebuilds the options' rows: the focus stays on the option (the next
// key must not replace the course's name), and Tab then goes through the fields in the
// order they stand on screen, the rebuilt rows included.
TEST_F(CourseFormViewTest, TickingAnOptionKeepsTheFocusAndTabFollowsTheScreen)
{
    load();
    CourseFormView form(*m_vm, std::nullopt);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(waitUntil([&]() { return loaded(form); }));
    // Keyboard focus belongs to the active window, so without this focusWidget() could be null and
    // the key events below would have no target.
    QApplication::setActiveWindow(&form);
    auto* name = find<QLineEdit>(form, "courses.form.name");
    name->setText(QStringLiteral("Dessin"));
    find<QCheckBox>(form, "courses.form.option.3")->setFocus(Qt::TabFocusReason);
    // The key goes to whatever has the focus, not to a kept pointer to the check box, because
    // ticking rebuilds the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_EQ(form.courseBranches().size(), 1);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("courses.form.option.3"));
    // A letter does nothing on a check box. Had the focus jumped to the name field with its text
    // selected, this key would have replaced "Dessin".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    EXPECT_EQ(name->text(), QStringLiteral("Dessin"));

    name->setFocus(Qt::TabFocusReason);
    QStringList order;
    int lastY = -1;
    // The limit keeps the test from going round for ever if Tab never reaches one of the two
    // closing buttons.
    for (int i = 0; i < 60; ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        if (now->objectName() == QStringLiteral("courses.form.save")
            || now->objectName() == QStringLiteral("courses.form.cancel")) {
            break;
        }
        // Heights are measured inside the scrolled page and not the window, so the page scrolling
        // to follow the focus does not change them. The ancestor check comes first because mapTo()
        // requires it. Fields side by side share a height, hence "greater or equal".
        QWidget* surface = form.findChild<QScrollArea*>()->widget();
        ASSERT_TRUE(surface->isAncestorOf(now)) << now->objectName().toStdString();
        const int y = now->mapTo(surface, now->rect().center()).y();
        EXPECT_GE(y, lastY) << now->objectName().toStdString() << " after " << before->objectName().toStdString();
        lastY = y;
        order.append(now->objectName());
    }
    // indexOf() gives -1 for a field that Tab never reached. The assertion covers the option's
    // code, and since that index is then at least 0, a missing sheet-url field would fail the last
    // comparison too.
    const qsizetype option = order.indexOf(QStringLiteral("courses.form.option-code.3"));
    const qsizetype url = order.indexOf(QStringLiteral("courses.form.sheet-url"));
    ASSERT_GE(option, 0) << order.join(',').toStdString();
    EXPECT_LT(option, url) << order.join(',').toStdString();
}
