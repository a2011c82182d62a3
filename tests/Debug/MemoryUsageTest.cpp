#include "runner/Debug/MemoryUsage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif

int32_t BytesInUse()
{
    int32_t used = -1;
    uint64_t poolFree = 1;
    Memory_GetUsage(used, poolFree);
    EXPECT_EQ(poolFree, 0u) << "no engine pool exists yet";
    return used;
}

// Small blocks live in the arenas, big ones are mapped apart; both count as in use.
TEST(MemoryUsageTest, CountsArenaAndMappedBlocks)
{
    if (kSanitizerHeap) GTEST_SKIP() << "the sanitizer's allocator is not the C heap that is walked";
    for (size_t size : {size_t(64) << 10, size_t(8) << 20}) {
        SCOPED_TRACE(size);
        const int32_t before = BytesInUse();
        void* volatile block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        const int32_t during = BytesInUse();
        std::free(block);
        const int32_t after = BytesInUse();
        EXPECT_GE(during - before, int32_t(size));
        EXPECT_LT(after, during);
    }
}

}  // namespace
