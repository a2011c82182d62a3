/*
 * Puts a counting step in front of malloc, calloc and realloc, then passes each request on to the
 * C library's own __libc_ entry points. Start zeroes the counter and opens a gate, the
 * replacements add one per call while it is open, and Stop closes it and returns the total.
 */
#include "bench/AllocationCount.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<bool> s_counting{false};
std::atomic<int64_t> s_count{0};

void Note()
{
    // This runs inside malloc, so it must not allocate: an allocation here would call Note again
    // without end.
    if (s_counting.load(std::memory_order_relaxed)) s_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PRISMVALE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PRISMVALE_OWN_ALLOCATOR 1
#endif
#endif

#ifdef PRISMVALE_OWN_ALLOCATOR
void AllocationCount_Start() {}
int64_t AllocationCount_Stop() { return -1; }
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

// The program's own definitions take the place of the C library's for every caller.
void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size)
{
    Note();
    return __libc_realloc(block, size);
}
}

void AllocationCount_Start()
{
    s_count.store(0, std::memory_order_relaxed);
    s_counting.store(true, std::memory_order_relaxed);
}

int64_t AllocationCount_Stop()
{
    s_counting.store(false, std::memory_order_relaxed);
    return s_count.load(std::memory_order_relaxed);
}
#endif
