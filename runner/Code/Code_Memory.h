#pragma once
// The runtime's allocation routines, also handed to native extensions; they only fix the tag.
#include "runner/Platform/MemoryManager.h"

inline void* Runtime_Alloc(size_t size) { return MemoryManager::Alloc(size, "Files/Code/Code_Main", 1713, false); }

inline void* Runtime_Realloc(void* block, size_t size)
{
    return MemoryManager::Realloc(block, size, "Files/Code/Code_Main", 1718);
}

inline void Runtime_Free(void* block) { MemoryManager::Free(block); }
