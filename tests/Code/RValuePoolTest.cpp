/*
 * Verifies that the pool hands out distinct cells aligned to 16 bytes, takes them back in last-in,
 * first-out order and keeps an exact count of its free bytes. Cells go back either one by one or
 * gathered in a batch, which joins the free list in a single step. The tests on counts and pages
 * need the pools compiled in.
 */
#include "runner/Code/RValuePool.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace {
TEST(RValuePool, CellsAreDistinctAlignedAndReused)
{
    std::vector<RValue*> cells;
    std::set<RValue*> seen;
    for (int i = 0; i < 1000; ++i) {
        RValue* cell = RValuePool_Alloc();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 16, 0u);
        EXPECT_TRUE(seen.insert(cell).second);
        *cell = RValue_Real(i);
        cells.push_back(cell);
    }
    for (RValue* cell : cells) RValuePool_Free(cell, nullptr);
#ifndef PRISMVALE_NO_POOLS
    // The last cell returned is the first handed out again.
    RValue* again = RValuePool_Alloc();
    EXPECT_EQ(again, cells.back());
    RValuePool_Free(again, nullptr);
#endif
}

#ifndef PRISMVALE_NO_POOLS
TEST(RValuePool, FreeBytesCountReadyCellsAndBatchesCountOnlyOnceLinked)
{
    // This first cell makes sure a page exists, so start is measured with ready cells and later
    // differences come from the test's own calls.
    RValue* warm = RValuePool_Alloc();
    const int64_t start = RValuePool_FreeBytes();
    EXPECT_GT(start, 0);
    RValue* a = RValuePool_Alloc();
    RValue* b = RValuePool_Alloc();
    RValue* c = RValuePool_Alloc();
    // Three cells of 16 bytes are out.
    EXPECT_EQ(RValuePool_FreeBytes(), start - 48);

    RValuePoolBatch batch = {nullptr, nullptr, 0};
    RValuePool_Free(a, &batch);
    RValuePool_Free(b, &batch);
    EXPECT_EQ(batch.tail, a);
    EXPECT_EQ(batch.head, b);
    EXPECT_EQ(batch.count, 2);
    EXPECT_EQ(RValuePool_FreeBytes(), start - 48);
    RValuePool_LinkBatch(&batch);
    EXPECT_EQ(batch.head, nullptr);
    EXPECT_EQ(batch.count, 0);
    // Linking gave back two cells, 32 of the 48 bytes; c is still out.
    EXPECT_EQ(RValuePool_FreeBytes(), start - 16);
    RValuePool_LinkBatch(&batch);
    EXPECT_EQ(RValuePool_FreeBytes(), start - 16);

    // The batch went in front: its head comes out first.
    EXPECT_EQ(RValuePool_Alloc(), b);
    EXPECT_EQ(RValuePool_Alloc(), a);
    RValuePool_Free(c, nullptr);
    RValuePool_Free(b, nullptr);
    RValuePool_Free(a, nullptr);
    RValuePool_Free(warm, nullptr);
    // The cell in warm was already out when start was taken, so its return adds 16.
    EXPECT_EQ(RValuePool_FreeBytes(), start + 16);
}

TEST(RValuePool, AFreshPageComesWhenTheReadyCellsRunOut)
{
    std::vector<RValue*> cells;
    const int64_t ready = RValuePool_FreeBytes() / 16;
    // The <= takes one cell more than are ready, which forces a new page.
    for (int64_t i = 0; i <= ready; ++i) cells.push_back(RValuePool_Alloc());
    ASSERT_NE(cells.back(), nullptr);
    // A page of 2^k bytes holds 2^k / 16 - 1 cells, from 16 KB for the first page up to 1 MB;
    // one of them is in use.
    const int64_t pageCells = RValuePool_FreeBytes() / 16 + 1;
    // A 16 KB page gives 16384 / 16 - 1 = 1023 cells, and 1023 + 1 = 1024 is a power of two.
    EXPECT_TRUE(std::has_single_bit(uint64_t(pageCells + 1))) << pageCells;
    EXPECT_GE(pageCells, 16384 / 16 - 1);
    EXPECT_LE(pageCells, 1048576 / 16 - 1);
    for (RValue* cell : cells) RValuePool_Free(cell, nullptr);
}
#endif
}  // namespace
