#pragma once
// Counts the heap blocks the process takes (malloc, calloc, realloc, and so operator new and
// the memory manager's large blocks, and all of its blocks while its pools are off) between
// Start and Stop. Sanitizer builds keep their own allocator and count nothing (-1).
#include <cstdint>

void AllocationCount_Start();
// The blocks taken since Start; -1 where the count is not available.
int64_t AllocationCount_Stop();
