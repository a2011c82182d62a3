// Object resources: the OBJT reader, inheritance of handlers, collision handlers for child
// objects and the iteration over the instances a target names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/With.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Object/ObjtBuilder.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

// Event type numbers, used both in the built event tables and in the lookups.
constexpr int32_t kCreate = 0;
constexpr int32_t kStep = 3;
constexpr int32_t kDraw = 8;

// Runs each test on an object table loaded from bytes that ObjtBuilder makes, with the release log
// captured so that messages can be checked. The order in SetUp and TearDown matters: instances
// link themselves into the objects of the table, and the log must be in place whenever either is
// at work.
class ObjectResourceTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        // A fresh instance prototype, outside what the fixture reclaims: one made under an
        // earlier test's variable names keeps "toString" under an id that a name of this test
        // may now have.
        Instance_ForgetPrototype();
        // Constructing an instance is what makes the new prototype; the instance itself is not
        // needed.
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        ObjectTable_Init();
    }
    void TearDown() override
    {
        // The fixture goes first, while the object table still exists, because a deleted instance
        // takes itself out of its object's lists.
        ObjectFixture::TearDown();
        ObjectTable_Free();
        // Put back last, so that messages written during the teardown still reach a live log.
        g_ReleaseLog = m_log;
    }
    // The loader gets the chunk body and also the whole file, since the offsets inside the chunk
    // count from the start of the file. The bytes stay in a member, so a test can look at them or
    // change them after the call.
    bool Load(const std::vector<ObjtObject>& objects, int32_t version = 9)
    {
        file = builder.Build(objects, version);
        return Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), version);
    }

    CaptureConsole log;
    ObjtBuilder builder;
    std::vector<uint8_t> file;

private:
    tagIConsole* m_log = nullptr;
};

TEST_F(ObjectResourceTest, ReadsRecordsGapsAndTheInternalObject)
{
    ObjtObject a{"obj_a"};
    // The top bit is a mark and not part of the index: 0x80000005 loads as sprite 5 and sets
    // g_ObjectSpriteMark.
    a.sprite = int32_t(0x80000005u);
    a.solid = true;
    a.visible = false;
    a.depth = -20;
    a.persistent = true;
    a.mask = 7;
    // Two points, stored as x, y pairs, so the second point's y is 4.
    a.points = {1, 2, 3, 4};
    ObjtObject gap;
    // A missing record still takes up its index: obj_c stays at 2, and index 1 has no object.
    gap.present = false;
    ASSERT_TRUE(Load({a, gap, ObjtObject{"obj_c"}}));

    CObject* o = Object_Get(0);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "obj_a");
    EXPECT_EQ(o->spriteIndex, 5);
    EXPECT_TRUE(g_ObjectSpriteMark);
    EXPECT_EQ(o->flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT), OBJECT_SOLID | OBJECT_PERSISTENT);
    EXPECT_EQ(o->depth, -20);
    EXPECT_EQ(o->maskIndex, 7);
    EXPECT_FLOAT_EQ(o->friction, 0.5f);
    ASSERT_EQ(o->physicsPointCount, 2);
    EXPECT_FLOAT_EQ(o->physicsPoints[1].y, 4.0f);

    EXPECT_EQ(Object_Get(1), nullptr);
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_EQ(Object_FindByName("obj_c"), 2);
    // A name must match as a whole; a prefix finds nothing.
    EXPECT_EQ(Object_FindByName("obj_"), -1);

    // Loading adds one internal object after the last record: three records give it index 3 and a
    // count of 4.
    EXPECT_EQ(Object_InternalIndex(), 3);
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_STREQ(Object_GetName(3), "__QBInternalObject__3");
    EXPECT_NE(log.text.find("Collision Event time(microsecs)="), std::string::npos);
    Object_Prepare();
    EXPECT_NE(log.text.find("Preparing 4 objects:\n"), std::string::npos);
}

TEST_F(ObjectResourceTest, PhysicsBlockFollowsTheBytecodeVersion)
{
    ObjtObject a{"obj_a"};
    a.points = {10, 20};
    a.events = {{kCreate, 0, 1}};
    struct Case {
        int32_t version;
        float friction;
        int32_t points;
    };
    // The same object is built for three versions. At 5 it loads with no friction and no points
    // although one point was given; at 8 and 9 the point is read, with different friction values.
    for (const Case& c : {Case{5, 0.0f, 0}, Case{8, 0.2f, 1}, Case{9, 0.5f, 1}}) {
        SCOPED_TRACE(c.version);
        ObjectTable_Init();
        ASSERT_TRUE(Load({a}, c.version));
        CObject* o = Object_Get(0);
        EXPECT_FLOAT_EQ(o->friction, c.friction);
        ASSERT_EQ(o->physicsPointCount, c.points);
        if (c.points) {
            EXPECT_FLOAT_EQ(o->physicsPoints[0].x, 10.0f);
        }
        EXPECT_TRUE(o->physicsAwake);
        // The event table lies after the points: a misplaced read would lose the handler.
        EXPECT_TRUE(o->HasEvent(kCreate, 0));
        EXPECT_STREQ(o->name, "obj_a");
    }
}

TEST_F(ObjectResourceTest, ChildrenInheritTheNearestHandlers)
{
    ObjtObject grand{"grand"};
    // Step exists only here, so the child must get it across two levels. Draw is also defined by
    // the parent, whose handler is nearer and wins.
    grand.events = {{kDraw, 0, 1}, {kStep, 0, 2}};
    ObjtObject parent{"parent"};
    parent.parent = 0;
    parent.events = {{kDraw, 0, 3}, {kCreate, 0, 4}};
    ObjtObject child{"child"};
    child.parent = 1;
    child.events = {{kCreate, 0, 5}};
    ObjtObject orphan{"orphan"};
    // An index that names no loaded object leaves the parent null, and the load still succeeds.
    orphan.parent = 100000;
    ASSERT_TRUE(Load({grand, parent, child, orphan}));

    CObject* c = Object_Get(2);
    ASSERT_NE(c->FindEvent(kStep, 0), nullptr);
    // FindEvent includes inherited handlers, and owner tells which object each came from.
    // FindOwnEvent leaves the inherited ones out.
    EXPECT_EQ(c->FindEvent(kStep, 0)->owner, 0);
    EXPECT_EQ(c->FindEvent(kCreate, 0)->owner, 2);
    EXPECT_EQ(c->FindEvent(kDraw, 0)->owner, 1);
    EXPECT_EQ(c->FindOwnEvent(kStep, 0), nullptr);
    EXPECT_TRUE(c->IsDescendantOf(0));
    // An object does not count as its own descendant.
    EXPECT_FALSE(c->IsDescendantOf(2));
    EXPECT_EQ(Object_Get(3)->parent, nullptr);

    // Deleting the parent takes its handlers from the child too; the grandparent's Step stays.
    Object_Delete(1);
    EXPECT_EQ(Object_Get(1), nullptr);
    EXPECT_EQ(c->parent, nullptr);
    // The grandparent's Draw does not step in for the deleted one: the child is left with no Draw
    // handler.
    EXPECT_FALSE(c->HasEvent(kDraw, 0));
    EXPECT_EQ(c->FindEvent(kStep, 0)->owner, 0);

    c->RemoveInheritedEvents();
    EXPECT_FALSE(c->HasEvent(kStep, 0));
    // The child's own Create handler has to survive; only what came from ancestors goes.
    EXPECT_TRUE(c->HasEvent(kCreate, 0));

    const int32_t added = Object_AddInternal();
    // Four records plus the internal object used indexes 0 to 4. The index freed by the deletion
    // is not given out again.
    EXPECT_EQ(added, 5);
    EXPECT_STREQ(Object_GetName(added), "__QBInternalObject__5");
}

// A and B name each other as parent, and C hangs below A. Without the cut, a walk up the parents
// would never end.
TEST_F(ObjectResourceTest, AParentLoopIsCut)
{
    ObjtObject a{"A"};
    a.parent = 1;
    ObjtObject b{"B"};
    b.parent = 0;
    ObjtObject c{"C"};
    c.parent = 0;
    ASSERT_TRUE(Load({a, b, c}));
    EXPECT_NE(log.text.find("loops"), std::string::npos);
    // Either link may be the one that is cut, so the test accepts both.
    EXPECT_TRUE(Object_Get(0)->parent == nullptr || Object_Get(1)->parent == nullptr);
    CInstance* i = new CInstance(0, 0, 100001, 2, true);
    // Creating an instance of C walks up its parents. It must end, and must enter the instance in
    // A's list once.
    EXPECT_EQ(Object_Get(0)->instancesWithChildren.Count(), 1);
    delete i;
}

TEST_F(ObjectResourceTest, CollisionHandlersAnswerDescendantsUnlessNearerOnesExist)
{
    // 0 = A, 1 and 2 children of A, 3 a child of 1; B (4) handles A and, specifically, 2.
    ObjtObject a{"A"};
    ObjtObject a1{"A1"};
    a1.parent = 0;
    ObjtObject a2{"A2"};
    a2.parent = 0;
    ObjtObject a11{"A11"};
    a11.parent = 1;
    ObjtObject b{"B"};
    // The subtype of a collision event is the index of the other object: the first handler answers
    // object 0, the second object 2.
    b.events = {{EVENT_TYPE_COLLISION, 0, 1}, {EVENT_TYPE_COLLISION, 2, 2}};
    ObjtObject bChild{"BChild"};
    bChild.parent = 4;
    ASSERT_TRUE(Load({a, a1, a2, a11, b, bChild}));

    CObject* o = Object_Get(4);
    CObjectEvent* general = o->FindEvent(EVENT_TYPE_COLLISION, 0);
    CObjectEvent* specific = o->FindEvent(EVENT_TYPE_COLLISION, 2);
    ASSERT_NE(general, nullptr);
    ASSERT_NE(specific, nullptr);
    EXPECT_NE(general, specific);
    EXPECT_EQ(o->FindEvent(EVENT_TYPE_COLLISION, 1), general);
    // Object 3 reaches the handler for 0 through its parent 1. Object 2 also descends from 0, but
    // has a handler of its own, which must not be replaced.
    EXPECT_EQ(o->FindEvent(EVENT_TYPE_COLLISION, 3), general);
    // BChild has no events itself, so it must inherit the handlers already spread to descendants
    // as well as the two that were written.
    EXPECT_EQ(Object_Get(5)->FindEvent(EVENT_TYPE_COLLISION, 3), general);
    EXPECT_EQ(Object_Get(5)->FindEvent(EVENT_TYPE_COLLISION, 2), specific);
    EXPECT_TRUE(o->flags & OBJECT_COLLISIONS_PREPARED);
}

TEST_F(ObjectResourceTest, DamagedChunksFailWithAMessage)
{
    ObjtObject a{"obj_a"};
    a.events = {{kCreate, 0, 1}};
    // One 32-bit word of a good file to overwrite, and a part of the message that the load must
    // then log. Matching the message shows that the intended check stopped the load and not a
    // later one.
    struct Damage {
        const char* what;
        // Offset into the file to overwrite, from the built file; and the word written.
        size_t (*at)(const ObjtBuilder& b);
        uint32_t word;
        const char* message;
    };
    // The values are chosen to strain size sums as well as limits: 0x40000000 entries of 4 bytes
    // come to 2^32, which wraps to 0 in 32 bits, and offsets near the top wrap when a length is
    // added.
    const Damage cases[] = {
        {"count", [](const ObjtBuilder& b) { return b.bodyOffset; }, 0x40000000u, "do not fit"},
        {"record", [](const ObjtBuilder& b) { return b.bodyOffset + 4; }, 0xFFFFFFF0u, "record of object 0"},
        {"event table count", [](const ObjtBuilder& b) { return b.eventTables[0]; }, 0x7FFFFFFFu, "event table"},
        {"event list", [](const ObjtBuilder& b) { return b.eventTables[0] + 4; }, 0xFFFFFF00u, "event list"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        ObjectTable_Init();
        log.text.clear();
        file = builder.Build({a}, 9);
        const uint32_t w = d.word;
        std::memcpy(&file[d.at(builder)], &w, 4);
        EXPECT_FALSE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
        EXPECT_NE(log.text.find(d.message), std::string::npos) << log.text;
        // A failed load must not leave the damaged object in the table.
        EXPECT_EQ(Object_Get(0), nullptr);
    }

    // A name offset past the file, an action offset past the file.
    ObjectTable_Init();
    file = builder.Build({a}, 9);
    // The word after the count is the offset of record 0 from the start of the file, and the
    // record begins with its name offset.
    const uint32_t record = [&] {
        uint32_t r;
        std::memcpy(&r, &file[builder.bodyOffset + 4], 4);
        return r;
    }();
    // The first offset outside the file, so a check that is off by one would let it through.
    const uint32_t past = uint32_t(file.size());
    std::memcpy(&file[record], &past, 4);
    EXPECT_FALSE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
    EXPECT_NE(log.text.find("name of object 0"), std::string::npos);

    ObjectTable_Init();
    file = builder.Build({a}, 9);
    // The first event record's action offset sits 8 bytes into the event record.
    uint32_t list, event;
    // Follows the chain the loader follows: the event table holds a count and then list offsets,
    // and a list holds a count and then event offsets.
    std::memcpy(&list, &file[builder.eventTables[0] + 4], 4);
    std::memcpy(&event, &file[list + 4], 4);
    std::memcpy(&file[event + 8], &past, 4);
    EXPECT_FALSE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
    EXPECT_NE(log.text.find("action of object 0"), std::string::npos);
}

// Collects what a target names, in the order visited, duplicates included. Current gives null when
// the iteration is over, also straight after Init when nothing matches.
std::vector<QBObjectBase*> Visit(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr)
{
    std::vector<QBObjectBase*> seen;
    InstanceIterator it;
    it.Init(target, self, other);
    for (QBObjectBase* i; (i = it.Current()) != nullptr; it.Advance()) seen.push_back(i);
    return seen;
}

TEST_F(ObjectResourceTest, IterationVisitsChildObjectsAndPendingInstances)
{
    ObjtObject parent{"parent"};
    ObjtObject child{"child"};
    child.parent = 0;
    ASSERT_TRUE(Load({parent, child, ObjtObject{"other"}}));

    CInstance* p = new CInstance(0, 0, 100001, 0, true);
    CInstance* c = new CInstance(0, 0, 100002, 1, true);
    CInstance* o = new CInstance(0, 0, 100003, 2, true);
    // An object target takes in the instances of its child objects. An index with no object visits
    // nothing, and -1 and -2 stand for the self and other passed in.
    EXPECT_EQ(Visit(0), (std::vector<QBObjectBase*>{p, c}));
    EXPECT_EQ(Visit(1), (std::vector<QBObjectBase*>{c}));
    EXPECT_TRUE(Visit(77).empty());
    EXPECT_EQ(Visit(-1, p, c), (std::vector<QBObjectBase*>{p}));
    EXPECT_EQ(Visit(-2, p, c), (std::vector<QBObjectBase*>{c}));

    // An instance changed to object 2 in this phase and one queued for activation.
    o->ChangeObject(2);
    g_PendingActivations.Append(p);
    p->instanceFlags |= INSTANCE_ACTIVATION_QUEUED;
    // Set by hand, without moving p between lists, so the pending activations are the one place
    // where object 2 can find it.
    p->objectIndex = 2;
    // o comes up twice: once from object 2's own list, where it already was, and once from the
    // pending changes. The activation queue follows with p.
    EXPECT_EQ(Visit(2), (std::vector<QBObjectBase*>{o, o, p}));
    // Undone so that p again matches the object whose lists it is in.
    p->objectIndex = 0;
    p->instanceFlags &= ~INSTANCE_ACTIVATION_QUEUED;

    RoomInstanceList room;
    g_RunRoom = &room;
    for (CInstance* i : {p, c, o}) Room_InsertByDepth(&room, i);
    EXPECT_EQ(Visit(-3).size(), 3u);
    // The room is a local, so the global must let go of it before the test returns.
    g_RunRoom = nullptr;
    // Takes both instances out of the queues, which would otherwise still point at them after they
    // are gone.
    Run_RemovePendingInstance(o);
    Run_RemovePendingInstance(p);
    EXPECT_EQ(g_PendingActivations.count, 0);
    EXPECT_EQ(g_PendingObjectChanges.count, 0);
}

TEST_F(ObjectResourceTest, InstancesJoinAndLeaveTheListsOfTheirObjectAndAncestors)
{
    ObjtObject parent{"parent"};
    ObjtObject child{"child"};
    child.parent = 0;
    child.solid = true;
    child.depth = 40;
    child.mask = 3;
    ASSERT_TRUE(Load({parent, child}));
    CInstance* c = new CInstance(5, 6, 100002, 1, true);
    // instances holds direct instances alone, while instancesWithChildren also counts those of
    // descendants. That is why the parent has one in the second list and none in the first.
    EXPECT_EQ(Object_Get(1)->instances.Count(), 1);
    EXPECT_EQ(Object_Get(0)->instancesWithChildren.Count(), 1);
    EXPECT_EQ(Object_Get(0)->instances.Count(), 0);
    EXPECT_TRUE(c->instanceFlags & INSTANCE_SOLID);
    EXPECT_FLOAT_EQ(c->depth, 40.0f);
    EXPECT_EQ(c->maskIndex, 3);
    EXPECT_EQ(c->kind, OBJECT_KIND_INSTANCE);
    EXPECT_STREQ(c->prototype->className, "[[Instance]]");
    // Deleting must undo the entry at each level, or the parent's list would keep a dangling
    // pointer.
    delete c;
    EXPECT_EQ(Object_Get(0)->instancesWithChildren.Count(), 0);
    EXPECT_EQ(Object_Get(1)->instances.Count(), 0);

    // An unknown object index leaves object null and keeps the rest.
    CInstance* lost = new CInstance(1, 2, 100009, 55, true);
    EXPECT_EQ(lost->object, nullptr);
    EXPECT_FLOAT_EQ(lost->x, 1.0f);
}

}  // namespace

namespace {

TEST_F(ObjectResourceTest, WithBlocksAndTargetReadsReachRealInstances)
{
    ObjtObject parent{"parent"};
    ObjtObject child{"child"};
    child.parent = 0;
    ASSERT_TRUE(Load({parent, child}));
    InstanceSource_InstallReal();
    CInstance* p = new CInstance(0, 0, 100001, 0, true);
    CInstance* c = new CInstance(0, 0, 100002, 1, true);
    // A target given by instance id is looked up in this map, so the later read of 100002 needs
    // the entry.
    g_InstanceMap->Insert(100002, c);
    // The child matches target 0 through its parent, yet a deactivated instance must be skipped,
    // which leaves p alone.
    c->instanceFlags |= INSTANCE_DEACTIVATED;

    CInstance* self = nullptr;
    CInstance* other = nullptr;
    WithState state;
    const RValue target = RValue_Real(0);
    std::vector<CInstance*> seen;
    // A positive result means self is already set to the first instance, so the loop records it
    // before asking for the next. With_End runs whether or not there was a pass.
    const int passes = With_Begin(&state, &self, &other, &target);
    if (passes > 0) {
        do seen.push_back(self);
        while (With_Next(&state, &self, &other));
    }
    With_End(&state, &self, &other);
    EXPECT_EQ(seen, (std::vector<CInstance*>{p}));

    c->instanceFlags &= ~INSTANCE_DEACTIVATED;
    const int32_t hp = Id("hp");
    *c->GetMapSlot(hp) = RValue_Real(12);
    Value out;
    Variable_GetFromTargetOrError(100002, hp, ARRAY_NO_INDEX, &out.v);
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 12.0);
    // Target 1 is an object index, so the read goes to the child's instance, which has no such
    // variable. rfind with position 0 tests that the error text starts with these words.
    EXPECT_EQ(ErrorOf([&] {
                  Variable_GetFromTargetOrError(1, Id("absent"), ARRAY_NO_INDEX, &out.v);
              }).rfind("Variable Get 1", 0),
              0u);
    // The map is global, so the entry is removed before c goes away with the fixture.
    g_InstanceMap->Remove(100002);
}

}  // namespace
