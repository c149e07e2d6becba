#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "platform/MemoryTuning.h"
#include "support/Reference.h"

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads(); // as the application does
    QCoreApplication app(argc, argv);
    // Benchmarks never read or write the user's own settings or data.
    qputenv("QUILLBROOK_CONFIG_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/config").toUtf8());
    qputenv("QUILLBROOK_DATA_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/data").toUtf8());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    Reference::releaseAll();
    benchmark::Shutdown();
    // A store that answered differently from its reference fails the run.
    return Reference::failed() ? 1 : 0;
}
