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
#include <QTemporaryDir>

#include "BenchWindow.h"
#include "platform/MemoryTuning.h"
#include "support/BenchRun.h"
#include "support/LargeSchool.h"
#include "views/shell/YearMenu.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentsListView.h"

namespace {

using BenchWindow::report;
using BenchWindow::timed;
using BenchWindow::wait;
using BenchWindow::Window;
using BenchWindow::window;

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
