/*
 * Checks the table that hands out integer indices for buffers: slot choice, growth, kinds,
 * creation from existing memory, writes by index and lookups from a second thread. The table
 * outlives a single test, so TearDown resets it and the next test can count on index 0 and
 * capacity 0 at its start. Tests create through the table, then reach the buffer itself with
 * Buffer_Get, which gives null for an index without a live buffer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runner/Platform/MemoryManager.h"
#include "tests/Buffer/BufferTestUtil.h"

namespace {

class BufferTableTest : public ::testing::Test {
protected:
    void TearDown() override { Buffer_ResetForTest(); }

private:
    ObjectSweep m_sweep;
};

TEST_F(BufferTableTest, SlotsAreReusedLowestFirst)
{
    EXPECT_EQ(Buffer_Create(8, BUFFER_FIXED, 1), 0);
    EXPECT_EQ(Buffer_Create(8, BUFFER_GROW, 1), 1);
    EXPECT_EQ(Buffer_Create(8, BUFFER_WRAP, 1), 2);
    Buffer_Free(1);
    EXPECT_EQ(Buffer_Get(1), nullptr);
    Buffer_Free(1);  // already free
    // Indices below zero or far past the capacity are ignored, as is a repeated free.
    Buffer_Free(-3);
    Buffer_Free(1 << 30);
    EXPECT_EQ(Buffer_Create(8, BUFFER_FIXED, 1), 1);
    Buffer_Free(0);
    EXPECT_EQ(Buffer_Create(8, BUFFER_FIXED, 1), 0);
    EXPECT_EQ(Buffer_Create(8, BUFFER_FIXED, 1), 3);
    EXPECT_EQ(Buffer_CountLive(nullptr), 4);
}

TEST_F(BufferTableTest, UnknownKindsRaiseAndTakeNoSlot)
{
    for (int32_t kind : {5, -1}) {
        EXPECT_EQ(ErrorOf([&] { Buffer_Create(8, kind, 1); }),
                  "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                  "buffer_vbuffer")
            << kind;
    }
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
    // A negative size is refused with -1 instead of an error, and the next create still gets index
    // 0, so no slot was used up.
    EXPECT_EQ(Buffer_Create(-1, BUFFER_FIXED, 1), -1);
    EXPECT_EQ(Buffer_Create(8, BUFFER_FIXED, 1), 0);
}

TEST_F(BufferTableTest, KindsMakeTheirClasses)
{
    struct Case {
        int32_t kind;
        bool fast;
    };
    for (const Case& c : {Case{BUFFER_FIXED, false}, Case{BUFFER_GROW, false}, Case{BUFFER_WRAP, false},
                          Case{BUFFER_FAST, true}, Case{BUFFER_VBUFFER, false}}) {
        IBuffer* b = Buffer_Get(Buffer_Create(4, c.kind, 2));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(dynamic_cast<Buffer_Fast*>(b) != nullptr, c.fast) << c.kind;
        EXPECT_EQ(b->Kind(), c.kind);
        EXPECT_EQ(b->Alignment(), 2);
        EXPECT_EQ(b->Size(), 4);
        EXPECT_EQ(b->UsedSize(), 0);
    }
}

TEST_F(BufferTableTest, CapacityStartsAt32AndDoubles)
{
    int32_t capacity = -1;
    Buffer_CountLive(&capacity);
    EXPECT_EQ(capacity, 0);
    const int32_t full = 32;
    Buffer_Create(1, BUFFER_FIXED, 1);
    Buffer_CountLive(&capacity);
    EXPECT_EQ(capacity, full);
    for (int32_t i = 1; i < full; ++i) Buffer_Create(1, BUFFER_FIXED, 1);
    Buffer_CountLive(&capacity);
    EXPECT_EQ(capacity, full);
    // Indices 0 to 31 fill the first 32 slots, so this 33rd buffer gets index 32 and doubles the
    // capacity to 64. Index 33 is then an empty slot and 64 is the first past the end.
    EXPECT_EQ(Buffer_Create(1, BUFFER_FIXED, 1), full);
    EXPECT_EQ(Buffer_CountLive(&capacity), full + 1);
    EXPECT_EQ(capacity, 2 * full);
    EXPECT_EQ(Buffer_Get(full + 1), nullptr);
    EXPECT_EQ(Buffer_Get(2 * full), nullptr);
}

TEST_F(BufferTableTest, CreateFromDataWrapsOrCopies)
{
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(4));
    std::memcpy(block, "wxyz", 4);
    IBuffer* wrapped = Buffer_Get(Buffer_CreateFromData(block, 4, true, BUFFER_GROW, 1));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->Data(), block);
    EXPECT_EQ(wrapped->UsedSize(), 4);

    // A fast buffer copies and frees the block it was given.
    auto* owned = static_cast<uint8_t*>(MEM_ALLOC(4));
    std::memcpy(owned, "abcd", 4);
    IBuffer* fast = Buffer_Get(Buffer_CreateFromData(owned, 4, true, BUFFER_FAST, 1));
    ASSERT_NE(fast, nullptr);
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(fast), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fast->Data()), 4), "abcd");
    EXPECT_EQ(fast->UsedSize(), 4);

    // A wrapped buffer that grows leaves the memory it wrapped and frees it when owned.
    Value v = NumValue(1);
    // Moves to the end of the four bytes, so the one-byte write needs a fifth and forces the
    // growth. After that write, block must not be used.
    wrapped->Seek(0, 4);
    EXPECT_EQ(wrapped->WriteValue(BUFFER_U8, &v.v), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wrapped->Data()), 5), std::string("wxyz\x01", 5));
}

TEST_F(BufferTableTest, EngineWritesByIndex)
{
    const int32_t index = Buffer_Create(0, BUFFER_GROW, 1);
    const uint8_t bytes[3] = {7, 8, 9};
    EXPECT_EQ(Buffer_WriteBytesByIndex(index, bytes, 3), 0);
    // Stored low byte first, 0x0A0B becomes 0b 0a right after the bytes 07 08 09.
    Value v = NumValue(0x0A0B);
    EXPECT_EQ(Buffer_WriteValue(index, BUFFER_U16, &v.v), 0);
    EXPECT_EQ(Hex(BytesOf(*Buffer_Get(index), 5)), "0708090b0a");
    EXPECT_EQ(ErrorOf([&] { Buffer_WriteValue(9, BUFFER_U8, &v.v); }), "Illegal Buffer Index 9");
    EXPECT_EQ(ErrorOf([&] { Buffer_WriteBytesByIndex(-1, bytes, 3); }), "Illegal Buffer Index -1");
    // While this object lives, a bad index gives -1 where it raised an error above.
    SuppressErrors quiet;
    EXPECT_EQ(Buffer_WriteValue(9, BUFFER_U8, &v.v), -1);
}

// The request worker looks buffers up while the main thread adds slots: a lookup must never
// see a slot move or vanish.
TEST_F(BufferTableTest, LookupsFromAnotherThreadWhileTheTableGrows)
{
    const int32_t first = Buffer_Create(1, BUFFER_FIXED, 1);
    IBuffer* expected = Buffer_Get(first);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            if (Buffer_Get(first) != expected) ++mismatches;
            // Nothing is freed meanwhile, so every buffer found is whole.
            for (int32_t i = 0; i < 4096; i += 97)
                if (const IBuffer* b = Buffer_Get(i); b && b->Size() != 1) ++mismatches;
        }
    });
    // With the first buffer this makes 3001, so the capacity doubles seven times, from 32 to 4096.
    for (int i = 0; i < 3000; ++i) Buffer_Create(1, BUFFER_FIXED, 1);
    done.store(true, std::memory_order_release);
    // The reader must finish before TearDown resets the table it looks into.
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(Buffer_CountLive(nullptr), 3001);
}

}  // namespace
