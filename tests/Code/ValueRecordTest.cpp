/*
 * Checks the byte form of values: RValue_WriteToBuffer puts down a four-byte kind word and
 * whatever payload the kind has, and RValue_ReadFromBuffer rebuilds a value from it. Record and
 * ReadBack wrap the two halves, so a test can go from value to bytes and back or feed hand-made
 * bytes to the reader. Cut or forged records must fail and leave the object table's count as it
 * was.
 */
#include "tests/TestSupport/SaveStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Object/ObjectBase.h"
#include "tests/Code/ValueTestUtil.h"

namespace {
class ValueRecordTest : public ValueFixture {};

std::vector<uint8_t> Record(const RValue* v)
{
    SaveWriter w;
    RValue_WriteToBuffer(v, &w);
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

// The position goes to used even when the read fails. What was read belongs to out, whose
// destructor frees it.
bool ReadBack(const std::vector<uint8_t>& bytes, Value* out, size_t* used = nullptr)
{
    SaveReader r(bytes.data(), bytes.size());
    bool ok = RValue_ReadFromBuffer(&out->v, &r);
    if (used) *used = r.Position();
    return ok;
}

TEST_F(ValueRecordTest, ScalarsRoundTrip)
{
    // The int64 is -2^50, whose low 32 bits are all zero, so a payload cut to 32 bits would come
    // back as 0.
    const RValue cases[] = {RValue_Real(-2.5), RValue_Bool(true), RValue_Int32(-7), RValue_Int64(-(1ll << 50)),
                            RValue_Undefined(), RValue_Unset()};
    for (const RValue& c : cases) {
        Value back;
        std::vector<uint8_t> bytes = Record(&c);
        size_t used = 0;
        ASSERT_TRUE(ReadBack(bytes, &back, &used));
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(back.v.kind, c.kind);
        EXPECT_EQ(back.v.v64, c.v64);
    }
}

TEST_F(ValueRecordTest, LayoutIsKindWordThenPayload)
{
    RValue n = RValue_Int32(0x01020304);
    EXPECT_EQ(Record(&n), (std::vector<uint8_t>{7, 0, 0, 0, 4, 3, 2, 1}));
    Value s("hi");
    EXPECT_EQ(Record(&s.v), (std::vector<uint8_t>{1, 0, 0, 0, 'h', 'i', 0}));
    Value a = MakeArray({RValue_Undefined()});
    // Kind 2, a length of 1, then the element's own record, which for undefined is the kind word 5
    // alone.
    EXPECT_EQ(Record(&a.v), (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}));
}

TEST_F(ValueRecordTest, StringsAndNestedArraysRoundTrip)
{
    Value s("text"), empty(""), none(static_cast<const char*>(nullptr));
    Value inner = MakeArray({s.v, RValue_Int64(5)});
    Value outer = MakeArray({RValue_Real(1), inner.v, empty.v, none.v, MakeArray({}).v});
    Value back;
    ASSERT_TRUE(ReadBack(Record(&outer.v), &back));
    ASSERT_EQ(RValue_GetKind(&back.v), KIND_ARRAY);
    RefDynamicArrayOfRValue* a = back.v.pArray;
    ASSERT_EQ(a->length, 5);
    EXPECT_NE(a, outer.v.pArray);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(a->items[0].val, 1.0);
    ASSERT_EQ(RValue_GetKind(&a->items[1]), KIND_ARRAY);
    EXPECT_STREQ(RValue_StringText(&a->items[1].pArray->items[0]), "text");
    EXPECT_NE(a->items[1].pArray->items[0].pString, s.v.pString);
    EXPECT_EQ(a->items[1].pArray->items[1].v64, 5);
    EXPECT_STREQ(RValue_StringText(&a->items[2]), "");
    EXPECT_STREQ(RValue_StringText(&a->items[3]), "");
    EXPECT_EQ(a->items[4].pArray->length, 0);
}

TEST_F(ValueRecordTest, ObjectsAndPointersComeBackNull)
{
    QBObjectBase object(0, KIND_UNSET);
    RValue structValue = RValue_Object(&object);
    Value back;
    ASSERT_TRUE(ReadBack(Record(&structValue), &back));
    EXPECT_EQ(RValue_GetKind(&back.v), KIND_OBJECT);
    EXPECT_EQ(back.v.pObj, nullptr);
    RValue p = RValue_Ptr(&object);
    std::vector<uint8_t> bytes = Record(&p);
    // Four bytes of kind and eight of payload: the pointer keeps its room in the record though its
    // address is not restored.
    EXPECT_EQ(bytes.size(), 12u);
    ASSERT_TRUE(ReadBack(bytes, &back));
    EXPECT_EQ(RValue_GetKind(&back.v), KIND_PTR);
    EXPECT_EQ(back.v.ptr, nullptr);
}

TEST_F(ValueRecordTest, MarkedKindWordsKeepTheirPayload)
{
    RValue marked = RValue_Real(12);
    // This bit is not part of the kind itself: the reader must ignore it when it picks the
    // eight-byte double payload, yet give the whole word back.
    marked.kind |= 0x40000000u;
    Value back;
    ASSERT_TRUE(ReadBack(Record(&marked), &back));
    EXPECT_EQ(back.v.kind, marked.kind);
    EXPECT_EQ(back.v.val, 12.0);
}

TEST_F(ValueRecordTest, ForgedCountsAreRejectedBeforeAllocating)
{
    uint32_t before = g_ObjectTable.count;
    const std::vector<uint8_t> forged[] = {
        {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0},  // 2^31 - 1 elements, one record present
        {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},              // -1 elements
        {2, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0},  // three announced, two present
        {1, 0, 0, 0, 'a', 'b'},                            // text without its zero
        {0, 0, 0, 0, 1, 2, 3},                             // short double
        {10, 0, 0, 0, 1, 2, 3, 4},                         // short int64
    };
    for (const auto& bytes : forged) {
        // Starting from a string shows that a failed read leaves undefined, not the old value.
        Value back("previous");
        EXPECT_FALSE(ReadBack(bytes, &back));
        EXPECT_EQ(RValue_GetKind(&back.v), KIND_UNDEFINED);
    }
    EXPECT_EQ(g_ObjectTable.count, before);
}

TEST_F(ValueRecordTest, EveryTruncationOfAValidRecordFailsCleanly)
{
    Value s("abc");
    // The record takes 44 bytes: 8 for each array head, 8 for the text, 8 for the int32 and 12 for
    // the double. Cut at 32, the inner array is complete and only the double is missing, so
    // finished parts must be given up too.
    Value nested = MakeArray({MakeArray({s.v, RValue_Int32(1)}).v, RValue_Real(2)});
    std::vector<uint8_t> bytes = Record(&nested.v);
    uint32_t before = g_ObjectTable.count;
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        Value back;
        EXPECT_FALSE(ReadBack(cut, &back)) << n;
    }
    EXPECT_EQ(g_ObjectTable.count, before);
}

TEST_F(ValueRecordTest, NestingDepthIsCapped)
{
    // Each level is an 8-byte array head announcing one element, so depth 2 gives 2 * 8 + 4 = 20
    // bytes.
    auto nestedRecord = [](int depth) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {2, 0, 0, 0, 1, 0, 0, 0});
        bytes.insert(bytes.end(), {5, 0, 0, 0});
        return bytes;
    };
    Value back;
    EXPECT_TRUE(ReadBack(nestedRecord(BUFFER_STREAM_MAX_DEPTH), &back));
    EXPECT_FALSE(ReadBack(nestedRecord(BUFFER_STREAM_MAX_DEPTH + 1), &back));
    // The cap, not the input, has to bound the depth, or a long record could exhaust a recursive
    // reader's stack.
    EXPECT_FALSE(ReadBack(nestedRecord(100000), &back));
}

TEST_F(ValueRecordTest, AnArrayHoldingItselfIsWrittenWithoutTheCycle)
{
    Value a = MakeArray({RValue_Real(1), RValue_Real(2)});
    // Slot 1 now refers to its own array, so a writer following it would never finish. The slot
    // still counts towards the length of 2 and reads back as undefined.
    RValue_Copy(&a.v.pArray->items[1], &a.v);
    Value back;
    ASSERT_TRUE(ReadBack(Record(&a.v), &back));
    ASSERT_EQ(back.v.pArray->length, 2);
    EXPECT_EQ(RValue_GetKind(&back.v.pArray->items[1]), KIND_UNDEFINED);
}
}  // namespace
