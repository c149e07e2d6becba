/*
 * Runs the linked benchmarks, creating the application first because useBenchFolders needs its
 * directory path.
 */
#include <QCoreApplication>

#include "platform/MemoryTuning.h"
#include "support/BenchRun.h"

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads(); // as the application does
    QCoreApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
