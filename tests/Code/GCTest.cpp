#include "runner/Code/GC.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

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
    void SetUp() override
    {
        m_saved = g_ObjectTable;
        g_ObjectTable = {};
        g_GCRangeMin = g_GCRangeMax = 0;
    }
    void TearDown() override
    {
        MEM_FREE(g_ObjectTable.slots);
        MEM_FREE(g_ObjectTable.freeSlots);
        g_ObjectTable = m_saved;
        g_GCRangeMin = g_GCRangeMax = 0;
    }
private:
    GCObjectTable m_saved;
};

TEST_F(ObjectTableTest, SlotsAreHandedOutLowestFirstAndReused)
{
    auto objects = Objects(4);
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
    auto objects = Objects(200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(ObjectTable_Add(objects[i].get()), i);
    EXPECT_EQ(g_ObjectTable.capacity, 288u);  // 128 -> 192 -> 288
    EXPECT_EQ(g_ObjectTable.count, 200u);
}

TEST_F(ObjectTableTest, SlotsOfACollectionInProgressAreNotHandedOut)
{
    auto objects = Objects(10);
    for (int i = 0; i < 6; ++i) objects[i]->tableSlot = ObjectTable_Add(objects[i].get());
    ObjectTable_FreeSlot(objects[2].get());
    ObjectTable_FreeSlot(objects[3].get());
    g_GCRangeMin = 0;
    g_GCRangeMax = 4;
    EXPECT_EQ(ObjectTable_Add(objects[6].get()), 6);
    EXPECT_EQ(ObjectTable_Add(objects[7].get()), 7);
    g_GCRangeMin = g_GCRangeMax = 0;
    // Slots popped inside the range were dropped from the free stack; only a scan finds them.
    EXPECT_EQ(ObjectTable_Add(objects[8].get()), 8);
    EXPECT_EQ(g_ObjectTable.slots[2], nullptr);
}

TEST(GCDisabled, BarrierAndWriteTargetsDoNothing)
{
    QBObjectBase object(0, KIND_UNSET);
    EXPECT_FALSE(g_GCEnabled);
    EXPECT_EQ(GC_PushWriteTarget(&object), &object);
    EXPECT_EQ(GC_GetWriteTarget(), nullptr);
    EXPECT_EQ(GC_PopWriteTargets(5), 0);
    GC_WriteBarrier(&object, &object);
    EXPECT_EQ(object.generation, 0);
    EXPECT_EQ(object.tableSlot, -1);
    EXPECT_EQ(object.flags, OBJECT_FLAG_EXTENSIBLE);
}
}  // namespace
