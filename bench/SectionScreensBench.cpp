// Switching sections with the application's own section screens in an offscreen main
// window, over the large school: the stores are the ones the application makes, over the shared
// database service opened on a copy, and loaded as after an unlock. Each switch is
// timed from the sidebar's row change until the new content is laid out and every
// load it started has ended: no store loading, no "Chargement…" left on screen.
// Also timed: a change of year with the dashboard, the students, courses and grades
// sections on screen, until every store of the window (students, courses, grades,
// attendance, teachers, ...) has reloaded on the shared queue and the screen shows
// the new year's data (goal: under 150 ms); and opening a course page, a teacher page
// and a student record from another section. Goal: each section switch under 100 ms; the median and the worst are
// printed as counters, per section and over all of them. Each section is also
// rendered once into bench/renders for a look by eye.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include "app/AppEnvironment.h"
#include "app/Sections.h"
#include "platform/MemoryTuning.h"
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
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/shell/DashboardView.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/YearMenu.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentsListView.h"
#include "views/widgets/LoadingState.h"

namespace {

void wait(QCoro::Task<> task)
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
    AppEnvironment env;
    std::unique_ptr<MainNavigationView> view;
    QListWidget* sidebar = nullptr;

    Window()
    {
        DatabaseService& database = DatabaseService::shared();
        wait(database.setup());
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
        wait(StoreLoads::shared().loadAfterUnlock());
        wait(EditAccess::shared().refresh());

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
        d.attendance = env.attendance;
        d.makeSection = [environment = env](
                            SidebarItem item, QWidget* parent) { return Sections::make(item, environment, parent); };
        view = std::make_unique<MainNavigationView>(std::move(d));
        view->resize(1200, 800);
        view->show();
        sidebar = view->findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
        settle();
    }

    bool storesLoading() const
    {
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
            return label->isVisible() && label->text().startsWith(QStringLiteral("Chargement"));
        });
    }

    // Until the new content is laid out and nothing waits for its data.
    void settle()
    {
        for (;;) {
            // No event loop runs here: the replaced content is deleted by hand, as the
            // application's loop would.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            if (!storesLoading() && !showsLoading()) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }

    int rowOf(SidebarItem item) const { return int(SidebarItems::all().indexOf(item)); }
};

Window& window()
{
    return Reference::once<Window>();
}

template <typename Action> double timed(Window& w, Action&& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    w.settle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::vector<double> times, const std::string& prefix = {})
{
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters[prefix + "median_ms"] = times.at(times.size() / 2);
        state.counters[prefix + "worst_ms"] = times.back();
    }
}

// Every section in turn, from the one before it in the sidebar.
void BM_SwitchSections(benchmark::State& state)
{
    Window& w = window();
    std::vector<double> times;
    std::map<int, std::vector<double>> bySection;
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % w.sidebar->count();
        const double ms = timed(w, [&]() { w.sidebar->setCurrentRow(row); });
        times.push_back(ms);
        bySection[row].push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
    for (const auto& [section, sectionTimes] : bySection) {
        report(state, sectionTimes, SidebarItems::rawValue(SidebarItems::all().at(section)).toStdString() + "_");
    }
}
BENCHMARK(BM_SwitchSections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(110);

// The students section with every class group open (hundreds of rows on screen),
// from the rooms section each time.
void BM_SwitchToStudentsWithEveryGroupOpen(benchmark::State& state)
{
    Window& w = window();
    w.view->select(SidebarItem::students);
    w.settle();
    if (auto* list = w.view->findChild<StudentsListView*>()) {
        QSet<QString> ids;
        for (const Student& student : w.students->students()) {
            ids.insert(student.id);
        }
        list->model().expandSectionsOf(ids);
    }
    w.settle();
    std::vector<double> times;
    for (auto _ : state) {
        w.sidebar->setCurrentRow(w.rowOf(SidebarItem::rooms));
        w.settle();
        const double ms = timed(w, [&]() { w.sidebar->setCurrentRow(w.rowOf(SidebarItem::students)); });
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
    if (auto* list = w.view->findChild<StudentsListView*>()) {
        state.counters["rows"] = list->model().rowCount();
    }
}
BENCHMARK(BM_SwitchToStudentsWithEveryGroupOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A change of year with a section's screen on screen, until every store has reloaded
// and the new year's rows are shown.
void switchYears(benchmark::State& state, SidebarItem section)
{
    Window& w = window();
    w.view->select(section);
    w.settle();
    const QList<AcademicYear> years = YearService::shared().years();
    std::vector<double> times;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % int(years.size());
        const QString chosen = years.at(index).id;
        const double ms = timed(w, [&]() { w.view->yearMenu()->chooseYear(chosen); });
        if (YearService::shared().yearOnScreenId() != chosen || w.students->viewedYearId() != chosen) {
            Reference::fail(state, QStringLiteral("the window does not show the chosen year"));
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
    state.counters["students"] = double(w.students->students().size());
}
void BM_SwitchYearsOnTheDashboard(benchmark::State& state)
{
    switchYears(state, SidebarItem::dashboard);
}
// The stores' reload alone: the rooms section reads none of the reloaded rows.
void BM_SwitchYearsOnRooms(benchmark::State& state)
{
    switchYears(state, SidebarItem::rooms);
}
void BM_SwitchYearsOnStudents(benchmark::State& state)
{
    switchYears(state, SidebarItem::students);
}
void BM_SwitchYearsOnCourses(benchmark::State& state)
{
    switchYears(state, SidebarItem::courses);
}
void BM_SwitchYearsOnGrades(benchmark::State& state)
{
    switchYears(state, SidebarItem::grades);
}
BENCHMARK(BM_SwitchYearsOnTheDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SwitchYearsOnRooms)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SwitchYearsOnStudents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SwitchYearsOnCourses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SwitchYearsOnGrades)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// Where a year switch's time goes: each store's reload for the year on screen, and
// every registered reload of the areas together (what a year switch waits for).
void BM_ReloadEachStore(benchmark::State& state)
{
    Window& w = window();
    w.view->select(SidebarItem::rooms);
    w.settle();
    const std::vector<std::pair<std::string, StoreBase*>> stores { { "students", w.students.get() },
        { "courses", w.courses.get() },
        { "attendance", w.attendance.get() },
        { "grades", w.grades.get() },
        { "teachers", w.teachers.get() },
        { "reports", w.reports.get() },
        { "schedule", w.schedule.get() },
        { "rooms", w.rooms.get() } };
    std::map<std::string, std::vector<double>> byStore;
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& entry : stores) {
            StoreBase* store = entry.second;
            byStore[entry.first].push_back(timed(w, [store]() { wait(store->loadAfterUnlock()); }));
        }
        const double ms = timed(w, []() { wait(StoreLoads::shared().reloadAreas()); });
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times, "areas_");
    for (const auto& [name, storeTimes] : byStore) {
        report(state, storeTimes, name + "_");
    }
}
BENCHMARK(BM_ReloadEachStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a record from the dashboard: its section with the record in the detail
// column, until the record's page has read what it shows.
void openRecords(benchmark::State& state, NavEntry::Kind kind, QStringList ids)
{
    Window& w = window();
    if (const std::optional<AcademicYear> active = YearService::shared().activeYear()) {
        w.view->yearMenu()->chooseYear(active->id);
    }
    w.settle();
    std::vector<double> times;
    int index = 0;
    for (auto _ : state) {
        w.view->select(SidebarItem::dashboard);
        w.settle();
        const NavEntry entry { kind, ids.at(index++ % ids.size()) };
        const double ms = timed(w, [&]() { w.view->open(entry); });
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
}
QStringList firstIds(const QList<QString>& ids)
{
    return ids.mid(0, 5);
}
void BM_OpenCoursePage(benchmark::State& state)
{
    QStringList ids;
    for (const Course& course : window().courses->courses()) {
        ids.append(course.id);
    }
    openRecords(state, NavEntry::Kind::course, firstIds(ids));
}
void BM_OpenTeacherPage(benchmark::State& state)
{
    QStringList ids;
    for (const Teacher& teacher : window().teachers->teachers()) {
        ids.append(teacher.id);
    }
    openRecords(state, NavEntry::Kind::teacher, firstIds(ids));
}
void BM_OpenStudentRecord(benchmark::State& state)
{
    QStringList ids;
    for (const Student& student : window().students->students()) {
        ids.append(student.id);
    }
    openRecords(state, NavEntry::Kind::student, firstIds(ids));
}
BENCHMARK(BM_OpenCoursePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenTeacherPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenStudentRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Each section once, with its screen, into bench/renders for a look by eye.
void renderEverySection()
{
    Window& w = window();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(folder);
    for (int row = 0; row < w.sidebar->count(); ++row) {
        w.sidebar->setCurrentRow(row);
        w.settle();
        w.view->grab().save(
            folder + QStringLiteral("/screens-%1.png").arg(SidebarItems::rawValue(SidebarItems::all().at(row))));
    }
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The shared services read their files from these folders: a fresh copy of the
    // school for each run.
    QTemporaryDir folder;
    qputenv("QUILLBROOK_CONFIG_DIR", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("QUILLBROOK_DATA_DIR", folder.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(folder.filePath(QStringLiteral("data")));
    const QString path = folder.filePath(QStringLiteral("data/quillbrook.db"));
    LargeSchool::copyDatabase(LargeSchool::largeFile(), path);
    LargeSchool::migrate(path);
    return BenchRun::runAll(argc, argv, renderEverySection);
}
