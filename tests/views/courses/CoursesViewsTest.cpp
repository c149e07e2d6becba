/*
 * Exercises the courses screens against a real store: the bulk menu, the course, period and unit
 * lists, and their forms. Tests put rows in the database through the fixture, call load so that
 * the view model reads them, then act on widgets and check both the screen and the tables. Writes
 * started by a click finish later, so results are awaited with waitUntil. Where nothing should
 * happen, a short fixed wait gives a wrong write time to land. Failures are provoked in the
 * database itself, with triggers or missing data, and rights are changed through m_synchronised
 * followed by a refresh.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include "services/courses/CoursesFixture.h"
#include "support/PaintedTexts.h"
#include "support/TestSupport.h"
#include "views/courses/CourseBulkMenu.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CourseListModel.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/courses/CoursesControlBar.h"
#include "views/courses/CoursesView.h"
#include "views/courses/PeriodsSheet.h"
#include "views/courses/TeachingUnitDetailView.h"
#include "views/courses/TeachingUnitFormDialog.h"
#include "views/courses/TeachingUnitListModel.h"
#include "views/courses/TeachingUnitsView.h"
#include "views/lists/BulkActionState.h"
#include "views/style/IndicatorStyle.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

using TestSupport::await;
using TestSupport::waitUntil;

namespace {

// Searches the whole tree under the menu, submenus included, and gives null when no entry has that
// name. Several tests use the result unchecked, so a renamed entry would crash them.
QAction* action(QMenu& menu, const QString& name)
{
    for (QAction* a : menu.findChildren<QAction*>()) {
        if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

// Gives one entry per row, in order. A row without the role contributes an empty text, which
// callers have to filter out when they count.
QStringList rowTestIds(const QAbstractItemModel& model, int role)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.append(model.index(row, 0).data(role).toString());
    }
    return ids;
}

} // namespace

class CoursesViewsTest : public CoursesFixture
{
protected:
    // gtest builds a new fixture for each test, so this object lives exactly as long as one test.
    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(CoursesViewsTest, BulkMenuCountsChecksAndActsOnlyOnTheListedCourses)
{
    const QString dessin = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    offer(dessin, 1);
    const QString hidden = addCourse(QStringLiteral("Caché"), QStringLiteral("CAC"));
    offer(hidden, 3);
    const QString t = addTeacher(QStringLiteral("Ana & Jo"), QStringLiteral("Zorn"));
    // Narrows the list to option 1: Dessin is offered there and Caché, offered to option 3,
    // disappears from it while staying in the database.
    m_options->setActive(Branch { 1 }, true);
    load();
    ASSERT_EQ(m_vm->courses().size(), 1);
    // Holds the hidden course on purpose, as a selection made before the filter changed would.
    const QSet<QString> selection { dessin, hidden };

    // listedCourses drops the hidden course, so the title names a single course where the
    // selection has two.
    EXPECT_EQ(CourseBulkMenu::deletionTitle(CourseBulkMenu::listedCourses(*m_vm, selection)),
        QStringLiteral("Supprimer « Dessin » ?"));
    BulkActionState bulk;
    QMenu menu;
    CourseBulkMenu::Inputs inputs;
    inputs.ids = selection;
    inputs.onEdit = [](const Course&) {};
    // The teachers are handed to the menu ready loaded; it makes an entry for each, named after
    // the teacher's id.
    inputs.teachers = await(m_vm->writes().loadAllTeachers());
    CourseBulkMenu::populate(&menu, *m_vm, bulk, inputs);
    ASSERT_NE(action(menu, "courses.bulk.edit"), nullptr);

    // Adding a teacher reaches only the listed course. The name's "&" is shown, no mnemonic.
    QAction* teacherEntry = action(menu, TestId::id({ "courses.bulk.teacher", t }));
    ASSERT_NE(teacherEntry, nullptr);
    // Qt derives iconText from the text by removing mnemonic marks and turning a doubled "&" into
    // one, so this reads the name as the user sees it.
    EXPECT_TRUE(teacherEntry->iconText().contains(QStringLiteral("Ana & Jo")))
        << teacherEntry->iconText().toStdString();
    EXPECT_TRUE(QKeySequence::mnemonic(teacherEntry->text()).isEmpty());
    teacherEntry->trigger();
    // Triggering starts the write and returns at once. One link in the table, checked below to be
    // Dessin's, means that the hidden course was not given the teacher.
    ASSERT_TRUE(waitUntil([&]() { return count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")) == 1; }));
    EXPECT_EQ(value(QStringLiteral("SELECT course_id FROM course_teachers")).toString(), dessin);

    action(menu, "courses.bulk.type.atelier")->trigger();
    ASSERT_TRUE(waitUntil([&]() {
        return value(QStringLiteral("SELECT type FROM courses WHERE id = ?"), { dessin }).toString() == "atelier";
    }));
    // The hidden course still has the type it was created with.
    EXPECT_EQ(value(QStringLiteral("SELECT type FROM courses WHERE id = ?"), { hidden }).toString(),
        QStringLiteral("theorique"));

    // The deletion asks, then removes the listed course alone.
    action(menu, "courses.bulk.delete")->trigger();
    // Choosing the deletion just stores a question in bulk; the courses stay until its action is
    // run.
    ASSERT_TRUE(waitUntil([&]() { return bulk.confirmation().has_value(); }));
    EXPECT_EQ(bulk.confirmation()->title, QStringLiteral("Supprimer « Dessin » ?"));
    EXPECT_EQ(bulk.confirmation()->message, QStringLiteral("Cette action est irréversible."));
    // Runs what the confirming button would run.
    await(bulk.confirmation()->action());
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM courses")), (QStringList { hidden }));
    // The view model shows nothing although one course remains in the table, because the option
    // filter still hides it.
    EXPECT_TRUE(m_vm->courses().isEmpty());
}

// The red entry's style draws the rest of the menu as the application's own style does.
TEST_F(CoursesViewsTest, BulkMenuDrawsOverTheApplicationsStyle)
{
    // The name is kept and not the pointer: the application owns its style and may delete the old
    // one when another is set.
    const QString platform = QApplication::style()->name();
    QApplication::setStyle(new IndicatorStyle(platform));
    // Runs on each way out, also when an ASSERT returns early, so that later tests do not inherit
    // this style.
    const auto restore = qScopeGuard([platform]() { QApplication::setStyle(QStyleFactory::create(platform)); });
    const QString dessin = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    load();
    BulkActionState bulk;
    QMenu menu;
    CourseBulkMenu::Inputs inputs;
    inputs.ids = { dessin };
    CourseBulkMenu::populate(&menu, *m_vm, bulk, inputs);
    ASSERT_NE(action(menu, "courses.bulk.delete"), nullptr);
    // Peels the layers one by one: the menu's own proxy, then the application's IndicatorStyle,
    // then the platform style. A proxy built straight on the platform style would fail at the
    // second step.
    const auto* proxy = qobject_cast<const QProxyStyle*>(menu.style());
    ASSERT_NE(proxy, nullptr);
    const auto* base = qobject_cast<const IndicatorStyle*>(proxy->baseStyle());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->baseStyle()->name(), platform);
}

TEST_F(CoursesViewsTest, BulkMenuIsEmptyWithoutRightsAndTeacherStatesAreMixed)
{
    const QString a = addCourse(QStringLiteral("A"), QStringLiteral("A"));
    const QString b = addCourse(QStringLiteral("B"), QStringLiteral("B"));
    const QString c = addCourse(QStringLiteral("C"), QStringLiteral("C"));
    const QString t = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(a, t);
    link(b, t);
    load();
    using S = CourseBulkMenu::TeacherState;
    // Two of the three courses have the teacher, so the state is mixed; with a and b it is on, and
    // with c alone it is off.
    EXPECT_EQ(CourseBulkMenu::teacherState(m_vm->courseIdsByTeacherId(), t, { a, b, c }), S::Mixed);
    EXPECT_EQ(CourseBulkMenu::teacherState(m_vm->courseIdsByTeacherId(), t, { a, b }), S::On);
    EXPECT_EQ(CourseBulkMenu::teacherState(m_vm->courseIdsByTeacherId(), t, { c }), S::Off);
    // From two courses on, the title gives a count in place of a name.
    EXPECT_EQ(CourseBulkMenu::deletionTitle(CourseBulkMenu::listedCourses(*m_vm, { a, b })),
        QStringLiteral("Supprimer 2 cours ?"));

    // The flag takes effect once the access is refreshed; from then on this user may no longer
    // change courses.
    m_synchronised = true;
    await(m_access->refresh());
    BulkActionState bulk;
    QMenu menu;
    CourseBulkMenu::Inputs inputs;
    inputs.ids = { a };
    CourseBulkMenu::populate(&menu, *m_vm, bulk, inputs);
    // With no right left the menu has no entry at all, not even disabled ones.
    EXPECT_TRUE(menu.isEmpty());
}

TEST_F(CoursesViewsTest, CoursesListShowsItsStatesAndLevelGroups)
{
    // Built before any course exists, to see the empty state with its button.
    CoursesView empty(*m_vm);
    ASSERT_NE(find<QWidget>(empty, "courses.list.empty"), nullptr);
    EXPECT_NE(find<QPushButton>(empty, "nav.empty-state.action"), nullptr);

    const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
    const QString bac1 = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"), unit, m_q1);
    addCourse(QStringLiteral("Anglais"), QStringLiteral("ANG"));
    load();
    CoursesView view(*m_vm);
    // Checks the model's signals and indexes during every later change and aborts the run at the
    // first inconsistency.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.resize(600, 500);
    view.show();
    // Both groups start closed, so there are two headers and no course. Anglais has no unit and
    // therefore falls in the group "none".
    EXPECT_EQ(rowTestIds(*view.model(), CourseListModel::TestIdRole),
        (QStringList { "courses.list.group.BAC1", "courses.list.group.none" }));
    ASSERT_NE(find<QWidget>(view, "courses.list.group.BAC1"), nullptr);

    // Selecting a course opens its level, which puts the course's row between the two headers.
    view.select({ bac1 });
    EXPECT_EQ(rowTestIds(*view.model(), CourseListModel::TestIdRole),
        (QStringList { "courses.list.group.BAC1", "courses.list.row." + bac1, "courses.list.group.none" }));
    EXPECT_EQ(view.selection(), QSet<QString>({ bac1 }));
    const QModelIndex row = view.model()->index(1, 0);
    EXPECT_EQ(row.data(CourseListModel::PeriodNameRole).toString(), QStringLiteral("Q1"));
    EXPECT_EQ(row.data(CourseListModel::TeacherLineRole).toString(), QStringLiteral("Aucun enseignant"));
    EXPECT_EQ(view.model()->index(0, 0).data(CourseListModel::CountLabelRole).toString(), QStringLiteral("1 cours"));

    // Collapsing the group deselects its course.
    m_settings.setString(QStringLiteral("courses.expandedLevels"), QString());
    // The view follows the stored setting by itself; a course whose row is gone must not stay
    // selected, or bulk actions would reach something out of sight.
    EXPECT_TRUE(view.selection().isEmpty());

    // A search opens every group; one that matches nothing shows the no-result state.
    auto* search = find<QLineEdit>(view, "courses.list.search");
    QTest::keyClicks(search, "ang");
    // Headers have no id and give empty texts; the pattern keeps the non-empty ones, which leaves
    // Anglais.
    EXPECT_EQ(rowTestIds(*view.model(), CourseListModel::IdRole).filter(QRegularExpression(".+")).size(), 1);
    // Typed after "ang", so the search is now "angzzz".
    QTest::keyClicks(search, "zzz");
    EXPECT_TRUE(find<QWidget>(view, "courses.list.no-results")->isVisible());
    EXPECT_EQ(view.model()->rowCount(), 0);

    // Filters count only when they narrow the list.
    EXPECT_FALSE(CoursesControlBar::hasActiveFilters(m_settings, *m_options));
    // A stored type of "ancien" does not count as a filter, so it must not make the bar look
    // active.
    m_settings.setString(QStringLiteral("filter.courses.type"), QStringLiteral("ancien"));
    EXPECT_FALSE(CoursesControlBar::hasActiveFilters(m_settings, *m_options));
    m_settings.setBool(QStringLiteral("filter.courses.myOnly"), true);
    EXPECT_TRUE(CoursesControlBar::hasActiveFilters(m_settings, *m_options));
    // Afterwards neither the unknown type nor "myOnly" may count.
    CoursesControlBar::resetFilters(m_settings);
    EXPECT_FALSE(CoursesControlBar::hasActiveFilters(m_settings, *m_options));
    TestSupport::saveRender(view, QStringLiteral("courses-list"));
}

// In a list made narrow after a wide one, a course's row takes the list's new width and
// its name keeps the room before the pills: whole, never cut to a letter or two.
TEST_F(CoursesViewsTest, CourseRowsGiveTheNameTheRoomOfANarrowList)
{
    const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
    const QString id = addCourse(QStringLiteral("Anglais des affaires"), QStringLiteral("ANGAF"), unit, m_q1);
    load();
    CoursesView view(*m_vm);
    view.show();
    // Opens the level, so that the course's row exists at index 1, right after its header.
    view.select({ id });
    auto* list = find<QListView>(view, "courses.list.view");
    ASSERT_NE(list, nullptr);
    const QModelIndex row = view.model()->index(1, 0);
    ASSERT_EQ(row.data(CourseListModel::IdRole).toString(), id);
    // Wide first, then narrow: a row that kept its old width would reach past the viewport in the
    // second round.
    for (const int width : { 900, 240 }) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        QTest::qWait(250); // a list lays its items out again a moment after a resize
        EXPECT_LE(list->visualRect(row).right(), list->viewport()->width());
        const QList<PaintedTexts::Text> texts = PaintedTexts::of(*list->viewport());
        QStringList drawn;
        for (const PaintedTexts::Text& text : texts) {
            drawn.append(text.text);
            // The extra pixel allows for rounding in the measured text.
            EXPECT_LE(text.rect.right(), list->viewport()->width() + 1) << text.text.toStdString();
        }
        // The list must hold the full name as one painted text. A shortened name with an ellipsis
        // would not be equal to it.
        EXPECT_TRUE(drawn.contains(QStringLiteral("Anglais des affaires"))) << drawn.join(" | ").toStdString();
    }
}

// A day that does not exist ("31/02/2027") is refused in the field that took it, never
// made the 28th: "Enregistrer" is off and no period is written.
TEST_F(CoursesViewsTest, PeriodFormRefusesADayThatDoesNotExistAndStoresNothing)
{
    load();
    PeriodsSheet sheet(*m_vm);
    sheet.show();
    // No period given means that the form creates one.
    sheet.openForm(std::nullopt);
    // A QPointer turns null when the form deletes itself, which the wait further down relies on.
    QPointer<PeriodFormDialog> form = sheet.form();
    ASSERT_NE(form, nullptr);
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM academic_periods"));
    auto* save = find<QPushButton>(*form, "courses.period-form.save");
    QTest::keyClicks(find<QLineEdit>(*form, "courses.period-form.name"), "Stage");
    auto* start = find<DateField>(*form, "courses.period-form.start");
    auto* end = find<DateField>(*form, "courses.period-form.end");
    start->setDate(QDate(2027, 2, 1));
    QTest::keyClicks(end, "31/02/2027");
    // Return makes the field take the typed text; until then it is still being edited.
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(find<QLabel>(*form, "courses.period-form.end.refused")->isVisible());
    EXPECT_FALSE(find<QLabel>(*form, "courses.period-form.start.refused")->isVisible());
    // Clicking a disabled button does nothing in Qt; the click is made all the same to show that
    // no other path saves.
    save->click();
    // The condition is never met, so this simply lets 100 ms of events run before the rows are
    // counted.
    TestSupport::waitUntil([]() { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_periods")), before);

    QTest::keyClicks(end, "28/02/2027");
    QTest::keyClick(end, Qt::Key_Return);
    // Accepts either outcome, since the form may be hidden or already deleted when it is looked
    // at.
    ASSERT_TRUE(waitUntil([&]() { return !form || !form->isVisible(); }));
    QStringList stored;
    for (const AcademicPeriod& period : m_vm->periods()) {
        if (period.name == QStringLiteral("Stage")) {
            stored.append(period.startDate + " " + period.endDate);
        }
    }
    // Comparing the whole list also shows that the refused attempt did not leave a second "Stage".
    EXPECT_EQ(stored, QStringList({ "2027-02-01 2027-02-28" }));
}

TEST_F(CoursesViewsTest, PeriodsSheetKeepsTheFormAndShowsAFailedSave)
{
    load();
    PeriodsSheet sheet(*m_vm);
    sheet.show();
    QAbstractItemModelTester tester(
        find<QListView>(sheet, "courses.periods.list")->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(find<QWidget>(sheet, "courses.periods.add")->isVisible());
    sheet.openForm(std::nullopt);
    // The form deletes itself once it closes: held so that the test never reads it after.
    QPointer<PeriodFormDialog> form = sheet.form();
    ASSERT_NE(form, nullptr);
    auto* save = find<QPushButton>(*form, "courses.period-form.save");
    EXPECT_FALSE(save->isEnabled()) << "no name yet";
    // The blanks around the name are deliberate: the failed save below must leave the field
    // exactly as typed.
    QTest::keyClicks(find<QLineEdit>(*form, "courses.period-form.name"), "  Stage ");
    ASSERT_TRUE(save->isEnabled());

    // Without any year the creation fails: the form stays and the alert says why.
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The years have to be read again, otherwise the view model would still see an active one.
    await(m_years->loadYears());
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return sheet.failureAlert()->message().has_value(); }));
    EXPECT_EQ(
        *sheet.failureAlert()->message(), QStringLiteral("Aucune année académique active. Créez-en une d'abord."));
    ASSERT_TRUE(sheet.form());
    EXPECT_TRUE(save->isEnabled());
    // The text is unchanged, blanks included, so the user can try again without typing it anew.
    EXPECT_EQ(find<QLineEdit>(*form, "courses.period-form.name")->text(), QStringLiteral("  Stage "));

    exec(QStringLiteral("UPDATE academic_years SET is_active = 1"));
    await(m_years->loadYears());
    save->click();
    // The fixture's two periods and the new one.
    ASSERT_TRUE(waitUntil([&]() { return m_vm->periods().size() == 3; }));
    EXPECT_TRUE(waitUntil([&]() { return !form || !form->isVisible(); }));

    // Refused rights: the red line, and nothing written.
    sheet.openForm(m_vm->periods().first());
    // The right is withdrawn while the form is already open, so the refusal has to come from the
    // save itself.
    m_synchronised = true;
    await(m_access->refresh());
    find<QPushButton>(*sheet.form(), "courses.period-form.save")->click();
    EXPECT_TRUE(find<QLabel>(*sheet.form(), "courses.period-form.refused")->isVisible());
    EXPECT_TRUE(find<QWidget>(sheet, "courses.periods.admin-only")->isVisible());
    // Called directly, past any button, to check that the deletion refuses as well.
    sheet.deleteRows({ 0, 1, 2 });
    TestSupport::waitUntil([]() { return false; }, std::chrono::milliseconds(100));
    // Still three: neither the save nor the deletion of all rows went through.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_periods")), 3);

    // The refusal stays said while the form is open, also through a save allowed since.
    m_synchronised = false;
    await(m_access->refresh());
    QPointer<PeriodFormDialog> open = sheet.form();
    find<QPushButton>(*open, "courses.period-form.save")->click();
    // Read right after the click, before the wait below lets the save finish and the form close.
    EXPECT_TRUE(find<QLabel>(*open, "courses.period-form.refused")->isVisible());
    EXPECT_TRUE(waitUntil([&]() { return !open || !open->isVisible(); }));
}

// An option the catalogue does not hold has no row: the picker shows none and the
// unit keeps its number until another row is chosen.
TEST_F(CoursesViewsTest, TeachingUnitFormKeepsAnOptionTheCatalogueDoesNotHold)
{
    const QString id = addUnit(QStringLiteral("99UE01"), QStringLiteral("BAC1"), 99);
    load();
    // Takes a copy, so the form does not depend on the view model's list staying as it is.
    std::optional<TeachingUnit> unit;
    for (const TeachingUnit& u : m_vm->teachingUnits()) {
        if (u.id == id) {
            unit = u;
        }
    }
    ASSERT_TRUE(unit);
    QWidget host;
    TeachingUnitFormDialog* form = TeachingUnitFormDialog::open(*m_vm, unit, &host);
    auto* option = find<QComboBox>(*form, "units.form.option");
    // findData gives -1 for a value without a row, and the next check expects the same number as
    // the current index: nothing chosen.
    EXPECT_EQ(option->findData(99), -1) << "no row for it";
    EXPECT_EQ(option->currentIndex(), -1);
    ASSERT_TRUE(form->values().branch);
    // The number comes from the unit and not from the picker. Reading it from the empty selection
    // would erase the option on the next save.
    EXPECT_EQ(form->values().branch->number, 99);
    // The row with data 0 is a real choice meaning no option, unlike the index -1 above.
    option->setCurrentIndex(option->findData(0));
    EXPECT_FALSE(form->values().branch) << "\"Non définie\" chosen";
}

// The periods' rows are reached by Tab and opened by Return.
TEST_F(CoursesViewsTest, PeriodsSheetRowsAreReachedByTheKeyboard)
{
    load();
    PeriodsSheet sheet(*m_vm);
    sheet.show();
    // Focus works in a window that is exposed and active; without these two steps focusWidget
    // could be null and the loop below would send keys to nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QApplication::setActiveWindow(&sheet);
    auto* list = find<QListView>(sheet, "courses.periods.list");
    ASSERT_GT(list->model()->rowCount(), 0);
    find<QWidget>(sheet, "courses.periods.add")->setFocus(Qt::TabFocusReason);
    // Sends Tab to whichever widget has the focus now. The limit of 10 makes a broken tab order
    // fail instead of looping without end.
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), list);
    // Reaching the list must give it a current row, since Return opens the current one.
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(sheet.form());
    EXPECT_EQ(find<QLineEdit>(*sheet.form(), "courses.period-form.name")->text(), m_vm->periods().first().name);
}

TEST_F(CoursesViewsTest, TeachingUnitFormSuggestsACodeAndKeepsItsValuesOnFailure)
{
    // Takes number 06 of the prefix 22UE, so that the next suggestion has something to count from.
    addUnit(QStringLiteral("22UE06"));
    load();
    QWidget host;
    TeachingUnitFormDialog* form = TeachingUnitFormDialog::open(*m_vm, std::nullopt, &host);
    auto* option = find<QComboBox>(*form, "units.form.option");
    auto* level = find<QComboBox>(*form, "units.form.level");
    auto* code = find<QLineEdit>(*form, "units.form.code");
    // A code typed by hand, to see when the suggestion replaces it.
    QTest::keyClicks(code, "MON-CODE");
    option->setCurrentIndex(option->findData(2));
    EXPECT_EQ(code->text(), QStringLiteral("MON-CODE")) << "no level yet";
    level->setCurrentIndex(level->findData(QStringLiteral("BAC2")));
    // Option 2 and level BAC2 give the prefix 22UE, and since 06 is taken the suggestion is
    // 22UE07. It replaces the typed code and arrives a little later.
    ASSERT_TRUE(waitUntil([&]() { return code->text() == QStringLiteral("22UE07"); }));
    QTest::keyClicks(find<QLineEdit>(*form, "units.form.name"), " Projet ");

    exec(QStringLiteral(
        "CREATE TRIGGER no_units BEFORE INSERT ON teaching_units BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    // Would turn null if the failed save had closed and deleted the form.
    QPointer<TeachingUnitFormDialog> alive(form);
    find<QPushButton>(*form, "units.form.save")->click();
    auto* failure = form->findChild<FailureAlert*>();
    ASSERT_TRUE(waitUntil([&]() { return failure->message().has_value(); }));
    EXPECT_TRUE(alive);
    EXPECT_TRUE(find<QPushButton>(*form, "units.form.save")->isEnabled());
    // The suggestion stays as it was, so the next try uses the same code.
    EXPECT_EQ(code->text(), QStringLiteral("22UE07"));

    exec(QStringLiteral("DROP TRIGGER no_units"));
    failure->setMessage(std::nullopt);
    find<QPushButton>(*form, "units.form.save")->click();
    // The existing unit and the new one; the refused insert added nothing.
    ASSERT_TRUE(waitUntil([&]() { return m_vm->teachingUnits().size() == 2; }));
    // Typed as " Projet " and stored without the blanks.
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM teaching_units WHERE code = '22UE07'")).toString(),
        QStringLiteral("Projet"));
}

TEST_F(CoursesViewsTest, TeachingUnitListAndPageFollowTheStore)
{
    const QString unit = addUnit(QStringLiteral("22UE04"), QStringLiteral("BAC2"));
    // The last argument makes this unit archived, which the filter checks below depend on.
    addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"), {}, true);
    const QString c1 = addCourse(QStringLiteral("A"), QStringLiteral("A"), unit);
    const QString c2 = addCourse(QStringLiteral("B"), QStringLiteral("B"), unit);
    addCourse(QStringLiteral("C"), QStringLiteral("C"), unit);
    // Two courses get 5 and 3 credits and the third none, so the unit's total of 8 also shows that
    // missing credits count as zero.
    exec(QStringLiteral("UPDATE courses SET ects = 5 WHERE id = ?"), { c1 });
    exec(QStringLiteral("UPDATE courses SET ects = 3 WHERE id = ?"), { c2 });
    load();

    TeachingUnitsView list(*m_vm);
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(list.filteredUnits().size(), 1) << "archived units are hidden by default";
    // Selecting the unit opens its level; in a closed group it would have no row for rowOf to
    // find.
    list.setSelectedUnitId(unit);
    const int row = list.model()->rowOf(unit);
    // Guards the lookups below, which need a real row.
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.model()->index(row, 0).data(TeachingUnitListModel::EctsRole).toInt(), 8);
    EXPECT_EQ(
        list.model()->index(0, 0).data(TeachingUnitListModel::CountLabelRole).toString(), QStringLiteral("1 unité"));
    // The size is 1 before and after, but it is the other unit: this filter shows the archived
    // ones alone.
    m_settings.setString(QStringLiteral("filter.units.archived"), QStringLiteral("archived"));
    EXPECT_TRUE(TeachingUnitsView::hasActiveFilters(m_settings, *m_options));
    EXPECT_EQ(list.filteredUnits().size(), 1);
    TeachingUnitsView::resetFilters(m_settings);

    // A duplication the database refuses says what did not happen.
    exec(QStringLiteral("CREATE TRIGGER refuse_units BEFORE INSERT ON teaching_units "
                        "BEGIN SELECT RAISE(ABORT, 'refusé'); END"));
    await(list.duplicate(*m_vm->teachingUnit(unit)));
    auto* failure = list.findChild<FailureAlert*>();
    ASSERT_NE(failure, nullptr);
    // duplicate has been awaited to its end, so the message must already be there and no further
    // wait is needed.
    ASSERT_TRUE(failure->message().has_value());
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Unité non dupliquée : ")))
        << failure->message()->toStdString();
    exec(QStringLiteral("DROP TRIGGER refuse_units"));

    bool deleted = false;
    // The page calls this function once its unit is gone, which is how its owner learns that it
    // should close.
    TeachingUnitDetailView page(*m_vm, unit, [&]() { deleted = true; });
    EXPECT_EQ(page.windowTitle(), QStringLiteral("22UE04 — UE 22UE04"));
    EXPECT_EQ(find<QLabel>(page, "units.detail.info.ects")->text(), QStringLiteral("8"));
    EXPECT_EQ(find<QLabel>(page, "units.detail.info.courses")->text(), QStringLiteral("3 cours"));
    EXPECT_EQ(find<QLabel>(page, "units.detail.info.level")->text(), QStringLiteral("BAC 2"));
    // The answer is queued before the question is asked, as askDelete would otherwise wait for a
    // click.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    page.askDelete();
    ASSERT_TRUE(waitUntil([&]() { return deleted; }));
    // With the unit gone the title falls back to the bare "UE", so the page has to cope with a
    // unit it no longer finds.
    EXPECT_EQ(page.windowTitle(), QStringLiteral("UE"));
    for (const Course& course : m_vm->courses()) {
        // Deleting a unit keeps its courses and just removes their link to it.
        EXPECT_FALSE(course.teachingUnitId.has_value()) << "the courses were read again";
    }
}

// A list made wide and then narrowed (the window made smaller) gives its rows and group
// headers its new width, their counts and titles within it.
TEST_F(CoursesViewsTest, TeachingUnitRowsFollowTheListIntoANarrowerColumn)
{
    addUnit(QStringLiteral("22UE04"), QStringLiteral("BAC2"));
    load();
    QWidget column;
    auto* list = new TeachingUnitsView(*m_vm, &column);
    column.show();
    // The order matters: the list is laid out wide first, so that anything still holding the old
    // width sticks out at 300.
    for (const int width : { 900, 300 }) {
        SCOPED_TRACE(width);
        column.resize(width, 400);
        list->setGeometry(column.rect());
        QTest::qWait(250); // a list lays its items out again a moment after a resize
    }
    // fitFindings describes what does not fit, and an empty text means that it found nothing.
    EXPECT_EQ(TestSupport::fitFindings(column), "");
}

TEST_F(CoursesViewsTest, CourseFormSavesTheCourseWithItsTeamAndKeepsItsValuesOnFailure)
{
    const QString t = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    load();
    CourseFormView sheet(*m_vm, std::nullopt);
    sheet.show();
    auto* save = find<QPushButton>(sheet, "courses.form.save");
    // The team editor is not there at once, and adding a teacher needs it.
    ASSERT_TRUE(waitUntil([&]() { return sheet.teamEditor() != nullptr; }));
    Teacher ana;
    ana.id = t;
    ana.firstName = QStringLiteral("Ana");
    ana.lastName = QStringLiteral("Zorn");
    // Takes the path of a teacher chosen in the picker, without opening the dialog.
    sheet.addPickedTeacher(ana);
    QTest::keyClicks(find<QLineEdit>(sheet, "courses.form.name"), "Dessin");
    QTest::keyClicks(find<QLineEdit>(sheet, "courses.form.code"), "DES");
    ASSERT_TRUE(waitUntil([&]() { return save->isEnabled(); }));

    // Another course takes the code while the form is open, and the view model is not reloaded, so
    // the clash comes to light at the save.
    addCourse(QStringLiteral("Autre"), QStringLiteral("DES"));
    save->click();
    auto* codeError = find<QLabel>(sheet, "courses.form.code-error");
    ASSERT_TRUE(waitUntil([&]() { return !codeError->isHidden(); }));
    EXPECT_EQ(codeError->text(), QStringLiteral("Le code « DES » est déjà utilisé."));
    // The button is usable again after the failure, which lets the corrected code be saved from
    // the same form.
    EXPECT_TRUE(save->isEnabled());

    // setText does not emit textEdited, so a form listening to that signal alone would keep the
    // old message here.
    find<QLineEdit>(sheet, "courses.form.code")->setText(QStringLiteral("DES2"));
    EXPECT_TRUE(codeError->isHidden()) << "typing in the code clears its message";
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return sheet.result() == QDialog::Accepted; }));
    // "Autre" has no teacher, so the single entry is the saved course, already read back into the
    // view model.
    EXPECT_EQ(m_vm->teacherNamesByCourseId().size(), 1);
    // One link in all: the refused first save left none of its team behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 1);
}

// Scrolled to its end, each list shows its last row above the floating add button,
// none of its text under it.
TEST_F(CoursesViewsTest, TheLastRowsScrollAboveTheAddButton)
{
    QString course;
    QString unit;
    // Twenty-four rows of one level overflow a view 400 pixels high. After the loop, course and
    // unit hold the last ones added, used below to open the level.
    for (int i = 0; i < 24; ++i) {
        const QString code = QStringLiteral("11UE%1").arg(i, 2, 10, QLatin1Char('0'));
        unit = addUnit(code, QStringLiteral("BAC1"));
        course = addCourse(QStringLiteral("Cours %1").arg(i, 2, 10, QLatin1Char('0')), code, unit, m_q1);
    }
    load();
    CoursesView courses(*m_vm);
    courses.select({ course }); // opens its level
    TeachingUnitsView units(*m_vm);
    units.setSelectedUnitId(unit);
    const struct
    {
        QWidget* view;
        const char* list;
        const char* add;
    } lists[]
        = { { &courses, "courses.list.view", "courses.list.add" }, { &units, "units.list.view", "units.list.add" } };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.list);
        c.view->resize(360, 400);
        c.view->show();
        auto* list = find<QListView>(*c.view, c.list);
        QWidget* add = find<QWidget>(*c.view, c.add);
        ASSERT_TRUE(list && add);
        // More than 20 rows can only come from the opened level, and the position of a button that
        // is not yet shown would mean little.
        ASSERT_TRUE(waitUntil([&]() { return add->isVisible() && list->model()->rowCount() > 20; }))
            << add->isVisible() << " " << list->model()->rowCount();
        list->scrollToBottom();
        // Goes to the very end of the scroll range, so that room left under the last row comes
        // into view too.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        // visualRect is relative to the viewport; mapped to the view, it can be compared with the
        // button's geometry.
        const QRect rect(
            list->viewport()->mapTo(c.view, list->visualRect(last).topLeft()), list->visualRect(last).size());
        ASSERT_TRUE(rect.isValid());
        // The last row must also be fully inside the viewport. A row pushed out below would avoid
        // the button as well, but could not be read.
        EXPECT_LE(rect.bottom(), list->viewport()->mapTo(c.view, QPoint(0, list->viewport()->height())).y());
        EXPECT_FALSE(rect.intersects(add->geometry())) << rect.bottom() << " " << add->geometry().top();
        // Back at the top, the first row is where it was.
        list->scrollToTop();
        QApplication::processEvents();
        // The room for the button belongs below the last row; put above, it would push the first
        // row down from 0.
        EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).top(), 0);
        // Hidden before the next round, so the two views are not on screen together.
        c.view->hide();
    }
}
