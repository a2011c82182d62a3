// event_user, event_perform, event_perform_object, event_inherited and event_perform_async on a
// loaded game.
#include <gtest/gtest.h>

#include "runner/Networking/Async_Requests.h"
#include "runner/Function/Function_Event.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {
// Each handler has its own code number, so a recorded run tells whether the parent's or the
// child's handler was chosen, even when both answer the same event.
enum : int32_t {
    kParentStep = 1,
    kParentUser3 = 2,
    kChildStep = 3,
    kChildUser3 = 4,
    kChildUser0 = 5,
};
// These are positions in g.objects, so the order in which SetUp lists the two objects must match
// them.
constexpr int32_t kParent = 0, kChild = 1;

// Loads a small game with one child and one parent instance in its room, then keeps pointers to
// both for use as self and other. Runs turns the recorded handler calls in g_seen into text that
// the tests compare in order.
class EventBuiltinsTest : public RoomGame {
protected:
    void SetUp() override
    {
        RoomGame::SetUp();
        GameDesc g;
        g.header.major = 2;
        g.header.roomOrder = {0};
        g.header.lastInstanceId = 200000;
        g.objects = {Obj("parent", {{EVENT_STEP, 0, kParentStep}, {EVENT_OTHER, 13, kParentUser3}}),
                     Obj("child", {{EVENT_STEP, 0, kChildStep}, {EVENT_OTHER, 13, kChildUser3}, {EVENT_OTHER, 10, kChildUser0}},
                         0, false, kParent)};
        RoomDesc room;
        room.name = "rm_events";
        room.width = 100;
        room.height = 100;
        room.instances = {At(kChild, 100001), At(kParent, 100002)};
        g.rooms = {room};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        child = Find(100001);
        parent = Find(100002);
        ASSERT_NE(child, nullptr);
        ASSERT_NE(parent, nullptr);
        // Starting the game may already have run handlers, so the record is emptied to leave only
        // what the test itself triggers.
        g_seen.clear();
    }
    void TearDown() override
    {
        // The hook is a global and would otherwise stay active in the next test.
        g_hook = nullptr;
        RoomGame::TearDown();
    }

    // "<code>:<type>/<number>/<object>@<id>" for each run.
    static std::vector<std::string> Runs()
    {
        std::vector<std::string> out;
        for (const Seen& s : g_seen)
            out.push_back(std::to_string(s.code) + ":" + std::to_string(s.type) + "/" + std::to_string(s.number) + "/" +
                          std::to_string(s.object) + "@" + std::to_string(s.id));
        return out;
    }

    MiscGroupRegistered misc;
    CInstance* child = nullptr;
    CInstance* parent = nullptr;
};

TEST_F(EventBuiltinsTest, UserEventsRunOtherTenUp)
{
    // User event n is event number 10 + n of EVENT_OTHER: 3 becomes 13 and 0 becomes 10. The first
    // argument after the values is self, and its object decides which handler runs.
    CallBuiltin("event_user", {Real(3)}, child, parent);
    CallBuiltin("event_user", {Real(0)}, child, parent);
    CallBuiltin("event_user", {Real(3)}, parent, child);
    CallBuiltin("event_user", {Real(5)}, child, parent);  // no handler: nothing runs
    EXPECT_EQ(Runs(), (std::vector<std::string>{"4:7/13/1@100001", "5:7/10/1@100001", "2:7/13/0@100002"}));
}

TEST_F(EventBuiltinsTest, PerformRunsTheOwnOrTheNamedObjectsHandler)
{
    CallBuiltin("event_perform", {Real(EVENT_STEP), Real(0)}, child, parent);
    // The named object supplies the handler while self stays the instance, so the child runs the
    // parent's code 2 and is recorded as object 0 at 100001. The next call does the reverse for an
    // instance whose object does not inherit from the child.
    CallBuiltin("event_perform_object", {Real(kParent), Real(EVENT_OTHER), Real(13)}, child, parent);
    CallBuiltin("event_perform_object", {Real(kChild), Real(EVENT_STEP), Real(0)}, parent, child);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"3:3/0/1@100001", "2:7/13/0@100001", "3:3/0/1@100002"}));
}

TEST_F(EventBuiltinsTest, InheritedRunsTheParentsHandlerOfTheRunningEvent)
{
    // The hook plays the part of script code that calls event_inherited inside a step handler.
    // Code 3 leads to code 1, whose own call finds no further parent, and that ends the recursion.
    g_hook = [](CInstance* self, int32_t code) {
        if (code == kChildStep || code == kParentStep) CallBuiltin("event_inherited", {}, self, self);
    };
    Event_Perform(child, child, EVENT_STEP, 0);
    // The parent has no parent: its own event_inherited runs nothing.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"3:3/0/1@100001", "1:3/0/0@100001"}));

    g_seen.clear();
    g_hook = nullptr;
    // Neither -1 nor 42 is the index of a loaded object, so there is no parent to look up and the
    // direct call must simply return.
    g_EventObject = -1;
    Direct_EventInherited(child, child);
    g_EventObject = 42;
    Direct_EventInherited(child, child);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(EventBuiltinsTest, PerformAsyncQueuesTheMap)
{
    int32_t number = 0, map = 0;
    // Drains events that are already queued, so the one taken below can only come from this call.
    while (Async_TakeEvent(&number, &map)) {
    }
    CallBuiltin("event_perform_async", {Real(75), Real(3)}, child, parent);
    ASSERT_TRUE(Async_TakeEvent(&number, &map));
    EXPECT_EQ(number, 75);
    EXPECT_EQ(map, 3);
    // The call only queues the event; no handler runs until something takes it from the queue.
    EXPECT_TRUE(g_seen.empty());
}
}  // namespace
