#include "runner/Debug/MemoryUsage.h"

#include <climits>
#include <malloc.h>

namespace {
// Free bytes inside the memory manager's small-block pools and the value pool. Both are
// carved from heap blocks that count as in use, so they are moved to the pool-free figure.
// Neither pool exists yet.
uint64_t PoolFreeBytes() { return 0; }
}  // namespace

void Memory_GetUsage(int32_t& bytesInUse, uint64_t& poolFreeBytes)
{
    struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped outside the arenas and counted apart.
    uint64_t used = uint64_t(info.uordblks) + uint64_t(info.hblkhd);
    uint64_t poolFree = PoolFreeBytes();
    used = used > poolFree ? used - poolFree : 0;
    bytesInUse = used > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(used);
    poolFreeBytes = poolFree;
}
