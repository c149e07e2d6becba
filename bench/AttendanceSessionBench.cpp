// Opening the session of a whole level (1,000 students) in the session detail screen,
// offscreen, on the large school: from the screen's creation until its roster is
// loaded, laid out and painted once, as a list and as a portrait grid. Goal: under
// 200 ms; the median and the worst opening are printed as counters. Each mode is
// rendered once into bench/renders for a look by eye.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/attendance/AttendanceGridView.h"
#include "views/attendance/SessionDetailView.h"

namespace {

void wait(QCoro::Task<> task)
{
    BenchSchool::waitPolling(std::move(task), 5);
}

// The large school with its level session, and the attendance store over it.
struct School : BenchSchool::SchoolServices
{
    std::unique_ptr<AttendanceViewModel> store;
    QString session;

    School()
        : SchoolServices(LargeSchool::largeFile(), QStringLiteral("attendance.db"), SettingsPlace::memory)
    {
        session = LargeSchool::addLevelSession(path, 1000);
        open(EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
        AttendanceViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        deps.clock = []() { return QDateTime(QDate(2025, 11, 20), QTime(10, 0)); };
        store = std::make_unique<AttendanceViewModel>(*database, deps);
        wait(store->loadAfterUnlock());
    }
};

School& school()
{
    return Reference::once<School>();
}

// From the screen's creation until it shows its roster, laid out and painted.
double openOnce(School& s, bool render, const QString& name)
{
    const auto start = std::chrono::steady_clock::now();
    SessionDetailView view(s.session, *s.store, {}, s.settings, *s.access, *s.options);
    view.resize(900, 700);
    view.show();
    while (!view.isLoaded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap shot = view.grab();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (view.students().size() < 1000) {
        qFatal("the level session has %d students", int(view.students().size()));
    }
    if (render) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/attendance-session-") + name + QStringLiteral(".png"));
    }
    // The default-present pass after the load, outside the measure.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return ms;
}

void report(benchmark::State& state, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
        state.counters["goal_ratio"] = times.at(times.size() / 2) / 200.0;
    }
}

void openSession(benchmark::State& state, const QString& mode)
{
    School& s = school();
    s.settings.setString(SessionDetailView::viewModeKey(), mode);
    std::vector<double> times;
    bool first = true;
    for (auto _ : state) {
        const double ms = openOnce(s, first, mode);
        first = false;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
}

void BM_OpenLevelSessionAsList(benchmark::State& state)
{
    openSession(state, QStringLiteral("list"));
}
BENCHMARK(BM_OpenLevelSessionAsList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenLevelSessionAsGrid(benchmark::State& state)
{
    openSession(state, QStringLiteral("grid"));
}
BENCHMARK(BM_OpenLevelSessionAsGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
