// The alerts screen as a user opens it, over the large school with a personal
// teacher set in the benchmark's own settings: the school's personal teacher (about
// a thousand students at 1x), and, in the benchmarks named `most-students`, the
// teacher who has the most students in the active year.
// Each opening makes the screen's store and view as the window does, shows the view
// at 1200 x 800 and runs the event loop until both parts of the list show a finished
// result with every row built (`content_ms`, the median). `first` is the first
// opening after the database is opened; `second` a later one, the database's pages
// then in memory. Also timed: a step of the grade threshold in the popover until the
// other signals show the new result (`threshold_ms`).
//
// An event-loop latency probe runs meanwhile: a zero timer, re-armed at each firing,
// records the longest stretch between two firings (`busy_ms`, the longest time the
// window's thread did not answer). Goals: opening under 300 ms at 1x, growing at most
// linearly to 4x; the longest stretch under 50 ms; a threshold change under 300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/alerts/AlertSettings.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/alerts/AlertsView.h"
#include "views/lists/FiltersButton.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest stretch the event loop of this thread leaves a zero timer waiting.
class LatencyProbe
{
public:
    LatencyProbe()
    {
        m_timer.setInterval(0);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            m_longest = std::max(m_longest, msSince(m_last));
            m_last = Clock::now();
            m_timer.start();
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    // Stops and gives the longest stretch, the one still running included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, msSince(m_last));
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

// Runs the event loop until `done` holds (checked at every turn).
template <typename Done> void runUntil(Done done)
{
    while (!done()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The window has shown other screens before this one: the widgets' own first costs
// (fonts, style) are paid before any opening is timed.
void warmWidgets()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("Écran"), &window));
    column->addWidget(new QPushButton(QStringLiteral("Ouvrir"), &window));
    column->addWidget(new QToolButton(&window));
    window.resize(400, 300);
    window.show();
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
}

struct Screen
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<AlertCenter> center;
    QString yearId;
    QString teacherId;
    int students = 0;

    Screen(int scale, bool mostStudents)
        : school(LargeSchool::largeFile({ double(scale) }),
            mostStudents ? QStringLiteral("alerts-screen-most.db") : QStringLiteral("alerts-screen.db"))
    {
        school.openDatabase();
        yearId = school.years->activeYear() ? school.years->activeYear()->id : QString();
        const QString year = yearId;
        const QString personal = LargeSchool::personalTeacherId(school.path);
        // The school's personal teacher, or the teacher with the most students of the
        // year, as the students area counts them.
        const auto [teacher, count]
            = school.database->queue().readBlocking([year, personal, mostStudents](Database& db) {
                  QStringList teachers;
                  if (mostStudents) {
                      db.visitRows(QStringLiteral("SELECT DISTINCT teacher_id FROM course_teachers WHERE year_id = ?"),
                          { year },
                          [&teachers](const RowValues& row) {
                              teachers.append(row.textAt(0));
                              return true;
                          });
                  } else {
                      teachers.append(personal);
                  }
                  std::pair<QString, int> best;
                  for (const QString& id : std::as_const(teachers)) {
                      const int n = int(
                          StudentsViewModel::personalStudentIds(db, id, year, std::nullopt, OptionFilter()).size());
                      if (n > best.second) {
                          best = { id, n };
                      }
                  }
                  return best;
              });
        teacherId = teacher;
        students = count;
        school.settings.setString(QString(SettingsKeys::personalTeacherId), teacherId);
        school.openAccess();
        warmWidgets();

        AlertCenter::Dependencies deps;
        deps.queue = fixedQueue(school.database->queue());
        deps.settings = &school.settings;
        const QString me = teacherId;
        YearService* years = school.years.get();
        ActiveOptions* options = school.options.get();
        deps.teacherId = [me]() { return std::optional<QString>(me); };
        deps.activeYearId = [years]() {
            return years->activeYear() ? std::optional<QString>(years->activeYear()->id) : std::nullopt;
        };
        deps.options = [options]() { return options->filter(); };
        deps.personalStudents = &StudentsViewModel::personalStudentIds;
        center = std::make_unique<AlertCenter>(std::move(deps));
        BenchSchool::waitInLoop(center->refresh());
    }
};

// The school with its personal teacher, and with the teacher of the most students.
struct PersonalScreen : Screen
{
    explicit PersonalScreen(int scale)
        : Screen(scale, false)
    {
    }
};
struct MostStudentsScreen : Screen
{
    explicit MostStudentsScreen(int scale)
        : Screen(scale, true)
    {
    }
};

// One opening of the screen: its store and view, made as the window makes them.
struct Opened
{
    std::unique_ptr<AlertsScreenStore> store;
    std::unique_ptr<AlertsView> view;

    explicit Opened(Screen& s)
    {
        AlertsScreenStore::Dependencies storeDeps;
        storeDeps.queue = fixedQueue(s.school.database->queue());
        storeDeps.settings = &s.school.settings;
        storeDeps.center = s.center.get();
        const QString me = s.teacherId;
        ActiveOptions* options = s.school.options.get();
        storeDeps.teacherId = [me]() { return std::optional<QString>(me); };
        storeDeps.options = [options]() { return options->filter(); };
        store = std::make_unique<AlertsScreenStore>(std::move(storeDeps));
        AlertsView::Dependencies deps;
        deps.store = store.get();
        deps.center = s.center.get();
        deps.years = s.school.years.get();
        deps.options = options;
        deps.settings = &s.school.settings;
        deps.access = s.school.access.get();
        deps.teacherId = [me]() { return std::optional<QString>(me); };
        view = std::make_unique<AlertsView>(
            std::move(deps), [](const QString&) {}, [](const QString&) {});
        view->resize(1200, 800);
        view->show();
    }
    ~Opened()
    {
        view.reset();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void report(benchmark::State& state, std::vector<double> times, std::vector<double> busy, const char* name)
{
    std::sort(times.begin(), times.end());
    std::sort(busy.begin(), busy.end());
    if (!times.empty()) {
        state.counters[name] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
        state.counters["busy_ms"] = busy.back();
    }
}

void countRows(benchmark::State& state, const Screen& s, const Opened& opened)
{
    state.counters["students"] = s.students;
    state.counters["badge"] = s.center->badgeCount();
    state.counters["cross"] = double(opened.store->crossAlerts().size());
    state.counters["signals"] = opened.store->otherSignals().totalCount();
}

template <typename Fixture> void openScreen(benchmark::State& state)
{
    Screen& s = Reference::atScale<Fixture>(int(state.range(0)));
    std::vector<double> times;
    std::vector<double> busy;
    LatencyProbe probe;
    for (auto _ : state) {
        probe.start();
        const auto start = Clock::now();
        auto opened = std::make_unique<Opened>(s);
        runUntil([&]() { return opened->view->showsContent(); });
        const double ms = msSince(start);
        busy.push_back(probe.stop());
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        countRows(state, s, *opened);
    }
    report(state, times, busy, "content_ms");
}

// A step of the grade threshold, up then down, until the other signals show it.
template <typename Fixture> void thresholdChange(benchmark::State& state)
{
    Screen& s = Reference::atScale<Fixture>(int(state.range(0)));
    Opened opened(s);
    runUntil([&]() { return opened.view->showsContent(); });
    auto* filters = opened.view->findChild<FiltersButton*>(QStringLiteral("alerts.list.filters"));
    QFrame* popover = filters->popover();
    auto* up = popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grade.increment"));
    auto* down = popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grade.decrement"));
    std::vector<double> times;
    std::vector<double> busy;
    LatencyProbe probe;
    bool rise = true;
    for (auto _ : state) {
        probe.start();
        const auto start = Clock::now();
        (rise ? up : down)->click();
        rise = !rise;
        runUntil([&]() { return !opened.store->isLoading() && opened.view->showsContent(); });
        const double ms = msSince(start);
        busy.push_back(probe.stop());
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times, busy, "threshold_ms");
    countRows(state, s, opened);
}

template <typename Fixture> void registerFor(const char* suffix)
{
    const std::string tail = suffix;
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/first" + tail).c_str(), openScreen<Fixture>)
        ->Apply(Reference::atScales)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/second" + tail).c_str(), openScreen<Fixture>)
        ->Apply(Reference::atScales)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/threshold" + tail).c_str(), thresholdChange<Fixture>)
        ->Apply(Reference::atScales)
        ->Iterations(6)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    registerFor<PersonalScreen>("");
    registerFor<MostStudentsScreen>("/most-students");
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    registerAll();
    return BenchRun::runAll(argc, argv);
}
