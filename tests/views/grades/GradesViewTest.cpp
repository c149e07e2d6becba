/*
 * Runs the grades browser as a real window over a test database: its list of evaluations or jury
 * sessions, its filters, forms, menus and detail pages. Each test starts from two courses, three
 * evaluations and one jury, already loaded into the stores, then builds the view with browser.
 * Widgets are found by object names that end in the record's identifier. Changes reach the screen
 * through the settings, the stores or the view's own methods, and the tests wait for whatever
 * arrives through the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "support/TestSupport.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/GradesScreensFixture.h"
#include "views/grades/GradesView.h"
#include "views/grades/JurySessionDetailView.h"
#include "views/lists/CalendarRecordList.h"
#include "views/lists/FiltersButton.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/LoadingState.h"

using TestSupport::waitUntil;

namespace {

// Only a visible label counts, as the message may exist in a part of the view that is hidden.
bool noResultShown(QWidget& view)
{
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Aucun résultat") && label->isVisible()) {
            return true;
        }
    }
    return false;
}

QAction* action(QMenu& menu, const QString& name)
{
    for (QAction* a : menu.actions()) {
        if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

class GradesViewTest : public GradesScreensFixture
{
protected:
    // "TP" is dated; "Oral" and "DS" have no date and form the undated block. The rows must be
    // inserted before the two loads, which bring the stores up to date with them.
    void SetUp() override
    {
        GradesScreensFixture::SetUp();
        m_chimie = addCourse(QStringLiteral("Chimie"), QStringLiteral("CHI"));
        m_droit = addCourse(QStringLiteral("Droit"), QStringLiteral("DRO"));
        m_tp = addEvaluation(m_chimie, "TP", "2025-10-10");
        m_oral = addEvaluation(m_droit, "Oral", QVariant());
        m_ds = addEvaluation(m_chimie, "DS", QVariant());
        m_jury = addJury(QStringLiteral("Jury de janvier"));
        load();
        loadGrades();
    }
    // The window is activated because the keyboard tests need real focus. The check is an EXPECT,
    // since gtest's ASSERT macros cannot be used in a function that returns a value. Without a
    // factory the view makes its own evaluation sheet. The width of 420 is relied on by the test
    // of long names.
    std::unique_ptr<GradesView> browser(GradesView::EvaluationDetailFactory factory = {})
    {
        GradesView::Dependencies deps { m_grades.get(), m_vm.get(), m_years.get(), m_options.get(), &m_settings };
        auto view = std::make_unique<GradesView>(deps, std::move(factory));
        view->resize(420, 700);
        view->show();
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }
    // Gives null when the list holds no row for the record, which many checks use as proof of
    // absence.
    QWidget* row(GradesView& view, const QString& prefix, const QString& id)
    {
        return find<QWidget>(view, prefix + ".record." + id);
    }

    QString m_chimie, m_droit, m_tp, m_oral, m_ds, m_jury;
};

TEST_F(GradesViewTest, TheKeyboardWalksTheRowsAndSelectsThem)
{
    // Declared before the details it is the parent of, so that those are deleted first and leave
    // its list of children; the other way round they would be deleted twice.
    QWidget detailHost;
    auto view = browser([](const QString& id, QWidget* parent) {
        auto* sheet = new QLabel(id, parent);
        sheet->setObjectName("sheet");
        return sheet;
    });
    QSignalSpy selected(view.get(), &SectionColumns::selectionChanged);
    // The undated ones first, by course then name: Chimie|DS, then Droit|Oral.
    QWidget* ds = row(*view, "grades.list", m_ds);
    QWidget* oral = row(*view, "grades.list", m_oral);
    ASSERT_TRUE(ds && oral);
    // Both positions are mapped to the view, as y values relative to different parents could not
    // be compared.
    EXPECT_LT(ds->mapTo(view.get(), QPoint()).y(), oral->mapTo(view.get(), QPoint()).y());
    ds->setFocus();
    QTest::keyClick(ds, Qt::Key_Return);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().at(0).toStringList(), QStringList({ m_ds }));
    ASSERT_TRUE(QApplication::focusWidget());
    // Tab goes to whichever widget has the focus after the selection, so the step does not depend
    // on the first row having kept it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), oral);
    QTest::keyClick(oral, Qt::Key_Space);
    EXPECT_EQ(view->selection(), QStringList({ m_oral }));

    // The detail of an evaluation is the sheet the factory makes; of a jury, its page.
    std::unique_ptr<QWidget> detail(view->makeDetail({ m_oral }, &detailHost));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->objectName(), "sheet");
    // The list is still on the evaluations, so the kind of page follows from the identifier and
    // not from the mode.
    std::unique_ptr<QWidget> page(view->makeDetail({ m_jury }, &detailHost));
    EXPECT_TRUE(dynamic_cast<JurySessionDetailView*>(page.get()));
    EXPECT_EQ(view->makeDetail({ "gone" }, &detailHost), nullptr);

    // Switching to the juries drops the evaluation selection.
    view->setMode(GradesView::Mode::JurySessions);
    EXPECT_EQ(view->selection(), QStringList());
    EXPECT_FALSE(view->selectedEvaluationId());
    EXPECT_TRUE(row(*view, "juries.list", m_jury) == nullptr) << "a dated jury shows under its chosen day";
    view->setMode(GradesView::Mode::Evaluations);
    // The mode is stored as text in the settings, under the key that the view itself provides.
    EXPECT_EQ(m_settings.stringValue(GradesView::modeKey()), QString("evaluations"));
}

// Scrolled to its end, the list shows its last row above the floating add button.
TEST_F(GradesViewTest, TheLastRowScrollsAboveTheAddButton)
{
    // With "DS" and "Oral" this makes 18 undated rows, more than the shortened window can show.
    // Padding the numbers to two digits keeps the order by name the same as the order by number.
    for (int i = 0; i < 16; ++i) {
        addEvaluation(m_droit, QStringLiteral("Test %1").arg(i, 2, 10, QLatin1Char('0')), QVariant());
    }
    loadGrades();
    auto view = browser();
    view->resize(420, 400);
    QWidget* add = find<QWidget>(*view, "grades.list.add");
    ASSERT_TRUE(add && add->isVisible());
    QScrollArea* scroll = nullptr;
    // The view can hold several scroll areas; the right one is known by the row it contains.
    for (auto* area : view->findChildren<QScrollArea*>()) {
        if (area->isVisible() && area->widget()
            && area->widget()->findChild<QWidget*>("grades.list.record." + m_oral)) {
            scroll = area;
        }
    }
    ASSERT_TRUE(scroll);
    // The rows of undated records are made as they scroll into view.
    for (int round = 0; round < 5; ++round) {
        // Rows made on the way can lengthen the content and move the maximum, so one jump may stop
        // short of the real end. Handling events before each jump lets the new rows be laid out.
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    QApplication::processEvents();
    // A default rectangle has its bottom at -1, so the first row found replaces it. It stays
    // invalid if no row is visible, which the check after the loop catches.
    QRect last;
    for (QWidget* row : scroll->widget()->findChildren<QWidget*>()) {
        if (row->objectName().startsWith("grades.list.record.") && row->isVisible()) {
            const QRect rect(row->mapTo(view.get(), QPoint()), row->size());
            if (rect.bottom() > last.bottom()) {
                last = rect;
            }
        }
    }
    ASSERT_TRUE(last.isValid());
    EXPECT_LE(last.bottom(), view->height());
    EXPECT_FALSE(last.intersects(add->geometry())) << last.bottom() << " " << add->geometry().top();
}

TEST_F(GradesViewTest, WithoutAFactoryTheDetailOfAnEvaluationIsItsSheet)
{
    QWidget detailHost;
    auto view = browser();
    std::unique_ptr<QWidget> detail(view->makeDetail({ m_oral }, &detailHost));
    auto* sheet = dynamic_cast<EvaluationDetailView*>(detail.get());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &detailHost);
}

TEST_F(GradesViewTest, FiltersNarrowTheEvaluationsAndShowNoResult)
{
    auto view = browser();
    auto* filters = find<FiltersButton>(*view, "grades.list.filters");
    ASSERT_TRUE(filters);
    EXPECT_FALSE(filters->hasActiveFilters());
    EXPECT_FALSE(noResultShown(*view));
    // The filter is changed through the settings alone: the view has to follow the stored value
    // without being told.
    m_settings.setString(GradesView::courseFilterKey(), m_droit);
    EXPECT_TRUE(row(*view, "grades.list", m_oral));
    EXPECT_FALSE(row(*view, "grades.list", m_ds));
    m_settings.setString(GradesView::courseFilterKey(), "no-such-course");
    // The wait covers a row that only leaves once events have been handled.
    ASSERT_TRUE(waitUntil([&]() { return !row(*view, "grades.list", m_oral); }));
    EXPECT_TRUE(filters->hasActiveFilters());
    EXPECT_TRUE(noResultShown(*view)) << "a course that is gone leaves nothing";
    // A change of the viewed year clears the course filter, and so does a switch of the mode.
    const QString other = Uuid::generate();
    // The year is inserted only so that the viewed year can change; it holds no evaluations.
    exec("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)", { other });
    m_years->setViewingYearId(other);
    EXPECT_EQ(m_settings.stringValue(GradesView::courseFilterKey()), QString(""));
    m_years->setViewingYearId(std::nullopt);
    m_settings.setString(GradesView::courseFilterKey(), m_droit);
    view->setMode(GradesView::Mode::JurySessions);
    EXPECT_EQ(m_settings.stringValue(GradesView::courseFilterKey()), QString(""));
    // My courses only, without a personal teacher: nothing in either list.
    m_settings.setBool(GradesView::myCoursesOnlyKey(), true);
    view->setMode(GradesView::Mode::Evaluations);
    EXPECT_FALSE(row(*view, "grades.list", m_oral));
    EXPECT_TRUE(noResultShown(*view));
    filters->resetRequested();
    EXPECT_FALSE(m_settings.boolValue(GradesView::myCoursesOnlyKey(), true));
    EXPECT_TRUE(row(*view, "grades.list", m_oral));
}

TEST_F(GradesViewTest, CreateRequestsSwitchTheModeAndOpenOnlyWhenAllowed)
{
    auto view = browser();
    lock();
    // A request that is not allowed still switches the mode; only the form is held back, and the
    // add button is hidden.
    view->createRequested("jury");
    EXPECT_EQ(view->mode(), GradesView::Mode::JurySessions);
    EXPECT_FALSE(find<QDialog>(*view, "juries.form"));
    EXPECT_TRUE(find<QWidget>(*view, "juries.list.add")->isHidden());
    m_synchronised = false;
    TestSupport::await(m_access->refresh());
    view->createRequested("evaluation");
    EXPECT_EQ(view->mode(), GradesView::Mode::Evaluations);
    EXPECT_TRUE(find<QDialog>(*view, "grades.form"));
    view->createRequested("jury");
    // The earlier dialog may need a turn of the event loop to disappear, so its absence is waited
    // for before the new one is looked up.
    ASSERT_TRUE(waitUntil([&]() { return find<QDialog>(*view, "grades.form") == nullptr; }))
        << "a new sheet replaces the one shown";
    EXPECT_TRUE(find<QDialog>(*view, "juries.form"));

    // A double-click asks to edit: the form opens on the evaluation when it may be changed.
    view->setMode(GradesView::Mode::Evaluations);
    view->editRecord(m_ds);
    ASSERT_TRUE(waitUntil([&]() { return find<QDialog>(*view, "grades.form") != nullptr; }));
    // Creating and editing use the same object name for the form, so the title is what shows that
    // this one edits.
    EXPECT_EQ(find<QDialog>(*view, "grades.form")->windowTitle(), QStringLiteral("Modifier l'évaluation"));
}

TEST_F(GradesViewTest, DeletingTheSelectedEvaluationClearsTheSelectionFirst)
{
    auto view = browser();
    view->setSelection({ m_ds });
    // The spy is set up after the selection, so the first signal it records belongs to the
    // deletion.
    QSignalSpy selected(view.get(), &SectionColumns::selectionChanged);
    QMenu menu;
    view->fillMenu(menu, m_ds);
    ASSERT_TRUE(action(menu, "grades.list.edit." + m_ds));
    QAction* remove = action(menu, "grades.list.delete." + m_ds);
    ASSERT_TRUE(remove);
    // The answer must be queued before the action is triggered, because the confirmation takes it
    // as soon as it asks.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    remove->trigger();
    ASSERT_TRUE(waitUntil([&]() { return count("SELECT COUNT(*) FROM evaluations WHERE id = ?", { m_ds }) == 0; }));
    ASSERT_GE(selected.count(), 1);
    // The first change announced must be to an empty selection, so that no detail page stays on an
    // evaluation being deleted.
    EXPECT_EQ(selected.first().at(0).toStringList(), QStringList());
    ASSERT_TRUE(waitUntil([&]() { return !row(*view, "grades.list", m_ds); }));

    // Without the right, the menu is empty and nothing is deleted.
    lock();
    QMenu locked;
    view->fillMenu(locked, m_oral);
    EXPECT_TRUE(locked.actions().isEmpty());
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    // Goes round the empty menu to show that the deletion checks the right itself. The search
    // result is used without a check, so "Oral" must still be in the loaded list.
    view->confirmDeleteEvaluation(*std::find_if(m_grades->evaluations().begin(),
        m_grades->evaluations().end(),
        [this](const Evaluation& e) { return e.id == m_oral; }));
    // There is no event to wait for when nothing should happen; the pause gives a wrongful
    // deletion time to reach the database before the count.
    QTest::qWait(50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE id = ?", { m_oral }), 1);
}

// The stores announce each list they reload: rows stay while what they show is the
// same, and follow every change of it, from either store.
TEST_F(GradesViewTest, RowsFollowWhatTheyShowAcrossReloads)
{
    auto view = browser();
    const auto texts = [&]() {
        QStringList out;
        if (QWidget* oral = row(*view, "grades.list", m_oral)) {
            for (const QLabel* label : oral->findChildren<QLabel*>()) {
                out.append(label->text());
            }
        }
        return out;
    };
    // -1 means that the row or its pills widget is missing, which keeps that case apart from a row
    // that shows zero pills.
    const auto pills = [&]() {
        QWidget* oral = row(*view, "grades.list", m_oral);
        const CohortPills* cohort = oral ? oral->findChild<CohortPills*>() : nullptr;
        return cohort ? int(cohort->pills().size()) : -1;
    };
    // A QPointer turns null when its widget is deleted, so a rebuilt row cannot pass for the old
    // one, even at the same address.
    const QPointer<QWidget> before = row(*view, "grades.list", m_oral);
    ASSERT_TRUE(before);
    loadGrades();
    load();
    EXPECT_EQ(row(*view, "grades.list", m_oral), before.data()) << "nothing changed: the rows stay";

    // The coefficient was 1 when the evaluation was inserted, so "coef 3" can only appear if the
    // row follows the reload.
    exec(QStringLiteral("UPDATE evaluations SET coefficient = 3 WHERE id = ?"), { m_oral });
    loadGrades();
    EXPECT_TRUE(texts().contains(QStringLiteral("coef 3"))) << texts().join(", ").toStdString();

    // The course's option, from the course store alone.
    EXPECT_EQ(pills(), 0);
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'X')"),
        { m_droit });
    // Only the courses are loaded again here, not the grades, so the change from 0 to 1 pill must
    // come through that store.
    load();
    EXPECT_EQ(pills(), 1);
}

// After a change of year, each list shows its loading state until the new year's own
// rows are in: never the other year's jury sessions or evaluations under the new year.
TEST_F(GradesViewTest, AChangeOfYearShowsTheLoadingStateUntilTheNewYearsRowsAreIn)
{
    const QString other = addYear(QStringLiteral("2024-2025"), false);
    const QString oldPeriod
        = addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2024-09-16"), QStringLiteral("2025-01-31"));
    const QString oldJury = Uuid::generate();
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date, is_external, "
                        "external_weight) VALUES (?, ?, ?, 'Jury de l''an passé', 'mid_year', '2025-01-20', 1, 0.25)"),
        { oldJury, other, oldPeriod });
    // The stores must know the new year before the view is made and before it becomes the viewed
    // one.
    TestSupport::await(m_years->loadYears());
    auto view = browser();
    const auto loadingShown = [&]() {
        auto* loading = view->findChild<LoadingState*>();
        return loading && loading->isVisible();
    };
    for (const GradesView::Mode mode : { GradesView::Mode::JurySessions, GradesView::Mode::Evaluations }) {
        view->setMode(mode);
        const bool jury = mode == GradesView::Mode::JurySessions;
        // Each pass has to start from a list that is already in; otherwise the loading state seen
        // below could be left over from before.
        ASSERT_TRUE(waitUntil([&]() { return !loadingShown(); }));

        m_years->setViewingYearId(other);
        // Lets the view react to the change of year; the loads themselves are awaited one at a
        // time below, to observe the states in between.
        QApplication::processEvents();
        EXPECT_TRUE(loadingShown()) << "the other year's rows stay hidden until the year is read";
        // Each list says what it waits for.
        EXPECT_EQ(view->findChild<LoadingState*>()->message(),
            jury ? QStringLiteral("Chargement des jurys…") : QStringLiteral("Chargement des évaluations…"));
        TestSupport::await(m_grades->loadPeriods());
        TestSupport::await(m_grades->loadEvaluations());
        // At this point the two modes differ: the evaluations have arrived, so their list is
        // shown, while the jury list still waits for the load on the next line.
        EXPECT_EQ(loadingShown(), jury) << "the evaluations of the new year are in, its juries not yet";
        TestSupport::await(m_grades->loadJurySessions());
        EXPECT_FALSE(loadingShown());
        EXPECT_EQ(m_grades->jurySessions().size(), 1);
        EXPECT_EQ(m_grades->jurySessions().first().id, oldJury);
        // Returns to the first year and loads it, so that the pass for the other mode begins in
        // the same situation.
        m_years->setViewingYearId(m_year);
        TestSupport::await(m_grades->loadYearParts());
    }
}

namespace {

// Matches the plural word only, so a header that counts a single evaluation is not collected.
QStringList shownCounts(QWidget& view)
{
    QStringList counts;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().endsWith(QStringLiteral("évaluations"))) {
            counts.append(label->text());
        }
    }
    return counts;
}

} // namespace

// A creation leaves the undated block's count in place.
TEST_F(GradesViewTest, TheCountsStayAfterACreation)
{
    auto view = browser();
    // The two are "DS" and "Oral"; "TP" has a date and is not part of the block.
    ASSERT_EQ(shownCounts(*view), QStringList { QStringLiteral("2 évaluations") });
    EvaluationDraft draft;
    draft.courseId = m_chimie;
    draft.name = QStringLiteral("Interro");
    // The date keeps the new evaluation out of the undated block: the total goes from 3 to 4 while
    // the block's count stays at 2.
    draft.date = QDate(2025, 10, 20);
    const Evaluation created = TestSupport::await(m_grades->createEvaluation(draft));
    ASSERT_TRUE(waitUntil([&]() { return m_grades->evaluations().size() == 4; }));
    QApplication::processEvents();
    EXPECT_EQ(shownCounts(*view), QStringList { QStringLiteral("2 évaluations") });
}

// Back on screen, the list shows the selected evaluation: far down the undated block,
// or dated, below the whole block.
TEST_F(GradesViewTest, BackOnScreenTheSelectedEvaluationIsInView)
{
    // Ends up with the identifier of "E59", the last one added, so that its row lies far below the
    // first screen.
    QString farDown;
    for (int i = 0; i < 60; ++i) {
        farDown = addEvaluation(m_chimie, QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), QVariant());
    }
    loadGrades();
    auto view = browser();
    for (const QString& id : { farDown, m_tp }) {
        view->setSelection({ id });
        // Hiding and showing the window stands for leaving the screen and coming back; the
        // selection is made before that, and nothing scrolls the list explicitly.
        view->hide();
        QApplication::processEvents();
        view->show();
        QTest::qWait(50); // the undated rows made on the way, and their places
        QWidget* shown = nullptr;
        QScrollArea* scroll = nullptr;
        // Everything is looked up again at each try, since the row may not exist yet or may still
        // move. It passes only when the whole row lies inside the viewport.
        EXPECT_TRUE(waitUntil([&]() {
            shown = row(*view, "grades.list", id);
            if (!shown || !shown->isVisible()) {
                return false;
            }
            for (QScrollArea* area : view->findChildren<QScrollArea*>()) {
                if (area->isVisible() && area->widget() && area->widget()->isAncestorOf(shown)) {
                    scroll = area;
                }
            }
            if (!scroll) {
                return false;
            }
            const QRect inViewport(shown->mapTo(scroll->viewport(), QPoint()), shown->size());
            return scroll->viewport()->rect().contains(inViewport);
        })) << (id == m_tp ? "dated" : "undated");
    }
}

// A long name stays inside the list's column, selected: when it comes into a list on
// view, and in a list made with it (as after a restart). The list never scrolls
// sideways and the counts of its headers stay in view.
TEST_F(GradesViewTest, ALongNameNeverWidensTheList)
{
    // The two names test different breaks: this one can wrap between words, while the 90 letters
    // below offer no space to wrap at.
    const QString words = QStringLiteral("Évaluation intégrée de fin de quadrimestre portant sur les laboratoires, "
                                         "les rapports écrits, la présentation orale finale et le carnet de bord tenu "
                                         "pendant les six semaines du projet");
    const QString oneWord = QString(90, QLatin1Char('m'));
    const auto checkInside = [&](GradesView& view, const QString& id) {
        view.setSelection({ id });
        QApplication::processEvents();
        QWidget* shown = row(view, "grades.list", id);
        ASSERT_TRUE(shown);
        QScrollArea* scroll = nullptr;
        for (QScrollArea* area : view.findChildren<QScrollArea*>()) {
            if (area->isVisible() && area->widget() && area->widget()->isAncestorOf(shown)) {
                scroll = area;
            }
        }
        ASSERT_TRUE(scroll);
        // Content that is too wide could push the window itself wider, which would hide the
        // overflow from the checks below; the width must still be the one set by browser.
        EXPECT_EQ(view.width(), 420);
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        auto* label = shown->findChild<QLabel*>("grades.list.name");
        ASSERT_TRUE(label);
        const QRect inView(label->mapTo(scroll->viewport(), QPoint()), label->size());
        EXPECT_LE(inView.right(), scroll->viewport()->width());
        // One line break means two lines, and the closing ellipsis shows that the rest of the name
        // was cut.
        EXPECT_EQ(label->text().count(QLatin1Char('\n')), 1) << "two lines, the second elided";
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
        const QStringList counts = shownCounts(view);
        EXPECT_FALSE(counts.isEmpty());
        for (QLabel* header : view.findChildren<QLabel*>()) {
            if (header->isVisible() && counts.contains(header->text())) {
                // Takes the right end of the header's label, not its origin, as that is the part
                // an overlong row would push out of view.
                EXPECT_LE(header->mapTo(&view, QPoint(header->width(), 0)).x(), view.width());
            }
        }
    };
    for (const QString& name : { words, oneWord }) {
        SCOPED_TRACE(name.toStdString());
        auto view = browser();
        const QString id = addEvaluation(m_chimie, name, QVariant());
        // The view already exists here, so the long name enters a list on display. After the view
        // is reset, a new one is built with the row present from the start.
        loadGrades();
        checkInside(*view, id);
        view.reset();
        // The temporary view lives until the end of this full expression, so it outlasts the check
        // that runs inside it.
        checkInside(*browser(), id);
        // Removes the row so that the next name is tested without this one in the list.
        exec(QStringLiteral("DELETE FROM evaluations WHERE id = ?"), { id });
        loadGrades();
    }
}

// An evaluation created from the list is selected and in view, also on a day that
// holds others and below a long undated block.
TEST_F(GradesViewTest, ANewEvaluationIsSelectedAndShown)
{
    // The long undated block pushes the dated evaluations off the first screen, and the extra one
    // gives today's date an entry already.
    for (int i = 0; i < 30; ++i) {
        addEvaluation(m_chimie, QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), QVariant());
    }
    addEvaluation(m_droit, QStringLiteral("Déjà ce jour"), QDate::currentDate().toString(Qt::ISODate));
    loadGrades();
    auto view = browser();
    view->resize(420, 500);
    view->createRequested("evaluation");
    auto* form = find<QDialog>(*view, "grades.form");
    ASSERT_TRUE(form);
    auto* course = find<QComboBox>(*form, "grades.form.course");
    // The course is chosen by the identifier stored with the item, so the order of the box does
    // not matter. The form's date is left as it opens.
    course->setCurrentIndex(course->findData(m_droit));
    find<QLineEdit>(*form, "grades.form.name")->setText(QStringLiteral("Interro surprise"));
    // The form may be deleted once it closes, so it is watched through a guarded pointer; being
    // gone or being hidden both count as closed.
    QPointer<QDialog> guard(form);
    find<QPushButton>(*form, "grades.form.save")->click();
    ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
    ASSERT_EQ(view->selection().size(), 1);
    const QString id = view->selection().first();
    // Confirms that the selected identifier is the row just saved and not one of the evaluations
    // inserted earlier.
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE id = ? AND name = 'Interro surprise'", { id }), 1);
    QWidget* shown = nullptr;
    // The row may appear and settle only after the store has reloaded, so it is fetched afresh at
    // each try and must lie wholly within the view.
    EXPECT_TRUE(waitUntil([&]() {
        shown = row(*view, "grades.list", id);
        if (!shown || !shown->isVisible()) {
            return false;
        }
        const QRect inView(shown->mapTo(view.get(), QPoint()), shown->size());
        return view->rect().contains(inView);
    }));
}
