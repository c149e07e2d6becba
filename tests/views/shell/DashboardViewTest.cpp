#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "services/access/EditAccess.h"
#include "services/alerts/AlertCenter.h"
#include "services/core/AppNotifications.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/sync/SyncService.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/shell/DashboardView.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/YearMenu.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"

namespace {

// The dashboard in the main window over a school of two years: one student enrolled
// in the active year, none in the past one.
class DashboardViewTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_active = addYear(QStringLiteral("2024-2025"), true);
        m_past = addYear(QStringLiteral("2023-2024"), false);
        enrol(addStudent(QStringLiteral("Durand"), QStringLiteral("Zoé"), {}), m_active, {});
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue),
            m_settings,
            EditAccess::Inputs {
                []() { return false; }, []() { return std::nullopt; }, []() { return QStringLiteral("2024-10-01"); } });
        m_branches = std::make_unique<Branches>(fixedQueue(*m_queue), *m_access, *m_options);
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        m_sync = std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), std::make_shared<MemorySecretStore>());
        TestSupport::await(m_years->loadYears());
        TestSupport::await(m_access->refresh());

        MainNavigationView::Dependencies d;
        d.lock = []() {};
        d.invitations = &m_invitations;
        d.notifications = &m_notifications;
        d.settings = &m_settings;
        d.years = m_years.get();
        d.options = m_options.get();
        d.branches = m_branches.get();
        d.access = m_access.get();
        d.sync = m_sync.get();
        d.dashboardLoader = DashboardStatsLoader::over(fixedQueue(*m_queue));
        d.reloadStores = [this]() { return storesReload(this); };
        if (m_withAlerts) {
            AlertCenter::Dependencies alerts;
            alerts.queue = fixedQueue(*m_queue);
            alerts.settings = &m_settings;
            m_center = std::make_unique<AlertCenter>(std::move(alerts));
            d.alerts = m_center.get();
        }
        m_view = std::make_unique<MainNavigationView>(std::move(d));
        m_view->resize(1200, 800);
        m_view->show();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return dashboard() && !dashboard()->loader()->isLoading(); }));
    }

    DashboardView* dashboard() const { return qobject_cast<DashboardView*>(m_view->currentContent()); }

    void yearChangeReadsTheFiguresFirstAndOnce()
    {
        ASSERT_EQ(dashboard()->loader()->stats().studentCount, 1);
        m_loadingWhenStoresReload.clear();
        QSignalSpy changes(dashboard()->loader(), &DashboardStatsLoader::changed);

        m_view->yearMenu()->chooseYear(m_past);
        // Until the past year's figures arrive, the active year's are not shown under its name.
        ASSERT_TRUE(dashboard()->loader()->isLoading());
        // The page may be made again meanwhile (the badge counted): one loading state shows.
        const QList<LoadingState*> loadings = dashboard()->findChildren<LoadingState*>();
        EXPECT_TRUE(std::any_of(loadings.cbegin(), loadings.cend(), [this](const LoadingState* loading) {
            return loading->isVisibleTo(dashboard());
        }));
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !dashboard()->loader()->isLoading(); }));
        EXPECT_EQ(m_loadingWhenStoresReload, QList<bool> { true });
        EXPECT_EQ(changes.count(), 2); // one load: started, then published
        EXPECT_EQ(dashboard()->loader()->stats().studentCount, 0);

        m_view->yearMenu()->chooseYear(m_active);
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !dashboard()->loader()->isLoading(); }));
        EXPECT_EQ(dashboard()->loader()->stats().studentCount, 1);
    }

    // The stores' reload, as the window starts it: it notes whether the dashboard's
    // figures were already asked for.
    static QCoro::Task<> storesReload(DashboardViewTest* self)
    {
        self->m_loadingWhenStoresReload.append(self->dashboard() && self->dashboard()->loader()->isLoading());
        co_return;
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
    bool m_withAlerts = false; // the window with an alert centre
    std::unique_ptr<AlertCenter> m_center;
    std::unique_ptr<MainNavigationView> m_view;
    QList<bool> m_loadingWhenStoresReload;
};

// Reads run one after the other: the figures of the new year are asked for before the
// stores reload, once, and show the new year's counts.
TEST_F(DashboardViewTest, ChangingTheYearReadsTheFiguresFirstAndOnce)
{
    yearChangeReadsTheFiguresFirstAndOnce();
}

// A day that does not exist typed in the custom dates stands refused in its field; the
// range read stays the one before.
TEST_F(DashboardViewTest, ARefusedCustomDayLeavesTheRangeAsItWas)
{
    addNamedPeriod(m_active, QStringLiteral("Q1"), QStringLiteral("2024-09-16"), QStringLiteral("2025-01-31"));
    m_view->yearMenu()->chooseYear(m_past);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !dashboard()->loader()->isLoading(); }));
    m_view->yearMenu()->chooseYear(m_active);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !dashboard()->loader()->isLoading(); }));
    auto* period = dashboard()->findChild<QComboBox*>(QStringLiteral("dashboard.stats.period"));
    ASSERT_TRUE(period);
    const int custom = period->findData(QStringLiteral("custom"));
    period->setCurrentIndex(custom);
    Q_EMIT period->activated(custom);
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        return dashboard()->customRange() && !dashboard()->loader()->isLoading()
            && dashboard()->findChild<DateField*>(QStringLiteral("dashboard.stats.to"));
    }));
    const DashboardRange before = *dashboard()->customRange();

    auto* to = dashboard()->findChild<DateField*>(QStringLiteral("dashboard.stats.to"));
    QTest::keyClicks(to, QStringLiteral("31/11/2024"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_TRUE(to->isRefused());
    EXPECT_TRUE(dashboard()->findChild<QLabel*>(QStringLiteral("dashboard.stats.to.refused"))->isVisible());
    EXPECT_EQ(dashboard()->customRange()->to, before.to);
    EXPECT_EQ(dashboard()->customRange()->from, before.from);

    QTest::keyClicks(to, QStringLiteral("30/11/2024"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(dashboard()->customRange()->to, QStringLiteral("2024-11-30"));
}

// The figures on screen follow a change of the data after which the alerts are
// computed again (a round, an import, a store's write), by whoever it was written;
// the kept figures answer while the file is unchanged.
class DashboardWithAlertsTest : public DashboardViewTest
{
protected:
    DashboardWithAlertsTest() { m_withAlerts = true; }
};

// The alerts computed again on the change of year do not bring the other year's figures
// back under the new year's name.
TEST_F(DashboardWithAlertsTest, ChangingTheYearReadsTheFiguresFirstAndOnce)
{
    yearChangeReadsTheFiguresFirstAndOnce();
}

TEST_F(DashboardWithAlertsTest, TheFiguresOnScreenFollowTheData)
{
    DashboardView* shown = dashboard();
    ASSERT_EQ(shown->loader()->stats().studentCount, 1);
    const QString student = Uuid::generate();
    execOnOtherConnection(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at, "
                                         "is_archived) VALUES ('%1', 'N1', 'Nouveau', 'Élève', "
                                         "'2025-09-01T08:00:00Z', 0)")
                              .arg(student));
    execOnOtherConnection(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, outcome) VALUES "
                                         "('%1', '%2', '%3', 'pending')")
                              .arg(Uuid::generate(), student, m_active));
    TestSupport::await(m_center->refresh());
    EXPECT_TRUE(TestSupport::waitUntil(
        [&]() { return !shown->loader()->isLoading() && shown->loader()->stats().studentCount == 2; }));
    EXPECT_EQ(dashboard(), shown);
}

// Tab walks the window without a stop that shows nothing: from the year menu it
// reaches the first quick action, not the page that scrolls them.
TEST_F(DashboardViewTest, TabGoesFromTheToolbarToTheFirstAction)
{
    m_view->activateWindow();
    auto* year = m_view->findChild<QWidget*>(QStringLiteral("nav.toolbar.year"));
    ASSERT_NE(year, nullptr);
    year->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(year->hasFocus());
    QWidget* after = year;
    for (int i = 0; i < 4 && after && after->objectName() != QStringLiteral("dashboard.quick.evaluation"); ++i) {
        QTest::keyClick(after, Qt::Key_Tab);
        after = QApplication::focusWidget();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(qobject_cast<QScrollArea*>(after), nullptr) << after->objectName().toStdString();
    }
    EXPECT_EQ(after->objectName(), QStringLiteral("dashboard.quick.evaluation"));
}

// A school without a year, as after "Commencer sans serveur": the rights are not
// known until the edit access service publishes its first context, and the offer to
// create a year follows that publication.
class DashboardWithoutYearTest : public SchoolFixture
{
};

TEST_F(DashboardWithoutYearTest, TheOfferToCreateAYearFollowsTheFirstRights)
{
    ActiveOptions options(m_settings);
    EditAccess access(fixedQueue(*m_queue),
        m_settings,
        EditAccess::Inputs {
            []() { return false; }, []() { return std::nullopt; }, []() { return QStringLiteral("2024-10-01"); } });
    YearService years(fixedQueue(*m_queue), m_settings);
    TestSupport::await(years.loadYears());
    AppNotifications notifications;
    int opened = 0;
    DashboardView::Dependencies deps;
    deps.loader = DashboardStatsLoader::over(fixedQueue(*m_queue));
    deps.years = &years;
    deps.options = &options;
    deps.access = &access;
    deps.notifications = &notifications;
    deps.settings = &m_settings;
    deps.createYear = [&opened]() { ++opened; };
    DashboardView view(
        deps, [](SidebarItem) {}, [](const QString&) {});
    view.resize(1200, 800);
    view.show();
    const auto offer = [&]() { return view.findChild<QPushButton*>(QStringLiteral("nav.empty-state.action")); };
    // Before the first publication nothing may be edited yet.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view.loader()->isLoading(); }));
    EXPECT_EQ(offer(), nullptr);

    TestSupport::await(access.refresh());
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return offer() != nullptr; }));
    EXPECT_EQ(offer()->text(), QStringLiteral("Nouvelle année académique…"));
    offer()->click();
    EXPECT_EQ(opened, 1);
}

// The dashboard of a year as the unlock opens it: the rights and the count of the
// alerts arrive after its first paint, and neither changes what the page showed.
class DashboardFirstPaintTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        addYear(QStringLiteral("2024-2025"), true);
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue),
            m_settings,
            EditAccess::Inputs {
                []() { return false; }, []() { return std::nullopt; }, []() { return QStringLiteral("2024-10-01"); } });
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        TestSupport::await(m_years->loadYears());
    }

    std::unique_ptr<DashboardView> makeView()
    {
        DashboardView::Dependencies deps;
        deps.loader = DashboardStatsLoader::over(fixedQueue(*m_queue));
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.notifications = &m_notifications;
        deps.settings = &m_settings;
        deps.alertCount = [this]() { return m_alerts; };
        deps.alertsCounted = [this]() { return m_counted; };
        auto view = std::make_unique<DashboardView>(
            deps, [](SidebarItem) {}, [](const QString&) {});
        view->resize(1200, 800);
        view->show();
        return view;
    }

    // The widget named `name` on the page shown, seen or not (a replaced page waits for
    // its deletion).
    template <typename T = QWidget> static T* onPage(const DashboardView& view, const QString& name)
    {
        for (T* found : view.findChildren<T*>(name)) {
            if (found->parentWidget() && found->parentWidget()->isVisibleTo(&view)) {
                return found;
            }
        }
        return nullptr;
    }

    static QStringList quickActions(const DashboardView& view)
    {
        QStringList names;
        for (const FloatingActionButton* button : view.findChildren<FloatingActionButton*>()) {
            if (button->isVisibleTo(&view) && button->objectName().startsWith(QStringLiteral("dashboard.quick."))) {
                names << button->objectName();
            }
        }
        names.sort();
        return names;
    }

    static int titleTop(const DashboardView& view)
    {
        QCoreApplication::processEvents();
        const QLabel* title = onPage<QLabel>(view, QStringLiteral("dashboard.title"));
        return title ? title->mapTo(&view, QPoint(0, 0)).y() : -1;
    }

    AppNotifications m_notifications;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<YearService> m_years;
    int m_alerts = 0;
    bool m_counted = true;
};

// The quick actions follow the rights: none is offered before they are read, then all
// those the rights allow at once.
TEST_F(DashboardFirstPaintTest, TheQuickActionsAppearInOneStep)
{
    std::unique_ptr<DashboardView> view = makeView();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view->loader()->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(quickActions(*view), QStringList());
    EXPECT_EQ(onPage(*view, QStringLiteral("dashboard.title")), nullptr);

    TestSupport::await(m_access->refresh());
    ASSERT_TRUE(m_access->hasLoaded());
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return onPage(*view, QStringLiteral("dashboard.title")) != nullptr; }));
    EXPECT_EQ(quickActions(*view),
        (QStringList { QStringLiteral("dashboard.quick.attendance"),
            QStringLiteral("dashboard.quick.evaluation"),
            QStringLiteral("dashboard.quick.jury"),
            QStringLiteral("dashboard.quick.report") }));
}

// The first count of the alerts fills the banner's kept place, or gives it back when
// nothing waits; a banner never pushes the title down.
TEST_F(DashboardFirstPaintTest, TheFirstCountOfTheAlertsDoesNotPushThePage)
{
    TestSupport::await(m_access->refresh());
    const struct
    {
        int alerts;
        bool banner;
    } cases[] = { { 3, true }, { 1, true }, { 0, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alerts);
        m_alerts = 0;
        m_counted = false;
        std::unique_ptr<DashboardView> view = makeView();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&]() { return !view->loader()->isLoading() && onPage(*view, QStringLiteral("dashboard.title")); }));
        const int before = titleTop(*view);
        EXPECT_EQ(onPage(*view, QStringLiteral("dashboard.alerts.banner")), nullptr);
        const QWidget* slot = onPage(*view, QStringLiteral("dashboard.alerts.slot"));
        EXPECT_TRUE(slot && !slot->isVisibleTo(view.get()));

        m_alerts = c.alerts;
        m_counted = true;
        view->refreshBanner();
        EXPECT_EQ(onPage(*view, QStringLiteral("dashboard.alerts.slot")), nullptr);
        const QWidget* banner = onPage(*view, QStringLiteral("dashboard.alerts.banner"));
        EXPECT_EQ(banner && banner->isVisibleTo(view.get()), c.banner);
        if (c.banner) {
            EXPECT_EQ(titleTop(*view), before);
        } else {
            EXPECT_LT(titleTop(*view), before);
        }
    }
}

} // namespace
