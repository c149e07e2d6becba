// Switching sections and years in an offscreen main window on the large school: the
// time of each switch until the new content is laid out (the dashboard shows its
// progress until its figures arrive), and of each change of year on the dashboard
// until its new figures are shown (the dashboard's own part of a year switch: the
// whole switch, with every store of the window reloading, is timed by
// SectionScreensBench). Goal: each switch under 100 ms; the median and the
// worst switch are printed as counters. The window is also rendered once per section
// at 1200×800 and at the minimum size into bench/renders for a look by eye.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/Reference.h"
#include "views/shell/DashboardView.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/YearMenu.h"

namespace {

// The window over the large school, with services of its own.
struct Window
{
    QTemporaryDir dir;
    std::shared_ptr<DatabaseQueue> queue;
    Settings settings;
    ActiveOptions options { settings };
    std::unique_ptr<EditAccess> access;
    std::unique_ptr<Branches> branches;
    std::unique_ptr<YearService> years;
    std::unique_ptr<SyncService> sync;
    InvitationOpenRequest invitations;
    AppNotifications notifications;
    std::unique_ptr<DatabaseService> service;
    std::unique_ptr<MainNavigationView> view;

    Window()
    {
        BenchSchool::removeAtExit(dir.path()); // the window is kept for the whole run
        const QString path = dir.filePath(QStringLiteral("switch.db"));
        LargeSchool::copyDatabase(LargeSchool::largeFile(), path);
        // A cached file made before the latest migrations gets them here.
        LargeSchool::migrate(path);
        {
            Database db(path);
            db.execute(QStringLiteral(
                "UPDATE evaluations SET date = (SELECT date(p.start_date, '+' || (abs(random()) % 120) || ' days') "
                "FROM academic_periods p WHERE p.id = evaluations.period_id)"));
        }
        service = std::make_unique<DatabaseService>(
            path, []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); });
        wait(service->setup());
        DatabaseQueue* shared = &service->queue();
        queue = std::shared_ptr<DatabaseQueue>(shared, [](DatabaseQueue*) {});
        access = std::make_unique<EditAccess>(fixedQueue(*queue),
            settings,
            EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
        branches = std::make_unique<Branches>(fixedQueue(*queue), *access, options);
        years = std::make_unique<YearService>(fixedQueue(*queue), settings);
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), std::make_shared<MemorySecretStore>());
        wait(years->loadYears());
        wait(access->refresh());
        MainNavigationView::Dependencies d;
        d.lock = []() {};
        d.invitations = &invitations;
        d.notifications = &notifications;
        d.settings = &settings;
        d.years = years.get();
        d.options = &options;
        d.branches = branches.get();
        d.access = access.get();
        d.sync = sync.get();
        d.dashboardLoader = DashboardStatsLoader::over(fixedQueue(*queue));
        d.reloadStores = []() -> QCoro::Task<> { co_return; };
        view = std::make_unique<MainNavigationView>(std::move(d));
        view->resize(1200, 800);
        view->show();
        settle();
    }

    static void wait(QCoro::Task<> task) { BenchSchool::waitPolling(std::move(task), 5); }

    // Until the layout of the new content has run.
    static void layOut()
    {
        // No event loop runs here: the replaced content is deleted by hand, as the
        // application's loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    // Until the dashboard (when shown) has its figures and the layout has run.
    void settle()
    {
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            auto* dashboard = qobject_cast<DashboardView*>(view->currentContent());
            if (!dashboard || !dashboard->loader()->isLoading()) {
                break;
            }
        }
        layOut();
    }
};

Window& window()
{
    return Reference::once<Window>();
}

void report(benchmark::State& state, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
    }
}

void BM_SwitchSections(benchmark::State& state)
{
    Window& w = window();
    auto* list = w.view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    std::vector<double> times;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % list->count();
        const auto start = std::chrono::steady_clock::now();
        list->setCurrentRow(row);
        Window::layOut();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        w.settle(); // the dashboard's figures, outside the switch
    }
    report(state, times);
}
BENCHMARK(BM_SwitchSections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(110);

// Switches the dashboard's year round the years, timing each switch until the
// figures are laid out.
void switchYearsOnTheDashboard(benchmark::State& state, Window& w)
{
    w.view->select(SidebarItem::dashboard);
    w.settle();
    const QList<AcademicYear> years = w.years->years();
    std::vector<double> times;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % int(years.size());
        const auto start = std::chrono::steady_clock::now();
        w.view->yearMenu()->chooseYear(years.at(index).id);
        w.settle();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
}

void BM_SwitchYearsOnTheDashboard(benchmark::State& state)
{
    switchYearsOnTheDashboard(state, window());
}
BENCHMARK(BM_SwitchYearsOnTheDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void renderEverySection()
{
    Window& w = window();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(folder);
    auto* list = w.view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        w.view->resize(size);
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            w.settle();
            w.view->grab().save(folder
                + QStringLiteral("/large-%1x%2-%3.png")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(SidebarItems::rawValue(SidebarItems::all().at(row))));
        }
    }
    w.view->resize(1200, 800);
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv, renderEverySection);
}
