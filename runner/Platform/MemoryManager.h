#pragma once
// The engine's one allocator: pools for small sizes, tagged big blocks for the rest.
#include <cstddef>
#include <cstdint>

using MemoryFailureHandler = void (*)(const char* text, int flag);
using MemoryDumpCallback = void (*)(void* user, const char* key, int64_t value, void* unused);

class MemoryManager {
public:
    static void* Alloc(size_t size, const char* file, int line, bool clear);
    static void* AllocBlock(size_t size, const char* file, int line, bool clear);
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    static void Free(void* block);
    static void* Realloc(void* block, size_t size, const char* file, int line);
    static void* SetLength(void** variable, size_t size, const char* file, int line);
    static bool IsLargeBlock(const void* block);
    static int64_t DumpMemory(MemoryDumpCallback callback, void* user);
    static void Init();
    static bool PoolsEnabled();
    static void NewFrame();
    static void EnterMainLoop() {}
    static void PushTag(const char*) {}
    static void PopTag() {}
    static void NotePoolPage() {}
    static void LogEvent(const char* format, ...);
    static void SetFailureHandler(MemoryFailureHandler handler);
};

// The file-and-line tag every engine allocation carries.
#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_ALLOC_NOCLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_REALLOC(block, size) MemoryManager::Realloc((block), (size), __FILE__, __LINE__)
#define MEM_FREE(block) MemoryManager::Free(block)
