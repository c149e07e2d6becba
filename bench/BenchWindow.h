/*
 * Runs an action on the main window and times it until the screen has come to rest. The window's
 * constructor waits for the database setup, hands the shared services and its own stores to one
 * environment, loads the data and only then builds the view. After an action, events are pumped by
 * hand until neither a store nor a visible widget reports loading. The times collected this way
 * are reduced to a median and a worst value in the benchmark's counters.
 */
#pragma once

// The application's main window over the large school, for the benchmarks that show its
// screens: the stores the application makes, over the shared database service opened on
// a copy, loaded as after an unlock, and the window's content in an offscreen window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include "app/AppEnvironment.h"
#include "app/Sections.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/grades/GradesViewModel.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/students/StudentsViewModel.h"
#include "services/sync/SyncService.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchSchool.h"
#include "support/Reference.h"
#include "views/shell/DashboardView.h"
#include "views/shell/MainNavigationView.h"
#include "views/widgets/LoadingState.h"

namespace BenchWindow {

inline void wait(QCoro::Task<> task)
{
    BenchSchool::waitPolling(std::move(task), 5);
}

// The application's stores over the shared services, and the window's content.
struct Window
{
    std::unique_ptr<StudentsViewModel> students;
    std::unique_ptr<CoursesViewModel> courses;
    std::unique_ptr<AttendanceViewModel> attendance;
    std::unique_ptr<GradesViewModel> grades;
    std::unique_ptr<TeachersViewModel> teachers;
    std::unique_ptr<ReportsViewModel> reports;
    std::unique_ptr<ScheduleViewModel> schedule;
    std::unique_ptr<RoomsViewModel> rooms;
    // Holds plain pointers to the stores above and to the shared services; it owns none of them.
    AppEnvironment env;
    // Declared after the stores, so it is destroyed before them: its sections hold pointers to
    // them through the environment.
    std::unique_ptr<MainNavigationView> view;
    // Belongs to the view and is looked up again by makeView, so a copy kept from before that call
    // dangles.
    QListWidget* sidebar = nullptr;

    Window()
    {
        DatabaseService& database = DatabaseService::shared();
        wait(database.setup());
        // The result is dropped here: the call is made for its effect alone, ahead of the stores
        // and their load.
        Branches::shared();
        env.database = &database;
        env.years = &YearService::shared();
        env.settings = &Settings::shared();
        env.options = &ActiveOptions::shared();
        env.access = &EditAccess::shared();
        env.sync = &SyncService::shared();
        env.notifications = &AppNotifications::shared();
        env.queue = sharedQueue();
        students = std::make_unique<StudentsViewModel>(database);
        courses = std::make_unique<CoursesViewModel>(database);
        attendance = std::make_unique<AttendanceViewModel>(database);
        grades = std::make_unique<GradesViewModel>(database);
        teachers = std::make_unique<TeachersViewModel>(database);
        reports = std::make_unique<ReportsViewModel>(database);
        schedule = std::make_unique<ScheduleViewModel>(database);
        rooms = std::make_unique<RoomsViewModel>(database);
        env.students = students.get();
        env.courses = courses.get();
        env.attendance = attendance.get();
        env.grades = grades.get();
        env.teachers = teachers.get();
        env.reports = reports.get();
        env.schedule = schedule.get();
        env.rooms = rooms.get();
        env.openRollCall = [](const QString&) {};
        // Data and access are both waited for before makeView, so the first content is built over
        // loaded stores.
        wait(StoreLoads::shared().loadAfterUnlock());
        wait(EditAccess::shared().refresh());
        makeView();
        settle();
    }

    // The main window's content, on the dashboard, as an unlock shows it.
    void makeView()
    {
        // The old view goes before the new one is built, and the deletions it left pending are
        // carried out at once, so nothing of it lingers into the next measure.
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainNavigationView::Dependencies d;
        d.lock = []() {};
        d.invitations = &InvitationOpenRequest::shared();
        d.notifications = &AppNotifications::shared();
        d.settings = env.settings;
        d.years = env.years;
        d.options = &ActiveOptions::shared();
        d.branches = &Branches::shared();
        d.access = &EditAccess::shared();
        d.sync = &SyncService::shared();
        d.dashboardLoader = DashboardStatsLoader::over(sharedQueue());
        d.reloadStores = []() { return StoreLoads::shared().reloadAreas(); };
        d.reloadForYear = []() { return StoreLoads::shared().reloadAfterYearChange(); };
        d.attendance = env.attendance;
        // The environment is captured by copy: changing env later does not reach a view already
        // made, which needs another makeView.
        d.makeSection = [environment = env](
                            SidebarItem item, QWidget* parent) { return Sections::make(item, environment, parent); };
        view = std::make_unique<MainNavigationView>(std::move(d));
        view->resize(1200, 800);
        // The window must be shown, even offscreen: showsLoading counts only visible widgets and
        // would otherwise miss them.
        view->show();
        sidebar = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    }

    bool storesLoading() const
    {
        // A store added to the window must be listed here too, or settle can return while it is
        // still loading.
        const std::initializer_list<const StoreBase*> stores = { students.get(),
            courses.get(),
            attendance.get(),
            grades.get(),
            teachers.get(),
            reports.get(),
            schedule.get(),
            rooms.get() };
        return std::any_of(stores.begin(), stores.end(), [](const StoreBase* s) { return s->isLoading(); });
    }

    // True while something on screen still waits for its data.
    bool showsLoading() const
    {
        // The dashboard's figures come from a loader of its own, outside the stores, so it is
        // asked separately; for other sections the cast gives null and the test is skipped.
        if (auto* dashboard = qobject_cast<DashboardView*>(view->currentContent());
            dashboard && dashboard->loader()->isLoading()) {
            return true;
        }
        const auto states = view->findChildren<LoadingState*>();
        if (std::any_of(states.begin(), states.end(), [](const QWidget* w) { return w->isVisible(); })) {
            return true;
        }
        const auto labels = view->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            // Matches the French text on screen, so a loading label worded otherwise would not
            // hold settle back.
            return label->isVisible() && label->text().startsWith(QStringLiteral("Chargement"));
        });
    }

    // Until the new content is laid out and nothing waits for its data.
    void settle()
    {
        // There is no time limit: the loop ends only once loading does.
        for (;;) {
            // No event loop runs here: the replaced content is deleted by hand, as the
            // application's loop would.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            // Checked after the events have run, because handling them may itself start a load.
            if (!storesLoading() && !showsLoading()) {
                // The last events may have asked for another layout, which is done here so that it
                // counts in the measured time.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    // Gives -1 for an item not in the list; the row fits the sidebar only while it shows the items
    // in this same order.
    int rowOf(SidebarItem item) const { return int(SidebarItems::all().indexOf(item)); }
};

inline Window& window()
{
    return Reference::once<Window>();
}

// Milliseconds for the action and for everything it sets off until settle returns.
template <typename Action> double timed(Window& w, Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    w.settle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The times are taken by value, so sorting leaves the caller's order alone. With no times, no
// counter is set.
inline void report(benchmark::State& state, std::vector<double> times, const std::string& prefix = {})
{
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        // With an even count this is the upper of the two middle values: for 20 times, index 10,
        // the eleventh smallest.
        state.counters[prefix + "median_ms"] = times.at(times.size() / 2);
        state.counters[prefix + "worst_ms"] = times.back();
    }
}

} // namespace BenchWindow
