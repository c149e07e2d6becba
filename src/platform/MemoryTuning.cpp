/*
 * Adjusts glibc's heap thresholds, with one 64 MiB limit (64 << 20 bytes) serving both the trim
 * setting and the free-memory check.
 */
#include "platform/MemoryTuning.h"

#include <malloc.h>

#include <cstddef>

namespace MemoryTuning {

namespace {

constexpr int kKeptFreeBytes = 64 << 20;

} // namespace

void keepHeapForLargeReads()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

void giveBackFreedMemory()
{
    if (mallinfo2().fordblks > std::size_t(kKeptFreeBytes)) {
        malloc_trim(0);
    }
}

} // namespace MemoryTuning
