#pragma once
// The memory figures the debugger and the memory reports show.
#include <cstdint>

// bytesInUse: C-heap bytes in use less the free bytes held inside the engine's pools (capped
// at INT32_MAX); poolFreeBytes: those free pool bytes.
void Memory_GetUsage(int32_t& bytesInUse, uint64_t& poolFreeBytes);
