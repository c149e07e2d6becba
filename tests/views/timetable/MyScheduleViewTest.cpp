/*
 * Drives MyScheduleView through its week, group, comparison and year-change states and checks what
 * a user would see. Tests write rows into the test database, then build the view, which reads
 * through the stores handed to it in a TimetableContext. Reading is asynchronous, so a test waits
 * for isSettled() before judging a final state, and checks without waiting when the loading state
 * itself is the subject. Messages and grids are judged by visibility, because findChild also
 * returns hidden widgets. A test that needs a personal teacher sets it before the view is made.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include "services/courses/CoursesFixture.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/timetable/MyScheduleView.h"
#include "views/timetable/ScheduleSlotFormView.h"
#include "views/timetable/WeekGridBody.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/TestId.h"

using TestSupport::waitUntil;

// Provides one teacher linked to two courses of BAC1, and a context that points at the fixture's
// stores. Ownership of the stores stays with the fixture, so a view made from the context must not
// outlive them.
class MyScheduleViewTest : public CoursesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: the schedule store is built on its database, years and access
        // objects.
        CoursesFixture::SetUp();
        m_schedule = std::make_unique<ScheduleViewModel>(*m_database, m_years.get(), m_access.get());
        m_teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
        const QString unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
        m_math = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH101"), unit);
        m_phys = addCourse(QStringLiteral("Mécanique"), QStringLiteral("PHYS101"), unit);
        offer(m_math, 1);
        offer(m_phys, 1);
        link(m_math, m_teacher);
        link(m_phys, m_teacher);
        m_context.schedule = m_schedule.get();
        m_context.courses = m_vm.get();
        m_context.access = m_access.get();
        m_context.years = m_years.get();
        m_context.options = m_options.get();
        m_context.settings = &m_settings;
        // Reads the member at the time of the call, so a test can name the personal teacher after
        // SetUp by assigning m_personalTeacher.
        m_context.personalTeacherId = [this]() { return m_personalTeacher; };
    }
    void TearDown() override
    {
        // The schedule store was built on the base's objects, so it has to go before the base
        // tears them down.
        m_schedule.reset();
        CoursesFixture::TearDown();
    }
    // Writes the row past the stores, so it has to run before the week is read. Slots land in
    // m_q1, the period that screen() selects. Without a group an empty QVariant is bound, which
    // stores NULL in class_group.
    void addSlot(const QString& course, int day, const QString& start, const QString& end, const QVariant& group = {})
    {
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at, class_group) VALUES (?, ?, ?, ?, ?, ?, '2025-09-01', ?)"),
            { Uuid::generate(), course, m_q1, day, start, end, group });
    }
    // Returns a shown view that has settled on m_q1. It waits twice because choosing the period
    // can start another read, and it sets the period itself so that the slots from addSlot show
    // whichever period the view began with. EXPECT is used because gtest's ASSERT macros cannot
    // leave a function that returns a value; after a timeout the failure is recorded and the view
    // is still returned.
    std::unique_ptr<MyScheduleView> screen()
    {
        load();
        auto view = std::make_unique<MyScheduleView>(m_context, [this](const QString& id) { m_opened.append(id); });
        view->resize(1200, 800);
        // Children of a window that was never shown report isVisible() as false, so the visibility
        // checks depend on this call.
        view->show();
        EXPECT_TRUE(waitUntil([&]() { return view->isSettled(); }));
        view->setPeriodId(m_q1);
        EXPECT_TRUE(waitUntil([&]() { return view->isSettled(); }));
        return view;
    }
    std::unique_ptr<ScheduleViewModel> m_schedule;
    TimetableContext m_context;
    QString m_teacher;
    QString m_math;
    QString m_phys;
    QStringList m_opened;
};

TEST_F(MyScheduleViewTest, WithoutAPersonalTeacherTheScreenAsksWhoIsThere)
{
    auto view = screen();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("schedule.my-schedule.grid"))->isHidden()
        || !view->findChild<QWidget*>(QStringLiteral("schedule.my-schedule.grid"))->isVisible());
    bool asks = false;
    // The question is looked up by its text and must also be visible, since a label kept hidden
    // would be found as well.
    for (QLabel* label : view->findChildren<QLabel*>()) {
        asks = asks || (label->text() == QStringLiteral("Qui êtes-vous ?") && label->isVisible());
    }
    EXPECT_TRUE(asks);
    EXPECT_TRUE(m_schedule->gridSlots().isEmpty());
}

TEST_F(MyScheduleViewTest, TheWeekShowsTheTeachersSlotsAndAClickOnAFreeHalfHourOpensThePrefilledForm)
{
    m_personalTeacher = m_teacher;
    // One slot on Monday and one on Saturday: both are counted, but the grid draws a single block,
    // and the Saturday slot is named in the weekend line instead.
    addSlot(m_math, 1, QStringLiteral("08:00"), QStringLiteral("10:00"));
    addSlot(m_phys, 6, QStringLiteral("09:00"), QStringLiteral("10:00"));
    auto view = screen();
    ASSERT_TRUE(waitUntil([&]() { return m_schedule->gridSlots().size() == 2; }));
    EXPECT_EQ(view->title(), QStringLiteral("Mon horaire"));
    EXPECT_EQ(
        view->findChild<QLabel*>(QStringLiteral("schedule.my-schedule.count"))->text(), QStringLiteral("2 créneaux"));
    auto* weekend = view->findChild<QLabel*>(QStringLiteral("schedule.my-schedule.weekend"));
    EXPECT_TRUE(weekend->isVisible());
    EXPECT_TRUE(
        weekend->text().endsWith(QStringLiteral("1 créneau le week-end non affiché : PHYS101 (samedi 09:00–10:00)")));
    EXPECT_TRUE(view->canAddSlot());
    WeekGridView* grid = view->teachersGrid();
    ASSERT_EQ(grid->body()->blocks().size(), 1);
    // Day 3 at 14 × 60 + 30 = 870 minutes is Wednesday 14:30. The form takes the cell as its start
    // and proposes an end one hour later, 15:30, leaving the course open.
    QTest::mouseClick(grid->body(), Qt::LeftButton, {}, grid->body()->cellRect(3, 14 * 60 + 30).center());
    auto* form = view->findChild<ScheduleSlotFormView*>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(form->draft().dayOfWeek, 3);
    EXPECT_EQ(form->draft().startTime, QTime(14, 30));
    EXPECT_EQ(form->draft().endTime, QTime(15, 30));
    EXPECT_EQ(form->draft().periodId, m_q1);
    EXPECT_TRUE(form->draft().courseId.isEmpty());
    // QPointer turns null once the form is destroyed. The test waits for that, because the next
    // findChild could otherwise return the form that is closing.
    QPointer<ScheduleSlotFormView> closing(form);
    form->close();
    ASSERT_TRUE(waitUntil([&]() { return !closing; }));

    // The window's create key opens the form as the add button does, from wherever the
    // focus is in the screen.
    grid->body()->setFocus();
    QTest::keyClick(grid->body(), Qt::Key_N, Qt::ControlModifier);
    form = view->findChild<ScheduleSlotFormView*>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isEditing());
    // The key carries no cell, so the Wednesday 14:30 of the earlier click must not come back.
    EXPECT_FALSE(form->draft().dayOfWeek == 3 && form->draft().startTime == QTime(14, 30));
    EXPECT_EQ(form->draft().periodId, m_q1);
    closing = form;
    form->close();
    ASSERT_TRUE(waitUntil([&]() { return !closing; }));
    // Qt sends ShortcutOverride to the focused widget before it fires a shortcut; accepting it
    // turns the key into an ordinary key press for that widget. A new event starts out accepted,
    // so without ignore() the check would pass even if nobody handled it.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    override.ignore(); // as the shortcut map sends it
    QCoreApplication::sendEvent(grid->body(), &override);
    EXPECT_TRUE(override.isAccepted()) << "the window's own Ctrl+N does not fire";
}

TEST_F(MyScheduleViewTest, TheGroupsModeListsTheClashesOfTheGroupShown)
{
    m_personalTeacher = m_teacher;
    // Both slots are for BAC1A and overlap from 09:00 to 10:00. The clash is reported over their
    // joint span, 08:00 to 11:00.
    addSlot(m_math, 1, QStringLiteral("08:00"), QStringLiteral("10:00"), QStringLiteral("BAC1A"));
    addSlot(m_phys, 1, QStringLiteral("09:00"), QStringLiteral("11:00"), QStringLiteral("BAC1A"));
    auto view = screen();
    view->setMode(MyScheduleView::Mode::Groups);
    // Waits for the slots as well as isSettled(), which alone could still describe the state
    // before the mode changed.
    ASSERT_TRUE(waitUntil([&]() { return m_schedule->periodSlots().size() == 2 && view->isSettled(); }));
    EXPECT_EQ(view->title(), QStringLiteral("Horaires des groupes"));
    // The test has chosen no group yet, so the view has to pick one itself, here subgroup A.
    ASSERT_TRUE(view->currentGroup());
    EXPECT_EQ(view->currentGroup()->subgroup, QStringLiteral("A"));
    auto* clashes = view->findChild<QWidget*>(QStringLiteral("schedule.groups.clashes"));
    EXPECT_TRUE(clashes->isVisible());
    EXPECT_TRUE(
        clashes->accessibleName().endsWith(QStringLiteral("En parallèle lundi 08:00–11:00 : MATH101, PHYS101")));
    // One line per clash, each its own label.
    EXPECT_EQ(clashes->findChildren<QLabel*>().size(), 2 * (clashes->accessibleName().count(QLatin1Char('\n')) + 1));
    EXPECT_EQ(view->groupsGrid()->body()->blocks().size(), 2);
    // The groups grid is for reading: even a slot of the personal teacher's own course cannot be
    // edited there.
    EXPECT_FALSE(view->groupsGrid()->isEditable(view->groupsGrid()->gridSlots().at(0)));
    // Group B has none of group A's slots.
    view->selectGroup({ 1, 1, QStringLiteral("B") });
    EXPECT_EQ(view->currentGroup()->subgroup, QStringLiteral("B"));
    // Both slots are for subgroup A, so the count drops from 2 to 0.
    EXPECT_EQ(view->shownCount(), 0);
    // No slot is added from here: the window's create key keeps its own meaning.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier);
    override.ignore(); // as the shortcut map sends it
    QCoreApplication::sendEvent(view->groupsGrid()->body(), &override);
    EXPECT_FALSE(override.isAccepted());
}

TEST_F(MyScheduleViewTest, AComparedColleaguesNameShowsInItsChipsTooltipAsTyped)
{
    // The teachers store gets fixed answers, including the day, so the result does not depend on
    // when the test runs.
    TeachersViewModel::Inputs inputs;
    inputs.queue = fixedQueue(*m_queue);
    inputs.settings = &m_settings;
    inputs.filter = []() { return OptionFilter(); };
    inputs.yearId = [this]() { return std::optional<QString>(m_year); };
    inputs.currentTeacher = []() { return std::optional<QString>(); };
    inputs.today = []() { return QStringLiteral("2025-10-01"); };
    TeachersViewModel teachers(*m_database, inputs, nullptr, m_loads);
    // A surname that looks like HTML. Put raw into a tooltip, it would be rendered as a bold x and
    // an image, and the typed characters would be lost.
    const QString markup = QStringLiteral("<b>x</b><img src=\"portrait.png\">");
    const QString colleague = addTeacher(QStringLiteral("Léa"), markup);
    TestSupport::await(teachers.loadTeachers());
    // The context has to carry the teachers store before screen() builds the view from it.
    m_context.teachers = &teachers;
    m_personalTeacher = m_teacher;
    auto view = screen();
    view->addCompared(colleague);
    auto* remove = view->findChild<QToolButton*>(TestId::id({ QStringLiteral("schedule.compare-remove"), colleague }));
    ASSERT_NE(remove, nullptr);
    QString shown = remove->toolTip();
    // Reads the tooltip as Qt displays it: text that looks like HTML is rendered first, and the
    // result must still contain the typed name. An escaped name passes this, a raw one does not.
    if (Qt::mightBeRichText(shown)) {
        QTextDocument document;
        document.setHtml(shown);
        shown = document.toPlainText();
    }
    EXPECT_TRUE(shown.contains(markup)) << remove->toolTip().toStdString();
    // An accessible name is plain text, so here the surname is expected without escaping.
    EXPECT_TRUE(remove->accessibleName().contains(markup));
    // The chip's remove button shows its symbol, not a text glyph.
    EXPECT_TRUE(remove->text().isEmpty());
    EXPECT_FALSE(remove->icon().isNull());
}

TEST_F(MyScheduleViewTest, TheNoPeriodMessageWaitsForThePeriodsToBeRead)
{
    m_personalTeacher = m_teacher;
    const auto saysNoPeriod = [](QWidget& view) {
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Aucune période définie pour cette année") && label->isVisible()) {
                return true;
            }
        }
        return false;
    };
    // The courses store has read nothing yet: the year's Q1 and Q2 are still to come.
    MyScheduleView view(m_context, [](const QString&) {});
    view.resize(1200, 800);
    view.show();
    // Checked before any waiting: periods that are not read yet must not be taken for a year that
    // has none.
    EXPECT_FALSE(saysNoPeriod(view));
    ASSERT_TRUE(waitUntil([&]() { return view.isSettled(); }));
    EXPECT_FALSE(saysNoPeriod(view));
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("schedule.my-schedule.grid"))->isVisible());

    // A year without periods says so once its periods are read.
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('elsewhere', '2030-2031', 0)"));
    // Moving the periods leaves the viewed year with none. The row of the other year is inserted
    // first, so the periods still refer to a year that exists. The store does not notice direct
    // SQL, hence the loadPeriods() that follows.
    exec(QStringLiteral("UPDATE academic_periods SET year_id = 'elsewhere'"));
    TestSupport::await(m_vm->loadPeriods());
    EXPECT_TRUE(waitUntil([&]() { return saysNoPeriod(view); }));
}

// A change of year shows the loading state until that year's periods and week are read,
// never the week of the year left under the new year's name.
TEST_F(MyScheduleViewTest, AChangeOfYearShowsTheLoadingStateUntilItsWeekIsRead)
{
    m_personalTeacher = m_teacher;
    addSlot(m_math, 1, QStringLiteral("08:30"), QStringLiteral("10:30"));
    // The second year gets a period but no slots. Both rows are written before loadYears(), so the
    // years store knows the year when the test switches to it.
    const QString other = addYear(QStringLiteral("2030-2031"), false);
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2030-09-15"), QStringLiteral("2031-01-31"));
    TestSupport::await(m_years->loadYears());
    auto view = screen();
    auto* grid = view->findChild<QWidget*>(QStringLiteral("schedule.my-schedule.grid"));
    ASSERT_NE(grid, nullptr);
    // The grid must be visible to begin with, or finding it hidden after the switch would prove
    // nothing.
    ASSERT_TRUE(grid->isVisible());
    auto* loading = view->findChild<LoadingState*>();
    ASSERT_NE(loading, nullptr);

    m_years->setViewingYearId(other);
    // There is no wait here: the view has to show its loading state within the call that changes
    // the year, before the event loop runs again.
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(grid->isVisible()) << "the week of the year left stays hidden";
    ASSERT_TRUE(waitUntil([&]() { return view->isSettled(); }));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(grid->isVisible());
}

// A screen made after a change of year, while the stores still hold the week of the year
// left, shows the loading state rather than that week, until its own week is read.
TEST_F(MyScheduleViewTest, AScreenMadeAfterAChangeOfYearShowsNoWeekOfTheYearLeft)
{
    m_personalTeacher = m_teacher;
    addSlot(m_math, 1, QStringLiteral("08:30"), QStringLiteral("10:30"));
    const QString other = addYear(QStringLiteral("2030-2031"), false);
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2030-09-15"), QStringLiteral("2031-01-31"));
    TestSupport::await(m_years->loadYears());
    {
        // Fills the schedule store with the first year's week. This view is destroyed at the end
        // of the block, while m_schedule belongs to the fixture and keeps the slots.
        auto first = screen();
        ASSERT_FALSE(m_schedule->gridSlots().isEmpty());
    }
    // No view is there to react to this change, so the one made next has to find out by itself
    // that the stored week belongs to another year.
    m_years->setViewingYearId(other);
    MyScheduleView view(m_context, [](const QString&) {});
    view.resize(1200, 800);
    view.show();
    auto* grid = view.findChild<QWidget*>(QStringLiteral("schedule.my-schedule.grid"));
    auto* loading = view.findChild<LoadingState*>();
    ASSERT_TRUE(grid && loading);
    // Checked straight after show(), before the event loop can deliver the new week.
    EXPECT_FALSE(grid->isVisible()) << "the week of the year left stays hidden";
    EXPECT_TRUE(loading->isVisible());
    ASSERT_TRUE(waitUntil([&]() { return view.isSettled(); }));
    EXPECT_TRUE(grid->isVisible());
    // The Monday slot of the first year has left the store, so the grid now visible is the other
    // year's empty week.
    EXPECT_TRUE(m_schedule->gridSlots().isEmpty()) << "the other year has no slot";
}
