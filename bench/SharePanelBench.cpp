// Opening the share panel on the students list of the benchmark school's active year:
// each iteration does what the toolbar button does when pressed (builds the window's
// provider again and registers it, then opens the panel) and shows the panel with its
// layout done. Goal: under 100 ms; the median and the worst are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QVBoxLayout>

#include "app/share/MainShareRouting.h"
#include "platform/MemoryTuning.h"
#include "services/core/ShareCenter.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/shell/SharePanel.h"

namespace {

using BenchSchool::waitInLoop;

// Keeps the loaded students store and the share context in one object. The context holds plain
// pointers to the store, the settings, the center and the base's services, so this object must
// outlive each use of the context and must not be moved.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<StudentsViewModel> students;
    ShareCenter center;
    MainShareContext context;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        // Has to come first: the lines below take the years, options, access and database of the
        // base, and the store is built on the dereferenced database.
        open();
        StudentsCollaborators c;
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        c.currentTeacherId = []() { return std::optional<QString>(); };
        students = std::make_unique<StudentsViewModel>(*database, nullptr, loads, c);
        // The list is loaded to the end here, so that its reading is not part of the iterations'
        // times.
        waitInLoop(students->loadStudents());
        context.students = students.get();
        context.years = years.get();
        context.options = options.get();
        context.access = access.get();
        context.settings = &settings;
        context.center = &center;
        context.queue = fixedQueue(database->queue());
    }
};

Bench& bench()
{
    return Reference::atScale<Bench>(1);
}

void BM_OpenSharePanel(benchmark::State& state)
{
    Bench& b = bench();
    MainShareState shown;
    shown.section = SidebarItem::students;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Registered before the panel opens and on each iteration, since the button's work
        // includes building the provider.
        b.center.registerProvider(MainShareRouting::provider(b.context, shown), ShareCenter::mainOwner());
        b.center.openPanel();
        QFrame popover(nullptr, Qt::Popup);
        auto* layout = new QVBoxLayout(&popover);
        layout->setContentsMargins(0, 0, 0, 0);
        // The popover owns the panel and its layout, and as a local it destroys them at the end of
        // the iteration, after the time was taken.
        auto* panel = new SharePanel(b.center, b.settings, ShareDelivery::Context {}, {}, &popover);
        layout->addWidget(panel);
        popover.show();
        // Does the layout now instead of leaving it to a later event; the events still queued are
        // then handled inside the timed span.
        popover.layout()->activate();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // Untimed: the center is set back to closed, so that the next iteration opens the panel
        // again.
        b.center.setPanelOpen(false);
        // A panel without its PDF tile would give a time that means nothing, so the run ends as an
        // error.
        if (!panel->findChild<QWidget*>(QStringLiteral("share.panel.tile.pdf"))) {
            state.SkipWithError("the panel shows no tile");
            break;
        }
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["students"] = double(b.students->students().size());
        // With 30 times this is index 15, the 16th smallest. A median of 50 ms gives a goal_ratio
        // of 0.5, and a ratio above 1 misses the goal.
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
        state.counters["goal_ratio"] = times.at(times.size() / 2) / 100.0;
    }
}
BENCHMARK(BM_OpenSharePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    // Set before the application is built, because Qt picks its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
