// Every screen of the main window as a user meets it, over the large school with its
// personal teacher as the user: each section but the alerts' (which have benchmarks of
// their own), the timetable in both modes, a student record, a course page and a teacher
// page, the year switch, each on a first and a second visit, and the unlock until the
// dashboard shows its figures. Each is timed from the request until the screen is laid out
// with its content: no store loading, no loading state, no "Chargement…" on screen.
// Goals: under 100 ms for a screen, under 1 s for the unlock, at every scale (1, 2 and 4
// times the school, each in a process of its own). Each runs 5 times, or
// QB_SCREEN_ITERATIONS times (e.g. to profile one screen over many runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchWindow.h"
#include "platform/MemoryTuning.h"
#include "platform/SettingsKeys.h"
#include "services/access/CurrentTeacher.h"
#include "support/BenchRun.h"
#include "support/LargeSchool.h"
#include "views/shell/SidebarItem.h"
#include "views/shell/YearMenu.h"
#include "views/timetable/MyScheduleView.h"

namespace {

using BenchWindow::timed;
using BenchWindow::wait;
using BenchWindow::Window;
using BenchWindow::window;

// BM_Screen/<screen>/first: the screen shown for the first time in a window just opened
// on the dashboard (the stores loaded as after an unlock); /second: shown again after
// another section. Each is timed from the request until the screen is laid out with its
// content (no store loading, no loading state, no "Chargement…"); `content_ms` is the
// median of the runs, and for the screens and records `gui_cpu_ms` the median time the
// GUI thread worked meanwhile. The Horaires section is timed in both modes, for the personal
// teacher of the school. The records open from the dashboard; the year switch is
// timed on the dashboard, to a year not shown yet (first) and back (second), each switch
// before it left to end, with `all_areas_ms` until every area's store holds the year and
// `queue_cpu_ms` the processor time the database queue spent meanwhile.

// A screen reached from the dashboard: its section, and for the timetable its mode.
struct Screen
{
    QString name;
    SidebarItem section = SidebarItem::dashboard;
    std::optional<MyScheduleView::Mode> mode;
};

void show(Window& w, const Screen& screen)
{
    w.view->select(screen.section);
    if (screen.mode) {
        // The section opens in the mode it showed last: the mode asked is set at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (auto* schedule = w.view->findChild<MyScheduleView*>()) {
            schedule->setMode(*screen.mode);
        }
    }
}

// Away from the screen: the sidebar's first other section (the dashboard, or the
// students' list for the dashboard itself).
void leave(Window& w, const Screen& screen)
{
    w.view->select(screen.section == SidebarItem::dashboard ? SidebarItem::students : SidebarItem::dashboard);
    w.settle();
}

// The GUI thread's processor time, in ms: what a screen costs that thread, less
// swayed by a busy machine than the wall clock.
double guiCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

std::vector<double> g_guiCpu;

// The processor time the database queue's threads (its connection's and its helpers',
// which take its name) have had, in ms: the work a change asks of the queue, which the
// window waits for, and which a busy machine sways less than the wall clock.
double queueCpuMs()
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("DatabaseQueue")) {
            continue;
        }
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1.0e6;
        }
    }
    return total;
}

void reportContent(benchmark::State& state, const std::vector<double>& times)
{
    state.counters["content_ms"] = Reference::median(times);
    if (!g_guiCpu.empty()) {
        state.counters["gui_cpu_ms"] = Reference::median(g_guiCpu);
        g_guiCpu.clear();
    }
    if (!times.empty()) {
        state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    }
}

void screenVisit(benchmark::State& state, const Screen& screen, bool first)
{
    Window& w = window();
    std::vector<double> times;
    for (auto _ : state) {
        if (first) {
            w.makeView();
            w.settle();
        } else {
            show(w, screen);
            w.settle();
            leave(w, screen);
        }
        const double cpu = guiCpuMs();
        const double ms = timed(w, [&]() { show(w, screen); });
        g_guiCpu.push_back(guiCpuMs() - cpu);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportContent(state, times);
}

// A record opened from the dashboard: the first time in a window just opened, or again.
void recordVisit(benchmark::State& state, NavEntry::Kind kind, const QString& id, bool first)
{
    Window& w = window();
    std::vector<double> times;
    for (auto _ : state) {
        if (first) {
            w.makeView();
        } else {
            w.view->open(NavEntry { kind, id });
            w.settle();
            w.view->select(SidebarItem::dashboard);
        }
        w.settle();
        const double cpu = guiCpuMs();
        const double ms = timed(w, [&]() { w.view->open(NavEntry { kind, id }); });
        g_guiCpu.push_back(guiCpuMs() - cpu);
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportContent(state, times);
}

// Marks the end of the areas' loads: registered after every store, it runs last of them.
QCoro::Task<> markLoaded(bool* loaded)
{
    *loaded = true;
    co_return;
}

// Watches the areas' loads that start after it is made: registered after every store, it
// is reached once each of them has read the year on screen (at `Stage::Later`, once their
// later loads have ended too).
class AreasProbe
{
public:
    explicit AreasProbe(StoreLoads::Stage stage = StoreLoads::Stage::Areas)
    {
        StoreLoads::shared().add(&m_owner, stage, [this]() { return markLoaded(&m_loaded); });
    }
    bool loaded() const { return m_loaded; }

    // Until the areas' stores have all read it (and the screen is laid out again).
    void wait(Window& w) const
    {
        while (!m_loaded) {
            w.settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        w.settle();
    }

private:
    QObject m_owner;
    bool m_loaded = false;
};

// Chooses the year on the dashboard and waits until every area's store holds it and their
// later loads have ended, so that no load of an earlier switch runs into the next one.
void chooseYearAndWait(Window& w, const QString& yearId)
{
    if (YearService::shared().yearOnScreenId() == yearId) {
        w.settle();
        return;
    }
    const AreasProbe probe(StoreLoads::Stage::Later);
    w.view->yearMenu()->chooseYear(yearId);
    probe.wait(w);
}

// The previous year on the dashboard: the first time in a window just opened on the
// active year, or back to it from the active year. `content_ms` ends once the dashboard
// shows the year's figures and no store is loading; `all_areas_ms` once every area's
// store holds the year (the at-risk marks of the students' list, a later load, aside).
void yearVisit(benchmark::State& state, bool first)
{
    Window& w = window();
    const std::optional<AcademicYear> active = YearService::shared().activeYear();
    QString other;
    for (const AcademicYear& year : YearService::shared().years()) {
        if (!active || year.id != active->id) {
            other = year.id;
        }
    }
    std::vector<double> times;
    std::vector<double> allAreas;
    std::vector<double> queueCpu;
    for (auto _ : state) {
        if (active) {
            chooseYearAndWait(w, active->id);
        }
        if (first) {
            w.makeView();
            w.settle();
        } else {
            chooseYearAndWait(w, other);
            chooseYearAndWait(w, active ? active->id : other);
        }
        const AreasProbe probe;
        const double cpu = guiCpuMs();
        const double queue = queueCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const double ms = timed(w, [&]() { w.view->yearMenu()->chooseYear(other); });
        g_guiCpu.push_back(guiCpuMs() - cpu);
        probe.wait(w);
        allAreas.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        queueCpu.push_back(queueCpuMs() - queue);
        if (w.students->viewedYearId() != other) {
            Reference::fail(state, QStringLiteral("the window does not show the chosen year"));
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    if (active) {
        chooseYearAndWait(w, active->id);
    }
    reportContent(state, times);
    state.counters["all_areas_ms"] = Reference::median(allAreas);
    state.counters["queue_cpu_ms"] = Reference::median(queueCpu);
}

// The unlock: every store loads again and the window opens on the dashboard, until the
// dashboard shows its figures and every area's store has its records (`content_ms`);
// `all_loads_ms` also waits for the later loads (the at-risk marks of the students'
// list), which no first screen waits for.
void unlockToDashboard(benchmark::State& state)
{
    Window& w = window();
    std::vector<double> times;
    std::vector<double> allLoads;
    for (auto _ : state) {
        w.view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QObject probe;
        bool areasLoaded = false;
        StoreLoads::shared().add(
            &probe, StoreLoads::Stage::Areas, [&areasLoaded]() { return markLoaded(&areasLoaded); });
        std::optional<QCoro::Task<>> loads;
        const auto start = std::chrono::steady_clock::now();
        const double ms = timed(w, [&]() {
            loads.emplace(StoreLoads::shared().loadAfterUnlock());
            w.makeView();
            while (!areasLoaded) {
                w.settle();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        });
        wait(std::move(*loads));
        allLoads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    reportContent(state, times);
    state.counters["all_loads_ms"] = Reference::median(allLoads);
    state.counters["my_students"] = double(w.students->personalTeacherStudentIds().size());
    state.counters["my_courses"] = double(w.courses->personalTeacherCourseIds().size());
}

// A record of the personal teacher: one of her students or courses, or herself.
QString recordOf(NavEntry::Kind kind)
{
    Window& w = window();
    QStringList ids;
    if (kind == NavEntry::Kind::student) {
        ids = w.students->personalTeacherStudentIds().values();
        for (const Student& student : w.students->students()) {
            ids.append(student.id);
        }
    } else if (kind == NavEntry::Kind::course) {
        ids = w.courses->personalTeacherCourseIds().values();
        for (const Course& course : w.courses->courses()) {
            ids.append(course.id);
        }
    } else {
        if (const std::optional<QString> me = CurrentTeacher::id()) {
            ids.append(*me);
        }
        for (const Teacher& teacher : w.teachers->teachers()) {
            ids.append(teacher.id);
        }
    }
    return ids.value(0);
}

QString benchName(const QString& title)
{
    QString name = title;
    return name.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('\''), QLatin1Char('_'));
}

// The alerts screen has benchmarks of its own.
void registerScreens(int scale)
{
    QList<Screen> screens;
    for (SidebarItem item : SidebarItems::all()) {
        if (item == SidebarItem::alerts) {
            continue;
        }
        if (item == SidebarItem::mySchedule) {
            screens.append({ QStringLiteral("Horaires_enseignants"), item, MyScheduleView::Mode::Teachers });
            screens.append({ QStringLiteral("Horaires_groupes"), item, MyScheduleView::Mode::Groups });
        } else {
            screens.append({ benchName(SidebarItems::title(item)), item, std::nullopt });
        }
    }
    const auto add = [scale](const QString& name, auto run) {
        benchmark::RegisterBenchmark(
            (QStringLiteral("BM_Screen/%1/scale:%2").arg(name).arg(scale)).toStdString().c_str(), run)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(qEnvironmentVariableIsSet("QB_SCREEN_ITERATIONS")
                    ? qEnvironmentVariableIntValue("QB_SCREEN_ITERATIONS")
                    : scale < 4 ? 5
                                : 3);
    };
    for (const Screen& screen : screens) {
        add(screen.name + QStringLiteral("/first"),
            [screen](benchmark::State& state) { screenVisit(state, screen, true); });
        add(screen.name + QStringLiteral("/second"),
            [screen](benchmark::State& state) { screenVisit(state, screen, false); });
    }
    const std::vector<std::pair<QString, NavEntry::Kind>> records { { QStringLiteral("Fiche_étudiant"),
                                                                        NavEntry::Kind::student },
        { QStringLiteral("Page_cours"), NavEntry::Kind::course },
        { QStringLiteral("Page_enseignant"), NavEntry::Kind::teacher } };
    for (const auto& [name, kind] : records) {
        for (const bool first : { true, false }) {
            add(name + (first ? QStringLiteral("/first") : QStringLiteral("/second")),
                [kind = kind, first](benchmark::State& state) { recordVisit(state, kind, recordOf(kind), first); });
        }
    }
    add(QStringLiteral("Année/first"), [](benchmark::State& state) { yearVisit(state, true); });
    add(QStringLiteral("Année/second"), [](benchmark::State& state) { yearVisit(state, false); });
    add(QStringLiteral("Déverrouillage/dashboard"), unlockToDashboard);
}

} // namespace

namespace {

// The program runs once per school size, each in a process of its own (the window's
// services are the application's single ones): without the variable it starts itself
// for each scale in turn with the same options, and fails when one of them does.
constexpr const char* kScaleVariable = "QB_SCREEN_BENCH_SCALE";

int runEveryScale(const QStringList& arguments)
{
    const QList<int> scales
        = qEnvironmentVariable("QB_BENCH_SCALES") == QLatin1String("1") ? QList<int> { 1 } : QList<int> { 1, 2, 4 };
    int status = 0;
    for (int scale : scales) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kScaleVariable), QString::number(scale));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments.mid(1));
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet(kScaleVariable)) {
        return runEveryScale(app.arguments());
    }
    const int scale = qEnvironmentVariableIntValue(kScaleVariable);
    // The shared services read their files from these folders: a fresh copy of the
    // school for each run.
    QTemporaryDir folder;
    qputenv("QUILLBROOK_CONFIG_DIR", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("QUILLBROOK_DATA_DIR", folder.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(folder.filePath(QStringLiteral("data")));
    const QString path = folder.filePath(QStringLiteral("data/quillbrook.db"));
    LargeSchool::copyDatabase(LargeSchool::largeFile({ double(scale) }), path);
    LargeSchool::migrate(path);
    // The school's personal teacher uses the computer: her timetable, students and alerts.
    Settings::shared().setString(QString(SettingsKeys::personalTeacherId), LargeSchool::personalTeacherId(path));
    registerScreens(scale);
    return BenchRun::runAll(argc, argv);
}
