#include "support/BenchRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "support/Reference.h"

namespace BenchRun {

void useBenchFolders()
{
    qputenv("QUILLBROOK_CONFIG_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/config").toUtf8());
    qputenv("QUILLBROOK_DATA_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/data").toUtf8());
}

int runAll(int& argc, char** argv, const std::function<void()>& first)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (first) {
        first();
    }
    benchmark::RunSpecifiedBenchmarks();
    Reference::releaseAll();
    benchmark::Shutdown();
    return Reference::failed() ? 1 : 0;
}

} // namespace BenchRun
