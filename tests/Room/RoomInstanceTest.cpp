// A room's instance lists: depth order, depth and object changes, activation, deletion of
// destroyed instances, and the per-frame upkeep of backgrounds and tiles.
#include <gtest/gtest.h>

#include "runner/Object/CollisionTree.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Fixture for tests that change instances and then run the upkeep by hand. Flags and pending lists
// only record a change; UpdateActiveLists, Run_ApplyDepthChanges or Room_DeleteDestroyedInstances
// carries it out, so the tests look at the lists before and after those calls.
class RoomInstanceTest : public RoomGame {
protected:
    // An older-format game (the active list is the drawing order) with one empty room.
    void Start(uint32_t major = 1)
    {
        GameDesc g;
        g.header.major = major;
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = {0};
        // Object 0 has depth 0 and object 1 depth 5; the object-change test relies on the 5.
        g.objects = {Obj("a", {}, 0), Obj("b", {}, 5)};
        RoomDesc r;
        r.name = "rm";
        g.rooms = {r};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
    }

    CInstance* Add(float depth, int32_t object = 0)
    {
        return Room_AddInstanceAt(g_CurrentRoom, 0, 0, depth, object);
    }

    static std::vector<float> Depths()
    {
        std::vector<float> d;
        for (CInstance* i = g_CurrentRoom->activeInstances.head; i; i = i->roomNext) d.push_back(i->depth);
        return d;
    }

    static std::vector<int32_t> InactiveIds()
    {
        std::vector<int32_t> ids;
        for (CInstance* i = g_CurrentRoom->inactiveInstances.head; i; i = i->roomNext) ids.push_back(i->id);
        return ids;
    }

    // The list read both ways agrees with the count.
    static void ExpectLinked(const RoomInstanceList& list)
    {
        // Instances are chained through roomNext and roomPrev. A removal that mends only one
        // direction gives different counts here. For an empty list, head and tail are null and all
        // three counts are 0.
        int32_t forward = 0, backward = 0;
        CInstance* last = nullptr;
        for (CInstance* i = list.head; i; i = i->roomNext, ++forward) last = i;
        EXPECT_EQ(last, list.tail);
        for (CInstance* i = list.tail; i; i = i->roomPrev) ++backward;
        EXPECT_EQ(forward, list.count);
        EXPECT_EQ(backward, list.count);
    }
};

TEST_F(RoomInstanceTest, InsertionKeepsAscendingDepthLaterAfterEqual)
{
    Start();
    struct Case {
        // In {2, 1, 2, 1} the two ones come first in the order they were added (insertions 1 and
        // 3), then the two twos (0 and 2), which gives {1, 3, 0, 2}.
        std::vector<float> depths;
        std::vector<int> order;  // positions of the insertions, in list order
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{5, 1, 3}, {1, 2, 0}},
        {{2, 1, 2, 1}, {1, 3, 0, 2}},
        {{-1, 10, -1, 10, 0}, {0, 2, 4, 1, 3}},
    };
    for (const Case& c : cases) {
        // All cases share one room, so each starts by emptying it. Ids are collected anew because
        // new instances get new ones.
        Room_DeleteActiveInstances(g_CurrentRoom);
        std::vector<int32_t> ids;
        for (float d : c.depths) ids.push_back(Add(d)->id);
        std::vector<int32_t> want;
        for (int k : c.order) want.push_back(ids[size_t(k)]);
        EXPECT_EQ(ActiveIds(), want);
        ExpectLinked(g_CurrentRoom->activeInstances);
    }
}

TEST_F(RoomInstanceTest, DepthChangesApplyInTheOrderMade)
{
    Start();
    CInstance* low = Add(-5);
    CInstance* a = Add(0);
    CInstance* b = Add(0);
    CInstance* c = Add(10);
    CInstance* sleeper = Add(20);
    // Set directly rather than through Deactivate, so the instance keeps its place in the active
    // list while carrying the flag.
    sleeper->instanceFlags |= INSTANCE_DEACTIVATED;
    // The queue order is c, low, sleeper. All three get depth 0, so each is placed behind the
    // instances already at 0: a and b stay in front and the moved ones follow in queue order.
    for (CInstance* i : {c, low, sleeper}) {
        i->depth = 0;
        PointerList_AddUnique(&g_PendingDepthChanges, i);
    }
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{low->id, a->id, b->id, c->id, sleeper->id}))
        << "not before the upkeep";
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{a->id, b->id, c->id, low->id, sleeper->id}));
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
    ExpectLinked(g_CurrentRoom->activeInstances);
    // Takes back the flag set by hand, since the instance is still in the active list.
    sleeper->instanceFlags &= ~INSTANCE_DEACTIVATED;
}

TEST_F(RoomInstanceTest, LayeredGamesMoveChangedDepthsToALayer)
{
    Start(2);
    CInstance* i = Add(0);
    const int32_t before = i->layer;
    // Only the depth is changed here. In a layered game the layer decides the depth, so the
    // pending change has to put the instance on a layer of depth 300.
    i->depth = 300;
    PointerList_AddUnique(&g_PendingDepthChanges, i);
    Run_ApplyDepthChanges();
    CLayer* layer = Layer_FindById(g_CurrentRoom, i->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(i->layer, before);
    EXPECT_EQ(layer->depth, 300);
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
}

TEST_F(RoomInstanceTest, ObjectChangeMovesTheInstanceBetweenObjectLists)
{
    Start();
    CInstance* i = Add(0, 0);
    Add(3, 0);
    // Only queues the change; the object lists move in the upkeep on the next line.
    i->ChangeObject(1);
    UpdateActiveLists();
    EXPECT_FALSE(i->instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING);
    EXPECT_EQ(Object_Get(1)->instances.First()->item, i);
    for (auto* n = Object_Get(0)->instances.First(); n; n = n->next) EXPECT_NE(n->item, i);
    // The instance took object 1's depth of 5 and so moved behind the one at 3.
    EXPECT_EQ(Depths(), (std::vector<float>{3, 5})) << "an older game takes the new object's depth";
}

TEST_F(RoomInstanceTest, DeactivationAndReactivationMoveBetweenLists)
{
    Start();
    CInstance* a = Add(0);
    CInstance* b = Add(1);
    CInstance* c = Add(2);
    // b is deactivated before a, yet the inactive list reads a, b: the upkeep follows the active
    // list, not the order of the requests.
    b->Deactivate();
    a->Deactivate();
    EXPECT_EQ(ActiveIds().size(), 3u) << "applied by the upkeep";
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), std::vector<int32_t>{c->id});
    EXPECT_EQ(InactiveIds(), (std::vector<int32_t>{a->id, b->id})) << "in list order";
    // The flag stays set while the instance is in the inactive list and clears once it is back, as
    // checked after Activate.
    EXPECT_TRUE(b->instanceFlags & INSTANCE_ACTIVATION_QUEUED);
    EXPECT_EQ(Object_Get(0)->instances.First()->item, c) << "they leave their object's lists";

    b->Activate();
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{b->id, c->id})) << "back in depth order";
    EXPECT_EQ(InactiveIds(), std::vector<int32_t>{a->id});
    EXPECT_FALSE(b->instanceFlags & INSTANCE_ACTIVATION_QUEUED);
    ExpectLinked(g_CurrentRoom->activeInstances);
}

TEST_F(RoomInstanceTest, DestroyedInstancesAreDeletedAndManyRebuildTheTreeOnce)
{
    Start();
    struct Case {
        int32_t destroyed;
        // The tree is rebuilt only when more than 250 instances go in one pass: 250 gives no
        // rebuild and 251 exactly one.
        int32_t rebuilds;
    } cases[] = {{0, 0}, {1, 0}, {250, 0}, {251, 1}, {299, 1}};
    for (const Case& c : cases) {
        Room_DeleteActiveInstances(g_CurrentRoom);
        std::vector<CInstance*> made;
        // Depths repeat from 0 to 6, so the instances destroyed first lie scattered through the
        // list and not in one run at its head.
        for (int32_t k = 0; k < 300; ++k) made.push_back(Add(float(k % 7)));
        for (int32_t k = 0; k < c.destroyed; ++k) {
            made[size_t(k)]->instanceFlags |= INSTANCE_DESTROYED;
            // The flag is set directly, so the count of destroyed instances has to be raised by
            // hand to match. The deletion sets it back to 0.
            g_RoomDestroyedCount += 1;
        }
        g_RoomTreeRebuilds = 0;
        Room_DeleteDestroyedInstances(g_CurrentRoom);
        EXPECT_EQ(g_RoomTreeRebuilds, c.rebuilds) << c.destroyed;
        EXPECT_EQ(g_CurrentRoom->activeInstances.count, 300 - c.destroyed);
        EXPECT_EQ(g_RoomDestroyedCount, 0);
        ExpectLinked(g_CurrentRoom->activeInstances);
        if (c.destroyed > 0) {
            EXPECT_EQ(Find(made[0]->id), nullptr);
        }
        // At most 299 are destroyed, so the last one made survives each case and must still be
        // found by its id.
        EXPECT_EQ(Find(made[299]->id), made[299]);
    }
}

TEST_F(RoomInstanceTest, AResetForgetsThatAQueryWantedEveryInstance)
{
    Start();
    // Object 0 has no events, so its instances normally stay out of the collision tree.
    // Collision_IncludeAllInstances changes that for instances added later, until a room reset.
    EXPECT_FALSE(Add(0)->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    Collision_IncludeAllInstances();
    EXPECT_TRUE(Add(0)->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    Room_Reset(g_CurrentRoom);
    EXPECT_FALSE(g_CollisionEveryInstance);
    // An instance that takes no part in collisions stays out of the tree again.
    EXPECT_FALSE(Add(0)->instanceFlags & INSTANCE_IN_COLLISION_TREE);
}

TEST_F(RoomInstanceTest, DestroyedDeactivatedInstancesAreDeletedToo)
{
    Start();
    CInstance* a = Add(0);
    CInstance* b = Add(1);
    a->Deactivate();
    UpdateActiveLists();
    // By now a is in the inactive list, so a deletion that walks only the active list would miss
    // it.
    a->instanceFlags |= INSTANCE_DESTROYED;
    g_RoomDestroyedCount = 1;
    Room_DeleteDestroyedInstances(g_CurrentRoom);
    EXPECT_TRUE(InactiveIds().empty());
    EXPECT_EQ(ActiveIds(), std::vector<int32_t>{b->id});
}

TEST_F(RoomInstanceTest, AnInstanceGoneFromThePendingListsWhenDeleted)
{
    Start();
    CInstance* a = Add(0);
    a->depth = 4;
    PointerList_AddUnique(&g_PendingDepthChanges, a);
    // The instance is now in both pending lists and in the middle of changing objects. Deletion
    // must take it out of every one of them, or the upkeep at the end would work on an instance
    // that no longer exists.
    a->ChangeObject(1);
    a->instanceFlags |= INSTANCE_DESTROYED;
    g_RoomDestroyedCount = 1;
    Room_DeleteDestroyedInstances(g_CurrentRoom);
    EXPECT_EQ(g_PendingDepthChanges.count, 0);
    EXPECT_EQ(g_PendingObjectChanges.count, 0);
    EXPECT_EQ(Object_Get(0)->instances.First(), nullptr) << "nor in the lists of the object it was changing from";
    EXPECT_EQ(Object_Get(1)->instances.First(), nullptr);
    UpdateActiveLists();
    EXPECT_TRUE(ActiveIds().empty());
}

TEST_F(RoomInstanceTest, AddingOnANullLayerMakesNothing)
{
    Start(2);
    EXPECT_EQ(Room_AddInstanceOnLayer(g_CurrentRoom, 0, 0, nullptr, 0), nullptr);
    CLayer* layer = Layer_Create(g_CurrentRoom, 40, "Things");
    CInstance* i = Room_AddInstanceOnLayer(g_CurrentRoom, 1, 2, layer, 0);
    ASSERT_NE(i, nullptr);
    // The depth comes from the layer, as the call takes none.
    EXPECT_FLOAT_EQ(i->depth, 40.0f);
    EXPECT_EQ(i->layer, layer->id);
    EXPECT_EQ(Find(i->id), i);
}

TEST_F(RoomInstanceTest, BackgroundsScrollAndTilesSortByDepth)
{
    Start();
    g_CurrentRoom->backgrounds[2]->hspeed = 1.5f;
    g_CurrentRoom->backgrounds[2]->vspeed = -2.0f;
    // Each call adds the speed once: two calls turn 1.5 into 3 and -2 into -4.
    Room_ScrollBackgrounds(g_CurrentRoom);
    Room_ScrollBackgrounds(g_CurrentRoom);
    EXPECT_FLOAT_EQ(g_CurrentRoom->backgrounds[2]->x, 3.0f);
    EXPECT_FLOAT_EQ(g_CurrentRoom->backgrounds[2]->y, -4.0f);

    const float depths[] = {5, 9, 5, 1, 9};
    // The array is handed to the room along with its capacity and count; the test does not free
    // it.
    g_CurrentRoom->tiles = static_cast<RoomTile*>(MEM_ALLOC(sizeof(RoomTile) * 5));
    g_CurrentRoom->tileCapacity = 5;
    g_CurrentRoom->tileCount = 5;
    for (int32_t k = 0; k < 5; ++k) {
        // The memory is raw, so each tile gets its default values before single fields are set.
        g_CurrentRoom->tiles[k] = RoomTile{};
        g_CurrentRoom->tiles[k].depth = depths[k];
        g_CurrentRoom->tiles[k].id = k;
    }
    Room_SortTiles(g_CurrentRoom);
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < 5; ++k) ids.push_back(g_CurrentRoom->tiles[k].id);
    // From depths 5, 9, 5, 1, 9 come the nines (ids 1 and 4), the fives (0 and 2), then the one
    // (3). A sort that is not stable could swap the equal pairs.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 4, 0, 2, 3})) << "non-increasing depth, equal depths in order";
}

}  // namespace
