// Event dispatch over a loaded game: the context a handler sees, the rules while a room change
// is pending, the recursion limit, and the step, alarm, time-line and boundary passes.
#include <gtest/gtest.h>

#include <memory>

#include "runner/Option/Option_Main.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Code indices of the handlers below.
enum : int32_t {
    // The numbers appear as text in the log checks further down: Log() gives code@instance id, so
    // "13@100001" is kMoment0 run for instance 100001. Renumbering a handler means changing those
    // strings too.
    kParentCreate = 1,
    kOverrideCreate = 2,
    kStep = 3,
    kDestroy = 4,
    kAlarm0 = 5,
    kUser0 = 6,
    kDraw = 7,
    kCreate = 8,
    kRecurse = 9,
    kAlarm1 = 10,
    kAlarm5 = 11,
    kMoment0 = 13,
    kMoment1 = 14,
    kMoment5 = 15,
    kOutside = 16,
    kBoundary = 17,
    kBeginStep = 18,
    kOutsideView0 = 19,
    kBoundaryView0 = 20,
    kCleanUp = 21,
};

// Each test calls Start with its own objects, drives one pass or event by hand, and then reads
// g_seen, the record of the handlers that ran. Handlers have no code of their own here; a test
// that needs one to act sets g_hook and picks the handler by its code.
class RunEventTest : public RoomGame {
protected:
    // One room of 100 x 100 holding the given instances; the objects as given.
    void Start(std::vector<ObjectDesc> objects, std::vector<RoomInstanceDesc> instances, uint32_t major = 2,
               bool views = false)
    {
        // The last used instance id is 200000, well above the ids the tests give out by hand, so
        // the first instance made at run time gets 200001.
        GameDesc g;
        g.header.major = major;
        g.header.roomOrder = {0};
        g.header.lastInstanceId = 200000;
        g.objects = std::move(objects);
        RoomDesc room;
        room.name = "rm_test";
        room.width = 100;
        room.height = 100;
        room.instances = std::move(instances);
        // View 0 covers x and y from 0 to 100, the same area as the room, so a position beyond the
        // room is also beyond the unrotated view.
        if (views) {
            room.flags = ROOM_FLAG_VIEWS_ENABLED;
            RoomViewDesc v;
            v.visible = 1;
            v.wview = 100;
            v.hview = 100;
            room.views = {v};
        }
        g.rooms = {room};
        // An ASSERT in a helper only returns from that helper; the calling test goes on after a
        // failed load.
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        // Create and the start events have already run here. Clearing the record lets a test count
        // only what it sets off itself.
        g_seen.clear();
    }

    // Passes (counting from 1) in which the code ran.
    static std::vector<int> PassesOf(const std::vector<std::pair<int, int32_t>>& runs, int32_t code)
    {
        // A code that ran twice in one pass puts that pass in the result twice, so comparing with
        // {3} also proves that it ran just once.
        std::vector<int> passes;
        for (auto& [pass, c] : runs)
            if (c == code) passes.push_back(pass);
        return passes;
    }

    // Runs pass(p) for p from 1 to count and tags each handler that ran with its pass. The record
    // is cleared before each pass, so afterwards g_seen holds the last pass only.
    template <class F>
    std::vector<std::pair<int, int32_t>> RunPasses(int count, F pass)
    {
        std::vector<std::pair<int, int32_t>> runs;
        for (int p = 1; p <= count; ++p) {
            g_seen.clear();
            pass(p);
            for (const Seen& s : g_seen) runs.emplace_back(p, s.code);
        }
        return runs;
    }
};

TEST_F(RunEventTest, HandlerSeesTheObjectThatDefinesIt)
{
    // The last argument is the parent's object index. Object 1 has no Create of its own and takes
    // the one of object 0, while object 2 replaces it, so instance 100001 must report event object
    // 0 although its own object is 1.
    Start({Obj("parent", {{0, 0, kParentCreate}}), Obj("child", {}, 0, false, 0),
           Obj("override", {{0, 0, kOverrideCreate}}, 0, false, 0)},
          {At(1, 100001), At(2, 100002), At(0, 100003)});
    // Create ran at game start; run it again to look at the context.
    struct Case {
        int32_t id;
        int32_t code;
        int32_t eventObject;
    } cases[] = {{100001, kParentCreate, 0}, {100002, kOverrideCreate, 2}, {100003, kParentCreate, 0}};
    for (const Case& c : cases) {
        g_seen.clear();
        // These three values match no event used here. Finding them again after the call shows
        // that Event_Perform restores the caller's context and does not just leave its own behind.
        g_EventType = 77;
        g_EventNumber = 78;
        g_EventObject = 79;
        CInstance* self = Find(c.id);
        ASSERT_NE(self, nullptr);
        Event_Perform(self, self, EVENT_CREATE, 0);
        ASSERT_EQ(g_seen.size(), 1u) << c.id;
        EXPECT_EQ(g_seen[0].code, c.code) << c.id;
        EXPECT_EQ(g_seen[0].type, EVENT_CREATE);
        EXPECT_EQ(g_seen[0].number, 0);
        EXPECT_EQ(g_seen[0].object, c.eventObject) << c.id;
        EXPECT_EQ(g_EventType, 77) << "the context is restored";
        EXPECT_EQ(g_EventNumber, 78);
        EXPECT_EQ(g_EventObject, 79);
    }
}

TEST_F(RunEventTest, PendingRoomChangeKeepsOnlyTheEventsThatStillMatter)
{
    // There is a handler for every event type tried below, so an empty record means the event was
    // held back, not that nobody handles it. Create and event 14 share a code because only whether
    // something ran is checked.
    Start({Obj("thing",
               {{0, 0, kCreate}, {1, 0, kDestroy}, {2, 0, kAlarm0}, {3, 0, kStep}, {7, 10, kUser0}, {8, 0, kDraw},
                {12, 0, kCleanUp}, {14, 0, kCreate}})},
          {At(0, 100001)});
    CInstance* self = Find(100001);
    ASSERT_NE(self, nullptr);
    struct Case {
        bool pending;
        bool persistentInstance;
        bool persistentRoom;
        int32_t type;
        int32_t number;
        // With a room change pending, Step and Draw stop, while Destroy, Create, PreCreate, Alarm,
        // Other and CleanUp go on. A persistent instance or a persistent room lifts the block,
        // each on its own, as the rows with one of the two flags show.
        bool runs;
    } cases[] = {
        {false, false, false, EVENT_STEP, 0, true},      {false, false, false, EVENT_DRAW, 0, true},
        {true, false, false, EVENT_STEP, 0, false},      {true, false, false, EVENT_DRAW, 0, false},
        {true, false, false, EVENT_DESTROY, 0, true},    {true, false, false, EVENT_CREATE, 0, true},
        {true, false, false, EVENT_PRECREATE, 0, true},  {true, false, false, EVENT_ALARM, 0, true},
        {true, false, false, EVENT_OTHER, 10, true},     {true, true, false, EVENT_STEP, 0, true},
        {true, true, false, EVENT_DRAW, 0, true},        {true, false, true, EVENT_STEP, 0, true},
        {true, false, true, EVENT_DESTROY, 0, true},     {true, false, false, EVENT_CLEANUP, 0, true},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // 0 is a real room index, so "no change pending" needs its own value, PENDING_ROOM_NONE.
        g_PendingRoom = c.pending ? 0 : PENDING_ROOM_NONE;
        // The flag is set or cleared in each case, so that a persistent case does not leak into
        // the next one.
        self->instanceFlags = c.persistentInstance ? self->instanceFlags | INSTANCE_PERSISTENT
                                                   : self->instanceFlags & ~INSTANCE_PERSISTENT;
        g_CurrentRoom->persistent = c.persistentRoom;
        PerformEvent(self, self, self->objectIndex, c.type, c.number);
        EXPECT_EQ(!g_seen.empty(), c.runs) << "pending " << c.pending << " instance " << c.persistentInstance
                                           << " room " << c.persistentRoom << " type " << c.type;
    }
    g_seen.clear();
    g_PendingRoom = 0;
    // PerformEvent would run this event here, since Other passes and the instance is persistent.
    // Event_PerformAll is stricter and holds it back for as long as a change is pending.
    self->instanceFlags |= INSTANCE_PERSISTENT;
    Event_PerformAll(EVENT_OTHER, 10);
    EXPECT_TRUE(g_seen.empty()) << "Event_PerformAll waits for the room change";
    self->instanceFlags &= ~INSTANCE_PERSISTENT;
    g_PendingRoom = PENDING_ROOM_NONE;
    g_CurrentRoom->persistent = false;
    Event_PerformAll(EVENT_OTHER, 10);
    EXPECT_EQ(Log(), std::vector<std::string>{"6@100001"});

    g_seen.clear();
    // CleanUp got through even with a room change pending, so an empty record here can only come
    // from the fatal error flag. The flag is global and must be cleared again for the steps that
    // follow.
    g_FatalError = true;
    PerformEvent(self, self, self->objectIndex, EVENT_CLEANUP, 0);
    EXPECT_TRUE(g_seen.empty()) << "no CleanUp after a fatal error";
    g_FatalError = false;

    g_seen.clear();
    CRoom* room = g_CurrentRoom;
    g_CurrentRoom = nullptr;
    PerformEvent(self, self, self->objectIndex, EVENT_STEP, 0);
    g_CurrentRoom = room;
    EXPECT_TRUE(g_seen.empty()) << "nothing runs without a room";
}

TEST_F(RunEventTest, RecursionBeyondThirtyTwoLevelsIsAnError)
{
    Start({Obj("deep", {{7, 10, kRecurse}})}, {At(0, 100001)});
    CInstance* self = Find(100001);
    // The handler performs its own event again, so each level opens the next one until
    // PerformEvent refuses.
    g_hook = [](CInstance* i, int32_t code) {
        if (code == kRecurse) PerformEvent(i, i, i->objectIndex, EVENT_OTHER, 10);
    };
    std::string message;
    // If nothing is thrown, message stays empty and the comparison below fails, so no separate
    // check for the exception is needed.
    try {
        PerformEvent(self, self, self->objectIndex, EVENT_OTHER, 10);
    } catch (const QBKSLException& e) {
        message = QBKSLException_Message(e);
    }
    EXPECT_EQ(message, "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    EXPECT_EQ(g_seen.size(), size_t(EVENT_RECURSION_LIMIT)) << "the 33rd level does not run";
    // The exception leaves through all the nested calls, and each must take its count back on the
    // way out. A depth left above zero would shorten the limit for later events.
    EXPECT_EQ(g_EventRecursionDepth, 0);
}

TEST_F(RunEventTest, AlarmsCountDownAndFireAtZero)
{
    Start({Obj("timer", {{2, 0, kAlarm0}, {2, 1, kAlarm1}, {2, 5, kAlarm5}})}, {At(0, 100001)});
    CInstance* self = Find(100001);
    struct Case {
        int32_t alarm;
        int32_t code;
        int32_t start;
        std::vector<int> fired;
        int32_t after;
    } cases[] = {
        {1, kAlarm1, 1, {1}, -1},
        {0, kAlarm0, 0, {}, -1},
        {5, kAlarm5, 3, {3}, -1},
        {1, kAlarm1, -1, {}, -1},
        {0, kAlarm0, -7, {}, -7},
    };
    for (const Case& c : cases) {
        // Clearing the whole set first keeps a count left by one case from firing in the next.
        for (int32_t n = 0; n < INSTANCE_ALARM_COUNT; ++n) self->SetAlarm(n, -1);
        self->SetAlarm(c.alarm, c.start);
        auto runs = RunPasses(4, [](int) { HandleAlarm(); });
        EXPECT_EQ(PassesOf(runs, c.code), c.fired) << "alarm " << c.alarm << " from " << c.start;
        EXPECT_EQ(self->GetAlarm(c.alarm), c.after);
    }
}

TEST_F(RunEventTest, AlarmHandlerSeesItsNumber)
{
    Start({Obj("timer", {{2, 5, kAlarm5}})}, {At(0, 100001)});
    Find(100001)->SetAlarm(5, 1);
    HandleAlarm();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, EVENT_ALARM);
    EXPECT_EQ(g_seen[0].number, 5);
}

// The player object has no handlers, so whatever g_seen holds in these tests was run by the time
// line. Each test starts with the time line running forwards at one step a pass from position 0,
// without looping.
class TimeLineTest : public RunEventTest {
protected:
    void SetUp() override
    {
        RunEventTest::SetUp();
        Start({Obj("player", {})}, {At(0, 100001)});
        // Time line 0 of the table, moments at 0, 1 and 5.
        ASSERT_EQ(TimeLine_Add(), 0);
        const std::pair<int32_t, int32_t> moments[] = {{0, kMoment0}, {1, kMoment1}, {5, kMoment5}};
        for (const auto& [time, code] : moments)
            ASSERT_TRUE(TimeLine_Get(0)->AppendMoment(time, new CObjectEvent{new CCode(uint32_t(code), 0), 0}));
        self = Find(100001);
        PathFollowState* s = self->GetPathState();
        // With these values pass n starts at position n - 1 and ends at n. It runs the moments
        // from the start position up to, but not including, the end.
        s->timelineIndex = 0;
        s->timelinePosition = 0.0f;
        s->timelineSpeed = 1.0f;
        self->instanceFlags |= INSTANCE_TIMELINE_RUNNING;
    }
    void TearDown() override
    {
        // SetUp expects TimeLine_Add to return 0, so the table must be empty again before the next
        // test.
        TimeLine_FreeAll();
        RunEventTest::TearDown();
    }

    CInstance* self = nullptr;
};

TEST_F(TimeLineTest, MomentsRunInThePassOfTheirTime)
{
    // Pass 6 goes from 5 to 6 and so runs the moment at 5. Without looping the position simply
    // runs on past the last moment, to 8 after eight passes.
    auto runs = RunPasses(8, [](int) { HandleTimeLines(); });
    EXPECT_EQ(PassesOf(runs, kMoment0), std::vector<int>{1});
    EXPECT_EQ(PassesOf(runs, kMoment1), std::vector<int>{2});
    EXPECT_EQ(PassesOf(runs, kMoment5), std::vector<int>{6});
    EXPECT_FLOAT_EQ(self->pathState->timelinePosition, 8.0f);
}

TEST_F(TimeLineTest, MomentContextNamesTheTimeLineAndTime)
{
    HandleTimeLines();
    // The first pass runs the moment at 0. Dropping it leaves a single record, that of the moment
    // at 1, whose event number is its time.
    g_seen.clear();
    HandleTimeLines();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, EVENT_TIMELINE_MOMENT);
    EXPECT_EQ(g_seen[0].number, 1);
    EXPECT_EQ(g_seen[0].object, 0);
}

TEST_F(TimeLineTest, LoopingStartsOverAfterTheLastMoment)
{
    self->instanceFlags |= INSTANCE_TIMELINE_LOOPS;
    // Pass 6 runs the last moment, at 5, and puts the position back to 0. Pass 7 therefore runs
    // the moment at 0 again.
    auto runs = RunPasses(8, [](int) { HandleTimeLines(); });
    EXPECT_EQ(PassesOf(runs, kMoment0), (std::vector<int>{1, 7}));
    EXPECT_EQ(PassesOf(runs, kMoment5), std::vector<int>{6});
}

TEST_F(TimeLineTest, BackwardsRunsDownToThePosition)
{
    // Going backwards, the moment at the start position runs and the one at the end position
    // waits. Pass 5 goes from 1 to 0 and runs only the moment at 1; the moment at 0 has to wait
    // for pass 6, which goes from 0 to -1.
    self->pathState->timelinePosition = 5.0f;
    self->pathState->timelineSpeed = -1.0f;
    auto runs = RunPasses(6, [](int) { HandleTimeLines(); });
    EXPECT_EQ(PassesOf(runs, kMoment5), std::vector<int>{1});
    EXPECT_EQ(PassesOf(runs, kMoment1), std::vector<int>{5});
    EXPECT_EQ(PassesOf(runs, kMoment0), std::vector<int>{6});
}

TEST_F(TimeLineTest, AMomentThatMovesThePositionKeepsIt)
{
    // The second pass starts at 1 and would end at 2, but the handler puts the position at 10. The
    // pass must not write over that or add its speed to it, while the previous position still
    // records where the pass began.
    g_hook = [](CInstance* i, int32_t code) {
        if (code == kMoment1) i->pathState->timelinePosition = 10.0f;
    };
    HandleTimeLines();
    HandleTimeLines();
    EXPECT_FLOAT_EQ(self->pathState->timelinePosition, 10.0f);
    EXPECT_FLOAT_EQ(self->pathState->timelinePrevious, 1.0f);
}

// The last moment frees or empties its own looping time line: the wrap looks the time line up
// again (ASan sees a read of the freed one).
TEST_F(TimeLineTest, ALastMomentThatFreesOrEmptiesItsTimeLineEndsThePassCleanly)
{
    struct Case {
        bool deletes;
        // When the time line is deleted there is nothing left to wrap, so the position just moves
        // on from 5 to 6. When it is only emptied the wrap still happens and puts the position at
        // 0.
        float position;
    } cases[] = {{true, 6.0f}, {false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deletes ? "deleted" : "cleared");
        // The table is rebuilt for each case, since the handler of the case before has deleted or
        // emptied the time line. The new one must get index 0 again, because the instance still
        // points there.
        TimeLine_FreeAll();
        ASSERT_EQ(TimeLine_Add(), 0);
        ASSERT_TRUE(TimeLine_Get(0)->AppendMoment(5, new CObjectEvent{new CCode(uint32_t(kMoment5), 0), 0}));
        self->instanceFlags |= INSTANCE_TIMELINE_LOOPS;
        self->pathState->timelinePosition = 5.0f;
        self->pathState->timelineSpeed = 1.0f;
        const bool deletes = c.deletes;
        g_hook = [deletes](CInstance*, int32_t code) {
            if (code != kMoment5) return;
            if (deletes)
                TimeLine_Delete(0);
            else
                TimeLine_Get(0)->Clear();
        };
        HandleTimeLines();
        EXPECT_EQ(Log(), std::vector<std::string>{"15@100001"});
        EXPECT_FLOAT_EQ(self->pathState->timelinePosition, c.position);
        g_seen.clear();
    }
}

TEST_F(TimeLineTest, StoppedTimeLineCatchesUpWithAMovedPosition)
{
    // With speed 0 the pass runs what lies between the previous position and the current one: from
    // 0 to 2 that is the moments at 0 and 1, in that order. The second call finds no gap left and
    // runs nothing.
    self->pathState->timelineSpeed = 0.0f;
    self->pathState->timelinePrevious = 0.0f;
    self->pathState->timelinePosition = 2.0f;
    HandleTimeLines();
    EXPECT_EQ(Log(), (std::vector<std::string>{"13@100001", "14@100001"}));
    g_seen.clear();
    HandleTimeLines();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(TimeLineTest, NothingRunsWhileARoomChangeIsPendingOrWithoutATimeLine)
{
    // The time line stands at 0, where a moment is due, so only the pending change can hold it
    // back. The pending room is reset afterwards; otherwise the second half would pass whatever
    // the index was.
    g_PendingRoom = 0;
    HandleTimeLines();
    g_PendingRoom = PENDING_ROOM_NONE;
    EXPECT_TRUE(g_seen.empty());
    // Only index 0 is in use, so 3 names no time line.
    self->pathState->timelineIndex = 3;
    HandleTimeLines();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(RunEventTest, OutsideRoomOncePerExitBoundaryEveryPass)
{
    Start({Obj("ball", {{7, 0, kOutside}, {7, 1, kBoundary}})}, {At(0, 100001, 50, 50)});
    CInstance* ball = Find(100001);
    // The ball is out in passes 2 to 4 and again in pass 6. Outside fires on the way out, in 2 and
    // 6, and is armed again by the return in pass 5; Boundary fires in each pass spent outside. In
    // pass 7 x equals the room's width of 100, which still counts as inside.
    const float xs[] = {50, -10, -10, -10, 50, 120, 100};
    auto runs = RunPasses(7, [&](int p) {
        ball->SetPosition(xs[p - 1], 50);
        HandleOther();
    });
    EXPECT_EQ(PassesOf(runs, kOutside), (std::vector<int>{2, 6}));
    EXPECT_EQ(PassesOf(runs, kBoundary), (std::vector<int>{2, 3, 4, 6}));
}

TEST_F(RunEventTest, ViewEventsOfAPlainView)
{
    Start({Obj("ball", {{7, 40, kOutsideView0}, {7, 50, kBoundaryView0}})}, {At(0, 100001, 50, 50)}, 1, true);
    CInstance* ball = Find(100001);
    struct Case {
        float x;
        bool box;
        bool outside;
        // As a point the ball is either in the view or outside, so Boundary stays silent. As a box
        // it reaches 10 to each side: at 95 it spans 85 to 105 and crosses the edge at 100, which
        // is Boundary, while at 150 it spans 140 to 160 and is wholly outside.
        bool boundary;
    } cases[] = {
        {50, false, false, false}, {150, false, true, false}, {100, false, false, false},
        {40, true, false, false},  {95, true, false, true},   {150, true, true, false},
    };
    for (const Case& c : cases) {
        // The sprite index decides whether the ball is tested by its box or by its position.
        ball->spriteIndex = c.box ? 0 : -1;
        ball->SetPosition(c.x, 50);
        ball->bboxLeft = c.x - 10;
        ball->bboxRight = c.x + 10;
        ball->bboxTop = 40;
        ball->bboxBottom = 60;
        // A box set by hand stands for the sprite's.
        ball->instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        g_seen.clear();
        HandleOther();
        bool outside = false, boundary = false;
        for (const Seen& s : g_seen) {
            outside = outside || s.code == kOutsideView0;
            boundary = boundary || s.code == kBoundaryView0;
        }
        EXPECT_EQ(outside, c.outside) << c.x << (c.box ? " box" : " point");
        EXPECT_EQ(boundary, c.boundary) << c.x << (c.box ? " box" : " point");
    }
    // The last case leaves the index at 0, so it goes back to -1 before the game is torn down.
    ball->spriteIndex = -1;
}

TEST_F(RunEventTest, RotatedViewDecidesByItsQuad)
{
    Start({Obj("ball", {{7, 40, kOutsideView0}})}, {At(0, 100001, 50, 50)}, 1, true);
    g_CurrentRoom->views[0]->angle = 45.0f;
    CInstance* ball = Find(100001);
    // The box of the turned square reaches its corners; (3, 3) lies in the box but outside the
    // square, the centre inside both.
    struct Case {
        float x, y;
        bool outside;
    } cases[] = {{50, 50, false}, {3, 3, true}, {50, 2, false}, {-30, 50, true}};
    for (const Case& c : cases) {
        ball->SetPosition(c.x, c.y);
        g_seen.clear();
        HandleOther();
        EXPECT_EQ(!g_seen.empty(), c.outside) << c.x << "," << c.y;
    }
}

TEST_F(RunEventTest, PassesSkipInstancesMadeDuringThePassAndDestroyedOnes)
{
    Start({Obj("spawner", {{3, 0, kStep}, {3, 1, kBeginStep}})}, {At(0, 100001), At(0, 100002)});
    int made = 0;
    g_hook = [&](CInstance*, int32_t code) {
        // The counter makes only the first Step add an instance. Without it the second instance's
        // Step would add another one and the ids checked below would no longer fit.
        if (code == kStep && made++ == 0) Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, 0);
    };
    // The new instance has the same Step handler but is missing from this pass, which covers only
    // the instances that were there when it began. It joins in the Begin Step pass below.
    HandleStep(STEP_NORMAL);
    EXPECT_EQ(Log(), (std::vector<std::string>{"3@100001", "3@100002"}));
    const int32_t newId = int32_t(g_RoomLastInstanceId);
    EXPECT_EQ(newId, 200001);

    g_seen.clear();
    // Marking the instance is enough to have it skipped, even though it is still in the room and
    // can be found by id.
    Find(100002)->instanceFlags |= INSTANCE_DESTROYED;
    HandleStep(STEP_BEGIN);
    EXPECT_EQ(Log(), (std::vector<std::string>{"18@100001", "18@" + std::to_string(newId)}));
    Find(100002)->instanceFlags &= ~INSTANCE_DESTROYED;
}

TEST_F(RunEventTest, EventListsHoldObjectsWithOwnOrInheritedHandlers)
{
    // Object 2 has no events but object 0 as its parent, so it belongs in the Step list by
    // inheritance. Object 1 has neither and stays out. The lists are checked in ascending order of
    // object index.
    Start(
        {Obj("a", {{3, 0, kStep}}), Obj("b", {}), Obj("c", {}, 0, false, 0), Obj("d", {{3, 0, kStep}, {3, 2, kStep}})},
        {});
    const EventObjectList* step = Event_GetObjectList(EVENT_STEP, STEP_NORMAL);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(std::vector<int32_t>(step->items, step->items + step->count), (std::vector<int32_t>{0, 2, 3}));
    const EventObjectList* end = Event_GetObjectList(EVENT_STEP, STEP_END);
    EXPECT_EQ(std::vector<int32_t>(end->items, end->items + end->count), (std::vector<int32_t>{3}));
    // An event type or number without a list gives null, not an empty list, so callers have to
    // test the pointer before they read count.
    EXPECT_EQ(Event_GetObjectList(EVENT_COLLISION, 0), nullptr);
    EXPECT_EQ(Event_GetObjectList(EVENT_STEP, 17), nullptr);
    EXPECT_NE(memory.text.find("CreateColPairs took"), std::string::npos);
}

TEST_F(RunEventTest, CollisionPairsComeWithPhysicsObjects)
{
    ObjectDesc wall = Obj("wall", {});
    // For a collision handler the event number is the index of the other object: ball handles wall
    // (0) and body (2), and body handles ball (1).
    ObjectDesc ball = Obj("ball", {{4, 0, kStep}, {4, 2, kStep}});
    ObjectDesc body = Obj("body", {{4, 1, kStep}});
    Start({wall, ball, body}, {});
    EXPECT_TRUE(Event_CollisionPairs().empty());
    // The wall has no handler of its own. It gets the flag because the ball names it.
    EXPECT_TRUE(Object_Get(0)->flags & OBJECT_HAS_COLLISION_EVENTS);
    // Ball and body each handle the other, yet the pair appears once, with the lower index first.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {{0, 1}, {1, 2}};

    const uint64_t options = g_Options.flags;
    g_Options.flags |= 1ull << 25;
    CreateColPairs();
    // The option is put back before the next step, so that the pairs found there are owed to
    // physics alone.
    g_Options.flags = options;
    EXPECT_EQ(Event_CollisionPairs(), pairs) << "the option asks for pairs";

    Object_Get(2)->physicsEnabled = true;
    // A second build must give the same two pairs, not add to those already listed.
    CreateColPairs();
    EXPECT_EQ(Event_CollisionPairs(), pairs) << "so does an object with physics";
}

}  // namespace
