#pragma once

#include <atomic>
#include <thread>

// The process's resident memory, for benchmarks that report what a run held at most.
namespace PeakMemory {

// Starts counting the peak resident memory again from what the process holds now, the
// heap freed before handed back to the system first (/proc/self/clear_refs); what the
// process holds then, in MiB.
double reset();
// The peak resident memory since the last reset (VmHWM), in MiB.
double peakMiB();

// The largest anonymous resident memory (heap, stacks: the process's own pages, without
// the pages of the files it maps, which the system's file cache holds) seen while it
// lives, sampled every 10 ms on a thread of its own.
class AnonymousPeak
{
public:
    AnonymousPeak();
    ~AnonymousPeak();
    AnonymousPeak(const AnonymousPeak&) = delete;
    AnonymousPeak& operator=(const AnonymousPeak&) = delete;

    // Starts again from what the process holds now.
    void reset();
    double peakMiB() const { return m_peak.load(); }

private:
    void sample();

    std::atomic<bool> m_stop = false;
    std::atomic<double> m_peak = 0;
    std::thread m_thread;
};

} // namespace PeakMemory
