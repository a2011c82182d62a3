/*
 * Tests the text form of the data structures, in which a container becomes a string of hex digits
 * and is rebuilt from it. Each DS_*Write returns an allocated string, and the matching DS_*Read
 * replaces the contents of an existing container and returns whether the text was accepted. The
 * tests compare exact text for some containers, round-trip the others, and feed in older versions,
 * the legacy layout, cut-off text and impossible headers. Refused input has to leave the container
 * as it was, so the header must be checked before anything is emptied.
 */
#include "runner/Support/DS_TextForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsTextForm : public DsFixture {};

template <class F>
std::string Hex(F write)
{
    // The writer hands over a buffer that the caller must release with MEM_FREE, so the text is
    // copied into a std::string first.
    char* t = write();
    std::string s = t;
    MEM_FREE(t);
    return s;
}

// Adjacent literals join into one string, and the breaks only set the fields apart. It is the text
// of a list holding the number 1 and then the string "ab".
const char kListNumberAb[] = "2F010000" "02000000" "00000000" "000000000000F03F" "01000000" "02000000" "6162";

TEST_F(DsTextForm, ListWritesTheDocumentedBytesAndReadsThemBackInEitherCase)
{
    CDS_List list;
    RValue one = Num(1);
    Value ab("ab");
    list.Add(&one);
    list.Add(&ab.v);
    EXPECT_EQ(Hex([&] { return DS_ListWrite(&list); }), kListNumberAb);

    std::string lower = kListNumberAb;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    for (const std::string& text : {std::string(kListNumberAb), lower}) {
        CDS_List back;
        // The last argument selects the legacy layout, so false asks for the current one.
        ASSERT_TRUE(DS_ListRead(&back, text.c_str(), false));
        ASSERT_EQ(back.Size(), 2);
        EXPECT_EQ(back.GetAt(0)->kind, KIND_NUMBER);
        EXPECT_EQ(back.GetAt(0)->val, 1.0);
        EXPECT_EQ(TextOf(back.GetAt(1)), "ab");
    }
}

TEST_F(DsTextForm, EmptyStackAndGridOrder)
{
    CDS_Stack stack;
    EXPECT_EQ(Hex([&] { return DS_StackWrite(&stack); }), "6700000000000000");

    // Column by column: x outer, y inner.
    CDS_Grid wide(2, 1), tall(1, 2);
    // Both grids hold 1 and then 2 in storage order, so their cell text is the same and only the
    // two size fields trade places.
    RValue one = Num(1), two = Num(2);
    DS_Store(nullptr, &wide.cells[0], &one);
    DS_Store(nullptr, &wide.cells[1], &two);
    DS_Store(nullptr, &tall.cells[0], &one);
    DS_Store(nullptr, &tall.cells[1], &two);
    const std::string cells = "00000000000000000000F03F000000000000000000000040";
    EXPECT_EQ(Hex([&] { return DS_GridWrite(&wide); }), "5B020000" "02000000" "01000000" + cells);
    EXPECT_EQ(Hex([&] { return DS_GridWrite(&tall); }), "5B020000" "01000000" "02000000" + cells);

    // The grid starts as 5 by 5 to show that reading replaces its size as well as its cells.
    CDS_Grid back(5, 5);
    ASSERT_TRUE(DS_GridRead(&back, Hex([&] { return DS_GridWrite(&tall); }).c_str(), false));
    ASSERT_EQ(back.width, 1);
    ASSERT_EQ(back.height, 2);
    EXPECT_EQ(back.cells[1].val, 2.0);
}

TEST_F(DsTextForm, StructSlotWritesKindSixAndReadsUndefinedWithLaterSlotsIntact)
{
    CDS_List list;
    RValue one = Num(1), three = Num(3);
    Value st;
    VM_NewStruct(&st.v);
    list.Add(&one);
    list.Add(&st.v);
    list.Add(&three);
    std::string text = Hex([&] { return DS_ListWrite(&list); });
    // The struct's slot carries its kind but not its contents. The number after it still reads
    // back as 3, which works only if writer and reader agree on how much text an unsupported kind
    // takes.
    EXPECT_NE(text.find("06000000" "00000000"), std::string::npos);
    EXPECT_NE(log.text.find("Attempting to WriteValue for unsupported type 6"), std::string::npos);

    CDS_List back;
    ASSERT_TRUE(DS_ListRead(&back, text.c_str(), false));
    ASSERT_EQ(back.Size(), 3);
    EXPECT_EQ(back.GetAt(1)->kind, KIND_UNDEFINED);
    EXPECT_EQ(back.GetAt(2)->val, 3.0);
    EXPECT_NE(log.text.find("Attempting to ReadValue for unsupported type 6"), std::string::npos);
    list.Clear();
}

TEST_F(DsTextForm, MarksAreNotWritten)
{
    CDS_List list;
    RValue marked = Marked(7, DS_MARK_MAP);
    list.Add(&marked);
    // Setting the kind in the slot itself makes sure the mark is present when the list is written,
    // whatever Add did with it.
    list.items[0].kind = marked.kind;
    std::string text = Hex([&] { return DS_ListWrite(&list); });
    list.items[0].kind = KIND_NUMBER;  // the map 7 does not exist; keep the clear harmless
    CDS_List back;
    ASSERT_TRUE(DS_ListRead(&back, text.c_str(), false));
    EXPECT_EQ(back.GetAt(0)->kind, KIND_NUMBER);
    EXPECT_EQ(back.GetAt(0)->val, 7.0);
}

TEST_F(DsTextForm, EveryKindRoundTrips)
{
    Value arr = MakeArray({Num(1), MakeArray({Num(2)}).v});
    Value s("hi");
    std::vector<RValue> values = {Num(2.5), s.v, arr.v, RValue_Int32(-4), RValue_Int64(1LL << 40),
                                  RValue_Undefined(), RValue_Bool(true)};
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority prio;
    CDS_Map map;
    // The index i serves as priority in prio and as key in map, which is how the checks below find
    // values[i] again.
    for (size_t i = 0; i < values.size(); ++i) {
        stack.Push(&values[i]);
        queue.Enqueue(&values[i]);
        RValue p = Num(static_cast<double>(i));
        prio.Add(&values[i], &p);
        map.Add(&p, &values[i]);
    }
    RValue dropped;
    // Dequeue releases whatever its destination held, so dropped needs a valid value before the
    // call.
    dropped = RValue_Undefined();
    queue.Dequeue(&dropped);  // a slot before the head

    CDS_Stack stack2;
    CDS_Queue queue2;
    CDS_Priority prio2;
    CDS_Map map2;
    ASSERT_TRUE(DS_StackRead(&stack2, Hex([&] { return DS_StackWrite(&stack); }).c_str(), false));
    ASSERT_TRUE(DS_QueueRead(&queue2, Hex([&] { return DS_QueueWrite(&queue); }).c_str(), false));
    ASSERT_TRUE(DS_PriorityRead(&prio2, Hex([&] { return DS_PriorityWrite(&prio); }).c_str(), false));
    ASSERT_TRUE(DS_MapRead(&map2, Hex([&] { return DS_MapWrite(&map); }).c_str(), false));
    ASSERT_EQ(stack2.Size(), 7);
    // Taking 2.5 out moved the head past slot 0, and the written queue keeps only the six values
    // behind it. The string is therefore at the head after reading.
    ASSERT_EQ(queue2.Size(), 6);
    ASSERT_EQ(prio2.Size(), 7);
    ASSERT_EQ(map2.Size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(stack2.items[i].kind, values[i].kind) << i;
        EXPECT_EQ(prio2.values[i].kind, values[i].kind) << i;
        RValue k = Num(i);
        EXPECT_EQ(map2.Find(&k)->value.kind, values[i].kind) << i;
    }
    EXPECT_EQ(TextOf(&stack2.items[1]), "hi");
    // 2^40 does not fit in 32 bits, so this fails if the value is narrowed on the way.
    EXPECT_EQ(stack2.items[4].v64, 1LL << 40);
    RefDynamicArrayOfRValue* a = stack2.items[2].pArray;
    ASSERT_EQ(a->length, 2);
    ASSERT_EQ(a->items[1].kind, KIND_ARRAY);
    EXPECT_EQ(a->items[1].pArray->items[0].val, 2.0);
    EXPECT_TRUE(stack2.proxy != nullptr);
    EXPECT_EQ(RValue_GetKind(queue2.Head()), KIND_STRING);
    RValue_Free(&dropped);
    stack.Clear(); stack2.Clear(); queue.Clear(); queue2.Clear(); prio.Clear(); prio2.Clear();
    map.Clear(); map2.Clear();
}

TEST_F(DsTextForm, OlderVersionsAndLegacyFlag)
{
    // 302: array with n = 1 is one-dimensional; 301: rows.
    const std::string v302 = "2E010000" "01000000" "02000000" "01000000" "01000000" "00000000" "000000000000F03F";
    // The two texts differ only in their version field. Version 302 yields an array holding 1
    // directly, while 301 treats the same fields as rows and yields an array inside an array.
    const std::string v301 = "2D010000" "01000000" "02000000" "01000000" "01000000" "00000000" "000000000000F03F";
    CDS_List a, b, c;
    ASSERT_TRUE(DS_ListRead(&a, v302.c_str(), false));
    ASSERT_EQ(a.GetAt(0)->kind, KIND_ARRAY);
    EXPECT_EQ(a.GetAt(0)->pArray->items[0].val, 1.0);
    ASSERT_TRUE(DS_ListRead(&b, v301.c_str(), false));
    ASSERT_EQ(b.GetAt(0)->pArray->items[0].kind, KIND_ARRAY);
    // Legacy: kind, double, text; the text is what is kept.
    const std::string legacy = "2F010000" "01000000" "00000000" "0000000000000000" "02000000" "7879";
    ASSERT_TRUE(DS_ListRead(&c, legacy.c_str(), true));
    EXPECT_EQ(TextOf(c.GetAt(0)), "xy");
    a.Clear(); b.Clear(); c.Clear();
}

TEST_F(DsTextForm, TruncatedStreamZeroFills)
{
    std::string text = kListNumberAb;
    // Twelve hex digits are six bytes: the two bytes of "ab" and the four of the length before
    // them. The string's kind is still there, so slot 1 reads as a string, with the lost length
    // taken as zero.
    text.resize(text.size() - 12);  // loses the end of the string record
    CDS_List back;
    ASSERT_TRUE(DS_ListRead(&back, text.c_str(), false));
    ASSERT_EQ(back.Size(), 2);
    EXPECT_EQ(RValue_GetKind(back.GetAt(1)), KIND_STRING);
    back.Clear();
}

// Texts a player can edit: impossible counts and the wrong kind change nothing.
TEST_F(DsTextForm, ImpossibleHeadersAreRefusedBeforeTheContainerEmpties)
{
    struct Case {
        const char* what;
        // Selects the container and reader in the switch below, and has nothing to do with the
        // kind of a value.
        int kind;
        std::string text;
    };
    std::string deep = "2F010000" "01000000";
    // Each round opens one more array of a single element inside the previous one, for 80 levels.
    for (int i = 0; i < 80; ++i) deep += "02000000" "01000000";
    // Fields are stored low byte first, so FFFFFF7F is 0x7FFFFFFF. A grid with both sides that
    // long has nearly 2^62 cells, and multiplying that count by even eight bytes no longer fits in
    // 64 bits, so a size check has to avoid the overflow.
    const Case cases[] = {
        {"map text into a list", 2, "93010000" "00000000"},
        {"unknown version", 2, "2C010000" "00000000"},
        {"list count beyond text", 2, "2F010000" "FFFFFF7F" "00000000"},
        {"negative list count", 2, "2F010000" "FFFFFFFF"},
        {"nesting too deep", 2, deep},
        {"array count beyond text", 2, "2F010000" "01000000" "02000000" "FFFFFF7F"},
        {"stack count beyond text", 3, "67000000" "00100000"},
        {"queue head after tail", 4, "CB000000" "01000000" "02000000" "02000000"},
        {"queue tail past capacity", 4, "CB000000" "05000000" "00000000" "01000000"},
        {"queue capacity beyond text", 4, "CB000000" "00000000" "00000000" "FFFFFF7F"},
        {"grid beyond text", 5, "5B020000" "FFFF0000" "FFFF0000"},
        {"grid cell count past 2^61", 5, "5B020000" "FFFFFF7F" "FFFFFF7F"},
        {"priority beyond text", 6, "F7010000" "40000000"},
        {"map count beyond text", 1, "93010000" "40000000"},
    };
    for (const Case& c : cases) {
        RValue keep = Num(42);
        CDS_List list;
        CDS_Stack stack;
        CDS_Queue queue;
        CDS_Grid grid(1, 1);
        CDS_Priority prio;
        CDS_Map map;
        list.Add(&keep);
        stack.Push(&keep);
        queue.Enqueue(&keep);
        DS_Store(nullptr, &grid.cells[0], &keep);
        prio.Add(&keep, &keep);
        map.Add(&keep, &keep);
        // Starting from true makes the check below fail if a case names a kind the switch does not
        // handle.
        bool ok = true;
        switch (c.kind) {
        case 1: ok = DS_MapRead(&map, c.text.c_str(), false); break;
        case 2: ok = DS_ListRead(&list, c.text.c_str(), false); break;
        case 3: ok = DS_StackRead(&stack, c.text.c_str(), false); break;
        case 4: ok = DS_QueueRead(&queue, c.text.c_str(), false); break;
        case 5: ok = DS_GridRead(&grid, c.text.c_str(), false); break;
        case 6: ok = DS_PriorityRead(&prio, c.text.c_str(), false); break;
        }
        EXPECT_FALSE(ok) << c.what;
        // Each of the five containers holds one value, so a sum other than 5 means that a refused
        // read emptied or filled one of them.
        EXPECT_EQ(list.Size() + stack.Size() + queue.Size() + prio.Size() + map.Size(), 5) << c.what;
        EXPECT_EQ(grid.width, 1) << c.what;
        EXPECT_EQ(grid.cells[0].val, 42.0) << c.what;
    }
}

TEST_F(DsTextForm, LegacyMapText)
{
    CDS_Map map;
    // Here a number is written with its highest byte first, so 3FF0000000000000 is 1.0, whereas
    // the current form stores the same double as 000000000000F03F. The key 41 is the text "A".
    ASSERT_TRUE(DS_MapRead(&map, "1:41:3FF0000000000000", false));
    ASSERT_EQ(map.Size(), 1);
    Value a("A");
    ASSERT_TRUE(map.Find(&a.v));
    EXPECT_EQ(map.Find(&a.v)->value.val, 1.0);

    // A string value, a short number field and an over-long one (extra digits ignored).
    ASSERT_TRUE(DS_MapRead(&map, "2:4:6869,0:3FF00000000000000000:4", false));
    ASSERT_EQ(map.Size(), 2);
    RValue two = Num(2), one = Num(1);
    ASSERT_TRUE(map.Find(&two));
    EXPECT_EQ(TextOf(&map.Find(&two)->value), "hi");
    ASSERT_TRUE(map.Find(&one));
    EXPECT_EQ(map.Find(&one)->value.val, 2.0);
    map.Clear();
}
}  // namespace
