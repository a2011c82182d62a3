#include "runner/Debug/MemoryUsage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runner/Code/RValuePool.h"
#include "runner/Platform/MemoryManager.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif

#ifdef PRISMVALE_NO_POOLS
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

struct Usage {
    int32_t used = -1;
    uint64_t poolFree = 0;
};

Usage Now()
{
    Usage u;
    Memory_GetUsage(u.used, u.poolFree);
    return u;
}

// Small blocks live in the arenas, big ones are mapped apart; both count as in use.
TEST(MemoryUsageTest, CountsArenaAndMappedBlocks)
{
    if (kSanitizerHeap) GTEST_SKIP() << "the sanitizer's allocator is not the C heap that is walked";
    for (size_t size : {size_t(64) << 10, size_t(8) << 20}) {
        SCOPED_TRACE(size);
        const int32_t before = Now().used;
        void* volatile block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        const int32_t during = Now().used;
        std::free(block);
        const int32_t after = Now().used;
        EXPECT_GE(during - before, int32_t(size));
        EXPECT_LT(after, during);
    }
}

// An element handed out of a pool leaves the pool-free figure for the bytes in use; given
// back, it returns. Without pools nothing is ever held free.
TEST(MemoryUsageTest, PoolElementsMoveBetweenPoolFreeAndInUse)
{
    MemoryManager::Init();
    struct Case {
        const char* pool;
        int32_t elementBytes;
        void* (*take)();
        void (*giveBack)(void*);
    } cases[] = {
        {"value cells", 16, [] { return static_cast<void*>(RValuePool_Alloc()); },
         [](void* cell) { RValuePool_Free(static_cast<RValue*>(cell), nullptr); }},
        {"the manager's 32-byte bucket", 32, [] { return MEM_ALLOC(24); }, [](void* block) { MEM_FREE(block); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        c.giveBack(c.take());  // the pool has a page
        const Usage before = Now();
        void* element = c.take();
        const Usage during = Now();
        c.giveBack(element);
        const Usage after = Now();
        if (!kPooled) {
            EXPECT_EQ(before.poolFree + during.poolFree + after.poolFree, 0u);
            continue;
        }
        EXPECT_EQ(before.poolFree - during.poolFree, uint64_t(c.elementBytes));
        EXPECT_EQ(after.poolFree, before.poolFree);
        EXPECT_EQ(during.used - before.used, c.elementBytes) << "the page itself was in use all along";
        EXPECT_EQ(after.used, before.used);
    }
}

}  // namespace
