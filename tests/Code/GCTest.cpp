/*
 * Tests how the object table hands out slots and grows, then the write barrier and the stack of
 * write targets. The table tests put the process's table aside and bring it back afterwards; their
 * objects are destroyed with the test body, before it returns. The other tests work on the
 * process's own collector state, so what they change there stays changed unless they restore it.
 */
#include "runner/Code/GC.h"
#include "runner/Code/GCTestAccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/Object/ObjectBase.h"

namespace {
std::vector<std::unique_ptr<QBObjectBase>> Objects(int n)
{
    std::vector<std::unique_ptr<QBObjectBase>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<QBObjectBase>(0, KIND_UNSET));
    return v;
}

// Each test runs on a table of its own.
class ObjectTableTest : public ::testing::Test {
protected:
    void SetUp() override { GCTest_PutAside(); }
    void TearDown() override { GCTest_BringBack(); }
};

TEST_F(ObjectTableTest, SlotsAreHandedOutLowestFirstAndReused)
{
    auto objects = Objects(4);
    // ObjectTable_FreeSlot is given only the object, so the slot has to be recorded in it first.
    for (int i = 0; i < 3; ++i) objects[i]->tableSlot = ObjectTable_Add(objects[i].get());
    EXPECT_EQ(objects[0]->tableSlot, 0);
    EXPECT_EQ(objects[2]->tableSlot, 2);
    EXPECT_EQ(g_ObjectTable.capacity, 128u);
    EXPECT_EQ(g_ObjectTable.count, 3u);
    ObjectTable_FreeSlot(objects[1].get());
    EXPECT_EQ(objects[1]->tableSlot, -1);
    EXPECT_EQ(g_ObjectTable.slots[1], nullptr);
    EXPECT_EQ(ObjectTable_Add(objects[3].get()), 1);
    EXPECT_EQ(g_ObjectTable.count, 3u);
    // Freeing an object that is not in the table changes nothing.
    ObjectTable_FreeSlot(objects[1].get());
    EXPECT_EQ(g_ObjectTable.count, 3u);
}

TEST_F(ObjectTableTest, TableGrowsByHalfWhenFull)
{
    // The 129th object forces the first growth and the 193rd the second, and the slots still run
    // on from 0 to 199.
    auto objects = Objects(200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ObjectTable_Add(objects[i].get()), i);
    EXPECT_EQ(g_ObjectTable.capacity, 288u);  // 128 -> 192 -> 288
    EXPECT_EQ(g_ObjectTable.count, 200u);
}

TEST_F(ObjectTableTest, WithoutFreeSlotsOnTheStackTheScanWrapsAround)
{
    auto objects = Objects(130);
    for (int i = 0; i < 128; ++i) objects[i]->tableSlot = ObjectTable_Add(objects[i].get());
    ObjectTable_FreeSlot(objects[5].get());
    ObjectTable_FreeSlot(objects[100].get());
    // From 50 the scan meets slot 100 first, then passes the end at 127 and wraps round to 5, so
    // the table need not grow.
    GCTest_RestartTableScan(50);
    EXPECT_EQ(objects[128]->tableSlot = ObjectTable_Add(objects[128].get()), 100);
    EXPECT_EQ(objects[129]->tableSlot = ObjectTable_Add(objects[129].get()), 5);
    EXPECT_EQ(g_ObjectTable.capacity, 128u);
}

TEST(GCDisabled, BarrierAndWriteTargetsDoNothing)
{
    QBObjectBase object(0, KIND_UNSET);
    QBObjectBase older(0, KIND_UNSET);
    // A generation 4 object referring to a new one is the kind of store a generational barrier has
    // to remember, so a barrier that still ran would show in the checks below.
    older.generation = 4;
    bool enabled = g_GCEnabled;
    g_GCEnabled = false;
    EXPECT_EQ(GC_PushWriteTarget(&object), &object);
    EXPECT_EQ(GC_GetWriteTarget(), nullptr);
    EXPECT_EQ(GC_PopWriteTargets(5), 0);
    GC_WriteBarrier(&older, &object);
    GC_Collect(0);
    EXPECT_FALSE(GC_CollectionFinished());
    g_GCEnabled = enabled;
    EXPECT_FALSE(GCTest_IsRemembered(0, &object));
    EXPECT_EQ(object.tableSlot, -1);
    EXPECT_EQ(object.flags, OBJECT_FLAG_EXTENSIBLE);
}

TEST(GCWriteTargets, PoppingMoreThanTheStackHoldsLeavesItEmpty)
{
    QBObjectBase a(0, KIND_UNSET), b(0, KIND_UNSET);
    ASSERT_TRUE(g_GCEnabled);
    // Popping zero targets just reads the depth. The stack is two deeper by the big pop, so asking
    // for five more than this goes three past the bottom.
    int before = GC_PopWriteTargets(0);
    EXPECT_EQ(GC_PushWriteTarget(&a), &a);
    EXPECT_EQ(GC_PushWriteTarget(&b), &b);
    EXPECT_EQ(GC_GetWriteTarget(), &b);
    GC_PopWriteTarget();
    EXPECT_EQ(GC_GetWriteTarget(), &a);
    GC_PushWriteTarget(&b);
    EXPECT_EQ(GC_PopWriteTargets(5 + before), 0);
    EXPECT_EQ(GC_GetWriteTarget(), nullptr);
    GC_PopWriteTarget();
    EXPECT_EQ(GC_PopWriteTargets(1), 0);
}
}  // namespace
