/*
 * Runs the main window over a small school database and checks what a user would see: the section
 * shown, toolbar, menus, message boxes, focus and stored settings. MainWindowTest builds the
 * services and hands pointers to them to a MainNavigationView through makeView, where a test can
 * replace section screens and single dependencies. FakeColumns and SearchingScreen take the place
 * of section screens, so a test can emit their signals and read back what the window sent them.
 * Widgets are found by object name, which makes those names part of what is tested. Work that ends
 * later is either awaited as a coroutine or polled with waitUntil, and a check made without one of
 * these would race with the load.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/AppNotifications.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/sync/SyncService.h"
#include "support/MemorySecretStore.h"
#include "support/PaintedTexts.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/lists/SectionColumns.h"
#include "views/lists/SelectionSummary.h"
#include "views/lists/SelectionSummaryModel.h"
#include "views/shell/CarryOverSuppleantsSheet.h"
#include "views/shell/DashboardCards.h"
#include "views/shell/EditAccessKey.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/SidebarView.h"
#include "views/shell/YearMenu.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// A list screen standing in for a section's own: it records what the window tells it.
class FakeColumns : public SectionColumns
{
public:
    using SectionColumns::SectionColumns;
    QStringList selection() const override { return m_ids; }
    // Stores the ids without emitting selectionChanged, so a selection restored by the window does
    // not come back to it as a choice of the user.
    void setSelection(const QStringList& ids) override { m_ids = ids; }
    void createRequested(const QString& kind) override { created << kind; }
    // Counts the call before looking at the ids, so a request that gets no widget counts too. One
    // id gives a plain widget; none or several give null, and for several the window is then
    // expected to show its SelectionSummary.
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override
    {
        ++detailsBuilt;
        return ids.size() == 1 ? new QWidget(parent) : nullptr;
    }
    // Plays the user's click in the list. The ids are stored before the signal goes out, so a slot
    // that calls selection() already reads the new ones.
    void choose(const QStringList& ids)
    {
        m_ids = ids;
        Q_EMIT selectionChanged(ids);
    }
    // Kinds in the order they arrived. They belong to this one widget, so a screen made again
    // starts with an empty list.
    QStringList created;
    int detailsBuilt = 0;

private:
    QStringList m_ids;
};

// The window over a small school in a temporary database, offline (nothing locked).
// A section screen that fills the content column and takes the window's search.
class SearchingScreen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Texts in the order received; last() is the search as it now stands.
    QStringList searched;

public Q_SLOTS:
    // The window cannot know this class, which is local to the test, so it can reach the method
    // only through Qt's meta-object. It has to stay a declared slot, and the class needs its
    // Q_OBJECT and the moc include below.
    void setSearchText(const QString& text) { searched.append(text); }
};

// Members are destroyed in reverse order of declaration, so m_branches goes before the m_access
// and m_options it was built on. A window made in a test body is a local there and is gone before
// any of them.
class MainWindowTest : public SchoolFixture
{
protected:
    // The base set-up comes first because the queue and the helpers used here belong to it. What
    // follows is one active year with a course, an enrolled student and a graded evaluation, and
    // one past year with nothing in it; tests that count rows rely on these amounts.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_active = addYear(QStringLiteral("2024-2025"), true);
        m_past = addYear(QStringLiteral("2023-2024"), false);
        const QString course = addCourse(m_active, QStringLiteral("Maths"), QStringLiteral("M1"));
        const QString student = addStudent(QStringLiteral("Durand"), QStringLiteral("Zoé"), {});
        enrol(student, m_active, {});
        // The id is written out rather than generated, so tests can name "e1" when they open an
        // evaluation.
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES "
                            "('e1', ?, 'Interro 1', 'formal', '2024-10-01', 20)"),
            { course });
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                            "('g1', 'e1', ?, 14, '2024-10-02T10:00:00Z')"),
            { student });
        m_options = std::make_unique<ActiveOptions>(m_settings);
        // The last input returns a fixed day, so the edit rights do not change with the day the
        // tests are run.
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue),
            m_settings,
            EditAccess::Inputs {
                []() { return false; }, []() { return std::nullopt; }, []() { return QStringLiteral("2024-10-01"); } });
        m_branches = std::make_unique<Branches>(fixedQueue(*m_queue), *m_access, *m_options);
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        // The secret store is in memory and starts empty, so no key kept on the computer running
        // the tests is read.
        m_sync = std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), std::make_shared<MemorySecretStore>());
        // Both loads are finished before a window is built; otherwise a test could start with no
        // years known or with edit rights not yet worked out.
        TestSupport::await(m_years->loadYears());
        TestSupport::await(m_access->refresh());
    }

    // Builds the window without showing it. A factory that returns null for a section leaves that
    // section to the window itself. The window keeps pointers to the fixture's services, and to
    // whatever a test adds through the second argument, so such objects must be declared before
    // the window to outlive it.
    std::unique_ptr<MainNavigationView> makeView(std::function<QWidget*(SidebarItem, QWidget*)> sections = {},
        std::function<void(MainNavigationView::Dependencies&)> more = {})
    {
        MainNavigationView::Dependencies d;
        d.lock = []() {};
        d.invitations = &m_invitations;
        d.notifications = &m_notifications;
        d.makeSection = std::move(sections);
        d.settings = &m_settings;
        d.years = m_years.get();
        d.options = m_options.get();
        d.branches = m_branches.get();
        d.access = m_access.get();
        d.sync = m_sync.get();
        d.dashboardLoader = DashboardStatsLoader::over(fixedQueue(*m_queue));
        // A coroutine that ends at once: code that awaits the reload goes on, and nothing is read
        // again. Tests that count reloads put their own here.
        d.reloadStores = []() -> QCoro::Task<> { co_return; };
        // Runs after the defaults are set, so a test can override any of them. The check is needed
        // because calling an empty std::function throws.
        if (more) {
            more(d);
        }
        auto view = std::make_unique<MainNavigationView>(std::move(d));
        view->resize(1200, 800);
        return view;
    }

    // Gives an empty string when there is no content, so a comparison fails with a readable
    // message instead of dereferencing null.
    static QString shown(const MainNavigationView& view)
    {
        return view.currentContent() ? view.currentContent()->objectName() : QString();
    }

    QString m_active;
    QString m_past;
    InvitationOpenRequest m_invitations;
    AppNotifications m_notifications;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<Branches> m_branches;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<SyncService> m_sync;
};

// Relies on the sidebar having its rows in the order of SidebarItems::all(), since the row number
// is used as the index into that list.
TEST_F(MainWindowTest, WalksEverySectionAtBothSizesAndRendersIt)
{
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        auto view = makeView();
        view->resize(size);
        view->show();
        auto* list = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
        ASSERT_TRUE(list);
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            const SidebarItem item = SidebarItems::all().at(row);
            EXPECT_EQ(view->selectedItem(), item);
            EXPECT_EQ(shown(*view), QStringLiteral("nav.section.") + SidebarItems::rawValue(item));
            // The dashboard's figures arrive after the section is shown. Waiting for the students
            // card to read "1", the one student enrolled in SetUp, keeps the picture from being
            // taken half loaded.
            if (item == SidebarItem::dashboard) {
                ASSERT_TRUE(TestSupport::waitUntil([&]() {
                    auto* card = view->findChild<StatCard*>(QStringLiteral("dashboard.stat.students"));
                    return card && card->figureText() == QStringLiteral("1");
                }));
            }
            // Lets pending layout and paint events run, so the picture shows the section just
            // selected at its final size.
            QApplication::processEvents();
            // The name carries the size and the section, as in "mainwin-720x600-" followed by the
            // section's raw value, so the two passes do not overwrite each other's pictures.
            EXPECT_TRUE(TestSupport::saveRender(*view,
                QStringLiteral("mainwin-%1x%2-%3")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(SidebarItems::rawValue(item)),
                false));
        }
    }
}

// In the smallest window the toolbar's search gives up its width before the sidebar
// does: every section's sidebar draws each title whole, and the search's tooltip holds
// the prompt its field may elide.
TEST_F(MainWindowTest, TheSidebarTitlesStayWholeBesideTheSearchOfTheSmallestWindow)
{
    auto view = makeView();
    view->resize(720, 600);
    view->show();
    auto* list = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(list && search);
    for (int row = 0; row < list->count(); ++row) {
        const SidebarItem item = SidebarItems::all().at(row);
        // Adds the selected section to the message of any failure below, which would otherwise not
        // tell which pass of the loop it came from.
        SCOPED_TRACE(SidebarItems::rawValue(item).toStdString());
        list->setCurrentRow(row);
        QApplication::processEvents();
        // Collects the strings as they are painted. A title cut short for lack of width would be
        // painted in another form and miss the exact match below, which reading the model's text
        // would not reveal.
        QStringList drawn;
        for (const PaintedTexts::Text& text : PaintedTexts::of(*list->viewport())) {
            drawn.append(text.text);
        }
        // Looks for the whole set of titles under each selected section, because a change of
        // section also changes the toolbar that competes for the width.
        for (const SidebarItem shown : SidebarItems::all()) {
            EXPECT_TRUE(drawn.contains(SidebarItems::title(shown))) << drawn.join(" | ").toStdString();
        }
        // Some sections hide the search, and then there is no elided prompt for the tooltip to
        // make up for.
        if (search->isVisible()) {
            EXPECT_EQ(search->toolTip(), search->placeholderText());
        }
    }
}

// Down in the search field goes on into the list it filters, on its first row.
TEST_F(MainWindowTest, DownInTheSearchFieldMovesIntoTheList)
{
    // A guarded pointer: the list belongs to the screen, which belongs to the window, and this
    // turns null if the window deletes it.
    QPointer<QListView> list;
    auto view = makeView([&list](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item != SidebarItem::students) {
            return nullptr;
        }
        auto* screen = new SearchingScreen(parent);
        auto* column = new QVBoxLayout(screen);
        list = new QListView(screen);
        // setModel does not take ownership, so the model gets the list as its parent and is
        // deleted with it.
        list->setModel(new QStringListModel({ QStringLiteral("Durand Zoé"), QStringLiteral("Roy Tom") }, list));
        column->addWidget(list);
        return screen;
    });
    view->show();
    // QApplication::focusWidget() tells the focus of the active window only, so without this the
    // check below would not see the list.
    QApplication::setActiveWindow(view.get());
    view->select(SidebarItem::students);
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(search && search->isVisible() && list);
    search->setFocus(Qt::ShortcutFocusReason);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), list.data());
    // A list with no current item gives an invalid index, whose row is -1, so 0 means that the key
    // also chose the first row.
    EXPECT_EQ(list->currentIndex().row(), 0);
}

// Walks the focus chain by sending Tab to whatever widget has the focus, as a user would, rather
// than reading the chain from the widgets. It therefore also covers widgets that handle Tab
// themselves.
TEST_F(MainWindowTest, TabNeverStopsOnAHiddenOrEmptyWidget)
{
    auto view = makeView();
    view->show();
    QApplication::setActiveWindow(view.get());
    for (SidebarItem item : { SidebarItem::dashboard, SidebarItem::students, SidebarItem::mySchedule }) {
        view->select(item);
        QApplication::processEvents();
        view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"))->setFocus();
        // Forty is a number of key presses, not an expected number of stops: the chain is a ring,
        // so a shorter one is simply walked again.
        for (int step = 0; step < 40; ++step) {
            QWidget* focus = QApplication::focusWidget();
            // Has to be an assertion that ends the test, since the next lines dereference the
            // pointer.
            ASSERT_TRUE(focus) << SidebarItems::rawValue(item).toStdString();
            EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
            EXPECT_FALSE(focus->rect().isEmpty()) << focus->objectName().toStdString();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
}

// The Tab stops of the window in their order, starting from the sidebar, once round.
QStringList tabCycle(QWidget* start)
{
    QStringList names;
    start->setFocus(Qt::TabFocusReason);
    // The limit ends the walk when Tab gets caught among widgets that do not lead back to the
    // start.
    for (int step = 0; step < 60; ++step) {
        QWidget* focus = QApplication::focusWidget();
        // The first step finds the start itself, which must be recorded and not taken for the end
        // of the round; hence the test on step. Losing the focus ends the walk too, with the names
        // gathered so far.
        if (!focus || (step > 0 && focus == start)) {
            break;
        }
        names.append(focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
}

// The sidebar is the window's first Tab stop, before the toolbar and the section's
// screen, also once a section's screen was made again; its row with the keyboard
// shows a ring.
TEST_F(MainWindowTest, TheSidebarIsTheFirstTabStopAndShowsItsFocus)
{
    // Each section's screen is one field, named after its section by the window.
    auto view = makeView([](SidebarItem, QWidget* parent) -> QWidget* { return new QLineEdit(parent); });
    view->show();
    QApplication::setActiveWindow(view.get());
    auto* sidebar = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    ASSERT_TRUE(sidebar);
    // Students comes twice, with another section between, so the last pass looks at a screen shown
    // after its section had been left.
    for (SidebarItem item : { SidebarItem::students, SidebarItem::teachers, SidebarItem::students }) {
        view->select(item);
        QApplication::processEvents();
        const QStringList cycle = tabCycle(sidebar);
        ASSERT_FALSE(cycle.isEmpty());
        EXPECT_EQ(cycle.first(), QStringLiteral("nav.sidebar"));
        // indexOf gives -1 for a missing name and the sidebar is at 0, so "greater than 0" checks
        // both that the button is a stop and that it comes after the sidebar.
        const qsizetype toolbar = cycle.indexOf(QStringLiteral("nav.toolbar.sidebar-toggle"));
        // The same holds here: a section missing from the cycle gives -1 and fails against the
        // toolbar's position.
        const qsizetype section = cycle.indexOf(QStringLiteral("nav.section.") + SidebarItems::rawValue(item));
        EXPECT_GT(toolbar, 0) << cycle.join(QLatin1Char(' ')).toStdString();
        EXPECT_GT(section, toolbar) << cycle.join(QLatin1Char(' ')).toStdString();
    }

    // A sidebar outside any window, so the pixels counted below can come from nothing but its own
    // list.
    SidebarView alone(m_settings, {});
    alone.setSelection(SidebarItem::students);
    alone.resize(220, 480);
    alone.show();
    EXPECT_GT(TestSupport::focusRingPixels(*alone.list()), 150);
}

// Ctrl+F gives the keyboard to the toolbar's search where the section reads it, and
// leaves the keyboard where it is elsewhere.
TEST_F(MainWindowTest, CtrlFGivesTheKeyboardToTheSearch)
{
    // Covers three kinds of section: one whose screen has the search slot, one whose screen is a
    // plain widget, and one left to the window.
    auto view = makeView([](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item == SidebarItem::teachers) {
            return new SearchingScreen(parent);
        }
        return item == SidebarItem::courses ? new QWidget(parent) : nullptr;
    });
    view->show();
    QApplication::setActiveWindow(view.get());
    auto* sidebar = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(sidebar && search);
    const struct
    {
        SidebarItem section;
        bool searches;
    } cases[] = { { SidebarItem::teachers, true }, { SidebarItem::courses, false }, { SidebarItem::dashboard, false } };
    for (const auto& c : cases) {
        const std::string name = SidebarItems::rawValue(c.section).toStdString();
        view->select(c.section);
        QApplication::processEvents();
        // Every case starts with the keyboard in the sidebar; without this, focus left in the
        // search by the first case would decide the next ones.
        sidebar->setFocus();
        QTest::keyClick(sidebar, Qt::Key_F, Qt::ControlModifier);
        // Both widgets are checked, so a shortcut that takes the focus from the sidebar without
        // giving it to the search fails as well.
        EXPECT_EQ(search->hasFocus(), c.searches) << name;
        EXPECT_EQ(sidebar->hasFocus(), !c.searches) << name;
    }
}

// The two windows share nothing but m_settings. The first is destroyed at the end of its block, so
// what the second one shows can only have come from what was stored.
TEST_F(MainWindowTest, FirstAppearanceHonoursTheStartupSectionAndTheHiddenSidebar)
{
    m_settings.setString(QStringLiteral("preferences.startupView"), QStringLiteral("rooms"));
    {
        auto view = makeView();
        view->show();
        EXPECT_EQ(view->selectedItem(), SidebarItem::rooms);
        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.sidebar-toggle"));
        EXPECT_EQ(toggle->toolTip(), QStringLiteral("Masquer la barre latérale"));
        // One click has three effects to check: the sidebar hides, the state is stored for the
        // next launch, and the tooltip turns to what the next click will do.
        toggle->click();
        EXPECT_TRUE(view->isSidebarHidden());
        EXPECT_EQ(m_settings.boolValue(QStringLiteral("sidebar.hidden")), true);
        EXPECT_EQ(toggle->toolTip(), QStringLiteral("Afficher la barre latérale"));
    }
    // Unlike "rooms", the value "reports" does not open a section of that name: the window starts
    // on the dashboard. The sidebar hidden in the first window stays hidden here.
    m_settings.setString(QStringLiteral("preferences.startupView"), QStringLiteral("reports"));
    auto next = makeView();
    next->show();
    EXPECT_TRUE(next->isSidebarHidden());
    EXPECT_EQ(next->selectedItem(), SidebarItem::dashboard);
}

// Both settings are written before the window exists, so the sidebar has had no width on screen
// that it could come back to; the 300 must come from the store.
TEST_F(MainWindowTest, ASidebarHiddenAtLaunchGetsItsStoredWidthWhenShown)
{
    m_settings.setBool(QStringLiteral("sidebar.hidden"), true);
    m_settings.setDouble(QStringLiteral("sidebar.columnWidth"), 300);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(view->isSidebarHidden());
    view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.sidebar-toggle"))->click();
    ASSERT_FALSE(view->isSidebarHidden());
    // The splitter gives the sidebar its width when layout events are handled, so reading it
    // earlier could give an old value.
    QApplication::processEvents();
    EXPECT_EQ(view->sidebar()->width(), 300);
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("sidebar.hidden")), false);
}

// Checks that each kind of selection is put to the holds callback and that refused ids are dropped
// one by one: the students "s" and "gone-s" become just "s", and a refused single id becomes
// empty.
TEST_F(MainWindowTest, HidingAnOptionUnselectsEveryRecordTheStoresNoLongerHold)
{
    QList<NavEntry::Kind> asked;
    auto view = makeView({}, [&asked](MainNavigationView::Dependencies& d) {
        // Answers for a store by the id alone: anything that starts with "gone" is no longer held.
        // The kinds are noted to be checked at the end.
        d.holds = [&asked](NavEntry::Kind kind, const QString& id) {
            asked.append(kind);
            return !id.startsWith(QStringLiteral("gone"));
        };
    });
    view->show();
    NavSelections chosen;
    chosen.students = { QStringLiteral("s"), QStringLiteral("gone-s") };
    chosen.courses = { QStringLiteral("gone-c") };
    chosen.teachers = { QStringLiteral("gone-t"), QStringLiteral("t") };
    chosen.unitId = QStringLiteral("gone-u");
    chosen.sessionId = QStringLiteral("gone-a");
    chosen.evaluationId = QStringLiteral("e");
    view->model().setSelections(chosen);
    TestSupport::await(view->handleActiveOptionsChange());
    // A reference into the window's model, valid while the window lives; it is taken after the
    // change has been awaited.
    const NavSelections& kept = view->model().selections();
    EXPECT_EQ(kept.students, QSet<QString> { QStringLiteral("s") });
    EXPECT_TRUE(kept.courses.isEmpty());
    EXPECT_EQ(kept.teachers, QSet<QString> { QStringLiteral("t") });
    EXPECT_FALSE(kept.unitId);
    EXPECT_FALSE(kept.sessionId);
    EXPECT_EQ(kept.evaluationId, QStringLiteral("e"));
    // Results alone would not prove enough: the evaluation "e" would also be kept if nobody had
    // asked about it. So each of the six kinds must have been asked for.
    for (NavEntry::Kind kind : { NavEntry::Kind::student,
             NavEntry::Kind::course,
             NavEntry::Kind::unit,
             NavEntry::Kind::session,
             NavEntry::Kind::evaluation,
             NavEntry::Kind::teacher }) {
        EXPECT_TRUE(asked.contains(kind)) << int(kind);
    }
}

// The clock stands at 20 October 2024. The session of the 15th is five days old: too recent for
// the default of seven days, overdue once the deadline is three. That of the 16th is four days old
// and counts under three as well.
TEST_F(MainWindowTest, TheOverdueCountFollowsTheDeadlineAndTheEditRightsInputs)
{
    StoreLoads loads;
    AttendanceViewModel::Dependencies deps;
    deps.years = m_years.get();
    deps.options = m_options.get();
    deps.access = m_access.get();
    deps.settings = &m_settings;
    deps.loads = &loads;
    // A fixed clock keeps the ages of the sessions the same whenever the test is run.
    deps.clock = []() { return QDateTime(QDate(2024, 10, 20), QTime(10, 0)); };
    AttendanceViewModel attendance(*m_database, deps);
    const QString course = addCourse(m_active, QStringLiteral("Physique"), QStringLiteral("P1"));
    addSession(course, QStringLiteral("2024-10-15"), false, QStringLiteral("Cinq jours"));
    auto view = makeView({}, [&attendance](MainNavigationView::Dependencies& d) { d.attendance = &attendance; });
    view->show();
    QApplication::processEvents();
    // The session was written straight to the database, so the view model has to be told to count
    // before its answer means anything.
    TestSupport::await(attendance.refreshOverdue());
    EXPECT_EQ(attendance.overdueSessionCount(), 0); // seven days by default

    // No refresh is called from here on: the change of setting must lead to a new count by itself,
    // which arrives later and is therefore polled.
    m_settings.setInt(AttendanceViewModel::confirmDeadlineDaysKey(), 3);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return attendance.overdueSessionCount() == 1; }));

    // A change of what the edit rights read counts again too.
    addSession(course, QStringLiteral("2024-10-16"), false, QStringLiteral("Quatre jours"));
    // The session just added was not announced to the view model, so a count of 2 shows that the
    // database was read again after this setting changed.
    m_settings.setString(QStringLiteral("app.personalTeacherId"), QStringLiteral("quelqu'un"));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return attendance.overdueSessionCount() == 2; }));
}

// Puts seven states into a set of texts. Two states with the same text would leave fewer than
// seven, so the two successes a minute apart must differ, as must the two failures with different
// messages.
TEST(EditAccessKeyTest, TheSyncStateTellsEveryPhaseAndItsDetailApart)
{
    using Phase = SyncService::State::Phase;
    const QDateTime first(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
    const QList<SyncService::State> states {
        { Phase::idle, {}, {} },
        { Phase::pushing, {}, {} },
        { Phase::pulling, {}, {} },
        { Phase::success, first, {} },
        { Phase::success, first.addSecs(60), {} },
        { Phase::failure, {}, QStringLiteral("Serveur injoignable") },
        { Phase::failure, {}, QStringLiteral("Clé refusée") },
    };
    QSet<QString> texts;
    for (const SyncService::State& state : states) {
        texts.insert(EditAccessKey::stateText(state));
    }
    EXPECT_EQ(texts.size(), states.size());
    // A default state has its own fixed text, the plain word "idle".
    EXPECT_EQ(EditAccessKey::stateText({}), QStringLiteral("idle"));
}

// Opening a course in place from a unit puts the unit on the back stack, which is what makes the
// button appear. Going back empties the stack, hides the button and returns to the unit's section.
TEST_F(MainWindowTest, BackButtonNamesTheRecordAndGoesAway)
{
    auto view = makeView();
    view->show();
    auto* back = view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.back"));
    EXPECT_FALSE(back->isVisible());
    view->model().apply({ NavEntry::Kind::unit, QStringLiteral("u") });
    view->model().openInPlace({ NavEntry::Kind::course, QStringLiteral("c") });
    EXPECT_TRUE(back->isVisible());
    // The text names the kind of record the button returns to, and the tooltip puts "Retour : "
    // before the same words.
    EXPECT_EQ(back->text(), QStringLiteral("Unité d'enseignement"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Retour : Unité d'enseignement"));
    back->click();
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(view->selectedItem(), SidebarItem::teachingUnits);

    // The search field shows for the lists that have one and is emptied on a change of section.
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Rechercher une UE…"));
    search->setText(QStringLiteral("algo"));
    // Grades has no search here, so the field is hidden; its text must go too, or "algo" would
    // filter the next list that does have one.
    view->select(SidebarItem::grades);
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(MainWindowTest, ListColumnsKeepTheirSelectionAndReceiveTheirCreateCommands)
{
    // The factory writes to these pointers whenever the window asks for a screen, so they follow
    // the latest one and turn null when it is deleted. They have to be checked again after a
    // change of section.
    QPointer<FakeColumns> grades;
    QPointer<FakeColumns> courses;
    auto view = makeView([&](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item != SidebarItem::grades && item != SidebarItem::courses) {
            return nullptr;
        }
        auto* fake = new FakeColumns(parent);
        (item == SidebarItem::grades ? grades : courses) = fake;
        return fake;
    });
    view->show();
    view->select(SidebarItem::students);
    // Posted while students is on screen: the window must first go to grades, where the screen is
    // made, and then pass the command on, or it would reach nobody.
    m_notifications.post("quillbrookCreateJury");
    EXPECT_EQ(view->selectedItem(), SidebarItem::grades);
    ASSERT_TRUE(grades);
    EXPECT_EQ(grades->created, QStringList { QStringLiteral("jury") });
    m_notifications.post("quillbrookCreateEvaluation");
    // The earlier "jury" is still in the list, which shows that the second command reached the
    // same widget and that being in the section already did not make a new one.
    EXPECT_EQ(grades->created, (QStringList { QStringLiteral("jury"), QStringLiteral("evaluation") }));

    grades->choose({ QStringLiteral("e1") });
    EXPECT_EQ(view->model().selections().evaluationId, QStringLiteral("e1"));
    // The outer parentheses are needed: the preprocessor does not group by braces, and would take
    // the comma inside them for one between macro arguments.
    EXPECT_EQ(view->model().currentEntry(), (NavEntry { NavEntry::Kind::evaluation, QStringLiteral("e1") }));

    view->select(SidebarItem::courses);
    ASSERT_TRUE(courses);
    courses->choose({ QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_EQ(view->model().selections().courses.size(), 2);
    // Lets the detail column be rebuilt for the two courses before its summary is looked for.
    QApplication::processEvents();
    auto* summary = view->currentContent()->findChild<SelectionSummary*>();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->model()->rowCount(), 0); // ids the store does not hold give no row

    // A list that empties its search to show a new record empties the toolbar's too.
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(search);
    search->setText(QStringLiteral("zz"));
    EXPECT_EQ(view->model().searchText(), QStringLiteral("zz"));
    // The signal comes from the list, not from the field, so both the model's text and the field's
    // must be emptied by the window.
    Q_EMIT courses->searchCleared();
    EXPECT_TRUE(view->model().searchText().isEmpty());
    EXPECT_TRUE(search->text().isEmpty());

    // Back in a section left for others, its list is made with the record worked on.
    for (const SidebarItem elsewhere : { SidebarItem::dashboard, SidebarItem::students }) {
        view->select(elsewhere);
        view->select(SidebarItem::grades);
        // The section was left and selected again, so this may be a new widget. Its selection can
        // then only have come from the window, through setSelection.
        ASSERT_TRUE(grades);
        EXPECT_EQ(grades->selection(), QStringList { QStringLiteral("e1") });
        EXPECT_EQ(view->model().currentEntry(), (NavEntry { NavEntry::Kind::evaluation, QStringLiteral("e1") }));
    }
    view->select(SidebarItem::courses);
    const QStringList kept = courses->selection();
    // Compared as sets, because the order in which several ids are handed back is not part of what
    // is promised.
    EXPECT_EQ(QSet<QString>(kept.begin(), kept.end()), (QSet<QString> { QStringLiteral("a"), QStringLiteral("b") }));
}

// A detail screen opens another record through its section: the record on screen goes
// on the back stack; one of another year switches the year first. Typing a search
// leaves the detail column as it is.
TEST_F(MainWindowTest, DetailScreensOpenOtherRecordsThroughTheirSection)
{
    // Refilled by the factory below each time the courses screen is made, which happens again
    // after going back.
    QPointer<FakeColumns> courses;
    auto view = makeView([&](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item != SidebarItem::courses) {
            return nullptr;
        }
        return courses = new FakeColumns(parent);
    });
    view->show();
    view->select(SidebarItem::courses);
    ASSERT_TRUE(courses);
    courses->choose({ QStringLiteral("c1") });
    // Taken after the choice has built its detail, so the comparison after typing shows only what
    // the search caused.
    const int built = courses->detailsBuilt;
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    QTest::keyClicks(search, QStringLiteral("ma"));
    EXPECT_EQ(courses->detailsBuilt, built);

    // Emitted by the list in place of a detail screen's link. The course "c1" must end up as the
    // single entry of the back stack, and the back button must select it again.
    Q_EMIT courses->openRequested(SectionColumns::Record::teacher, QStringLiteral("t1"));
    EXPECT_EQ(view->selectedItem(), SidebarItem::teachers);
    EXPECT_EQ(view->model().currentEntry(), (NavEntry { NavEntry::Kind::teacher, QStringLiteral("t1") }));
    EXPECT_EQ(view->model().backStack(), (QList<NavEntry> { { NavEntry::Kind::course, QStringLiteral("c1") } }));
    view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.back"))->click();
    EXPECT_EQ(view->selectedItem(), SidebarItem::courses);
    EXPECT_EQ(view->model().currentEntry(), (NavEntry { NavEntry::Kind::course, QStringLiteral("c1") }));

    // Going back may have replaced the screen, so the guarded pointer is checked before it is used
    // again.
    ASSERT_TRUE(courses);
    // The third argument names the year of the record. The viewing year changes at once, while the
    // move to grades comes after the reload for that year; hence the check first and the wait
    // after it.
    Q_EMIT courses->openRequested(SectionColumns::Record::evaluation, QStringLiteral("e1"), m_past);
    EXPECT_EQ(m_years->viewingYearId(), m_past);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->selectedItem() == SidebarItem::grades; }));
    EXPECT_EQ(view->model().selections().evaluationId, QStringLiteral("e1"));
}

// The toolbar's search shows only where a screen reads it, and reaches a screen that
// fills the content column through its search slot.
TEST_F(MainWindowTest, TheSearchFieldShowsOnlyWhereSomethingReadsIt)
{
    QPointer<SearchingScreen> teachers;
    auto view = makeView([&](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item == SidebarItem::teachers) {
            return teachers = new SearchingScreen(parent);
        }
        if (item == SidebarItem::courses) {
            return new QWidget(parent);
        }
        return nullptr;
    });
    view->show();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(search);
    view->select(SidebarItem::courses);
    EXPECT_FALSE(search->isVisible());
    view->select(SidebarItem::teachers);
    EXPECT_TRUE(search->isVisible());
    QTest::keyClicks(search, QStringLiteral("du"));
    ASSERT_TRUE(teachers);
    ASSERT_FALSE(teachers->searched.isEmpty());
    // keyClicks sends one character at a time, so the screen may have received "d" first; only the
    // last text is compared.
    EXPECT_EQ(teachers->searched.last(), QStringLiteral("du"));
}

// The search field's clear button follows its text, also when the text comes from the
// section shown (another section's empty search) rather than from the keyboard.
TEST_F(MainWindowTest, TheSearchFieldsClearButtonFollowsTheTextItIsGiven)
{
    auto view = makeView([&](SidebarItem item, QWidget* parent) -> QWidget* {
        if (item == SidebarItem::teachers || item == SidebarItem::students) {
            return new SearchingScreen(parent);
        }
        return nullptr;
    });
    view->show();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("nav.toolbar.search"));
    ASSERT_TRUE(search);
    const auto clearShown = [search]() {
        QTest::qWait(250); // the button fades in and out
        // QLineEdit makes its clear button as a child tool button of its own. It can be visible
        // while faded out, so its opacity is read as well: above one half counts as shown.
        for (QToolButton* button : search->findChildren<QToolButton*>()) {
            if (button->isVisible() && button->property("opacity").toDouble() > 0.5) {
                return true;
            }
        }
        return false;
    };
    view->select(SidebarItem::teachers);
    QTest::keyClicks(search, QStringLiteral("du"));
    EXPECT_TRUE(clearShown());
    // Both sections read the search, so the field itself stays on screen and the text is emptied
    // by the window rather than by a key press.
    view->select(SidebarItem::students);
    ASSERT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(clearShown()) << "an empty field keeps no clear button";
    QTest::keyClicks(search, QStringLiteral("b"));
    EXPECT_TRUE(clearShown());
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_FALSE(clearShown());
}

// The question is still open when askToDeleteYear has been awaited, so the test can read the box
// and answer it afterwards.
TEST_F(MainWindowTest, YearDeletionWithAnUnreadableImpactSaysSoAndDeletesNothingOnCancel)
{
    auto view = makeView();
    view->show();
    // Without this table the year's contents cannot be counted, which forces the path where the
    // impact is unknown.
    exec(QStringLiteral("DROP TABLE jury_grades"));
    const AcademicYear past { m_past, QStringLiteral("2023-2024"), false };
    TestSupport::await(view->yearMenu()->askToDeleteYear(past));
    QMessageBox* box = MessageBoxes::current(view.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Supprimer « 2023-2024 » ?"));
    // Accepts the sentence in either part of the message box, so moving it from one to the other
    // does not fail the test.
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Impossible de déterminer ce que contient cette année"))
        || box->text().contains(QStringLiteral("Impossible de déterminer ce que contient cette année")));
    // Deletion is still offered when the impact is unknown; the message warns but does not forbid.
    ASSERT_TRUE(box->findChild<QPushButton*>(QStringLiteral("nav.year-delete.confirm")));
    auto* cancel = box->findChild<QPushButton*>(QStringLiteral("nav.year-delete.cancel"));
    ASSERT_TRUE(cancel);
    cancel->click();
    // Handles whatever the click set in motion, so that a deletion started by mistake would have a
    // chance to run before the row is counted.
    QApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_years WHERE id = ?"), { m_past }), 1);
}

// A year that holds only course teams is not announced as empty: its confirmation
// counts the team rows that go with it.
TEST_F(MainWindowTest, YearDeletionCountsTheTeamRowsOfAYearWithoutEnrolments)
{
    const QString course = addCourse(m_active, QStringLiteral("Dessin"), QStringLiteral("DES"));
    // The course belongs to the active year, but its three team rows carry the past one. The past
    // year thus has team rows and no course or enrolment of its own.
    for (const char* last : { "Lovelace", "Hopper", "Turing" }) {
        link(course,
            addTeacher(QStringLiteral("Prénom"), QString::fromLatin1(last)),
            m_past,
            QStringLiteral("titulaire"));
    }
    auto view = makeView();
    view->show();
    TestSupport::await(view->yearMenu()->askToDeleteYear(AcademicYear { m_past, QStringLiteral("2023-2024"), false }));
    QMessageBox* box = MessageBoxes::current(view.get());
    ASSERT_TRUE(box);
    const QString said = box->text() + QLatin1Char('\n') + box->informativeText();
    EXPECT_TRUE(said.contains(QStringLiteral("Ceci supprimera définitivement :\n• 3 membres d'équipes de cours")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("aucune donnée"))) << said.toStdString();
    // Cancelling must leave the three rows that the message had just announced as going with the
    // year.
    box->findChild<QPushButton*>(QStringLiteral("nav.year-delete.cancel"))->click();
    QApplication::processEvents();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE year_id = ?"), { m_past }), 3);
}

TEST_F(MainWindowTest, TheYearMenuPromotesTheYearOnScreenIntoAnotherYear)
{
    QList<PromotionTarget> opened;
    auto view = makeView({}, [&opened](MainNavigationView::Dependencies& d) {
        d.openPromotion = [&opened](const PromotionTarget& target, QWidget*) { opened.append(target); };
    });
    view->show();
    auto* button = view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.year"));
    ASSERT_TRUE(button && button->menu());
    // Rebuilds the menu from the current years and edit rights; the promotion submenu is looked up
    // after this because a rebuild may replace it.
    view->yearMenu()->refresh();
    auto* promote = button->menu()->findChild<QMenu*>(QStringLiteral("nav.toolbar.year-promote"));
    ASSERT_TRUE(promote);
    EXPECT_EQ(promote->title(), QStringLiteral("Promouvoir les étudiants vers…"));
    // There are two years and the one on screen is no target for itself, which leaves one entry.
    ASSERT_EQ(promote->actions().size(), 1);
    QAction* earlier = promote->actions().first();
    EXPECT_EQ(earlier->text(), QStringLiteral("2023-2024 — année antérieure"));
    EXPECT_EQ(earlier->objectName(), QStringLiteral("nav.toolbar.year-promote-target.") + m_past);
    earlier->trigger();
    ASSERT_EQ(opened.size(), 1);
    // The ids come target first, but the labels come the other way round: 2024-2025 is the year
    // promoted from and 2023-2024 the one promoted into.
    EXPECT_EQ(opened.first(),
        (PromotionTarget { m_past, m_active, QStringLiteral("2024-2025"), QStringLiteral("2023-2024") }));

    // Without the right to write enrolments, no promotion.
    EditAccess::Loaded locked;
    // A synchronised context with nothing else filled in grants no right to write enrolments.
    // Publishing it replaces the rights worked out in SetUp.
    locked.context.synchronised = true;
    m_access->publish(locked, m_active);
    // The rights are read when the menu is built, so the submenu is looked for after another
    // refresh.
    view->yearMenu()->refresh();
    EXPECT_FALSE(button->menu()->findChild<QMenu*>(QStringLiteral("nav.toolbar.year-promote")));
}

TEST_F(MainWindowTest, CreatingAnExistingLabelOffersToShowThatYear)
{
    auto view = makeView();
    view->show();
    // A label made of spaces is nothing once trimmed: no year is created and no message is shown.
    TestSupport::await(view->yearMenu()->createYear(QStringLiteral("   ")));
    EXPECT_FALSE(MessageBoxes::current(view.get()));

    // The spaces around the label are ignored, so it matches the past year that exists already.
    TestSupport::await(view->yearMenu()->createYear(QStringLiteral("  2023-2024 ")));
    QMessageBox* box = MessageBoxes::current(view.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Année déjà existante"));
    EXPECT_TRUE(box->findChild<QPushButton*>(QStringLiteral("nav.year-duplicate.cancel")));
    auto* select = box->findChild<QPushButton*>(QStringLiteral("nav.year-duplicate.select"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->text(), QStringLiteral("Sélectionner « 2023-2024 »"));
    select->click();
    // The choice takes effect after the click has returned, so the viewing year is polled rather
    // than read at once.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_years->viewingYearId() == m_past; }));
    auto* year = view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.year"));
    EXPECT_EQ(year->text(), QStringLiteral("2023-2024"));
    EXPECT_TRUE(year->toolTip().startsWith(QStringLiteral("Année consultée")));
    // Still the two years of SetUp: neither the blank label nor the duplicate added a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_years")), 2);
}

// Covers an entry that belongs to another year than the one on screen: it cannot be opened at
// once, so the model keeps it until the year has changed.
TEST_F(MainWindowTest, ChangingTheYearUnselectsItsRecordsAndOpensAWaitingEntry)
{
    auto view = makeView();
    view->show();
    view->model().apply({ NavEntry::Kind::teacher, QStringLiteral("t") });
    // The evaluation is placed in the past year while the active one is on screen, so navigate
    // returns the change of year to make instead of opening it.
    const auto change
        = view->model().navigate({ NavEntry::Kind::evaluation, QStringLiteral("e1") }, m_past, m_active, m_active);
    ASSERT_TRUE(change);
    // Applying the change is the caller's part; the window then opens the waiting evaluation by
    // itself once it has followed the year.
    m_years->setViewingYearId(change->viewingYearId);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->selectedItem() == SidebarItem::grades; }));
    EXPECT_EQ(view->model().selections().evaluationId, QStringLiteral("e1"));
    // The one entry is the teacher opened at the start: changing the year must neither lose it nor
    // add a second.
    ASSERT_EQ(view->model().backStack().size(), 1);
    // Set while the year on screen is not the active one.
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("nav.toolbar"))->property("historical").toBool());
}

TEST_F(MainWindowTest, AChangeOfYearRunsTheYearReloadAndACreatedYearTheWholeOne)
{
    int forYear = 0;
    int whole = 0;
    auto view = makeView({}, [&](MainNavigationView::Dependencies& d) {
        d.reloadStores = [&whole]() -> QCoro::Task<> {
            ++whole;
            co_return;
        };
        // Counted apart from the whole reload, so the test can tell which of the two ran.
        d.reloadForYear = [&forYear]() -> QCoro::Task<> {
            ++forYear;
            co_return;
        };
    });
    view->show();
    m_years->setViewingYearId(m_past);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return forYear == 1; }));
    // Checked once the reload for the year has run, so a whole reload started along with it would
    // show here.
    EXPECT_EQ(whole, 0);

    TestSupport::await(view->yearMenu()->createYear(QStringLiteral("2030-2031")));
    // Read straight after the await with no polling: the reload must have run by the time
    // createYear ends, and just once.
    EXPECT_EQ(whole, 1);
}

TEST_F(MainWindowTest, SidebarShowsBadgesAndTooltipsByWidth)
{
    SidebarView sidebar(m_settings, {});
    // Alerts come first and attendance lists second, as the tooltips below show with 3 and 2.
    sidebar.setCounts(3, 2);
    // The row's tooltip depends on the width: at 88 it gives the title with its shortcut, at 200
    // it gives what the count means.
    sidebar.setMetricsWidth(88);
    EXPECT_EQ(sidebar.rowToolTip(SidebarItem::dashboard), QStringLiteral("Tableau de bord (Ctrl+1)"));
    sidebar.setMetricsWidth(200);
    EXPECT_EQ(sidebar.rowToolTip(SidebarItem::alerts), QStringLiteral("3 alerte(s) active(s)"));
    EXPECT_EQ(
        sidebar.rowToolTip(SidebarItem::attendance), QStringLiteral("2 listes à confirmer depuis 7 jours ou plus"));
    sidebar.setCounts(0, 0);
    // With nothing to count at this width there is no tooltip at all, rather than one that reads
    // 0.
    EXPECT_TRUE(sidebar.rowToolTip(SidebarItem::alerts).isEmpty());
    for (int width : { 0, 88, 131, 220 }) {
        sidebar.setCounts(width == 88 ? 4 : 1, 1);
        // A metrics width of 0 is tried on a sidebar of 220 pixels, since a widget with no width
        // would leave nothing to render.
        sidebar.resize(width == 0 ? 220 : width, 600);
        sidebar.setMetricsWidth(width);
        EXPECT_TRUE(TestSupport::saveRender(sidebar, QStringLiteral("sidebar-%1").arg(width), false));
    }
}

// Two substitutes are on offer and one is ticked. Confirming must write that one alone into the
// active year, run the callback once and clear the offer.
TEST_F(MainWindowTest, CarryOverSheetCopiesOnlyTheTickedSubstitutesAndClearsTheOffer)
{
    const QString course = addCourse(m_past, QStringLiteral("Chimie"), QStringLiteral("C1"));
    const QString sub = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    const QString other = addTeacher(QStringLiteral("Alan"), QStringLiteral("Turing"));
    // This row has dates in the past year, which must not follow it into the new one; the count
    // below asks for rows where both are null.
    link(course, sub, m_past, QStringLiteral("suppleant"), QStringLiteral("2023-10-01"), QStringLiteral("2023-12-01"));
    link(course, other, m_past, QStringLiteral("suppleant"));
    const YearService::SuppleantOffer offer { m_past, m_active };
    m_years->setSuppleantOffer(offer);
    int carried = 0;
    {
        CarryOverSuppleantsSheet sheet(offer, *m_years, [&carried]() -> QCoro::Task<> {
            ++carried;
            co_return;
        });
        sheet.show();
        auto* confirm = sheet.findChild<QPushButton*>(QStringLiteral("nav.carry-over.confirm"));
        ASSERT_TRUE(confirm);
        EXPECT_FALSE(confirm->isEnabled());
        // A line is named by teacher and course together, since neither alone would tell two lines
        // apart when a teacher has several courses.
        const QString lineId = QStringLiteral("nav.carry-over.line.") + sub + QLatin1Char(':') + course;
        // The lines are read from the database after the sheet is shown, so the test waits for
        // this one to appear.
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet.findChild<QAbstractButton*>(lineId) != nullptr; }));
        auto* line = sheet.findChild<QAbstractButton*>(lineId);
        EXPECT_FALSE(line->isChecked());
        // Ticked, unticked and ticked again: the confirm button has to follow the number of ticked
        // lines in both directions, not just turn on at the first click.
        line->click();
        EXPECT_TRUE(confirm->isEnabled());
        line->click();
        EXPECT_FALSE(confirm->isEnabled());
        line->click();
        // Called directly rather than through the button, because its task can be awaited and the
        // writes are then known to be done.
        TestSupport::await(sheet.confirm());
        EXPECT_EQ(carried, 1);
        EXPECT_FALSE(sheet.isVisible());
    }
    EXPECT_FALSE(m_years->suppleantOffer());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE year_id = ? AND role = 'suppleant' "
                                   "AND start_date IS NULL AND end_date IS NULL"),
                  { m_active }),
        1);

    // Declining writes nothing and clears the offer as well.
    m_years->setSuppleantOffer(offer);
    {
        CarryOverSuppleantsSheet sheet(offer, *m_years, {});
        sheet.show();
        sheet.findChild<QPushButton*>(QStringLiteral("nav.carry-over.skip"))->click();
    }
    EXPECT_FALSE(m_years->suppleantOffer());
    // The one row is that copied in the first half of the test; declining added no second.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE year_id = ?"), { m_active }), 1);
}

// A line names its teacher and course as they are written, "&" included.
TEST_F(MainWindowTest, CarryOverLinesShowNamesAsWritten)
{
    const QString course = addCourse(m_past, QStringLiteral("Son & lumière"), QStringLiteral("C1"));
    const QString sub = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    link(course, sub, m_past, QStringLiteral("suppleant"));
    const YearService::SuppleantOffer offer { m_past, m_active };
    CarryOverSuppleantsSheet sheet(offer, *m_years, {});
    sheet.show();
    const QString lineId = QStringLiteral("nav.carry-over.line.") + sub + QLatin1Char(':') + course;
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet.findChild<QAbstractButton*>(lineId) != nullptr; }));
    auto* line = sheet.findChild<QAbstractButton*>(lineId);
    // In a button's text a single "&" marks a shortcut letter and is not drawn, while "&&" draws
    // one ampersand. The course name must therefore be escaped, and then the text holds no
    // mnemonic.
    EXPECT_TRUE(QKeySequence::mnemonic(line->text()).isEmpty()) << line->text().toStdString();
    EXPECT_TRUE(QString(line->text())
                    .replace(QStringLiteral("&&"), QStringLiteral("&"))
                    .endsWith(QStringLiteral(" — Son & lumière")))
        << line->text().toStdString();
}

TEST_F(MainWindowTest, CarriedSubstitutesMakeTheCoursePagesReadTheirTeamsAgain)
{
    const QString course = addCourse(m_past, QStringLiteral("Chimie"), QStringLiteral("C1"));
    const QString sub = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    link(course, sub, m_past, QStringLiteral("suppleant"));
    // Declared before the view model and the window, which use it, so that it is destroyed after
    // them.
    StoreLoads loads;
    CoursesViewModel::Dependencies deps;
    deps.years = m_years.get();
    deps.options = m_options.get();
    deps.access = m_access.get();
    deps.settings = &m_settings;
    deps.loads = &loads;
    CoursesViewModel courses(*m_database, deps);
    auto view = makeView({}, [&courses](MainNavigationView::Dependencies& d) { d.courses = &courses; });
    view->show();
    // Nothing opens the sheet here: the window does so itself when an offer appears, and the sheet
    // is then found among its children.
    m_years->setSuppleantOffer(YearService::SuppleantOffer { m_past, m_active });
    CarryOverSuppleantsSheet* sheet = nullptr;
    // The single "=" is intended: the lambda stores the sheet it finds, and its result, null or
    // not, tells whether to go on waiting.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return (sheet = view->findChild<CarryOverSuppleantsSheet*>()); }));
    const QString lineId = QStringLiteral("nav.carry-over.line.") + sub + QLatin1Char(':') + course;
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->findChild<QAbstractButton*>(lineId) != nullptr; }));
    sheet->findChild<QAbstractButton*>(lineId)->click();
    // Compared with a value taken just before, so earlier reads do not matter and exactly one new
    // one is asked for.
    const int before = courses.writes().teamRevision();
    TestSupport::await(sheet->confirm());
    EXPECT_EQ(courses.writes().teamRevision(), before + 1);
}

TEST_F(MainWindowTest, EmptySchoolDarkAndMonochromeDashboardsRender)
{
    {
        auto view = makeView();
        view->show();
        // The average card exists once the dashboard has loaded, so the dark picture does not show
        // a loading state.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&]() { return view->findChild<StatCard*>(QStringLiteral("dashboard.stat.average")) != nullptr; }));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(QPalette::Base, QColor(44, 44, 46));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        dark.setColor(QPalette::PlaceholderText, QColor(160, 160, 165));
        view->setPalette(dark);
        m_settings.setBool(QStringLiteral("preferences.display.monochromeIcons"), true);
        QApplication::processEvents();
        EXPECT_TRUE(TestSupport::saveRender(*view, QStringLiteral("mainwin-dashboard-dark-monochrome"), false));
        // Put back because the windows made further down read the same settings.
        m_settings.setBool(QStringLiteral("preferences.display.monochromeIcons"), false);
    }
    // No year at all: the dashboard says so, the year menu reads "Aucune année".
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Foreign keys are off at this point, so rows of other tables that still refer to these cannot
    // stop the deletion. Removing the years alone would leave the rest of the school behind.
    for (const char* table : { "grades",
             "evaluations",
             "student_enrollments",
             "students",
             "courses",
             "academic_periods",
             "year_level_groups",
             "academic_years" }) {
        // A table name cannot be bound as a parameter, so it is joined to the statement; it comes
        // from the fixed list above.
        exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    }
    // The service still holds the years read in SetUp and must read again to learn that there are
    // none.
    TestSupport::await(m_years->loadYears());
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        auto view = makeView();
        view->resize(size);
        view->show();
        ASSERT_TRUE(TestSupport::waitUntil([&]() {
            return view->currentContent()->findChild<QWidget*>(QStringLiteral("nav.empty-state.action")) != nullptr
                || view->currentContent()->findChildren<QLabel*>().size() > 0;
        }));
        QApplication::processEvents();
        EXPECT_EQ(
            view->findChild<QToolButton*>(QStringLiteral("nav.toolbar.year"))->text(), QStringLiteral("Aucune année"));
        // The content has several labels and their order is not fixed by the test, so one with the
        // right text is enough.
        bool saysNoYear = false;
        for (QLabel* label : view->currentContent()->findChildren<QLabel*>()) {
            saysNoYear = saysNoYear || label->text() == QStringLiteral("Aucune année active");
        }
        EXPECT_TRUE(saysNoYear);
        if (size.width() == 1200) {
            // The message offers the year menu's own entry, which opens its dialogue.
            auto* action = view->currentContent()->findChild<QPushButton*>(QStringLiteral("nav.empty-state.action"));
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->text(), QStringLiteral("Nouvelle année académique…"));
            action->click();
            QDialog* creation = nullptr;
            // The dialogue opens some time after the click. The lambda keeps the pointer it finds
            // and waits until it is also visible.
            ASSERT_TRUE(TestSupport::waitUntil([&]() {
                creation = view->findChild<QDialog*>(QStringLiteral("nav.year-create"));
                return creation && creation->isVisible();
            }));
            // Closes the dialogue without creating a year; left open, it would stand over the
            // window during the walk that follows, and a new year would end the empty state.
            creation->reject();
        }
        auto* list = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
        // Every section is shown with no year and no data, where a screen that counts on having
        // some would fail.
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            QApplication::processEvents();
            EXPECT_TRUE(TestSupport::saveRender(*view,
                QStringLiteral("mainwin-empty-%1x%2-%3")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(SidebarItems::rawValue(SidebarItems::all().at(row))),
                false));
        }
    }
}

} // namespace

#include "MainWindowTest.moc"

namespace {

// A round refused because this computer's data were never joined to the server presents
// the join sheet over the main window only while it is the key window: a request that
// comes while another window, or none, is active is dropped.
TEST_F(MainWindowTest, ARoundThatNeedsAJoinPresentsTheJoinSheetOverTheActiveWindow)
{
    auto secrets = std::make_shared<MemorySecretStore>();
    // The key must be in the store before loadDeviceKey reads it; with the settings below, this
    // makes the service ready to start a round.
    secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), QByteArrayLiteral("cle"));
    m_settings.setBool(QStringLiteral("sync.enabled"), true);
    // The address is the computer's own, so the test does not depend on any outside server.
    m_settings.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://127.0.0.1:9/api/sync.php"));
    // Replaces the service made in SetUp. This must come before makeView, which hands the window a
    // plain pointer that would be left dangling by a later replacement.
    m_sync = std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), secrets);
    TestSupport::await(m_sync->loadDeviceKey());
    QList<QWidget*> presented;
    auto view = makeView({}, [&presented](MainNavigationView::Dependencies& d) {
        d.presentJoin = [&presented](QWidget* window) { presented.append(window); };
    });
    view->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    TestSupport::await(m_sync->syncBothWays());
    // The service did ask for a join, so the empty list below means that the window dropped the
    // request, not that there was none.
    EXPECT_EQ(m_sync->joinRevision(), 1);
    EXPECT_TRUE(presented.isEmpty());

    QApplication::setActiveWindow(view.get());
    TestSupport::await(m_sync->syncBothWays());
    // One entry after two rounds: the second request is presented, and the first, dropped while
    // the other window was active, is not made up for.
    EXPECT_EQ(presented, QList<QWidget*> { view->window() });

    // With no active window at all, nothing is presented either.
    presented.clear();
    other.hide();
    QApplication::setActiveWindow(nullptr);
    // Makes sure that no window is really active; otherwise the empty list below could pass for
    // another reason, or fail for one that has nothing to do with the code under test.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TestSupport::await(m_sync->syncBothWays());
    EXPECT_TRUE(presented.isEmpty());
}

} // namespace
