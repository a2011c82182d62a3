/*
 * Sends the skeletal runtime's memory requests and log lines through replaceable hooks held in
 * file-level variables, and turns a null from the allocator into std::bad_alloc, so callers of
 * spMalloc need no null check.
 */
#include "platform/skeleton/SkeletonMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Size 0 becomes 1 because malloc(0) may return null, which spMalloc would take for a failure.
void* LibcAlloc(size_t size, const char*, int) { return std::malloc(size ? size : 1); }
void LibcFree(void* pointer) { std::free(pointer); }
void* LibcRealloc(void* pointer, size_t size, const char*, int) { return std::realloc(pointer, size ? size : 1); }

spAllocator g_allocator{LibcAlloc, LibcFree, LibcRealloc};
spLogHook g_log = nullptr;
thread_local char t_lastError[1024];

} // namespace

void spAllocator_install(const spAllocator* allocator)
{
    // Copied by value, so the caller's struct need not outlive this call.
    g_allocator = allocator ? *allocator : spAllocator{LibcAlloc, LibcFree, LibcRealloc};
}

void* spMalloc(size_t size)
{
    void* p = g_allocator.alloc(size, __FILE__, __LINE__);
    if (!p) throw std::bad_alloc();
    return p;
}

void spFree(void* pointer)
{
    if (pointer) g_allocator.free(pointer);
}

const char* spLastError_get() { return t_lastError; }

void spLastError_set(const char* text)
{
    // Text beyond 1023 characters is cut off; the terminator takes the last byte.
    std::snprintf(t_lastError, sizeof t_lastError, "%s", text ? text : "");
}

void spLog_install(spLogHook hook) { g_log = hook; }

void spLog(const char* line)
{
    if (g_log) g_log(line);
    else std::fprintf(stderr, "%s\n", line);
}
