/*
 * Checks which object stands for a data structure in the collector's object table and which values
 * it hands over. Each structure gets an array stored in it, which gives it a proxy; Visited then
 * walks that proxy and gathers pointers to the values it reports. The expected counts show whether
 * a kind reports its live values or its whole storage.
 */
#include "runner/Support/DS_GCProxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/Code/GC.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "tests/Support/DS_TestUtil.h"

namespace {
class DsGCProxyTest : public DsFixture {};

std::vector<RValue*> Visited(DS_GCProxy* proxy)
{
    std::vector<RValue*> out;
    proxy->VisitValues([](RValue* v, void* user) { static_cast<std::vector<RValue*>*>(user)->push_back(v); }, &out);
    return out;
}

TEST_F(DsGCProxyTest, ProxyIsAContainerObjectInTheObjectTable)
{
    CDS_List list;
    Value array = MakeArray({});
    list.Add(&array.v);
    DS_GCProxy* proxy = list.proxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->kind, OBJECT_KIND_CONTAINER);
    EXPECT_EQ(proxy->slotCount, 0u);
    ASSERT_GE(proxy->tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.slots[proxy->tableSlot], proxy);
}

TEST_F(DsGCProxyTest, VisitsWhatEachKindKeepsAlive)
{
    Value array = MakeArray({});
    RValue n = Num(1);

    CDS_List list;
    list.Add(&array.v);
    list.Add(&n);
    EXPECT_EQ(Visited(list.proxy), (std::vector<RValue*>{&list.items[0], &list.items[1]}));

    CDS_Stack stack;
    stack.Push(&array.v);
    EXPECT_EQ(Visited(stack.proxy).size(), 1u);

    // Every queue slot up to the capacity, dequeued ones included.
    CDS_Queue queue;
    queue.Enqueue(&array.v);
    queue.Enqueue(&n);
    Value out;
    queue.Dequeue(&out.v);
    EXPECT_EQ(Visited(queue.proxy).size(), 16u);

    CDS_Grid grid(3, 2);
    grid.ApplyAt(0, DS_GRID_SET, 1, 1, &array.v);
    EXPECT_EQ(Visited(grid.proxy).size(), 6u);

    CDS_Priority pq;
    pq.Add(&n, &array.v);
    // A single pair was added, yet 32 values come back: the walk covers storage beyond the pair in
    // use.
    EXPECT_EQ(Visited(pq.proxy).size(), 32u);

    CDS_Map map(1);
    Value a("a");
    map.Add(&a.v, &n);
    map.Add(&n, &array.v);
    std::vector<RValue*> seen = Visited(map.proxy);
    // Two entries give four values, key before value, so the array stored last is the fourth.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(TextOf(seen[0]), "a");
    EXPECT_EQ(RValue_GetKind(seen[3]), KIND_ARRAY);

    // Clear sets list.proxy to null, so the pointer is saved first.
    DS_GCProxy* released = list.proxy;
    list.Clear();
    EXPECT_TRUE(Visited(released).empty());
}
}  // namespace
