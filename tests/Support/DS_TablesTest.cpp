/*
 * Covers the global tables that give each kind of data structure an integer index, and the
 * destruction that follows marks from one structure into another. A marked number in a list or map
 * names another list or map by index, and destroying or clearing the holder destroys what it
 * names. Since such marks can form cycles, most tests build one and check that each structure goes
 * exactly once and that held strings are released. Indexes are compared with literal values, so
 * the tests depend on every table starting out empty.
 */
#include "runner/Support/DS_Tables.h"

#include <gtest/gtest.h>

#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsTablesTest : public DsFixture {};

// Counts its destructions, so a list destroyed twice shows (besides what the sanitizer says).
int g_listsDestroyed = 0;
// The destructor overrides a virtual one, so a list deleted through a CDS_List pointer is counted
// too.
struct CountedList final : CDS_List {
    ~CountedList() override { ++g_listsDestroyed; }
};

int32_t NewList() { return g_DsLists.Add(new CountedList); }
int32_t NewMap() { return g_DsMaps.Add(new CDS_Map); }
CDS_List* List(int32_t i) { return g_DsLists.Get(i); }
CDS_Map* Map(int32_t i) { return g_DsMaps.Get(i); }

void Put(CDS_Map* map, const char* key, const RValue& value)
{
    // The key string is local to this call, so the map has to keep its own hold on it.
    Value k(key);
    map->Add(&k.v, &value);
}

TEST_F(DsTablesTest, SlotsAreReusedLowestFirstAndGrowBySixteen)
{
    EXPECT_EQ(NewList(), 0);
    EXPECT_EQ(NewList(), 1);
    EXPECT_EQ(NewList(), 2);
    EXPECT_TRUE(DsList_DestroyIndex(0));
    // Destroying fails for a slot already emptied, for a negative index and for one past the last
    // slot.
    EXPECT_FALSE(DsList_DestroyIndex(0));
    EXPECT_FALSE(DsList_DestroyIndex(-1));
    EXPECT_FALSE(DsList_DestroyIndex(3));
    EXPECT_EQ(DsList_NewIndex(), 0);
    // NewIndex only names the slot; it stays empty until something is stored.
    EXPECT_EQ(DsList_NewIndex(), 0);
    EXPECT_EQ(NewList(), 0);
    int32_t slots = -1;
    EXPECT_EQ(DsList_CountLive(&slots), 3);
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(g_DsLists.capacity, 16);
    // Three lists exist already, so fourteen more make 17 and push the capacity from 16 to 32.
    for (int i = 0; i < 14; ++i) NewList();
    EXPECT_EQ(g_DsLists.count, 17);
    EXPECT_EQ(g_DsLists.capacity, 32);
    // Slots freed out of order, below slots handed out since, come back lowest first.
    EXPECT_TRUE(DsList_DestroyIndex(9));
    EXPECT_TRUE(DsList_DestroyIndex(4));
    EXPECT_EQ(NewList(), 4);
    EXPECT_EQ(NewList(), 9);
    EXPECT_EQ(NewList(), 17);
    EXPECT_TRUE(DsList_DestroyIndex(17));

    int32_t a = g_DsStacks.Add(new CDS_Stack), b = g_DsQueues.Add(new CDS_Queue);
    int32_t c = g_DsGrids.Add(new CDS_Grid(2, 2)), d = g_DsPriorities.Add(new CDS_Priority);
    // Each table numbers its slots on its own, so the first structure in each of the four gets
    // index 0.
    EXPECT_EQ(a + b + c + d, 0);
    EXPECT_EQ(DsStack_GetTable(&slots)[0], g_DsStacks.slots[0]);
    EXPECT_EQ(slots, 1);
    EXPECT_NE(DsQueue_GetTable(&slots)[0], nullptr);
    EXPECT_NE(DsGrid_GetTable(&slots)[0], nullptr);
    EXPECT_NE(DsPriority_GetTable(&slots)[0], nullptr);
    EXPECT_EQ(DsMap_CountLive(&slots), 0);
    EXPECT_EQ(slots, 0);
    EXPECT_EQ(DsGrid_CountLive(nullptr), 1);
    EXPECT_EQ(DsStack_CountLive(nullptr) + DsQueue_CountLive(nullptr) + DsPriority_CountLive(nullptr), 3);
    EXPECT_EQ(g_DsGrids.Get(1), nullptr);
    EXPECT_EQ(g_DsGrids.Get(-1), nullptr);
}

TEST_F(DsTablesTest, StructuresMarkedInsideThemselvesAreDestroyedOnce)
{
    Value s("held");
    g_listsDestroyed = 0;

    int32_t list = NewList();
    // The list's first value names the list itself, so destroying its contents leads back to the
    // structure already being destroyed.
    RValue self = Marked(list, DS_MARK_LIST);
    List(list)->Add(&self);
    List(list)->Add(&s.v);
    EXPECT_TRUE(DsList_DestroyIndex(list));
    EXPECT_EQ(g_listsDestroyed, 1);
    EXPECT_EQ(List(list), nullptr);

    int32_t map = NewMap();
    Put(Map(map), "self", Marked(map, DS_MARK_MAP));
    Put(Map(map), "held", s.v);
    EXPECT_TRUE(DsMap_DestroyIndex(map));
    EXPECT_EQ(Map(map), nullptr);
    EXPECT_EQ(RefsOf(s), 1);
}

TEST_F(DsTablesTest, AListInsideAMapInsideThatListIsDestroyedOnce)
{
    Value s("held");
    g_listsDestroyed = 0;
    int32_t list = NewList(), map = NewMap();
    // The list names the map and the map names the list, so destruction started at either one
    // comes back to where it began.
    RValue toMap = Marked(map, DS_MARK_MAP);
    List(list)->Add(&toMap);
    List(list)->Add(&s.v);
    Put(Map(map), "back", Marked(list, DS_MARK_LIST));
    Put(Map(map), "held", s.v);
    EXPECT_TRUE(DsList_DestroyIndex(list));
    EXPECT_EQ(g_listsDestroyed, 1);
    EXPECT_EQ(List(list), nullptr);
    EXPECT_EQ(Map(map), nullptr);
    EXPECT_EQ(RefsOf(s), 1);

    // Starting from the map instead.
    list = NewList();
    map = NewMap();
    toMap = Marked(map, DS_MARK_MAP);
    List(list)->Add(&toMap);
    Put(Map(map), "back", Marked(list, DS_MARK_LIST));
    EXPECT_TRUE(DsMap_DestroyIndex(map));
    EXPECT_EQ(g_listsDestroyed, 2);
    EXPECT_EQ(List(list), nullptr);
}

TEST_F(DsTablesTest, ClearDestroysNestedStructuresButKeepsItself)
{
    g_listsDestroyed = 0;
    int32_t list = NewList(), map = NewMap(), inner = NewList();
    RValue toMap = Marked(map, DS_MARK_MAP);
    List(list)->Add(&toMap);
    Put(Map(map), "back", Marked(list, DS_MARK_LIST));
    Put(Map(map), "inner", Marked(inner, DS_MARK_LIST));
    // Clearing the list destroys the map, which in turn destroys inner. The map's mark back to the
    // list being cleared must not destroy it, so the count afterwards is 1, for inner alone.
    List(list)->Clear();
    EXPECT_EQ(Map(map), nullptr);
    EXPECT_EQ(List(inner), nullptr);
    ASSERT_NE(List(list), nullptr);
    EXPECT_EQ(List(list)->count, 0);
    EXPECT_EQ(g_listsDestroyed, 1);
    // The list can be cleared and destroyed again later.
    List(list)->Add(&toMap);
    // The mark just added names the map destroyed above, so its slot is empty and only the list
    // itself raises the count to 2.
    EXPECT_TRUE(DsList_DestroyIndex(list));
    EXPECT_EQ(g_listsDestroyed, 2);
}

TEST_F(DsTablesTest, MarksThatNameNothingAreIgnored)
{
    g_listsDestroyed = 0;
    int32_t list = NewList(), keep = NewList(), keptMap = NewMap();
    Value digits("1");
    // The indexes are picked so that a wrong reading would hit something: keep is list 1, which
    // the text "1" and the unmarked number would name, and keptMap is map 0, where a negative or
    // NaN index would land if it were turned into 0.
    RValue marks[] = {
        Marked(5, DS_MARK_LIST),    // beyond the table
        Marked(-1, DS_MARK_MAP),    // negative
        Marked(1e300, DS_MARK_LIST),
        Marked(std::numeric_limits<double>::quiet_NaN(), DS_MARK_MAP),
        digits.v,                   // a string is never an index
        Num(keep),                  // unmarked
    };
    marks[4].kind |= DS_MARK_LIST;
    for (const RValue& m : marks) List(list)->Add(&m);
    EXPECT_EQ(RefsOf(digits), 2);
    EXPECT_TRUE(DsList_DestroyIndex(list));
    EXPECT_EQ(g_listsDestroyed, 1);
    EXPECT_NE(List(keep), nullptr);
    EXPECT_NE(Map(keptMap), nullptr);
    EXPECT_EQ(RefsOf(digits), 1);
}

TEST_F(DsTablesTest, BothMarksCountAsAMapAndRemovalDoesNotDestroy)
{
    int32_t list = NewList(), map = NewMap(), other = NewList();
    ASSERT_EQ(map, 0);
    ASSERT_EQ(other, 1);
    // Index 0 exists both as a map and as a list, so the outcome shows which table a value with
    // both marks is looked up in.
    RValue both = Num(0);
    both.kind |= DS_MARKS;
    RValue toOther = Marked(other, DS_MARK_LIST);
    // From here to the map's Delete, a marked value is dropped by Delete, Replace, Set and the map
    // in turn, and other has to survive all of them. Slot 0 ends up as the plain number 3, so the
    // later Clear finds no mark for other.
    List(list)->Add(&toOther);
    List(list)->Delete(0);
    List(list)->Add(&toOther);
    RValue n = Num(3);
    List(list)->Replace(0, &n);
    List(list)->Set(0, &toOther);
    List(list)->Set(0, &n);
    Put(Map(map), "k", toOther);
    Value k("k");
    Map(map)->Delete(&k.v);
    EXPECT_NE(List(other), nullptr);

    List(list)->Add(&both);
    List(list)->Clear();
    EXPECT_EQ(Map(map), nullptr);
    EXPECT_NE(List(other), nullptr);
}

TEST_F(DsTablesTest, FreeAllDestroysEveryStructureOnce)
{
    Value s("held");
    g_listsDestroyed = 0;
    int32_t list = NewList(), map = NewMap();
    RValue toMap = Marked(map, DS_MARK_MAP);
    List(list)->Add(&toMap);
    // The same map is named twice, so whichever mark is followed second finds it already gone.
    List(list)->Add(&toMap);
    Put(Map(map), "held", s.v);
    auto* stack = new CDS_Stack;
    stack->Push(&s.v);
    g_DsStacks.Add(stack);
    auto* queue = new CDS_Queue;
    queue->Enqueue(&s.v);
    g_DsQueues.Add(queue);
    auto* grid = new CDS_Grid(2, 2);
    grid->Fill(&s.v);
    g_DsGrids.Add(grid);
    auto* pq = new CDS_Priority;
    pq->Add(&s.v, &s.v);
    g_DsPriorities.Add(pq);
    // One reference is s's own, and the map, stack and queue add one each. The four grid cells add
    // four and the pair in pq two, as both value and priority: 1 + 3 + 4 + 2 = 10.
    EXPECT_EQ(RefsOf(s), 10);
    DS_FreeAll();
    EXPECT_EQ(RefsOf(s), 1);
    EXPECT_EQ(g_listsDestroyed, 1);
    int32_t slots;
    EXPECT_EQ(DsList_CountLive(&slots) + DsMap_CountLive(&slots) + DsStack_CountLive(&slots) +
                  DsQueue_CountLive(&slots) + DsGrid_CountLive(&slots) + DsPriority_CountLive(&slots),
              0);
}
}  // namespace
