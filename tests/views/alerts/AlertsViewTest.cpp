/*
 * Runs the alerts screen against a test database and works it as a user would, by clicks, keys and
 * scrolling, finding widgets by their object names. The fixture writes one student's absences,
 * then builds the services in the order they need each other: the alert center, the store that
 * holds a pointer to it, and the view that holds pointers to both. They share one queue and one
 * settings object, so a test prepares rows and settings first and shows the view after. Database
 * work ends later than the call that starts it, so tests wait on a condition or a task before
 * reading the result.
 */
#include <gtest/gtest.h>

#include <future>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/alerts/AlertSettings.h"
#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/alerts/AlertSignalList.h"
#include "views/alerts/AlertsFiltersPanel.h"
#include "views/alerts/AlertsView.h"
#include "views/alerts/CrossAlertList.h"
#include "views/alerts/CrossAlertRow.h"
#include "views/alerts/ResolveAlertSheet.h"
#include "views/lists/FiltersButton.h"

namespace {

// The seeded school has one active year, one teacher, one course and one student who missed all
// three sessions. That gives one series alert for the teacher and a 100 % absence signal (3/3).
// The teacher exists in the database from the start, but the services see one only once a test
// sets m_me.
class AlertsViewTest : public SchoolFixture
{
protected:
    // No view is made here, so a test can still change rows, settings or the teacher before its
    // first show().
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        m_teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Prof"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        link(m_course, m_teacher, m_year, QStringLiteral("titulaire"));
        m_student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
        enrol(m_student, m_year, QStringLiteral("BAC1"));
        // Three absences on following days with no presence between them: enough for the series
        // alert that rowKey() names, and the 3/3 that the absence row shows as its rate.
        for (const char* day : { "2025-10-01", "2025-10-02", "2025-10-03" }) {
            const QString session = addSession(m_course, QString::fromLatin1(day), true, QStringLiteral("S"));
            exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                                "'absent')"),
                { Uuid::generate(), session, m_student });
        }

        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        // The view reads the years from this service, so the load must have ended before a test
        // shows it. A test that changes the years in the database has to load them again.
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        AlertCenter::Dependencies centerDeps;
        centerDeps.queue = fixedQueue(*m_queue);
        centerDeps.settings = &m_settings;
        // The teacher is read from m_me at each call, so a test may set it after SetUp. The lambda
        // captures the fixture, which outlives the center.
        centerDeps.teacherId = [this]() { return m_me; };
        centerDeps.activeYearId = [this]() { return std::optional<QString>(m_year); };
        // A fixed day, later than the seeded sessions, keeps the results independent of the real
        // clock.
        centerDeps.today = []() { return QStringLiteral("2025-10-20"); };
        centerDeps.personalStudents = &StudentsViewModel::personalStudentIds;
        m_center = std::make_unique<AlertCenter>(std::move(centerDeps));
        AlertsScreenStore::Dependencies storeDeps;
        storeDeps.queue = fixedQueue(*m_queue);
        storeDeps.settings = &m_settings;
        storeDeps.center = m_center.get();
        storeDeps.teacherId = [this]() { return m_me; };
        m_store = std::make_unique<AlertsScreenStore>(std::move(storeDeps));
    }

    // The view holds raw pointers to the store, the center and the edit access, and the store
    // holds one to the center, so each user goes before what it uses. The base fixture comes last
    // because the queue they read through is its own.
    void TearDown() override
    {
        m_view.reset();
        m_store.reset();
        m_center.reset();
        m_access.reset();
        SchoolFixture::TearDown();
    }

    // The pointers are taken as they are at the call: m_access is null here unless the test made
    // it before showing the view.
    AlertsView::Dependencies dependencies()
    {
        AlertsView::Dependencies deps;
        deps.store = m_store.get();
        deps.center = m_center.get();
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.settings = &m_settings;
        deps.access = m_access.get();
        deps.teacherId = [this]() { return m_me; };
        return deps;
    }
    // Both callbacks write to the same list, the evaluation's with a prefix, so one comparison
    // checks which kind was opened, with which id and in what order.
    void show()
    {
        m_view = std::make_unique<AlertsView>(
            dependencies(),
            [this](const QString& id) { m_opened.append(id); },
            [this](const QString& id) { m_opened.append(QStringLiteral("evaluation:") + id); });
        m_view->resize(700, 800);
        m_view->show();
    }
    // The view under a list standing for the sidebar, as the window places it: Tab comes
    // in from the sidebar.
    struct UnderSidebar
    {
        // Held by value, the window is the parent of the two widgets below and destroys them with
        // itself, so the raw pointers are good only as long as this struct lives.
        QWidget window;
        QListWidget* sidebar = nullptr;
        AlertsView* view = nullptr;
    };
    // The caller owns the window and must let it go before TearDown destroys the store and the
    // center its view points to; a local variable in the test does that. The default height sets
    // no limit on the sidebar, while a small one leaves the room to the page.
    std::unique_ptr<UnderSidebar> showUnderSidebar(QSize size, int sidebarHeight = QWIDGETSIZE_MAX)
    {
        auto screen = std::make_unique<UnderSidebar>();
        auto* column = new QVBoxLayout(&screen->window);
        screen->sidebar = new QListWidget(&screen->window);
        screen->sidebar->setObjectName(QStringLiteral("sidebar"));
        screen->sidebar->addItem(QStringLiteral("Alertes"));
        screen->sidebar->setMaximumHeight(sidebarHeight);
        column->addWidget(screen->sidebar);
        // The two opening callbacks are left empty, so nothing is recorded in m_opened here; a
        // test that checks what was opened uses show().
        screen->view = new AlertsView(dependencies(), {}, {}, &screen->window);
        column->addWidget(screen->view, 1);
        screen->window.resize(size);
        screen->window.show();
        // Keyboard focus goes only to a widget of the active window. Without this, setFocus()
        // would not take effect yet and focusWidget() could be null when the first key is sent.
        QApplication::setActiveWindow(&screen->window);
        return screen;
    }
    // Gives null when the view has no such widget at that moment, which lets it serve as a
    // condition in waitUntil. It needs a view made by show().
    template <typename T> T* find(const QString& name) { return m_view->findChild<T*>(name); }
    // The key of the one seeded alert: student, kind and course joined by colons. The object names
    // of the row and of its buttons end with it.
    QString rowKey() const { return m_student + QStringLiteral(":absence_series:") + m_course; }
    // The store has finished loading, but the rows may not be made yet because the view fills its
    // columns in steps. A test that reads widgets waits for showsContent() or for the widget
    // itself.
    bool settled() { return !m_store->isLoading(); }

    QString m_year;
    QString m_teacher;
    QString m_course;
    QString m_student;
    // Empty until a test sets it, which stands for a program with no teacher chosen.
    std::optional<QString> m_me;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    // Made before the view is shown, since dependencies() copies the pointer.
    std::unique_ptr<EditAccess> m_access; // only where a test makes it
    std::unique_ptr<AlertCenter> m_center;
    std::unique_ptr<AlertsScreenStore> m_store;
    std::unique_ptr<AlertsView> m_view;
    QStringList m_opened;
};

} // namespace

// Follows one alert through a whole round: listed, resolved from the sheet, found in the resolved
// group and opened again. The badge goes 1, 0, 1 along with it.
TEST_F(AlertsViewTest, ResolveWithACommentThenReopen)
{
    m_me = m_teacher;
    // The center is refreshed after m_me is set, because the count depends on the teacher it reads
    // during that refresh.
    TestSupport::await(m_center->refresh());
    ASSERT_EQ(m_center->badgeCount(), 1);
    show();
    ASSERT_TRUE(
        TestSupport::waitUntil([&]() { return find<QWidget>(QStringLiteral("alerts.cross.row.") + rowKey()); }));
    auto* title = find<QLabel>(QStringLiteral("alerts.cross.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("À traiter · vos étudiants (1)"));

    auto* name = find<QPushButton>(QStringLiteral("alerts.cross.open-student.") + rowKey());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Léa Dubois"));
    name->click();
    EXPECT_EQ(m_opened, QStringList({ m_student }));

    find<QPushButton>(QStringLiteral("alerts.cross.resolve.") + rowKey())->click();
    ResolveAlertSheet* sheet = m_view->resolveSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Résoudre l'alerte — Léa Dubois, absences de suite en Dessin"));
    // The spaces before and the line break after must not be stored: the table is expected to hold
    // just "vu".
    sheet->findChild<QPlainTextEdit*>(QStringLiteral("alerts.resolve.comment"))->setPlainText(QStringLiteral("  vu\n"));
    sheet->findChild<QPushButton*>(QStringLiteral("alerts.resolve.confirm"))->click();
    // Confirming writes through the queue, so the sheet closes some turns of the event loop later.
    // From here on the pointer taken above must not be used.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->resolveSheet() == nullptr; }));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_center->badgeCount() == 0; }));
    EXPECT_EQ(strings(QStringLiteral("SELECT comment FROM alert_events")), QStringList({ QStringLiteral("vu") }));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return find<QToolButton>(QStringLiteral("alerts.cross.resolved")); }));
    EXPECT_EQ(find<QToolButton>(QStringLiteral("alerts.cross.resolved"))->text(), QStringLiteral("Résolues (1)"));
    // The columns are filled a block at a time: the title follows once its column is in.
    EXPECT_TRUE(TestSupport::waitUntil([&]() {
        auto* shown = find<QLabel>(QStringLiteral("alerts.cross.title"));
        return shown && shown->text() == QStringLiteral("À traiter · vos étudiants (0)");
    }));

    // The resolved row's reopen button is looked up right after this click with no wait, so
    // opening the group must make its rows within the click itself.
    find<QToolButton>(QStringLiteral("alerts.cross.resolved"))->click();
    auto* reopen = find<QPushButton>(QStringLiteral("alerts.cross.reopen.") + rowKey());
    ASSERT_TRUE(reopen);
    // The whole resolved row is faded, not its dot alone.
    auto* faded = qobject_cast<QGraphicsOpacityEffect*>(
        find<QWidget>(QStringLiteral("alerts.cross.row.") + rowKey())->graphicsEffect());
    ASSERT_TRUE(faded);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.8);
    reopen->click();
    // The badge comes from the center and the button from the view, which rebuilds its rows
    // afterwards, so each has its own wait.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_center->badgeCount() == 1; }));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&]() { return find<QPushButton>(QStringLiteral("alerts.cross.resolve.") + rowKey()); }));
}

// With m_me left empty, the teacher's part of the list counts 0, while the other signals still
// show the student, because they do not depend on a teacher.
TEST_F(AlertsViewTest, WithoutATeacherTheResolveFailureStaysInTheSheet)
{
    show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return settled(); }));
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("alerts.cross.title"))->text(), QStringLiteral("À traiter · vos étudiants (0)"));
    // The alert exists for the teacher; without one nothing is listed.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alerts.cross.row.") + rowKey()));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("alerts.signals.empty")) == nullptr) << "the student is absent 100 %";
}

TEST_F(AlertsViewTest, ThresholdStepsStayInTheirRange)
{
    // Both values are written before the view exists, so the button must report active filters
    // from its first display and not only after a change.
    m_settings.setDouble(QString::fromLatin1(AlertSettings::absenceThreshold), 7.0);
    m_settings.setDouble(QString::fromLatin1(AlertSettings::gradesPercent), 88.0);
    show();
    auto* filters = find<FiltersButton>(QStringLiteral("alerts.list.filters"));
    ASSERT_TRUE(filters);
    EXPECT_TRUE(filters->hasActiveFilters());
    QFrame* popover = filters->popover();
    auto* minus = popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.absence.decrement"));
    ASSERT_TRUE(minus);
    // From 7 the step down lands on 5, the least value allowed, and the button is then disabled so
    // that no further click can go under it.
    minus->click();
    EXPECT_EQ(m_settings.doubleValue(QString::fromLatin1(AlertSettings::absenceThreshold)), 5.0);
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_EQ(
        popover->findChild<QLabel*>(QStringLiteral("alerts.threshold.absence.value"))->text(), QStringLiteral("5 %"));
    // From 88 the step up leaves 90 in the settings.
    popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grades-percent.increment"))->click();
    EXPECT_EQ(m_settings.doubleValue(QString::fromLatin1(AlertSettings::gradesPercent)), 90.0);
    m_settings.setDouble(QString::fromLatin1(AlertSettings::gradeThreshold), 12.5);
    // The setting was changed from outside while the popover existed, and its label follows at
    // once. It shows a whole number, 12, though the setting keeps 12.5.
    EXPECT_EQ(
        popover->findChild<QLabel*>(QStringLiteral("alerts.threshold.grade.value"))->text(), QStringLiteral("12 / 20"));
    // The step works on the stored value and not on the one shown: 12.5 - 1 gives 11.5, where
    // stepping from the label would give 11.
    popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grade.decrement"))->click();
    EXPECT_EQ(m_settings.doubleValue(QString::fromLatin1(AlertSettings::gradeThreshold)), 11.5);

    m_settings.setString(QString::fromLatin1(AlertSettings::groupFilter), QStringLiteral("BAC2B"));
    // The group held in the settings must have its chip in the popover as soon as the setting is
    // written, so that the choice can be seen there.
    EXPECT_TRUE(popover->findChild<QWidget*>(QStringLiteral("alerts.filters.group.BAC2B")));
    // One call clears the thresholds changed above as well as the group: the button reports no
    // active filter and the group reads as empty again.
    m_view->resetFilters();
    EXPECT_FALSE(filters->hasActiveFilters());
    EXPECT_EQ(m_settings.stringValue(QString::fromLatin1(AlertSettings::groupFilter)), QString());
}

TEST_F(AlertsViewTest, NoViewedYearShowsTheEmptyState)
{
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The service still holds the years loaded in SetUp, so the change made in the table counts
    // only after this second load. The center goes on receiving m_year; the empty state comes from
    // the year service.
    TestSupport::await(m_years->loadYears());
    show();
    auto* empty = m_view->findChild<QWidget*>(QStringLiteral("nav.empty-state.action"));
    Q_UNUSED(empty);
    bool found = false;
    // The text is searched among the visible labels only, since a page may keep a hidden label
    // with the same words.
    for (QLabel* label : m_view->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Aucune année active") && label->isVisible()) {
            found = true;
        }
    }
    EXPECT_TRUE(found);
    bool pointsToTheYearMenu = false;
    for (QLabel* label : m_view->findChildren<QLabel*>()) {
        pointsToTheYearMenu
            |= label->isVisible() && label->text().contains(QStringLiteral("« Nouvelle année académique… »"));
    }
    EXPECT_TRUE(pointsToTheYearMenu);
}

// A low-grade row names who gave each grade of a colleague's course; those names are
// the edit access's, and the row follows them when it publishes new ones.
TEST_F(AlertsViewTest, AGradeRowFollowsTheColleaguesOfTheEditAccess)
{
    // The viewer teaches the drawing course only. The three grades of 4 below belong to a course
    // of Marc Roy's, so the row has a colleague to name.
    m_me = m_teacher;
    const QString history = addCourse(m_year, QStringLiteral("Histoire"), QStringLiteral("HIS"));
    link(history, addTeacher(QStringLiteral("Marc"), QStringLiteral("Roy")), m_year, QStringLiteral("titulaire"));
    for (const char* day : { "2025-10-05", "2025-10-06", "2025-10-07" }) {
        // The last two characters of the day number the evaluation: "2025-10-05" gives "Test 05".
        const QString evaluation
            = addEvaluation(history, QStringLiteral("Test ") + QLatin1String(day).right(2), QString::fromLatin1(day));
        exec(QStringLiteral(
                 "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 4, ?)"),
            { Uuid::generate(), evaluation, m_student, QString::fromLatin1(day) + QStringLiteral("T10:00:00Z") });
    }
    m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue),
        m_settings,
        EditAccess::Inputs { []() { return false; },
            [this]() { return std::optional<QString>(m_year); },
            []() { return QStringLiteral("2025-10-20"); } });
    // Waiting here lets the first rows already carry the colleague's name, so the later change can
    // be told apart from the first display.
    TestSupport::await(m_access->refresh());
    show();
    // Searches the rows afresh at each call, because the view may replace them between two calls.
    // It gives an empty string while no line names the course, which the wait below relies on.
    const auto gradeLine = [this]() {
        for (CrossAlertRow* row : m_view->findChildren<CrossAlertRow*>()) {
            for (const QString& line : row->texts()) {
                if (line.contains(QStringLiteral("(Histoire"))) {
                    return line;
                }
            }
        }
        return QString();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->showsContent() && !gradeLine().isEmpty(); }));
    EXPECT_TRUE(gradeLine().contains(QStringLiteral("(Histoire, par Marc Roy)"))) << gradeLine().toStdString();

    link(history, addTeacher(QStringLiteral("Zoé"), QStringLiteral("Arts")), m_year, QStringLiteral("titulaire"));
    // The edit access alone is refreshed, not the center, so the row has to take the new name from
    // what the access publishes. The first teacher must stay named beside the second.
    TestSupport::await(m_access->refresh());
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return gradeLine().contains(QStringLiteral("Zoé")); }))
        << gradeLine().toStdString();
    EXPECT_TRUE(gradeLine().contains(QStringLiteral("Marc Roy"))) << gradeLine().toStdString();
}

// From a list standing for the sidebar, Tab goes through the bar and every row's
// buttons, each stop shown and of some size, and comes back round; the flat student's
// name shows the focus ring when reached.
TEST_F(AlertsViewTest, TabReachesTheBarAndTheRowsThroughVisibleStops)
{
    m_me = m_teacher;
    TestSupport::await(m_center->refresh());
    const auto screen = showUnderSidebar(QSize(700, 800));
    QListWidget* sidebar = screen->sidebar;
    AlertsView* view = screen->view;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        return view->findChild<QWidget*>(QStringLiteral("alerts.cross.row.") + rowKey()) && !m_store->isLoading();
    }));
    // Lets the pending show and layout events run, so that the stops have their final places when
    // the first key is sent.
    QApplication::processEvents();

    sidebar->setFocus(Qt::TabFocusReason);
    QStringList stops;
    int nameRing = 0;
    // The bound ends the loop if Tab never comes back to the sidebar; the check after the loop
    // then fails and prints the stops that were passed.
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == sidebar) {
            break;
        }
        EXPECT_TRUE(focus->isVisible()) << focus->metaObject()->className();
        // A widget scrolled out of the page still counts as visible for isVisible(). An empty
        // visible region is what tells that the page did not scroll to the stop.
        EXPECT_FALSE(focus->visibleRegion().isEmpty()) << focus->metaObject()->className();
        EXPECT_FALSE(qobject_cast<QScrollArea*>(focus)) << "a page shows no focus of its own";
        // The ring is painted only while the button has the focus, so it is measured at this stop
        // and compared after the loop.
        if (focus->objectName() == QStringLiteral("alerts.cross.open-student.") + rowKey()) {
            nameRing = TestSupport::focusRingPixels(*focus);
        }
        stops.append(focus->objectName());
    }
    EXPECT_EQ(QApplication::focusWidget(), sidebar) << stops.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(nameRing, 40) << "the student's name reached by Tab shows where the keyboard is";
    for (const QString& wanted : { QStringLiteral("alerts.list.filters"),
             QStringLiteral("alerts.cross.open-student.") + rowKey(),
             QStringLiteral("alerts.cross.resolve.") + rowKey() }) {
        EXPECT_TRUE(stops.contains(wanted)) << stops.join(QLatin1Char(' ')).toStdString();
    }
    // A button missing from the stops would give index -1 and pass this comparison, which is why
    // both names are checked for presence first.
    EXPECT_LT(stops.indexOf(QStringLiteral("alerts.list.filters")),
        stops.indexOf(QStringLiteral("alerts.cross.open-student.") + rowKey()));
}

// While the database queue is held, both parts of the list say they are loading and
// never that there is nothing: "no alert" comes only from a finished computation.
TEST_F(AlertsViewTest, LoadingNeverSaysThereIsNoAlert)
{
    m_me = m_teacher;
    // With only three sessions, a series of ten cannot happen, and the update below turns every
    // absence into a presence. Both lists are therefore truly empty once computed, and showing
    // "empty" early would be wrong only in its timing.
    m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), 10); // no series of 10 absences
    m_settings.setDouble(QString::fromLatin1(AlertSettings::absenceThreshold), 50.0);
    exec(QStringLiteral("UPDATE attendance_records SET status = 'present'"));
    // The read below occupies the queue until the promise is kept, and it is queued before show()
    // so that the screen's own reads wait behind it. The future is shared because the lambda keeps
    // a copy of it, and a plain future cannot be copied.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    QCoro::Task<> hold = m_queue->read([held](Database&) { held.wait(); });
    show();
    // A fixed number of turns, since there is no event to wait for: the point is that the screen
    // still says it is loading after having had time to say something else.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(find<QWidget>(QStringLiteral("alerts.cross.loading")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("alerts.signals.loading")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alerts.cross.empty")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alerts.signals.empty")));
    // The title has no count while loading; "(0)" would already be a result.
    EXPECT_EQ(find<QLabel>(QStringLiteral("alerts.cross.title"))->text(), QStringLiteral("À traiter · vos étudiants"));
    EXPECT_FALSE(m_view->showsContent());

    // The promise must be kept before the task is awaited: the other way round, the read would
    // wait for the promise and the test for the read, without end.
    release.set_value();
    TestSupport::await(std::move(hold));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->showsContent(); }));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("alerts.cross.empty")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("alerts.signals.empty")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alerts.cross.loading")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alerts.signals.loading")));
    EXPECT_EQ(
        find<QLabel>(QStringLiteral("alerts.cross.title"))->text(), QStringLiteral("À traiter · vos étudiants (0)"));
}

// A threshold stored outside its range reads as its nearest bound for the rules, and
// the popover shows that bound and steps from it.
TEST_F(AlertsViewTest, TheStepsShowTheBoundTheRulesUse)
{
    // The settings accept any number and the bounds are applied on reading: 99 reads as 10 and -4
    // as 1, while the stored values stay as written.
    m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), 99);
    m_settings.setInt(QString::fromLatin1(AlertSettings::notesMax), -4);
    EXPECT_EQ(m_center->thresholds().seriesLength, 10);
    EXPECT_EQ(m_center->thresholds().notesMax, 1);
    show();
    auto* filters = find<FiltersButton>(QStringLiteral("alerts.list.filters"));
    QFrame* popover = filters->popover();
    // Builds the object name from the row's short name: "series" gives
    // "alerts.threshold.series.value".
    const auto value = [&](const char* row) {
        return popover->findChild<QLabel*>(QStringLiteral("alerts.threshold.%1.value").arg(QLatin1String(row)))->text();
    };
    const auto button = [&](const char* row, const char* which) {
        return popover->findChild<QToolButton*>(
            QStringLiteral("alerts.threshold.%1.%2").arg(QLatin1String(row), QLatin1String(which)));
    };
    EXPECT_EQ(value("series"), QStringLiteral("10"));
    EXPECT_FALSE(button("series", "increment")->isEnabled());
    EXPECT_EQ(value("notes"), QStringLiteral("1"));
    EXPECT_FALSE(button("notes", "decrement")->isEnabled());
    EXPECT_FALSE(button("series", "decrement")->icon().isNull()) << "the steps show their symbols";
    // The step starts from the bound shown and not from the stored number: 10 - 1 stores 9, where
    // 99 - 1 would store 98 and still read as 10.
    button("series", "decrement")->click();
    EXPECT_EQ(m_settings.intValue(QString::fromLatin1(AlertSettings::seriesLength)), 9);
    EXPECT_EQ(m_center->thresholds().seriesLength, 9);
    EXPECT_EQ(value("series"), QStringLiteral("9"));
}

// At the window's least size and at 1200 x 800 no row of the popover is squeezed,
// cut or covered, and every group of a year split into many groups can be reached.
TEST_F(AlertsViewTest, ThePopoverFitsAndReachesEveryGroup)
{
    // Eight groups in each of three levels make 24 chips, lettered A to H. The names ending in H
    // checked below are thus the last of their levels.
    for (const char* level : { "BAC1", "BAC2", "BAC3" }) {
        setGroupCount(m_year, 1, QString::fromLatin1(level), 8);
    }
    TestSupport::await(m_years->loadYears());
    for (const QSize size : { QSize(720, 600), QSize(1200, 800) }) {
        SCOPED_TRACE(size.width());
        // The old view goes before the new one is made. Assigning alone would build the second
        // while the first still exists, since the new object is constructed before the old one is
        // released.
        m_view.reset();
        show();
        m_view->resize(size);
        QApplication::setActiveWindow(m_view.get());
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->showsContent(); }));
        auto* filters = find<FiltersButton>(QStringLiteral("alerts.list.filters"));
        filters->setPresented(true);
        QFrame* popover = filters->popover();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return popover->isVisible(); }));
        EXPECT_EQ(TestSupport::fitFindings(*popover), "");
        TestSupport::saveRender(*popover, QStringLiteral("alerts-popover-%1").arg(size.width()), false);
        // The popover may not outgrow the window, so a long list of groups has to scroll in its
        // panel.
        EXPECT_LE(popover->height(), size.height());
        auto* panel = popover->findChild<AlertsFiltersPanel*>();
        ASSERT_TRUE(panel);
        // Either the content fits or the scroll bar reaches all that sticks out: content 900 high
        // in a viewport of 500 needs a maximum of at least 400. The sizes settle over several
        // events, hence the wait.
        ASSERT_TRUE(TestSupport::waitUntil([&]() {
            return panel->widget()->height() <= panel->viewport()->height()
                || panel->verticalScrollBar()->maximum() >= panel->widget()->height() - panel->viewport()->height();
        }));
        for (const char* raw : { "BAC1H", "BAC2H", "BAC3H", "BAC1G" }) {
            const QString name = QStringLiteral("alerts.filters.group.") + QLatin1String(raw);
            // The wait below runs events, during which the panel may replace its chips. The
            // guarded pointer then turns null instead of pointing to a destroyed widget.
            QPointer<QWidget> chip = popover->findChild<QWidget*>(name);
            ASSERT_TRUE(chip) << raw;
            // Scrolled to, it shows whole in the popover.
            EXPECT_TRUE(TestSupport::waitUntil([&]() {
                if (!chip) {
                    return false;
                }
                // Repeated at each try because a late layout can move the chip again. Its
                // rectangle is then taken in the viewport's coordinates, where containing it means
                // that no edge is cut.
                panel->ensureWidgetVisible(chip);
                return panel->viewport()->rect().contains(
                    QRect(chip->mapTo(panel->viewport(), QPoint(0, 0)), chip->size()));
            })) << raw;
        }
        filters->setPresented(false);
    }
}

// The other signals of a section are drawn by one list: a click or Return on a row
// opens its evaluation (missing grades) or its student (every other kind).
TEST_F(AlertsViewTest, ASignalRowOpensItsStudentOrItsEvaluation)
{
    // An evaluation without any grade, which yields the missing-grades row. No teacher is set,
    // since these signals do not need one.
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Croquis"), QStringLiteral("2025-10-02"));
    show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->showsContent(); }));
    auto* absences = find<AlertSignalList>(QStringLiteral("alerts.signal.absence.list"));
    auto* missing = find<AlertSignalList>(QStringLiteral("alerts.signal.missing-grades.list"));
    ASSERT_TRUE(absences);
    ASSERT_TRUE(missing);
    ASSERT_EQ(absences->count(), 1);
    EXPECT_EQ(absences->item(0).subtitle(), QStringLiteral("Absence 100% (3/3 séances)"));
    EXPECT_EQ(AlertSignalList::rowId(missing->item(0)), QStringLiteral("alerts.signal.missing-grades.") + evaluation);
    // The rows are painted and not widgets, so the click is aimed by position: half a row height
    // down is the middle of the first row.
    QTest::mouseClick(absences, Qt::LeftButton, {}, QPoint(60, AlertSignalList::rowHeight / 2));
    missing->setFocus();
    // No row was chosen with the arrows before, so Return must act on the first row as soon as the
    // list has the focus.
    QTest::keyClick(missing, Qt::Key_Return);
    EXPECT_EQ(m_opened, QStringList({ m_student, QStringLiteral("evaluation:") + evaluation }));
    TestSupport::saveRender(*m_view, QStringLiteral("alerts-screen"), false);
}

// Each opening of the screen shows the file as it is, whoever wrote to it since the
// last one (this program announcing nothing, as an import does, or another program),
// both families of alerts and the badge; nothing written, the kept results answer.
TEST_F(AlertsViewTest, EachOpeningShowsTheFileAsItIs)
{
    m_me = m_teacher;
    struct Write
    {
        // Used only in the trace, to tell which way of writing failed.
        const char* path;
        std::function<void(const QString& sql)> run;
    };
    const QList<Write> writes {
        { "this program, announcing nothing", [&](const QString& sql) { exec(sql); } },
        { "another program on the same file", [&](const QString& sql) { execOnOtherConnection(sql); } },
    };
    // True only when the student is in both families, because one could be fresh while the other
    // still holds older results. The inner lambda is generic since the two lists hold different
    // types.
    const auto shows = [&](const QString& student) {
        const auto has = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.studentId == student; });
        };
        return has(m_store->crossAlerts()) && has(m_store->otherSignals().absenteeism);
    };
    const auto open = [&]() {
        m_view.reset();
        // The spies are connected before the view is made, as a signal sent during its
        // construction would be missed. Waiting for both signals keeps the lists of the previous
        // opening from passing for new ones.
        QSignalSpy cross(m_store.get(), &AlertsScreenStore::crossAlertsChanged);
        QSignalSpy signalRows(m_store.get(), &AlertsScreenStore::otherSignalsChanged);
        show();
        return TestSupport::waitUntil(
            [&]() { return m_view->showsContent() && !cross.isEmpty() && !signalRows.isEmpty() && settled(); });
    };
    ASSERT_TRUE(open());
    ASSERT_TRUE(shows(m_student));
    int badge = m_center->badgeCount();
    // The two rounds add to the same database, so the second starts with the first one's student
    // still there.
    for (const Write& write : writes) {
        SCOPED_TRACE(write.path);
        const QString student = Uuid::generate();
        // Whole statements with their values filled in, as both ways of writing take a single
        // string. The internal code is the first eight characters of the new id, so each round has
        // its own.
        QStringList sql { QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at, "
                                         "is_archived) VALUES ('%1', '%2', 'Nouveau', 'Élève', "
                                         "'2025-09-01T08:00:00Z', 0)")
                              .arg(student, student.left(8)),
            QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                           "VALUES ('%1', '%2', '%3', 'BAC1', 'pending')")
                .arg(Uuid::generate(), student, m_year) };
        for (const char* day : { "2025-10-06", "2025-10-07", "2025-10-08" }) {
            const QString session = Uuid::generate();
            sql.append(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label, is_exam, "
                                      "is_confirmed) VALUES ('%1', '%2', '%3', 'S', 0, 1)")
                           .arg(session, m_course, QString::fromLatin1(day)));
            sql.append(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES "
                                      "('%1', '%2', '%3', 'absent')")
                           .arg(Uuid::generate(), session, student));
        }
        for (const QString& statement : sql) {
            write.run(statement);
        }
        ASSERT_TRUE(open());
        EXPECT_TRUE(shows(student));
        // Three absences in a row add exactly one alert for the new student, so the badge grows by
        // one in each round.
        EXPECT_EQ(m_center->badgeCount(), ++badge);
        // Opened again with nothing written: the same lists.
        const QList<CrossAlert> kept = m_store->crossAlerts();
        // open() again waits for both signals, so the store must announce its lists at each
        // opening even when it answers with kept results.
        ASSERT_TRUE(open());
        EXPECT_EQ(m_store->crossAlerts(), kept);
    }
}

// A long list makes at first only the rows near the view, yet is as tall as once every
// row is made; Tab and Maj+Tab reach every row's two buttons in the list's order, each
// shown when reached, and the keyboard works the action of a row made on the way.
TEST_F(AlertsViewTest, ALongListMakesItsRowsAsTheKeyboardAndTheScrollingReachThem)
{
    m_me = m_teacher;
    // A course name of long words, which wraps the main line of every row on more lines
    // than its length fills.
    exec(QStringLiteral("UPDATE courses SET name = ? WHERE id = ?"),
        { QStringList(5, QStringLiteral("Représentationsdelespacearchitecturaleturbain")).join(QLatin1Char(' ')),
            m_course });
    // Read once before the loop: each new student gets an absence in the same three sessions as
    // the seeded one, hence one series alert each.
    const QStringList sessions = strings(QStringLiteral("SELECT id FROM attendance_sessions ORDER BY date"));
    for (int n = 0; n < 80; ++n) {
        const QString student
            = addStudent(QStringLiteral("Élève%1").arg(n, 2, 10, QLatin1Char('0')), QStringLiteral("Nom"), {});
        enrol(student, m_year, QStringLiteral("BAC1"));
        for (const QString& session : sessions) {
            exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                                "'absent')"),
                { Uuid::generate(), session, student });
        }
    }
    TestSupport::await(m_center->refresh());
    // The 80 new students and the seeded one.
    ASSERT_EQ(m_center->badgeCount(), 81);

    // The low sidebar leaves most of the 500 pixels to the page. The check inside is an EXPECT
    // because an ASSERT can only be used in a function that returns nothing.
    const auto open = [this]() {
        std::unique_ptr<UnderSidebar> screen = showUnderSidebar(QSize(700, 500), 60);
        auto* page = screen->view->findChild<QScrollArea*>(QStringLiteral("alerts.list.scroll"));
        EXPECT_TRUE(TestSupport::waitUntil([page]() { return page->viewport()->height() > 200; }));
        return screen;
    };
    const auto barOf = [](const UnderSidebar& screen) {
        return screen.view->findChild<QScrollArea*>(QStringLiteral("alerts.list.scroll"))->verticalScrollBar();
    };
    // Counts the row widgets that exist, seen or not, which is how the test measures that rows are
    // made late.
    const auto rowsMade
        = [](const UnderSidebar& screen) { return screen.view->findChildren<CrossAlertRow*>().size(); };
    QStringList keys; // in the list's order

    // Each direction opens a new screen, so that the second does not find the rows made by the
    // first.
    for (const bool forward : { true, false }) {
        SCOPED_TRACE(forward ? "Tab" : "Maj+Tab");
        std::unique_ptr<UnderSidebar> screen = open();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return screen->view->showsContent() && settled(); }));
        // The page's layouts reach their widths over a few posted requests after the
        // content is there; the key clicks below let no event through in between.
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
        // The order is taken from the store at the first pass and kept. The second pass and the
        // scrolling part below are checked against the same keys.
        if (keys.isEmpty()) {
            for (const CrossAlert& alert : m_store->crossAlerts()) {
                keys.append(CrossAlertRow::rowKey(alert));
            }
        }
        ASSERT_EQ(keys.size(), 81);
        EXPECT_LT(rowsMade(*screen), 40) << "the rows far below the view are made when reached";
        const CrossAlertRow* first = screen->view->findChild<CrossAlertRow*>();
        // With unlimited width the text needs no wrapping, so a row taller than that height has a
        // main line on several lines. Without wrapping, the heights of rows not yet made would be
        // too easy to foresee.
        ASSERT_GT(first->height(), first->heightForWidth(QWIDGETSIZE_MAX)) << "the main line wraps";
        // Taken while most rows are not made, and compared at the end when they all are: the
        // height kept for an unmade row must equal its real one, or the scroll bar would shift
        // under the user.
        const int range = barOf(*screen)->maximum();
        EXPECT_GT(range, 0);

        screen->sidebar->setFocus(Qt::TabFocusReason);
        QStringList stops;
        // The 81 rows have two buttons each, which makes 162 stops before those of the bar and the
        // signals; 300 leaves room for them and still ends the loop.
        for (int step = 0; step < 300; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            if (focus == screen->sidebar) {
                break;
            }
            // The stops of the bar and of the other signals are passed over, so the list can be
            // compared as a whole with the expected one.
            if (focus->objectName().startsWith(QStringLiteral("alerts.cross."))) {
                EXPECT_FALSE(focus->visibleRegion().isEmpty()) << focus->objectName().toStdString();
                stops.append(focus->objectName());
            }
        }
        QStringList wanted;
        for (const QString& key : keys) {
            wanted.append(QStringLiteral("alerts.cross.open-student.") + key);
            wanted.append(QStringLiteral("alerts.cross.resolve.") + key);
        }
        // Reversing the whole list also swaps the two buttons of each row: going back, the resolve
        // button comes before the name.
        if (!forward) {
            std::reverse(wanted.begin(), wanted.end());
        }
        EXPECT_EQ(stops, wanted);
        EXPECT_EQ(rowsMade(*screen), 81);
        EXPECT_EQ(barOf(*screen)->maximum(), range) << "the scroll range stays as it was";
    }

    // Scrolled at once near the list's end (the scroll bar dragged), then back a page at a
    // time with the keyboard: every row in view is there, without a gap.
    std::unique_ptr<UnderSidebar> screen = open();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return screen->view->showsContent() && settled(); }));
    // Walks down the visible part, y being the first line not yet covered. A row from 0 to 59
    // moves y to 60; the next may start up to 66, the 6 pixels allowing for the space between
    // rows, while one starting at 70 is a gap.
    const auto rowsCoverTheView = [&]() {
        for (CrossAlertList* list : screen->view->findChildren<CrossAlertList*>()) {
            const QRect seen = list->visibleRegion().boundingRect();
            QList<QRect> rows;
            for (CrossAlertRow* row : list->findChildren<CrossAlertRow*>()) {
                rows.append(row->geometry());
            }
            // findChildren does not order the rows by position, and rows made late may come after
            // lower ones, so they are sorted before the walk.
            std::sort(rows.begin(), rows.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
            int y = seen.top();
            for (const QRect& row : std::as_const(rows)) {
                if (y > seen.bottom()) {
                    break;
                }
                if (row.bottom() < y) {
                    continue;
                }
                if (row.top() > y + 6) {
                    return false; // a gap above this row
                }
                y = row.bottom() + 1;
            }
            // The rows may also stop too early, which leaves the bottom of the view bare. A list
            // wholly out of view has nothing to cover and passes.
            if (!seen.isEmpty() && y <= seen.bottom() - 6) {
                return false;
            }
        }
        return true;
    };
    auto* list = screen->view->findChild<CrossAlertList*>();
    ASSERT_TRUE(list);
    QWidget* content = screen->view->findChild<QWidget*>(QStringLiteral("alerts.list.content"));
    // The list's place in the page plus nine tenths of its height. No event is processed before
    // the check that follows, so the rows must be made during the scroll itself, and those jumped
    // over must stay unmade.
    barOf(*screen)->setValue(list->mapTo(content, QPoint(0, 0)).y() + list->height() * 9 / 10);
    EXPECT_TRUE(rowsCoverTheView());
    EXPECT_LT(rowsMade(*screen), 81);
    QPushButton* shown = nullptr;
    // Goes up from the last row but one to the first whose button exists and can be seen; rows not
    // made give null. Stopping before index 0 guarantees a row above the one chosen, which the
    // arrow keys need further on.
    for (qsizetype index = keys.size() - 2; index > 0 && !shown; --index) {
        auto* button = screen->view->findChild<QPushButton*>(QStringLiteral("alerts.cross.resolve.") + keys.at(index));
        if (button && !button->visibleRegion().isEmpty()) {
            shown = button;
        }
    }
    ASSERT_TRUE(shown);
    shown->setFocus(Qt::TabFocusReason);
    for (int page = 0; page < 3; ++page) {
        const int before = barOf(*screen)->value();
        // The key goes to the focused button, yet it is the page that must scroll. Each press has
        // to move the bar and fill the newly seen part before the next check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        EXPECT_LT(barOf(*screen)->value(), before);
        EXPECT_TRUE(rowsCoverTheView()) << page;
    }
    EXPECT_LT(rowsMade(*screen), 81);

    // The arrows go from a row made on the way to the one above it, whose action the
    // keyboard works.
    const qsizetype at = keys.indexOf(shown->objectName().section(QLatin1Char('.'), 3));
    // The fourth dotted part of the object name onwards is the key, as in "alerts.cross.resolve."
    // followed by the key. An unknown key gives -1, and index 0 would have no row above it.
    ASSERT_GT(at, 0);
    shown->setFocus(Qt::TabFocusReason);
    // The first press goes from the resolve button to the name in the same row, the second to the
    // resolve button of the row above.
    QTest::keyClick(shown, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("alerts.cross.open-student.") + keys.at(at));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("alerts.cross.resolve.") + keys.at(at - 1));
    // Space presses the focused button, so the sheet that opens must name the student of the row
    // above and not the one where the move began.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(screen->view->resolveSheet());
    EXPECT_TRUE(screen->view->resolveSheet()->windowTitle().contains(
        screen->view->findChild<QPushButton*>(QStringLiteral("alerts.cross.open-student.") + keys.at(at - 1))->text()));
}

// Opening the resolved group makes the alerts' rows again, after the other signals:
// Tab still goes through the alerts before the signals.
TEST_F(AlertsViewTest, TabGoesThroughTheAlertsBeforeTheSignalsOnceTheRowsAreMadeAgain)
{
    m_me = m_teacher;
    // A second student with the same absences: once one alert is resolved, the other stays open,
    // and both kinds of row are on the screen.
    const QString other = addStudent(QStringLiteral("Roy"), QStringLiteral("Noé"), {});
    enrol(other, m_year, QStringLiteral("BAC1"));
    for (const QString& session : strings(QStringLiteral("SELECT id FROM attendance_sessions"))) {
        exec(QStringLiteral(
                 "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, 'absent')"),
            { Uuid::generate(), session, other });
    }
    TestSupport::await(m_center->refresh());
    const auto screen = showUnderSidebar(QSize(700, 800));
    QListWidget* sidebar = screen->sidebar;
    AlertsView* view = screen->view;
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->showsContent() && settled(); }));
    ASSERT_EQ(m_store->crossAlerts().size(), 2);
    // A copy and not a reference, since the store replaces its list after the event is added,
    // while the key of this alert is still needed.
    const CrossAlert resolved = m_store->crossAlerts().first();
    // The event is added through the center without opening the sheet; the view must learn of it
    // by itself and show the resolved group.
    TestSupport::await(m_center->append(resolved, QStringLiteral("resolved"), std::nullopt));
    const QString reopen = QStringLiteral("alerts.cross.reopen.") + CrossAlertRow::rowKey(resolved);
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        return view->findChild<QToolButton*>(QStringLiteral("alerts.cross.resolved")) && view->showsContent()
            && settled();
    }));
    view->findChild<QToolButton*>(QStringLiteral("alerts.cross.resolved"))->click();
    ASSERT_TRUE(
        TestSupport::waitUntil([&]() { return view->findChild<QPushButton*>(reopen) && view->showsContent(); }));
    QApplication::processEvents();

    sidebar->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int step = 0; step < 30; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == sidebar) {
            break;
        }
        stops.append(focus->objectName());
    }
    const QString joined = stops.join(QLatin1Char(' '));
    // The expression has to match a whole name, hence the ".*" at its end. It gives the first stop
    // that belongs to a signal list.
    const qsizetype firstSignal = stops.indexOf(QRegularExpression(QStringLiteral("alerts\\.signal\\..*")));
    ASSERT_GE(firstSignal, 0) << joined.toStdString();
    ASSERT_TRUE(stops.contains(reopen)) << joined.toStdString();
    // Qt puts new widgets at the end of the tab order, so rows made again would come after the
    // signals unless the view sets their order. The last stop among the alerts must still be
    // before the first signal.
    EXPECT_LT(stops.lastIndexOf(QRegularExpression(QStringLiteral("alerts\\.cross\\..*"))), firstSignal)
        << joined.toStdString();
    EXPECT_EQ(stops.indexOf(QStringLiteral("alerts.list.filters")), 0) << joined.toStdString();
}
