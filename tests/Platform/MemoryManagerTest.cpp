/*
 * Checks the memory manager from outside, through the addresses, sizes and contents of the blocks
 * it hands out. ElementSizeOf and IsLargeBlock tell where a block came from: a pool element has a
 * size, a big block has none but is known as large, and a stranger is neither. The fixture calls
 * Init before each of its tests, while a few blocks are made by static initialisers to cover the
 * time before that. Pools can be off in a build, so expectations go through Pooled() or the test
 * is skipped. Later tests compare the used and free byte counts, run several threads, and drive
 * single CBucket pools directly.
 */
#include "runner/Platform/MemoryManager.h"

#include "runner/Code/Code_Memory.h"
#include "runner/Platform/Console.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Made by static initialisers: before main, before the pools exist.
void* g_preInitBlock = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
// Kept apart from the first block because it is later grown by Realloc, which must accept a block
// older than the pools.
void* g_preInitGrown = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
// Goes through the global operator new, to show that it too reaches the manager this early and
// gives zeroed memory.
unsigned char* g_preInitNew = static_cast<unsigned char*>(::operator new(48));
// Statics of one source file are initialised from top to bottom, so this notes the state right
// after the three blocks above were made.
const bool g_poolsAtStartup = MemoryManager::PoolsEnabled();

// Plus the 32-byte header, this no longer fits 32 bits.
constexpr size_t kTooBig = 0xFFFFFFE0u;

// Takes the place of the log where a test asks for the used figure many times and does not care
// for the text.
struct SilentConsole final : tagIConsole {
    void Output(const char*, ...) override {}
};

// Death tests match what the dying process writes to stderr, so the manager's message has to be
// sent there.
struct StderrConsole final : tagIConsole {
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

// Puts a console into a global slot for one scope. Declare it after the console it installs: it is
// then destroyed first, and the slot does not point at a dead object.
class ConsoleSwap {
public:
    // Both members read the slot before the body overwrites it, so saved_ holds the earlier
    // console.
    ConsoleSwap(tagIConsole*& slot, tagIConsole* console) : slot_(slot), saved_(slot) { slot_ = console; }
    ~ConsoleSwap() { slot_ = saved_; }

private:
    tagIConsole*& slot_;
    tagIConsole* saved_;
};

// True for a size of zero, which the Realloc test relies on when no bytes are left over to check.
bool AllBytes(const void* block, size_t size, unsigned char value)
{
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p, p + size, [value](unsigned char b) { return b == value; });
}

// Dirties all of a pool element, not just the bytes asked for.
void* AllocDirty(size_t size)
{
    void* block = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    const size_t element = MemoryManager::ElementSizeOf(block);
    // ElementSizeOf answers 0 for a big block, and then only the size asked for may be written.
    // For 5 pooled bytes the whole element of 8 is dirtied.
    if (block) std::memset(block, 0xEE, element ? element : size);
    return block;
}

// Init runs before every test, so it must bear being called again. The failure handler is taken
// out afterwards, because one left behind would change the test that expects silence.
class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override { MemoryManager::Init(); }
    void TearDown() override { MemoryManager::SetFailureHandler(nullptr); }
    static bool Pooled() { return MemoryManager::PoolsEnabled(); }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper.
#define SKIP_WITHOUT_POOLS() \
    if (!Pooled()) GTEST_SKIP() << "pools are off in this build"

// Element size 0: a big block.
struct SizeCase {
    size_t size;
    size_t element;
};
// The sizes sit on both sides of each class limit. Classes are not all powers of two: 129 to 192
// bytes share the 192 class. Between 513 and 16383 bytes blocks are big, and the class of 16384
// serves exactly that size, as 16385 is big again.
const SizeCase kSizeCases[] = {
    {1, 8},     {8, 8},     {9, 16},     {16, 16},    {17, 32},   {33, 64},      {64, 64},
    {65, 128},  {129, 192}, {192, 192},  {193, 256},  {256, 256}, {257, 512},    {512, 512},
    {513, 0},   {4096, 0},  {16383, 0},  {16384, 16384}, {16385, 0},
};

TEST_F(MemoryManagerTest, EachSizeComesFromItsPoolOrIsABigBlock)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.size);
        // With the pools off every block is expected to be a big one, whatever the table says.
        const size_t element = Pooled() ? c.element : 0;
        void* block = MemoryManager::Alloc(c.size, __FILE__, __LINE__, true);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(MemoryManager::ElementSizeOf(block), element);
        EXPECT_EQ(MemoryManager::IsLargeBlock(block), element == 0);
        // A pool element lies at a multiple of its own size, so even one of 192 bytes starts at a
        // multiple of 192. Big blocks are held to 8 here.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (element ? element : 8), 0u);
        MemoryManager::Free(block);
    }
}

TEST_F(MemoryManagerTest, ClearedBlocksReadZeroEvenWhenReused)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.size);
        // Freeing a dirtied block just before asking for the same size makes it likely that the
        // next one is reused memory, where a skipped clearing would show.
        MemoryManager::Free(AllocDirty(c.size));
        void* block = MemoryManager::Alloc(c.size, __FILE__, __LINE__, true);
        ASSERT_NE(block, nullptr);
        // A pool element is cleared whole, not just the bytes asked for.
        const size_t element = MemoryManager::ElementSizeOf(block);
        EXPECT_TRUE(AllBytes(block, element ? element : c.size, 0));
        MemoryManager::Free(block);
    }
}

TEST_F(MemoryManagerTest, NothingIsAskedForOrGivenBack)
{
    // A request for no bytes answers null rather than a block, and null is accepted by the queries
    // and by Free.
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(0, 64, __FILE__, __LINE__, true), nullptr);
    EXPECT_FALSE(MemoryManager::IsLargeBlock(nullptr));
    EXPECT_EQ(MemoryManager::ElementSizeOf(nullptr), 0u);
    MemoryManager::Free(nullptr);
}

TEST_F(MemoryManagerTest, ReallocToTheOldSizeAnswersTheSameBlock)
{
    void* big = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
    // An unchanged size must not move the block, so pointers to it stay good.
    EXPECT_EQ(MemoryManager::Realloc(big, 1000, __FILE__, __LINE__), big);
    MemoryManager::Free(big);

    if (!Pooled()) return;
    // A pool block's old size is its element size.
    void* block = MemoryManager::Alloc(5, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::Realloc(block, 8, __FILE__, __LINE__), block);
    MemoryManager::Free(block);
}

TEST_F(MemoryManagerTest, ReallocKeepsTheOldBytesAndZerosTheRest)
{
    struct Case {
        size_t from, to, element;
    };
    // Traced with pools, 100 to 300 starts in an element of 128: 128 bytes are kept and the other
    // 384 of the new 512 are zeroed. Shrinking 16384 to 100 keeps 100 bytes and zeroes the last 28
    // of the 128 element.
    const Case cases[] = {
        {8, 9, 16}, {100, 300, 512}, {600, 5000, 0}, {5000, 600, 0}, {512, 16384, 16384}, {16384, 100, 128},
        {100000, 400000, 0}, {400000, 100000, 0},  // big blocks resized by the C heap
    };
    // ReallocNoClear keeps the old bytes as well and leaves the rest to its caller.
    for (const bool clear : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (clear ? "" : " not cleared"));
            // A pool block's old size is its element size: all of it is carried over.
            void* block = MemoryManager::Alloc(c.from, __FILE__, __LINE__, false);
            // With the pools off ElementSizeOf is 0, and the old size falls back to the one asked
            // for.
            const size_t oldSize = MemoryManager::ElementSizeOf(block) ? MemoryManager::ElementSizeOf(block) : c.from;
            std::memset(block, 0xAB, oldSize);
            auto* grown = static_cast<unsigned char*>(
                clear ? MemoryManager::Realloc(block, c.to, __FILE__, __LINE__)
                      : MemoryManager::ReallocNoClear(block, c.to, __FILE__, __LINE__));
            ASSERT_NE(grown, nullptr);
            const size_t element = MemoryManager::ElementSizeOf(grown);
            EXPECT_EQ(element, Pooled() ? c.element : 0);
            // Shrinking keeps only as much as was asked for, even where the new element has room
            // for more of the old bytes.
            const size_t kept = std::min(oldSize, c.to);
            const size_t readable = element ? element : c.to;
            EXPECT_TRUE(AllBytes(grown, kept, 0xAB));
            if (clear) {
                EXPECT_TRUE(AllBytes(grown + kept, readable - kept, 0));
            }
            MemoryManager::Free(grown);
        }
}

TEST_F(MemoryManagerTest, ReallocOfNullAllocatesCleared)
{
    // Leaves dirt in an element of the class that serves 40 bytes, so the zeros checked below
    // cannot come from fresh memory alone.
    MemoryManager::Free(AllocDirty(40));
    void* block = MemoryManager::Realloc(nullptr, 40, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytes(block, 40, 0));
    MemoryManager::Free(block);
}

TEST_F(MemoryManagerTest, ReallocToZeroFreesAndAnswersNull)
{
    void* big = MemoryManager::Alloc(2000, __FILE__, __LINE__, false);
    // Size zero gives the block back, so the old pointer must not be used or freed afterwards.
    EXPECT_EQ(MemoryManager::Realloc(big, 0, __FILE__, __LINE__), nullptr);

    void* block = MemoryManager::Alloc(24, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::Realloc(block, 0, __FILE__, __LINE__), nullptr);
    if (!Pooled()) return;
    // The element went back to its pool: it is the next one handed out.
    void* again = MemoryManager::Alloc(24, __FILE__, __LINE__, false);
    // The pointer is only compared here, not read through. The match also shows that the element
    // freed last is handed out first.
    EXPECT_EQ(again, block);
    MemoryManager::Free(again);
}

TEST_F(MemoryManagerTest, SetLengthStoresTheNewBlockInTheVariable)
{
    void* variable = nullptr;
    // EXPECT_EQ takes its arguments by reference, so variable is compared after the call has
    // stored the new block in it.
    EXPECT_EQ(MemoryManager::SetLength(&variable, 30, __FILE__, __LINE__), variable);
    ASSERT_NE(variable, nullptr);
    std::memset(variable, 0x11, 30);
    MemoryManager::SetLength(&variable, 3000, __FILE__, __LINE__);
    EXPECT_TRUE(MemoryManager::IsLargeBlock(variable));
    EXPECT_TRUE(AllBytes(variable, 30, 0x11));
    MemoryManager::SetLength(&variable, 0, __FILE__, __LINE__);
    // Length zero frees the block and also resets the variable, so no stale pointer is left in it.
    EXPECT_EQ(variable, nullptr);
}

TEST_F(MemoryManagerTest, AlignedBlocksAreBigBlocksAtTheirAlignment)
{
    // Even a single byte at alignment 8, which would fit a pool, has to come out as a big block.
    for (size_t alignment : {8u, 16u, 32u, 64u, 256u, 4096u}) {
        for (size_t size : {1u, 100u, 600u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes at " << alignment);
            void* block = MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, true);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            EXPECT_TRUE(MemoryManager::IsLargeBlock(block));
            EXPECT_EQ(MemoryManager::ElementSizeOf(block), 0u);
            EXPECT_TRUE(AllBytes(block, size, 0));
            std::memset(block, 0xCD, size);
            MemoryManager::Free(block);
        }
    }
    // 24 is not a power of two, and such an alignment is refused with null.
    EXPECT_EQ(MemoryManager::AllocAligned(10, 24, __FILE__, __LINE__, true), nullptr);
}

TEST_F(MemoryManagerTest, ReallocOfAnAlignedBlockGivesAnOrdinaryBlock)
{
    // The block handed out sits at a multiple of 64, so Realloc has to find the old size and bytes
    // from that address. Only the contents are checked afterwards; the new block is not held to
    // the old alignment.
    auto* block = static_cast<unsigned char*>(MemoryManager::AllocAligned(100, 64, __FILE__, __LINE__, false));
    std::memset(block, 0x5A, 100);
    auto* grown = static_cast<unsigned char*>(MemoryManager::Realloc(block, 200, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytes(grown, 100, 0x5A));
    MemoryManager::Free(grown);
}

// A big block's header may start on the page before the block: such blocks are still known
// as ours (freed, grown and measured as big blocks), while a stranger at the start of a page
// whose page before is not mapped is told apart without reading there.
TEST_F(MemoryManagerTest, BlocksWhoseHeaderLiesOnThePageBeforeAreStillOurs)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    std::vector<void*> made;
    void* straddling = nullptr;
    // The sizes run from 700 to 2236 in steps of 16, so that the blocks drift across page
    // boundaries. The search ends at the first block within 32 bytes of a page start, whose header
    // of 32 bytes then begins on the page before.
    for (int i = 0; i < 20000 && !straddling; ++i) {
        void* block = MemoryManager::Alloc(700 + (i % 97) * 16, __FILE__, __LINE__, false);
        ASSERT_NE(block, nullptr);
        if ((reinterpret_cast<uintptr_t>(block) & (page - 1)) < 32) straddling = block;
        else made.push_back(block);
    }
    for (void* block : made) MemoryManager::Free(block);
    if (!straddling) GTEST_SKIP() << "the C heap placed no block at the start of a page";
    EXPECT_TRUE(MemoryManager::IsLargeBlock(straddling));
    // 700 is the smallest size the loop asks for, so this write fits whichever block was found.
    std::memset(straddling, 0x3C, 700);
    auto* grown = static_cast<unsigned char*>(MemoryManager::Realloc(straddling, 100000, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytes(grown, 700, 0x3C));
    EXPECT_TRUE(MemoryManager::IsLargeBlock(grown));
    MemoryManager::Free(grown);

    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // Unmapping the first of two pages leaves the second with nothing mapped before it. A lookup
    // that read a header in front of the stranger would crash here.
    munmap(pages, page);
    void* stranger = static_cast<char*>(pages) + page;
    EXPECT_FALSE(MemoryManager::IsLargeBlock(stranger));
    EXPECT_EQ(MemoryManager::ElementSizeOf(stranger), 0u);
    munmap(stranger, page);
}

TEST_F(MemoryManagerTest, BlocksFromTheCHeapGoBackToIt)
{
    // The last one is mapped on its own, with nothing of ours in front of it.
    for (size_t size : {24u, 600u, 1u << 20}) {
        SCOPED_TRACE(size);
        // Made by malloc without the manager, so both queries must deny it. Free must still take
        // it and pass it on to the C heap.
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_FALSE(MemoryManager::IsLargeBlock(block));
        EXPECT_EQ(MemoryManager::ElementSizeOf(block), 0u);
        MemoryManager::Free(block);
    }
}

TEST_F(MemoryManagerTest, BlocksMadeBeforeInitAreFreedAfterIt)
{
    EXPECT_FALSE(g_poolsAtStartup);
    // The test clears these globals at its end, so when the tests are repeated in one process
    // there is nothing left to free.
    if (!g_preInitBlock) GTEST_SKIP() << "released by an earlier repetition";
    for (void* block : {g_preInitBlock, g_preInitGrown, static_cast<void*>(g_preInitNew)}) {
        // No pool existed when they were made, so even 8 and 16 bytes lie in big blocks, and stay
        // so after Init.
        EXPECT_TRUE(MemoryManager::IsLargeBlock(block));
        EXPECT_EQ(MemoryManager::ElementSizeOf(block), 0u);
    }
    EXPECT_TRUE(AllBytes(g_preInitNew, 48, 0));

    std::memset(g_preInitGrown, 0x42, 8);
    // Growing from 8 to 9 bytes after Init moves the block from the big blocks into the pool of
    // 16, carrying its 8 bytes over.
    void* grown = MemoryManager::Realloc(g_preInitGrown, 9, __FILE__, __LINE__);
    EXPECT_EQ(MemoryManager::ElementSizeOf(grown), Pooled() ? 16u : 0u);
    EXPECT_TRUE(AllBytes(grown, 8, 0x42));
    MemoryManager::Free(grown);

    MemoryManager::Free(g_preInitBlock);
    ::operator delete(g_preInitNew);
    // Prevents a second release if the test runs again.
    g_preInitBlock = g_preInitGrown = nullptr;
    g_preInitNew = nullptr;
}

TEST_F(MemoryManagerTest, GlobalNewComesFromTheManagerZeroFilled)
{
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.size);
        // Dirties memory of the same class first, so that new has to clear it and cannot pass by
        // luck.
        MemoryManager::Free(AllocDirty(c.size));
        void* single = ::operator new(c.size);
        EXPECT_TRUE(AllBytes(single, c.size, 0));
        EXPECT_EQ(MemoryManager::ElementSizeOf(single), Pooled() ? c.element : 0);
        ::operator delete(single, c.size);

        MemoryManager::Free(AllocDirty(c.size));
        void* array = ::operator new[](c.size, std::nothrow);
        ASSERT_NE(array, nullptr);
        EXPECT_TRUE(AllBytes(array, c.size, 0));
        ::operator delete[](array);
    }

    void* empty = ::operator new(0);
    void* other = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    // C++ requires new of zero bytes to give a pointer that is not null and differs from other
    // live ones, although the manager's own Alloc answers null for zero.
    EXPECT_NE(empty, other);
    ::operator delete(empty);
    ::operator delete(other);
}

TEST_F(MemoryManagerTest, OverAlignedNewIsAnAlignedBigBlock)
{
    // Alignment 128 is above what plain new promises, so new Wide picks the overload with
    // std::align_val_t. The 200 bytes are padded to a sizeof of 256.
    struct alignas(128) Wide {
        unsigned char bytes[200];
    };
    void* raw = ::operator new(sizeof(Wide), std::align_val_t{alignof(Wide)});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(raw) % alignof(Wide), 0u);
    EXPECT_TRUE(MemoryManager::IsLargeBlock(raw));
    EXPECT_TRUE(AllBytes(raw, sizeof(Wide), 0));
    ::operator delete(raw, sizeof(Wide), std::align_val_t{alignof(Wide)});

    Wide* wide = new Wide{};
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % alignof(Wide), 0u);
    delete wide;
}

TEST_F(MemoryManagerTest, GlobalNewThatCannotBeServedThrowsOrAnswersNull)
{
    // The size plus the header of 32 comes to 0x100000000, one more than 32 bits hold. The
    // throwing forms must turn the manager's null into bad_alloc, and the nothrow forms must pass
    // it on.
    EXPECT_THROW((void)::operator new(kTooBig), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](kTooBig, std::align_val_t{64}), std::bad_alloc);
    EXPECT_EQ(::operator new(kTooBig, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](kTooBig, std::align_val_t{64}, std::nothrow), nullptr);
}

// The flag starts at -1, so a handler that was not called cannot be taken for one that got 1.
struct FailureSeen {
    std::string text;
    int flag = -1;
    int calls = 0;
};
// The handler is a plain function without a user pointer, so what it sees has to go into a global.
FailureSeen g_failure;

void RecordFailure(const char* text, int flag)
{
    g_failure.text = text;
    g_failure.flag = flag;
    ++g_failure.calls;
}

TEST_F(MemoryManagerTest, AllocationThatCannotSucceedReachesTheFailureHandler)
{
    CaptureConsole log;
    ConsoleSwap swap(g_MemoryLog, &log);
    // The global outlives the test, so old calls are cleared before counting.
    g_failure = {};
    MemoryManager::SetFailureHandler(RecordFailure);

    EXPECT_EQ(MemoryManager::Alloc(kTooBig, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(g_failure.calls, 1);
    // 4294967264 is 0xFFFFFFE0, the size asked for without the header.
    EXPECT_EQ(g_failure.text, "Memory allocation failed: Attempting to allocate 4294967264 bytes\n");
    EXPECT_EQ(g_failure.flag, 1);
    // The failure also writes the used figure to the memory log. The pattern allows a minus sign,
    // and any number of hex digits.
    EXPECT_THAT(log.text, testing::MatchesRegex("Total memory used = -?[0-9]+\\(0x[0-9a-f]+\\) bytes -?[0-9]+\\.[0-9][0-9]MB\n"));

    // These two answer null without a report.
    EXPECT_EQ(MemoryManager::AllocBlock(kTooBig, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(kTooBig, 64, __FILE__, __LINE__, true), nullptr);
    // The count is still 1, so neither of the two calls above reached the handler.
    EXPECT_EQ(g_failure.calls, 1);
}

TEST_F(MemoryManagerTest, WithoutAFailureHandlerAFailedAllocationIsSilent)
{
    CaptureConsole log;
    ConsoleSwap swap(g_MemoryLog, &log);
    // Relies on no handler being set, which the fixture's TearDown takes care of. Null comes back,
    // and the used figure is not logged either.
    EXPECT_EQ(MemoryManager::Alloc(kTooBig, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(log.text, "");
}

struct DumpSeen {
    std::vector<std::string> keys;
    int64_t value = 0;
    // Starts out not null, so that finding null later proves the callback received it and not that
    // nothing was stored.
    void* fourth = &keys;
};

// The user pointer comes back unchanged and carries the DumpSeen of the test. Keys are collected
// in a list, so an extra or repeated call would show.
void RecordDump(void* user, const char* key, int64_t value, void* fourth)
{
    auto* seen = static_cast<DumpSeen*>(user);
    seen->keys.push_back(key);
    seen->value = value;
    seen->fourth = fourth;
}

TEST_F(MemoryManagerTest, DumpMemoryReportsTotalUsedAndLogsIt)
{
    CaptureConsole log;
    ConsoleSwap swap(g_MemoryLog, &log);
    DumpSeen seen;
    const int64_t used = MemoryManager::DumpMemory(RecordDump, &seen);
    EXPECT_GT(used, 0);
    EXPECT_THAT(seen.keys, testing::ElementsAre("totalUsed"));
    EXPECT_EQ(seen.value, used);
    EXPECT_EQ(seen.fourth, nullptr);

    char expected[200];
    // Builds the line from the returned figure, so log, callback and return value must agree. One
    // MB here is 1048576 bytes.
    std::snprintf(expected, sizeof expected, "Total memory used = %lld(0x%08llx) bytes %.2fMB\n",
                  static_cast<long long>(used), static_cast<unsigned long long>(used), used / 1048576.0);
    EXPECT_EQ(log.text, expected);

    log.text.clear();
    // Without a callback the figure is still logged, which the later tests use when they want the
    // return value alone.
    MemoryManager::DumpMemory(nullptr, nullptr);
    EXPECT_THAT(log.text, testing::StartsWith("Total memory used = "));
}

TEST_F(MemoryManagerTest, FreePoolElementsDoNotCountAsUsed)
{
    SKIP_WITHOUT_POOLS();
    SilentConsole quiet;
    ConsoleSwap swap(g_MemoryLog, &quiet);
    std::array<void*, 64> blocks;
    // A first round makes the pool pages and frees all 64 elements, so that the measured round can
    // be served without a new page.
    for (void*& block : blocks) block = MemoryManager::Alloc(512, __FILE__, __LINE__, false);
    for (void* block : blocks) MemoryManager::Free(block);

    // Taking the same elements again moves nothing in the C heap.
    const int64_t before = MemoryManager::DumpMemory(nullptr, nullptr);
    for (void*& block : blocks) block = MemoryManager::Alloc(512, __FILE__, __LINE__, false);
    const int64_t after = MemoryManager::DumpMemory(nullptr, nullptr);
    // The figure rises by exactly 64 times 512, or 32768 bytes. If free elements counted as used,
    // the difference would be 0.
    EXPECT_EQ(after - before, static_cast<int64_t>(blocks.size() * 512));
    for (void* block : blocks) MemoryManager::Free(block);
}

// A thread's cache hands its oldest elements back to the pool in chains when it overflows and
// takes chains again when it runs dry, some whole as they were handed back, some cut from the
// free list. Through any mix of the two no element is handed out twice and none is lost: run
// again on the pages the first run made, the same frees and allocations leave the used figure
// where it was.
TEST_F(MemoryManagerTest, ChainsBetweenACacheAndItsPoolLoseAndRepeatNothing)
{
    SKIP_WITHOUT_POOLS();
    SilentConsole quiet;
    ConsoleSwap swap(g_MemoryLog, &quiet);
    constexpr int kRounds = 40;
    constexpr size_t kMostMade = 3000;
    // The test's own lists are made first: they must not move the used figure.
    std::vector<void*> live, sorted;
    // Room for the most that 40 rounds can make, 120000 pointers. A list growing in the middle of
    // a run would take memory from the manager itself and disturb the figure.
    live.reserve(kRounds * kMostMade);
    sorted.reserve(kRounds * kMostMade);
    const auto run = [&] {
        // The same seed in each run gives the same counts, the same shuffles and the same number
        // of frees, so the two runs can be compared.
        std::mt19937 random(11);
        for (int round = 0; round < kRounds; ++round) {
            const size_t made = 1 + random() % kMostMade;
            // Each block is written whole, as its owner would: nothing the pool keeps about a
            // chain may live in an element once it is handed out.
            for (size_t i = 0; i < made; ++i) {
                live.push_back(MemoryManager::Alloc(48, __FILE__, __LINE__, false));
                std::memset(live.back(), 0xA5, 48);
            }
            sorted.assign(live.begin(), live.end());
            std::sort(sorted.begin(), sorted.end());
            // Once sorted, an element handed out twice would show as two equal neighbours. The
            // ASSERT leaves only the lambda, not the whole test.
            ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "round " << round;
            // Mixes blocks of older and newer rounds, so elements go back in an order unlike the
            // one they were handed out in.
            std::shuffle(live.begin(), live.end(), random);
            // Frees anything from none to all of the live blocks, which makes the cache both
            // overflow and run dry over the rounds.
            for (size_t freed = random() % (live.size() + 1); freed > 0; --freed) {
                MemoryManager::Free(live.back());
                live.pop_back();
            }
        }
        for (void* block : live) MemoryManager::Free(block);
        live.clear();
    };
    run();
    const int64_t before = MemoryManager::DumpMemory(nullptr, nullptr);
    run();
    // An element lost between cache and pool would leave the figure higher after the second run.
    EXPECT_EQ(MemoryManager::DumpMemory(nullptr, nullptr), before);
}

TEST_F(MemoryManagerTest, PageTableFindsEveryElementAcrossManyPages)
{
    SKIP_WITHOUT_POOLS();
    // Many pages of the largest class, with big and small blocks made in between, so pages are
    // entered at both ends and in the middle of the table and the table grows.
    struct Made {
        char* block;
        size_t element;
    };
    std::vector<Made> made;
    for (int i = 0; i < 400; ++i) {
        // Of every eight passes one adds a big block and two add a block of 200 bytes, which lands
        // in the 256 class.
        made.push_back({static_cast<char*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, false)), 16384});
        if (i % 8 == 0) made.push_back({static_cast<char*>(MemoryManager::Alloc(20000, __FILE__, __LINE__, false)), 0});
        if (i % 4 == 0) made.push_back({static_cast<char*>(MemoryManager::Alloc(200, __FILE__, __LINE__, false)), 256});
    }
    for (const Made& m : made) {
        ASSERT_NE(m.block, nullptr);
        EXPECT_EQ(MemoryManager::ElementSizeOf(m.block), m.element);
        EXPECT_EQ(MemoryManager::IsLargeBlock(m.block), m.element == 0);
        if (m.element) {
            // The last byte must lead to the same element size, so the lookup has to work for
            // addresses inside an element and on its later system pages, not only at its start.
            EXPECT_EQ(MemoryManager::ElementSizeOf(m.block + m.element - 1), m.element);
        }
    }
    // The fixed seed keeps the order the same from run to run, while pages give up their elements
    // in no regular order.
    std::shuffle(made.begin(), made.end(), std::mt19937(7));
    for (const Made& m : made) MemoryManager::Free(m.block);
}

// Lookups run without the lock: pages another thread enters meanwhile (the table moving and
// growing under them) never make a page or a big block look like something else.
TEST_F(MemoryManagerTest, LookupsStayRightWhileAnotherThreadEntersPages)
{
    SKIP_WITHOUT_POOLS();
    // Elements of more pages than the hints of a megabyte hold, and a big block, which no hint
    // holds, so lookups search the table.
    std::vector<void*> elements;
    // 120 elements of 16 KB come to 1920 KB, more than the megabyte the hints cover.
    for (int i = 0; i < 120; ++i) elements.push_back(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
    void* big = MemoryManager::Alloc(20000, __FILE__, __LINE__, false);
    std::atomic<bool> done{false};
    std::thread maker([&] {
        std::vector<void*> made;
        for (int i = 0; i < 400; ++i) {
            made.push_back(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
            made.push_back(MemoryManager::Alloc(300, __FILE__, __LINE__, false));
        }
        // Set before the maker frees its blocks, so the checking loop runs while pages are being
        // entered.
        done.store(true);
        for (void* block : made) MemoryManager::Free(block);
    });
    int wrong = 0;
    int rounds = 0;
    // The maker may finish before the loop starts; the test on rounds makes sure the lookups are
    // done at least once.
    while (!done.load() || rounds == 0) {
        ++rounds;
        // Adds one for each wrong answer, so a single slip during the race is still seen in the
        // check after the join.
        for (void* element : elements) wrong += MemoryManager::ElementSizeOf(element) != 16384;
        wrong += !MemoryManager::IsLargeBlock(big);
    }
    maker.join();
    EXPECT_EQ(wrong, 0);
    for (void* element : elements) MemoryManager::Free(element);
    MemoryManager::Free(big);
}

TEST_F(MemoryManagerTest, StrictBucketsServeTheirOwnersOutsideThePageTable)
{
    ValueCellBucket& cells = MemoryManager::ValueCells();
    StackBlockBucket& stacks = MemoryManager::StackBlocks();
    EXPECT_EQ(cells.ElementSize(), 16u);
    EXPECT_EQ(stacks.ElementSize(), 32768u);
    // Both buckets are used through their common base, so one loop covers the smallest and the
    // largest element size.
    for (CBucketBase* bucket : {static_cast<CBucketBase*>(&cells), static_cast<CBucketBase*>(&stacks)}) {
        const size_t size = bucket->ElementSize();
        SCOPED_TRACE(size);
        void* element = bucket->Alloc(true);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % size, 0u);
        EXPECT_TRUE(AllBytes(element, size, 0));
        // These elements are real but not in the page table, so the general lookup does not know
        // them. They go back through their own bucket and not through MemoryManager::Free.
        EXPECT_EQ(MemoryManager::ElementSizeOf(element), 0u);
        EXPECT_TRUE(bucket->Free(element));
    }
}

TEST_F(MemoryManagerTest, RuntimeRoutinesGoThroughTheManager)
{
    EXPECT_EQ(Runtime_Alloc(0), nullptr);
    auto* block = static_cast<unsigned char*>(Runtime_Alloc(24));
    ASSERT_NE(block, nullptr);
    // 24 bytes land in the element of 32, and Realloc carries all 32 over. The remaining 968 of
    // the 1000 bytes must then read zero.
    const size_t held = Pooled() ? 32u : 24u;
    EXPECT_EQ(MemoryManager::ElementSizeOf(block), Pooled() ? held : 0u);
    std::memset(block, 0x61, held);
    auto* grown = static_cast<unsigned char*>(Runtime_Realloc(block, 1000));
    EXPECT_TRUE(MemoryManager::IsLargeBlock(grown));
    EXPECT_TRUE(AllBytes(grown, held, 0x61));
    EXPECT_TRUE(AllBytes(grown + held, 1000 - held, 0));
    Runtime_Free(grown);
}

// Each thread marks its blocks with its own byte and then keeps them, frees them or hands them to
// the others. A block given to two owners, or overwritten by the allocator while in use, shows as
// a wrong byte when it is released.
TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeEachOthersBlocks)
{
    static const size_t kSizes[] = {1, 7, 16, 40, 100, 300, 512, 700, 16384};
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    struct Block {
        unsigned char* bytes;
        size_t size;
        unsigned char fill;
    };
    std::mutex handedLock;
    std::vector<Block> handed;
    std::atomic<int> faults{0};
    // As long as the largest size in kSizes, as are the fill patterns, so memcmp and memcpy stay
    // inside them.
    std::vector<unsigned char> zeros(16384, 0);
    std::array<std::vector<unsigned char>, kThreads> fills;
    for (int t = 0; t < kThreads; ++t) fills[t].assign(16384, static_cast<unsigned char>(0x10 + t));

    auto release = [&](const Block& b) {
        // The fill byte tells the owner: 0x12 belongs to thread 2, whose pattern is at index 2.
        // Checking must come before Free, since the manager may reuse the bytes from then on.
        if (std::memcmp(b.bytes, fills[b.fill - 0x10].data(), b.size) != 0) ++faults;
        MemoryManager::Free(b.bytes);
    };
    auto worker = [&](int t) {
        std::mt19937 random(t + 1);
        std::vector<Block> mine;
        for (int round = 0; round < kRounds; ++round) {
            const size_t size = kSizes[random() % std::size(kSizes)];
            // Asked for cleared, so the comparison with zeros below catches an element that still
            // holds another thread's fill.
            auto* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
            if (!bytes || std::memcmp(bytes, zeros.data(), size) != 0) {
                ++faults;
                continue;
            }
            std::memcpy(bytes, fills[t].data(), size);
            const Block block{bytes, size, static_cast<unsigned char>(0x10 + t)};
            switch (random() % 3) {
            case 0: {
                // Taking the lock after the bytes are written makes them visible to the thread
                // that later picks the block up under the same lock.
                std::lock_guard<std::mutex> hold(handedLock);
                handed.push_back(block);
                break;
            }
            case 1: mine.push_back(block); break;
            default: release(block); break;
            }
            if (round % 5 == 0) {
                Block other{};
                {
                    std::lock_guard<std::mutex> hold(handedLock);
                    // Nothing follows in this pass but the release, so an empty list simply ends
                    // the round; the guard's scope gives the lock back.
                    if (handed.empty()) continue;
                    other = handed.back();
                    handed.pop_back();
                }
                // Outside the lock, so that threads contend in the manager and not at the test's
                // own mutex. The block may have been made by any of the threads.
                release(other);
            }
        }
        for (const Block& block : mine) release(block);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (std::thread& thread : threads) thread.join();
    // Runs after all joins, so the list needs no lock any more. These are the blocks no thread
    // picked up.
    for (const Block& block : handed) release(block);
    EXPECT_EQ(faults.load(), 0);
}

TEST_F(MemoryManagerTest, ElementsFreedOnAnotherThreadStayFreeAfterItEnds)
{
    SKIP_WITHOUT_POOLS();
    // More than one thread keeps to itself, so some go back to the pools while it runs and the
    // rest when it ends; either way they count as free, and none is lost with the thread.
    std::vector<void*> blocks(1000);
    for (void*& block : blocks) block = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
    int64_t freeWhileHeld = 0;
    int64_t freeAfterFrees = 0;
    std::thread([&] {
        // Both readings are taken inside the thread, around the frees, so that its start and its
        // end do not enter the difference.
        freeWhileHeld = MemoryManager::PoolFreeBytes();
        for (void* block : blocks) MemoryManager::Free(block);
        freeAfterFrees = MemoryManager::PoolFreeBytes();
    }).join();
    // 1000 blocks of 64 bytes make 64000, whether an element sits in the thread's cache or already
    // in the pool.
    EXPECT_EQ(freeAfterFrees - freeWhileHeld, static_cast<int64_t>(blocks.size() * 64));
    // Not an equality: the count may rise further as the thread ends, but it must not drop, as it
    // would if the cache vanished with its thread.
    EXPECT_GE(MemoryManager::PoolFreeBytes(), freeAfterFrees);
}

TEST(MemoryManagerDeathTest, ReallocOfABlockWeDidNotMakeStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryManager::Init();
    // The pointer tested is 64 bytes into this array, so there is readable memory in front of it
    // that holds no header of the manager's.
    alignas(16) static unsigned char foreign[256] = {};
    void* fromCHeap = std::malloc(64);
    for (void* block : {static_cast<void*>(foreign + 64), fromCHeap}) {
        // The statement runs in a child process, so the changed log pointer needs no restoring
        // here.
        EXPECT_DEATH(
            {
                StderrConsole err;
                g_ReleaseLog = &err;
                MemoryManager::Realloc(block, 10, __FILE__, __LINE__);
            },
            "Why are we reallocing a block that we didn't alloc\\?!");
    }
    std::free(fromCHeap);
}

// The fill is there only in sanitizer and unoptimised builds; elsewhere fresh pages are left as
// the system gave them.
TEST(CBucketTest, FreshElementsHoldTheFreeListLinkThenTheFill)
{
    // Static, so it keeps its pages if the test is repeated. The loop below first takes out what
    // is free, so that the next Alloc has to make a new page.
    static CBucket<64, 4096, false> bucket;
    std::vector<unsigned char*> held;
    while (bucket.FreeCount() > 0) held.push_back(static_cast<unsigned char*>(bucket.Alloc(false)));

    // The free list is empty, so this makes a page and hands out its highest element first;
    // each element's first word links to the next one down, the lowest one's to nothing.
    unsigned char* previous = nullptr;
    // The body must run once before the count is looked at, because the free count is 0 until the
    // first Alloc makes the page.
    do {
        auto* element = static_cast<unsigned char*>(bucket.Alloc(false));
        ASSERT_NE(element, nullptr);
        if (previous) {
            EXPECT_EQ(element, previous - 64);
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 64, 0u);
        void* link;
        // Alloc(false) leaves the element untouched, so the link of the free list can still be
        // read from its first word. The copy avoids reading a pointer through a byte pointer.
        std::memcpy(&link, element, sizeof link);
        EXPECT_EQ(link, bucket.FreeCount() > 0 ? element - 64 : nullptr);
        if (CBucketBase::kFillsFreshPages) {
            // The first word holds the link, so the fill is looked for behind it, over the
            // remaining 56 bytes where pointers take 8.
            EXPECT_TRUE(AllBytes(element + sizeof(void*), 64 - sizeof(void*), CBucketBase::kFreshFill));
        }
        held.push_back(element);
        previous = element;
    } while (bucket.FreeCount() > 0);

    // Elements drained before the loop are in held as well, so the counts cover the whole bucket.
    EXPECT_EQ(bucket.UsedCount(), held.size());
    for (unsigned char* element : held) EXPECT_TRUE(bucket.Free(element));
    EXPECT_EQ(bucket.UsedCount(), 0u);
    EXPECT_EQ(bucket.FreeCount(), held.size());
    bucket.Validate();

    void* cleared = bucket.Alloc(true);
    // The element has just been freed and holds a link again, which clearing must wipe along with
    // the rest.
    EXPECT_TRUE(AllBytes(cleared, 64, 0));
    bucket.Free(cleared);
}

// A pool little used costs little: the first page is small, and each next one doubles up to the
// bucket's page size (one element of each goes to alignment).
TEST(CBucketTest, FirstPageIsSmallAndEachNextOneDoubles)
{
    static CBucket<64, 1048576, false> bucket;
    // 255 is 16384 / 64 less the one element for alignment, and 16383 is 1048576 / 64 less one.
    // The last figure appears twice because the page size has reached its limit and stops
    // doubling.
    const size_t expected[] = {255, 511, 1023, 2047, 4095, 8191, 16383, 16383};
    std::vector<void*> held;
    for (size_t page = 0; page < std::size(expected); ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(bucket.FreeCount(), 0u);
        held.push_back(bucket.Alloc(false));
        ASSERT_NE(held.back(), nullptr);
        // The Alloc before has already taken one element of the new page, so it is added back.
        EXPECT_EQ(bucket.FreeCount() + 1, expected[page]);
        while (bucket.FreeCount() > 0) held.push_back(bucket.Alloc(false));
    }
    for (void* element : held) EXPECT_TRUE(bucket.Free(element));
    bucket.Validate();
}

TEST(CBucketTest, StrictBucketRefusesWhatIsNotItsOwn)
{
    // The last argument makes the bucket check that what it is given to free is its own.
    static CBucket<32, 1024, true> bucket;
    void* element = bucket.Alloc(true);
    ASSERT_NE(element, nullptr);
    const size_t used = bucket.UsedCount();
    const size_t free = bucket.FreeCount();

    alignas(32) static unsigned char foreign[64];
    void* big = MemoryManager::Alloc(32, __FILE__, __LINE__, false);
    // One address is static memory and the other a live block of the manager's. Both must be
    // refused with false and leave the two counts alone.
    for (void* stranger : {static_cast<void*>(foreign), big}) {
        EXPECT_FALSE(bucket.Free(stranger));
        EXPECT_EQ(bucket.UsedCount(), used);
        EXPECT_EQ(bucket.FreeCount(), free);
    }
    MemoryManager::Free(big);

    EXPECT_TRUE(bucket.Free(element));
    // Its own element is accepted, and exactly one moves from used to free.
    EXPECT_EQ(bucket.UsedCount(), used - 1);
    EXPECT_EQ(bucket.FreeCount(), free + 1);
}

TEST(CBucketDeathTest, ValidateStopsOnAFreeElementOutsideItsPages)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static CBucket<64, 4096, false> bucket;
    // Freed again at once, the element becomes the head of the free list, so its first word is the
    // link that Validate follows.
    void* element = bucket.Alloc(false);
    bucket.Free(element);
    // Passes on the intact list first, so the death below can only come from the altered link.
    bucket.Validate();
    // The link is overwritten in the child process alone; the bucket of the parent keeps its
    // intact list.
    EXPECT_DEATH(
        {
            StderrConsole err;
            g_ReleaseLog = &err;
            static unsigned char stray[64];
            void* link = stray;
            std::memcpy(element, &link, sizeof link);
            bucket.Validate();
        },
        "outside its pool");
}

}  // namespace
