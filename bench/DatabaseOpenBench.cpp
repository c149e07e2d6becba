// Start-up cost of the database: a new file through every migration, and the open
// of a file already at the current schema, empty and holding a large school.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "services/core/DatabaseService.h"
#include "support/LargeSchool.h"

namespace {

// Runs `setup` on `path` and spins the event loop until the service is ready.
void openUntilReady(const QString& path)
{
    DatabaseService service(path, []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); });
    auto task = service.setup();
    while (!service.isReady() && !service.setupError()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!service.isReady()) {
        qFatal("setup failed: %s", qPrintable(*service.setupError()));
    }
}

void BM_FreshFileThroughAllMigrations(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        openUntilReady(dir.filePath(QStringLiteral("quillbrook.db")));
    }
}
BENCHMARK(BM_FreshFileThroughAllMigrations)->Unit(benchmark::kMillisecond);

void openCopy(benchmark::State& state, const QString& source)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("quillbrook.db"));
    LargeSchool::copyDatabase(source, target);
    for (auto _ : state) {
        openUntilReady(target);
    }
}

void BM_OpenEmptyCurrentFile(benchmark::State& state)
{
    openCopy(state, LargeSchool::emptyFile());
}
BENCHMARK(BM_OpenEmptyCurrentFile)->Unit(benchmark::kMillisecond);

void BM_OpenLargeSchoolFile(benchmark::State& state)
{
    openCopy(state, LargeSchool::largeFile());
}
BENCHMARK(BM_OpenLargeSchoolFile)->Unit(benchmark::kMillisecond);

} // namespace
