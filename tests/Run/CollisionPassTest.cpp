// The collision pass over the instance tree: solid instances stopped at their previous
// positions, one pair per meeting, tree membership, deactivation during the pass, and the
// bookkeeping that keeps the tree up to date.
#include <gtest/gtest.h>

#include <vector>

#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Object/InstanceCollisionFixture.h"

namespace {

struct FiredEvent {
    CInstance* self;
    CInstance* other;
    int32_t type;
    int32_t subtype;
    bool operator==(const FiredEvent&) const = default;
};

std::vector<FiredEvent> s_events;
void (*s_onEvent)(CInstance* self, CInstance* other) = nullptr;

void Record(CInstance* self, CInstance* other, int32_t type, int32_t subtype)
{
    s_events.push_back({self, other, type, subtype});
    if (s_onEvent) s_onEvent(self, other);
}

class CollisionPassTest : public InstanceCollisionFixture {
protected:
    void SetUp() override
    {
        InstanceCollisionFixture::SetUp();
        s_events.clear();
        s_onEvent = nullptr;
        Collision_SetEventPerformer(Record);
    }

    // What the step's motion phase does: remember the position, then move.
    static void Move(CInstance* i, float dx, float dy)
    {
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->SetPosition(i->x + dx, i->y + dy);
    }
    CInstance* Add(int32_t object, float x, float y)
    {
        CInstance* i = Make(object, x, y);
        Collision_AddInstance(i);
        return i;
    }
    static int32_t CountInTree(float x1, float y1, float x2, float y2)
    {
        if (!g_CollisionTree) return 0;
        const float min[2] = {x1, y1}, max[2] = {x2, y2};
        return g_CollisionTree->Search(min, max, nullptr, nullptr);
    }
};

TEST_F(CollisionPassTest, SolidMoversStopAtTheirPreviousPositionsAndMeetOnce)
{
    CInstance* a = Add(4, 0, 0);
    CInstance* b = Add(4, 100, 0);
    HandleCollision();
    ASSERT_TRUE(s_events.empty());

    a->SetHSpeed(40);
    b->SetHSpeed(-40);
    Move(a, 40, 0);
    Move(b, -40, 0);
    HandleCollision();

    EXPECT_EQ(a->x, 0.0f);
    EXPECT_EQ(b->x, 100.0f);
    // b moved last, so it was searched first and is the mover of the one pair.
    const std::vector<FiredEvent> expected = {{b, a, EVENT_TYPE_COLLISION, 4}, {a, b, EVENT_TYPE_COLLISION, 4}};
    EXPECT_EQ(s_events, expected);
    EXPECT_EQ(g_CollisionCount, 1);
    // Each search also reports the mover itself.
    EXPECT_EQ(g_CollisionCandidates, 4);

    // The tree follows the positions they were put back to once they are searched again.
    s_events.clear();
    HandleCollision();
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(CountInTree(35, 0, 45, 10), 0);
    EXPECT_EQ(CountInTree(0, 0, 5, 5), 1);
    EXPECT_EQ(CountInTree(100, 0, 105, 5), 1);
}

TEST_F(CollisionPassTest, NonSolidPairFiresBothSidesWhereTheyStand)
{
    CInstance* a = Add(2, 0, 0);
    CInstance* b = Add(3, 200, 0);
    HandleCollision();
    Move(b, -190, 0);
    HandleCollision();
    EXPECT_EQ(b->x, 10.0f);
    // b moved and searched; a is the found side.
    const std::vector<FiredEvent> expected = {{b, a, EVENT_TYPE_COLLISION, 2}, {a, b, EVENT_TYPE_COLLISION, 3}};
    EXPECT_EQ(s_events, expected);

    // While they overlap the found side is marked, so the pair meets again every pass.
    for (int pass = 0; pass < 3; ++pass) {
        s_events.clear();
        HandleCollision();
        EXPECT_EQ(s_events.size(), 2u);
    }
    Move(b, 500, 0);
    HandleCollision();
    s_events.clear();
    HandleCollision();
    EXPECT_TRUE(s_events.empty());
}

TEST_F(CollisionPassTest, TwoMoversMakeOnePair)
{
    CInstance* a = Add(2, 0, 0);
    CInstance* b = Add(3, 100, 0);
    HandleCollision();
    Move(a, 40, 0);
    Move(b, -40, 0);
    HandleCollision();
    // b moved last and was searched first; a's search skipped b.
    const std::vector<FiredEvent> expected = {{b, a, EVENT_TYPE_COLLISION, 2}, {a, b, EVENT_TYPE_COLLISION, 3}};
    EXPECT_EQ(s_events, expected);
    EXPECT_EQ(g_CollisionCount, 1);
    EXPECT_EQ(a->collisionStamp, b->collisionStamp);
    EXPECT_EQ(a->collisionStamp, g_CollisionFrame - 1);
}

TEST_F(CollisionPassTest, ObjectsWithoutEventsOrSolidityStayOutOfTheTreeUntilAQueryWantsAll)
{
    CInstance* plain = Add(0, 500, 500);
    CInstance* solid = Add(1, 0, 0);
    EXPECT_FALSE(plain->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_TRUE(solid->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    Move(plain, 10, 0);
    EXPECT_FALSE(Collision_IsMoved(plain));
    HandleCollision();
    EXPECT_EQ(CountInTree(490, 490, 600, 600), 0);

    Collision_IncludeAllInstances();
    EXPECT_TRUE(plain->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_EQ(CountInTree(510, 500, 511, 501), 1);
    // From now on its moves are tracked.
    Move(plain, 100, 0);
    EXPECT_TRUE(Collision_IsMoved(plain));
    HandleCollision();
    EXPECT_EQ(CountInTree(510, 500, 511, 501), 0);
    EXPECT_EQ(CountInTree(610, 500, 611, 501), 1);
    // The flag outlives a rebuild that clears the objects' inherited marks.
    Collision_RebuildTree(true);
    EXPECT_EQ(CountInTree(610, 500, 611, 501), 1);
}

TEST_F(CollisionPassTest, SettingSolidKeepsTheTreeRightInBothModes)
{
    Variable_InitBuiltins();
    const int32_t solid = Variable_FindBuiltin("solid");
    struct Case {
        const char* label;
        int32_t object;
        bool everyInstance;  // a query wanted every instance, and a rebuild cleared the objects' marks since
        bool staysInTree;
    } cases[] = {
        {"plain object", 0, false, false},
        {"object with collision events", 2, false, true},
        {"plain object, every instance wanted", 0, true, true},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.everyInstance) {
            Collision_IncludeAllInstances();
            Collision_RebuildTree(true);
        }
        CInstance* i = Add(c.object, x += 100, 0);
        for (double on : {1.0, 0.0}) {
            RValue value = RValue_Real(on);
            ASSERT_TRUE(Variable_SetBuiltin(i, solid, ARRAY_NO_INDEX, &value));
            HandleCollision();
            const bool inTree = on != 0 || c.staysInTree;
            EXPECT_EQ((i->instanceFlags & INSTANCE_IN_COLLISION_TREE) != 0, inTree) << "solid " << on;
            EXPECT_EQ(CountInTree(x + 1, 1, x + 2, 2), inTree ? 1 : 0) << "solid " << on;
        }
    }
    Variable_FreeBuiltins();
}

TEST_F(CollisionPassTest, InstanceDeactivatedByAnEarlierPairGetsNoLaterEvent)
{
    // a meets both b and c; whichever pair comes first deactivates the other obj_b instance.
    static CInstance* s_b;
    static CInstance* s_c;
    CInstance* a = Add(2, 0, 0);
    s_b = Add(3, 4, 0);
    s_c = Add(3, 0, 4);
    s_onEvent = [](CInstance* self, CInstance* other) {
        if (s_events.size() != 1) return;
        CInstance* partner = self == s_b || other == s_b ? s_c : s_b;
        partner->SetDeactivated(true);
    };
    HandleCollision();
    ASSERT_EQ(s_events.size(), 2u);
    CInstance* deactivated = (s_b->instanceFlags & INSTANCE_DEACTIVATED) ? s_b : s_c;
    for (const FiredEvent& e : s_events) {
        EXPECT_NE(e.self, deactivated);
        EXPECT_NE(e.other, deactivated);
        EXPECT_TRUE(e.self == a || e.other == a);
    }
    EXPECT_EQ(g_CollisionCount, 1);
}

TEST_F(CollisionPassTest, PairsNeedAnEventOnEitherSide)
{
    // obj_b has an event for obj_a only; obj_a meets obj_b and the wall object.
    CInstance* a = Add(2, 0, 0);
    Add(3, 10, 0);
    Add(1, 0, 10);  // solid, no events
    HandleCollision();
    ASSERT_EQ(s_events.size(), 2u);
    for (const FiredEvent& e : s_events) EXPECT_TRUE(e.self == a || e.other == a);
    EXPECT_EQ(a->x, 0.0f);
}

TEST_F(CollisionPassTest, AnimatedPreciseMasksAreCheckedAgainWithoutMoving)
{
    SpriteShape animated = Square(32);
    animated.precise = true;
    animated.frameCount = 3;
    const int32_t sprite = AddSprite(animated);
    CInstance* moving = Make(2, 0, 0, sprite);
    Collision_AddInstance(moving);
    CInstance* still = Add(2, 100, 0);
    HandleCollision();
    EXPECT_TRUE(Collision_IsMarkedForCheck(moving));
    EXPECT_FALSE(Collision_IsMarkedForCheck(still));
}

TEST_F(CollisionPassTest, RemovalFindsAnInstanceWhoseBoxWentStale)
{
    std::vector<CInstance*> crowd;
    for (int i = 0; i < 100; ++i) crowd.push_back(Add(1, float(i % 10) * 40, float(i / 10) * 40));
    CInstance* target = crowd[37];
    // Moved behind the tree's back: its fields no longer match what the tree stored.
    target->x = 2000;
    target->Compute_BoundingBox(false);
    Collision_RemoveInstance(target);
    EXPECT_FALSE(target->instanceFlags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_EQ(CountInTree(-10, -10, 5000, 5000), 99);
}

TEST_F(CollisionPassTest, DestroyedInstancesLeaveTheListsAndTheTree)
{
    CInstance* a = Add(2, 0, 0);
    CInstance* b = Add(3, 10, 0);
    Move(a, 1, 0);
    EXPECT_TRUE(Collision_IsMoved(a));
    EXPECT_TRUE(Collision_IsMarkedForCheck(a));
    b->instanceFlags |= INSTANCE_DESTROYED;
    delete a;
    EXPECT_EQ(CountInTree(-10, -10, 100, 100), 1);
    HandleCollision();
    EXPECT_TRUE(s_events.empty());
}

TEST_F(CollisionPassTest, AnEventDeletingAnInstanceEndsItsPairs)
{
    static CInstance* s_victim;
    Add(2, 0, 0);
    s_victim = Add(3, 4, 0);
    Add(3, 0, 4);
    s_onEvent = [](CInstance*, CInstance*) {
        if (s_events.size() == 1 && s_victim) {
            delete s_victim;
            s_victim = nullptr;
        }
    };
    HandleCollision();
    for (const FiredEvent& e : s_events) {
        EXPECT_NE(e.self, nullptr);
        EXPECT_NE(e.other, nullptr);
    }
    EXPECT_LE(s_events.size(), 3u);
}

TEST_F(CollisionPassTest, RebuildPutsTheRoomBackIntoANewTree)
{
    Add(1, 0, 0);
    Add(2, 100, 0);
    Add(0, 200, 0);
    Object_Get(0)->flags |= OBJECT_COLLISION_QUERIED;
    Collision_RebuildTree(true);
    EXPECT_FALSE(Object_Get(0)->flags & OBJECT_COLLISION_QUERIED);
    EXPECT_EQ(CountInTree(-10, -10, 500, 500), 2);

    Collision_ResetTree();
    EXPECT_EQ(CountInTree(-10, -10, 500, 500), 0);
}

}  // namespace
