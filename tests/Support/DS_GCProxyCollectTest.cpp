// The data-structure proxies against the running collector: what a structure holds lives as
// long as the structure, and the proxy goes with it.
#include <gtest/gtest.h>

#include <functional>

#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_GCProxy.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/GCTestUtil.h"

namespace {
class DsProxyCollectTest : public GCFixture {
public:
    // The structures go before the collector deletes what is left in the object table.
    void TearDown() override
    {
        DS_FreeAll();
        GCFixture::TearDown();
    }
};

struct KindCase {
    const char* label;
    // Makes a structure holding the value in its table; answers the structure's proxy.
    std::function<DS_GCProxy*(const RValue* value)> store;
    std::function<void()> destroy;
};

const KindCase kKinds[] = {
    {"list",
     [](const RValue* v) {
         auto* list = new CDS_List;
         g_DsLists.Add(list);
         list->Add(v);
         return list->proxy;
     },
     [] { DsList_DestroyIndex(0); }},
    {"map key",
     [](const RValue* v) {
         auto* map = new CDS_Map;
         g_DsMaps.Add(map);
         RValue n = RValue_Real(1);
         map->Add(v, &n);
         return map->proxy;
     },
     [] { DsMap_DestroyIndex(0); }},
    {"stack",
     [](const RValue* v) {
         auto* stack = new CDS_Stack;
         g_DsStacks.Add(stack);
         stack->Push(v);
         return stack->proxy;
     },
     [] { delete g_DsStacks.slots[0]; g_DsStacks.Empty(0); }},
    {"queue",
     [](const RValue* v) {
         auto* queue = new CDS_Queue;
         g_DsQueues.Add(queue);
         queue->Enqueue(v);
         return queue->proxy;
     },
     [] { delete g_DsQueues.slots[0]; g_DsQueues.Empty(0); }},
    {"grid",
     [](const RValue* v) {
         auto* grid = new CDS_Grid(3, 3);
         g_DsGrids.Add(grid);
         grid->ApplyAt(0, DS_GRID_SET, 2, 1, v);
         return grid->proxy;
     },
     [] { delete g_DsGrids.slots[0]; g_DsGrids.Empty(0); }},
    {"priority",
     [](const RValue* v) {
         auto* pq = new CDS_Priority;
         g_DsPriorities.Add(pq);
         RValue n = RValue_Real(1);
         pq->Add(&n, v);
         return pq->proxy;
     },
     [] { delete g_DsPriorities.slots[0]; g_DsPriorities.Empty(0); }},
};

TEST_F(DsProxyCollectTest, AStructHeldOnlyByAStructureLivesUntilTheStructureIsDestroyed)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.label);
        QBObjectBase* s = NewStruct();
        CWeakRef* held = Watch(s);
        RValue value = RValue_Object(s);
        DS_GCProxy* proxy = k.store(&value);
        ASSERT_NE(proxy, nullptr);
        CWeakRef* proxyRef = Watch(proxy);

        GC_Collect(0);
        EXPECT_FALSE(Freed(held));
        GC_CollectAll();
        EXPECT_FALSE(Freed(held));
        EXPECT_FALSE(Freed(proxyRef));

        k.destroy();
        GC_CollectAll();
        EXPECT_TRUE(Freed(held));
        EXPECT_TRUE(Freed(proxyRef));
    }
}

// A struct stored into a structure whose proxy is already old is found through the barrier by
// a young collection.
TEST_F(DsProxyCollectTest, AYoungStructAddedToAnOldListSurvivesAYoungCollection)
{
    auto* list = new CDS_List;
    g_DsLists.Add(list);
    RValue first = RValue_Object(NewStruct());
    list->Add(&first);
    GC_CollectAll();
    ASSERT_GT(list->proxy->generation, 0);

    QBObjectBase* young = NewStruct();
    CWeakRef* held = Watch(young);
    RValue value = RValue_Object(young);
    list->Add(&value);
    GC_Collect(0);
    EXPECT_FALSE(Freed(held));

    list->Delete(1);
    GC_CollectAll();
    EXPECT_TRUE(Freed(held));
}
}  // namespace
