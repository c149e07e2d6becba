#include "support/BenchRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <string_view>

#include "support/Reference.h"

namespace {

// Every benchmark at one scale before any at the next, unless the command chooses the
// benchmarks or the output: a program's fixture is then built once per scale, not once
// per benchmark and scale (each build copies the school and reads it into the cache).
// The passes share one console reporter: the library's own is not made again for a
// second run and crashes it.
void runInScaleOrder(bool chosen)
{
    const QList<int> scales = Reference::scalesInUse();
    if (chosen || scales.size() < 2) {
        benchmark::RunSpecifiedBenchmarks();
        return;
    }
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    std::string others = "-/scale:(";
    for (qsizetype i = 1; i < scales.size(); ++i) {
        others += (i > 1 ? "|" : "") + std::to_string(scales.at(i));
    }
    benchmark::RunSpecifiedBenchmarks(&reporter, others + ")/");
    for (qsizetype i = 1; i < scales.size(); ++i) {
        benchmark::RunSpecifiedBenchmarks(&reporter, "/scale:" + std::to_string(scales.at(i)) + "/");
    }
}

} // namespace

namespace BenchRun {

void useBenchFolders()
{
    qputenv("QUILLBROOK_CONFIG_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/config").toUtf8());
    qputenv("QUILLBROOK_DATA_DIR", (QCoreApplication::applicationDirPath() + "/bench-data/data").toUtf8());
}

int runAll(int& argc, char** argv, const std::function<void()>& first)
{
    bool chosen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        chosen = chosen || option.starts_with("--benchmark_filter") || option.starts_with("--benchmark_format")
            || option.starts_with("--benchmark_out");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (first) {
        first();
    }
    runInScaleOrder(chosen);
    Reference::releaseAll();
    benchmark::Shutdown();
    return Reference::failed() ? 1 : 0;
}

} // namespace BenchRun
