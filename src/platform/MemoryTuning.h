#pragma once

namespace MemoryTuning {

// Keeps freed heap memory in the process instead of handing it back to the system
// after every large read: a roster of thousands of rows otherwise pays for paging
// the same memory in again at each load. Call once, at start.
void keepHeapForLargeReads();

// Hands back to the system the freed heap memory past what keepHeapForLargeReads keeps,
// wherever it lies in the heap: a very large read (a year of over a million students)
// frees hundreds of MB between blocks still in use, which the heap otherwise keeps for
// as long as the program runs. For a caller whose large read has just been let go of.
void giveBackFreedMemory();

} // namespace MemoryTuning
