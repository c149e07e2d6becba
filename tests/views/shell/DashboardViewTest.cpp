#include <gtest/gtest.h>

#include <QApplication>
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
        const auto* loading = dashboard()->findChild<LoadingState*>();
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(loading->isVisibleTo(dashboard()));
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

} // namespace
