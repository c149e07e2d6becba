#pragma once

namespace MemoryTuning {

// Keeps freed heap memory in the process instead of handing it back to the system
// after every large read: a roster of thousands of rows otherwise pays for paging
// the same memory in again at each load. Call once, at start.
void keepHeapForLargeReads();

} // namespace MemoryTuning
