#pragma once

#include <functional>

// What every benchmark program does around its benchmarks.
namespace BenchRun {

// The settings and data folders of the run, beside the program: benchmarks never read or
// write the user's own settings or data.
void useBenchFolders();

// Reads the benchmark options, runs `first` (when given) and every benchmark, then lets go
// of the schools kept for the run. The exit status: 1 for an option it does not know or for
// a store that answered differently from its reference, else 0.
int runAll(int& argc, char** argv, const std::function<void()>& first = {});

} // namespace BenchRun
