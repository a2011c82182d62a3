#include "runner/Debug/MemoryUsage.h"

#include <climits>

#include "runner/Platform/MemoryManager.h"

void Memory_GetUsage(int32_t& bytesInUse, uint64_t& poolFreeBytes)
{
    // Pool pages are heap blocks in use; their free bytes move to the pool-free figure.
    const int64_t poolFree = MemoryManager::PoolFreeBytes();
    const int64_t used = MemoryManager::HeapBytesInUse() - poolFree;
    bytesInUse = used <= 0 ? 0 : used > INT32_MAX ? INT32_MAX : static_cast<int32_t>(used);
    poolFreeBytes = poolFree > 0 ? static_cast<uint64_t>(poolFree) : 0;
}
