// Opening the settings window on each pane over the large school, until it is laid out.
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLayout>
#include <QTemporaryDir>

#include "db/DatabaseQueue.h"
#include "models/programme/BranchCatalog.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/DatabaseService.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "support/BenchRun.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "views/preferences/PreferencesView.h"

namespace {

// Runs `task` to its end on the event loop.
void finish(QCoro::Task<>&& task)
{
    bool done = false;
    // The task and the flag come in as parameters, which live in the coroutine's frame; captures
    // would live in the lambda, a temporary gone at the end of this statement while the coroutine
    // may still be suspended.
    auto driver = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
        co_await std::move(inner);
        *finished = true;
    }(std::move(task), &done);
    // `done` is a local that the coroutine writes through a pointer, so this function must not
    // return before it is set.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Members are destroyed in reverse order of declaration, so the services go before the queue and
// the settings they were built on, and the temporary folder goes last.
struct Services
{
    Services()
    {
        // The benchmark works on its own copy, so what the services write does not reach the
        // shared large file.
        LargeSchool::copyDatabase(LargeSchool::largeFile(), dir.filePath(QStringLiteral("quillbrook.db")));
        queue = DatabaseQueue::openBlocking(
            dir.filePath(QStringLiteral("quillbrook.db")), DatabaseService::prepareConnection);
        store = std::make_unique<PreferencesStore>(fixedQueue(*queue));
        secrets = std::make_shared<MemorySecretStore>();
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), secrets);
        // The date is a constant, so the access rights do not depend on the day of the run.
        EditAccess::Inputs inputs { []() { return false; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
        access = std::make_unique<EditAccess>(fixedQueue(*queue), settings, inputs);
        // Each asynchronous load is run to its end here, so none of this work falls inside the
        // measured loop.
        finish(access->refresh());
        options = std::make_unique<ActiveOptions>(settings);
        branches = std::make_unique<Branches>(fixedQueue(*queue), *access, *options);
        finish(branches->load());
        years = std::make_unique<YearService>(fixedQueue(*queue), settings);
        finish(years->loadYears());
        AuthenticationService::Dependencies dependencies;
        // The same secret store as the one given to `sync`, held by both through the shared
        // pointer.
        dependencies.secrets = secrets;
        dependencies.settings = &settings;
        auth = std::make_unique<AuthenticationService>(dependencies);
    }

    // Lends plain pointers: this object keeps ownership and must outlive the window that receives
    // them.
    PreferencesServices forWindow()
    {
        PreferencesServices s;
        s.settings = &settings;
        s.auth = auth.get();
        s.years = years.get();
        s.branches = branches.get();
        s.options = options.get();
        s.access = access.get();
        s.sync = sync.get();
        s.store = store.get();
        s.applicationFolder = dir.path();
        return s;
    }

    QTemporaryDir dir;
    Settings settings;
    std::shared_ptr<DatabaseQueue> queue;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<EditAccess> access;
    std::unique_ptr<ActiveOptions> options;
    std::unique_ptr<Branches> branches;
    std::unique_ptr<YearService> years;
    std::unique_ptr<AuthenticationService> auth;
};

// Made at the first benchmark and destroyed by main while the application still runs:
// a static destroyed after main would wait for ever on its database queue, and keep
// its copy of the school in the temporary folder.
std::unique_ptr<Services> runServices;

Services& services()
{
    if (!runServices) {
        runServices = std::make_unique<Services>();
    }
    return *runServices;
}

void BM_OpenSettingsOnPane(benchmark::State& state)
{
    Services& s = services();
    // The pane number goes in through the settings, so it has to be written before the window is
    // built.
    s.settings.setInt(QStringLiteral("preferences.selectedTab"), state.range(0));
    for (auto _ : state) {
        // The window is local to the iteration, so its destruction is timed along with its
        // opening.
        PreferencesView view(s.forWindow());
        view.resize(820, 640);
        view.show();
        // Lays the window out at once instead of waiting for a posted layout request.
        view.layout()->activate();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.shownPane());
    }
    // Handles events still pending after the last window, outside the timing.
    QCoreApplication::processEvents();
}
// Both ends are included: six runs, for panes 0 to 5.
BENCHMARK(BM_OpenSettingsOnPane)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets need a GUI application: this program brings its own main.
int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    // A platform already set in the environment is kept, otherwise "offscreen" is used;
    // QApplication reads the variable when constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    const int status = BenchRun::runAll(argc, argv);
    // The status is held in a variable so that this can run between the benchmarks and the
    // destruction of `app`.
    runServices.reset();
    return status;
}
