#pragma once

// The process's resident memory, for benchmarks that report what a run held at most.
namespace PeakMemory {

// Starts counting the peak resident memory again from what the process holds now, the
// heap freed before handed back to the system first (/proc/self/clear_refs); what the
// process holds then, in MiB.
double reset();
// The peak resident memory since the last reset (VmHWM), in MiB.
double peakMiB();

} // namespace PeakMemory
