#include "platform/MemoryTuning.h"

#include <malloc.h>

namespace MemoryTuning {

void keepHeapForLargeReads()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace MemoryTuning
