// Instance life over a loaded game: creation on layers, copying, changing object, destroying,
// activation and deactivation, and the room and game requests.
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "runner/Platform/Timing.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "tests/Run/CommandsTestUtil.h"

using namespace commandstest;
using roomtest::At;
using roomtest::Log;

namespace {

// Placed instances are looked up by these ids, and the expected log strings below, such as
// 2@100001, spell the same numbers out, so the two must change together.
constexpr int32_t kFirst = 100001;
constexpr int32_t kSecond = 100002;

// Tests here load a game with Start, run built-ins by name through Call, Real or ErrorOf, and then
// compare the event log, instance flags and run-time globals.
class CommandsInstanceTest : public CommandsGame {
protected:
    // Looks the id up again on each call instead of keeping a pointer, so Start must have placed
    // kFirst before the first use.
    CInstance* Ball() { return Find(kFirst); }
};

TEST_F(CommandsInstanceTest, UnknownObjectRaisesAndAnswersMinusOneOrNone)
{
    Start({At(kBall, kFirst)});
    // The fourth argument is the object index; 99 names no object, so both forms raise while
    // errors are not suppressed.
    EXPECT_EQ(ErrorOf([&] { Call("instance_create_depth", Ball(), {1.0, 2.0, 0.0, 99.0}); }),
              "Creating instance for non-existing object: 99");
    EXPECT_EQ(ErrorOf([&] { Call("instance_create_layer", Ball(), {1.0, 2.0, 0.0, 99.0}); }),
              "Creating instance for non-existing object: 99");
    // With errors suppressed the calls return instead of raising, and their answers differ: -1
    // from the depth form, -4 from the layer form. A script testing the result has to know which
    // form it called.
    g_SuppressErrors = 1;
    EXPECT_EQ(Real("instance_create_depth", Ball(), {1.0, 2.0, 0.0, 99.0}), -1);
    EXPECT_EQ(Real("instance_create_layer", Ball(), {1.0, 2.0, 0.0, 99.0}), -4);
    // Four failed creations must leave nothing behind in the active list.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kFirst}));
}

TEST_F(CommandsInstanceTest, CreateOnLayerByIdAndByName)
{
    Start({At(kBall, kFirst)});
    // Depth 50 is given to the layer alone. The instance created below gets no depth argument, so
    // a depth of 50 on it can only come from the layer.
    CLayer* named = Layer_Create(g_CurrentRoom, 50, "Things");
    ASSERT_NE(named, nullptr);

    // A number in the third argument is taken as a layer id and a string as a layer name. The
    // answer is the new instance's id as a real, hence the cast back before Find.
    const double byId = Real("instance_create_layer", Ball(), {3.0, 4.0, double(named->id), double(kOther)});
    CInstance* made = Find(int32_t(byId));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->layer, named->id);
    EXPECT_FLOAT_EQ(made->depth, 50.0f);
    EXPECT_TRUE(made->instanceFlags & INSTANCE_CREATED);
    // Each log entry is an event code, an @ and the instance id. The codes differ by object:
    // kOther logs 6 and 5 on creation, while a kBall copy logs 4 and 1.
    EXPECT_EQ(Log(), (std::vector<std::string>{"6@" + std::to_string(made->id), "5@" + std::to_string(made->id)}))
        << "PreCreate, then Create";

    const double byName = Real("instance_create_layer", Ball(), {5.0, 6.0, "things", double(kOther)});
    ASSERT_NE(Find(int32_t(byName)), nullptr) << "names match without regard to case";
    EXPECT_EQ(Find(int32_t(byName))->layer, named->id);

    // An unknown name raises an error that quotes it, unlike an unknown numeric id, which
    // MissingLayerIdOnlyLogs shows to be logged without raising.
    EXPECT_EQ(ErrorOf([&] { Call("instance_create_layer", Ball(), {0.0, 0.0, "Nowhere", double(kOther)}); }),
              "instance_create_layer :: specified layer \"Nowhere\" does not exist");
}

TEST_F(CommandsInstanceTest, MissingLayerIdOnlyLogs)
{
    Start({At(kBall, kFirst)});
    // Drops whatever loading the game has logged, so that the exact comparison below sees the text
    // of this one call.
    log.text.clear();
    EXPECT_EQ(Real("instance_create_layer", Ball(), {3.0, 4.0, 987654.0, double(kOther)}), -4);
    EXPECT_EQ(log.text, "Specified layer does not exist\n");
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(CommandsInstanceTest, DestroyingTwiceInOnePhaseRunsDestroyOnce)
{
    Start({At(kBall, kFirst), At(kBall, kSecond)});
    // Destroying itself again from its own Destroy event, then once more afterwards.
    roomtest::g_hook = [](CInstance* self, int32_t code) {
        // The nested request arrives while the first destruction is still running; without a guard
        // it would start the Destroy event again and recurse. The lambda captures nothing, so it
        // can reach Call only as a static member.
        if (code == kBallDestroy) CommandsGame::Call("instance_destroy", self);
    };
    Call("instance_destroy", Ball());
    Call("instance_destroy", Ball());
    // A third route to the same target: another instance asks for it by id.
    Call("instance_destroy", Find(kSecond), {double(kFirst)});
    // Four requests reach the instance, one of them nested, yet a single Destroy (2) and a single
    // CleanUp (3) are logged.
    EXPECT_EQ(Log(), (std::vector<std::string>{"2@100001", "3@100001"}));
    // Destruction marks the instance and leaves it reachable by id for now. The counter rises once
    // per instance, not once per request.
    EXPECT_TRUE(Ball()->instanceFlags & INSTANCE_DESTROYED);
    EXPECT_EQ(g_RoomDestroyedCount, 1);
}

TEST_F(CommandsInstanceTest, DestroyWithoutDestroyEventRunsOnlyCleanUp)
{
    Start({At(kBall, kFirst), At(kBall, kSecond)});
    // The second argument, 0, switches off the Destroy event; CleanUp still runs, so code that
    // must run on each removal belongs there.
    Call("instance_destroy", Ball(), {double(kSecond), 0.0});
    EXPECT_EQ(Log(), (std::vector<std::string>{"3@100002"}));
    // The in-progress mark has to be gone when the call returns. Find still reaches the instance
    // here, although instance_exists already answers 0 for it.
    EXPECT_FALSE(Find(kSecond)->instanceFlags & INSTANCE_BEING_DESTROYED);
    EXPECT_EQ(Real("instance_exists", Ball(), {double(kSecond)}), 0);
}

TEST_F(CommandsInstanceTest, ChangeObjectEvents)
{
    struct Case {
        int32_t id;
        int32_t into;
        bool runEvents;
        // Expected events in the order they run; empty means that the change runs none.
        std::vector<std::string> log;
    };
    // Events need both a different object and the flag: the first row asks for them but stays with
    // kBall, so nothing runs. In the last row kBall's Destroy and CleanUp (2, 3) come before
    // kOther's PreCreate and Create (6, 5).
    const Case cases[] = {
        {100001, kBall, true, {}},
        {100002, kBall, false, {}},
        {100003, kOther, false, {}},
        {100004, kOther, true, {"2@100004", "3@100004", "6@100004", "5@100004"}},
    };
    Start({At(kBall, 100001), At(kBall, 100002), At(kBall, 100003), At(kBall, 100004)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        // The event record accumulates, so it is emptied to compare each case with its own events.
        roomtest::g_seen.clear();
        Call("instance_change", Find(c.id), {double(c.into), c.runEvents ? 1.0 : 0.0});
        EXPECT_EQ(Log(), c.log);
        // Looking the instance up by its old id also checks that the change keeps the id.
        EXPECT_EQ(Find(c.id)->objectIndex, c.into);
    }
    // Of four balls two became kOther, so both counts are 2 before the lists are applied.
    EXPECT_EQ(Real("instance_number", Ball(), {double(kOther)}), 2) << "counted under the new object at once";
    EXPECT_EQ(Real("instance_number", Ball(), {double(kBall)}), 2);
    // Applying the lists must neither count a changed instance twice nor lose it, so the same 2
    // and 2 are expected again.
    UpdateActiveLists();
    EXPECT_EQ(Real("instance_number", Ball(), {double(kOther)}), 2);
    EXPECT_EQ(Real("instance_number", Ball(), {double(kBall)}), 2);
}

TEST_F(CommandsInstanceTest, ChangeIntoMissingObjectRaises)
{
    Start({At(kBall, kFirst)});
    EXPECT_EQ(ErrorOf([&] { Call("instance_change", Ball(), {77.0, 1.0}); }),
              "Asking to change into non-existing object: 77");
    // The target object is checked before any event runs; otherwise the ball would already have
    // had its Destroy event when the error is raised.
    EXPECT_TRUE(Log().empty());
}

TEST_F(CommandsInstanceTest, CopyTakesNewIdAndRunsEventsOnlyWhenAsked)
{
    Start({At(kBall, kFirst, 40, 50)});
    // Gives the source a value other than its position, to show that motion is copied too.
    Ball()->SetHSpeed(3.0f);
    const double quiet = Real("instance_copy", Ball(), {0.0});
    CInstance* copy = Find(int32_t(quiet));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, Ball());
    // The copy gets a fresh id from a range above the placed ones, which start at 100001, so the
    // two cannot collide here.
    EXPECT_GT(copy->id, 200000);
    EXPECT_FLOAT_EQ(copy->x, 40.0f);
    EXPECT_FLOAT_EQ(copy->hspeed, 3.0f);
    // The created mark goes with the Create event: a copy made without events does not carry it
    // over from its source.
    EXPECT_FALSE(copy->instanceFlags & INSTANCE_CREATED);
    EXPECT_TRUE(Log().empty());

    const double loud = Real("instance_copy", Ball(), {1.0});
    EXPECT_EQ(Log(), (std::vector<std::string>{"4@" + std::to_string(int(loud)), "1@" + std::to_string(int(loud))}));
    // The original, the quiet copy and the loud one, counted without UpdateActiveLists having been
    // called.
    EXPECT_EQ(Real("instance_number", Ball(), {double(kBall)}), 3);
}

TEST_F(CommandsInstanceTest, PositionDestroyAndChange)
{
    Start({At(kBall, kFirst, 0, 0), At(kBall, kSecond, 100, 100), At(kOther, 100003, 5, 5)});
    // Sprite boxes are 16 wide, so (110, 110) lies in the box 100..116 of kSecond and in no other;
    // its object changes, not the caller's.
    Call("position_change", Ball(), {110.0, 110.0, double(kOther), 0.0});
    EXPECT_EQ(Find(kSecond)->objectIndex, kOther);
    EXPECT_EQ(Ball()->objectIndex, kBall);
    // The point (8, 8) is inside both 0..16 and 5..21. Both instances are destroyed, the caller
    // among them, so the call does not stop at the first hit.
    Call("position_destroy", Ball(), {8.0, 8.0});
    EXPECT_TRUE(Ball()->instanceFlags & INSTANCE_DESTROYED);
    EXPECT_TRUE(Find(100003)->instanceFlags & INSTANCE_DESTROYED);
    EXPECT_FALSE(Find(kSecond)->instanceFlags & INSTANCE_DESTROYED);
}

TEST_F(CommandsInstanceTest, DeactivationHidesInstancesUntilActivated)
{
    Start({At(kBall, kFirst, 0, 0), At(kChild, kSecond, 100, 100), At(kOther, 100003, 200, 200)});
    CInstance* other = Find(100003);
    // The caller is of another object, so it stays active. Deactivating kBall also takes kChild,
    // which descends from it.
    Call("instance_deactivate_object", other, {double(kBall)});
    EXPECT_EQ(Real("instance_exists", other, {double(kBall)}), 0) << "the child went too";
    // Target -3 stands for all instances; the count drops at once, before UpdateActiveLists
    // rebuilds the list that ActiveIds reads.
    EXPECT_EQ(Real("instance_number", other, {-3.0}), 1);
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100003}));

    // A single id brings back that instance alone; kFirst, its parent object's instance, stays
    // inactive.
    Call("instance_activate_object", other, {double(kSecond)});
    EXPECT_EQ(Real("instance_exists", other, {double(kSecond)}), 1);
    EXPECT_EQ(Real("instance_exists", other, {double(kFirst)}), 0);
    Call("instance_activate_all", other);
    // Until the lists are applied, a queued instance counts only under its own object.
    EXPECT_EQ(Real("instance_number", other, {double(kBall)}), 1);
    UpdateActiveLists();
    EXPECT_EQ(ActiveIds().size(), 3u);

    Call("instance_deactivate_all", other, {1.0});
    EXPECT_EQ(Real("instance_number", other, {-3.0}), 1) << "not-me keeps the caller";
    EXPECT_EQ(Real("instance_exists", other, {-1.0}), 1);
}

TEST_F(CommandsInstanceTest, Regions)
{
    // Boxes: 0..16, 100..116 and 200..216 on both axes; the region is 90..130.
    Start({At(kBall, kFirst, 0, 0), At(kBall, kSecond, 100, 100), At(kOther, 100003, 200, 200)});
    CInstance* other = Find(100003);
    // Arguments are left, top, width, height, inside and not-me, so 90 with width 40 ends at 130.
    // Only the box 100..116 meets that region.
    Call("instance_deactivate_region", other, {90.0, 90.0, 40.0, 40.0, 1.0, 0.0});
    EXPECT_EQ(Real("instance_exists", other, {double(kSecond)}), 0);
    EXPECT_EQ(Real("instance_number", other, {-3.0}), 2);
    // Brings the instances back so that the next case starts from three active ones.
    Call("instance_activate_all", other);

    // With inside at 0 the instances wholly outside the region are taken. The caller at 200 is one
    // of them, but not-me keeps it.
    Call("instance_deactivate_region", other, {90.0, 90.0, 40.0, 40.0, 0.0, 1.0});
    EXPECT_EQ(Real("instance_exists", other, {double(kFirst)}), 0);
    EXPECT_EQ(Real("instance_exists", other, {double(kSecond)}), 1);
    EXPECT_EQ(Real("instance_exists", other, {100003.0}), 1) << "not-me reactivates the caller";

    // Not-me is 0 here, so even the caller goes; it still serves as self in the next call.
    Call("instance_deactivate_all", other, {0.0});
    Call("instance_activate_region", other, {90.0, 90.0, 40.0, 40.0, 0.0});
    EXPECT_EQ(Real("instance_exists", other, {double(kFirst)}), 1) << "wholly outside";
    EXPECT_EQ(Real("instance_exists", other, {100003.0}), 1);
    EXPECT_EQ(Real("instance_exists", other, {double(kSecond)}), 0);
    // A box touching the region's edge counts as inside.
    Call("instance_activate_region", other, {116.0, 116.0, 10.0, 10.0, 1.0});
    // The region starts at 116 on both axes, exactly where the box 100..116 ends, so a shared
    // corner is enough.
    EXPECT_EQ(Real("instance_exists", other, {double(kSecond)}), 1);
}

TEST_F(CommandsInstanceTest, RoomGotoAfterGameEndIsRefused)
{
    Start({At(kBall, kFirst)});
    Call("game_end", Ball());
    log.text.clear();
    // Room 1 exists, so the refusal comes from the pending quit and not from a bad index.
    Call("room_goto", Ball(), {1.0});
    EXPECT_EQ(log.text, "Unable to change room when exiting the game\n");
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_QUIT);
    Call("room_goto_next", Ball());
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_QUIT);
}

TEST_F(CommandsInstanceTest, RoomRequests)
{
    struct Case {
        const char* name;
        std::vector<Arg> args;
        int32_t room;  // current room before the call
        // Request expected after the call with errors suppressed; a refused move leaves the abort
        // value, not the old request.
        int32_t pending;
        const char* error;
    };
    // The loaded game has rooms 0, 1 and 2, so next fails from 2 and previous fails from 0.
    // Restarting a room requests the current index again.
    const Case cases[] = {
        {"room_goto", {2.0}, 0, 2, ""},
        {"room_goto", {7.0}, 0, PENDING_ROOM_ABORT, "Unexisting room number: 7"},
        {"room_goto", {-5.0}, 0, PENDING_ROOM_ABORT, "Unexisting room number: -5"},
        {"room_goto_next", {}, 0, 1, ""},
        {"room_goto_next", {}, 2, PENDING_ROOM_ABORT, "Moving to next room after the last room."},
        {"room_goto_previous", {}, 2, 1, ""},
        {"room_goto_previous", {}, 0, PENDING_ROOM_ABORT, "Moving to previous room before the first room."},
        {"room_restart", {}, 1, 1, ""},
        {"game_restart", {}, 0, PENDING_ROOM_RESTART, ""},
    };
    Start({At(kBall, kFirst)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from room " + std::to_string(c.room));
        if (g_CurrentRoomIndex != c.room) Run_GotoRoom(c.room);
        // A pending request left by an earlier case could influence this one, as a pending quit
        // makes room_goto refuse.
        g_PendingRoom = PENDING_ROOM_NONE;
        EXPECT_EQ(ErrorOf([&] { Call(c.name, nullptr, c.args); }), c.error);
        g_PendingRoom = PENDING_ROOM_NONE;
        // The second run has errors suppressed, so that a failing call comes back and its pending
        // request can be read. The flag is cleared afterwards because the next case's ErrorOf
        // needs errors raised.
        g_SuppressErrors = 1;
        Call(c.name, nullptr, c.args);
        g_SuppressErrors = 0;
        EXPECT_EQ(g_PendingRoom, c.pending);
        EXPECT_EQ(g_BuiltinGame.transitionKind, 0);
    }
    g_PendingRoom = PENDING_ROOM_NONE;
}

TEST_F(CommandsInstanceTest, RoomOrderNeighbours)
{
    Start({At(kBall, kFirst)});
    // The position in each list is the room passed in. Room 3 does not exist and answers -1 both
    // ways, the same as running off either end.
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"room_next", {1, 2, -1, -1}},
        {"room_previous", {-1, 0, 1, -1}},
    };
    for (const auto& [name, expected] : cases)
        for (int32_t room = 0; room < 4; ++room)
            EXPECT_EQ(Real(name, nullptr, {double(room)}), expected[size_t(room)]) << name << " " << room;
}

TEST_F(CommandsInstanceTest, GameEndSetsTheExitCode)
{
    Start({At(kBall, kFirst)});
    Call("game_end", nullptr, {3.0});
    EXPECT_EQ(g_ExitCode, 3);
    Call("game_end", nullptr);
    EXPECT_EQ(g_ExitCode, 3) << "without an argument the stored code stays";
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_QUIT);
    // The request is a global, so it is cleared to keep the quit from outliving this test.
    g_PendingRoom = PENDING_ROOM_NONE;
}

TEST_F(CommandsInstanceTest, DirectEntriesBehaveAsTheirBuiltIns)
{
    Start({At(kBall, kFirst), At(kBall, kSecond), At(kOther, 100003)});
    // With no arguments the target is self, as with the built-in. The pair (kSecond, false) in the
    // next call names a target and skips its Destroy event, hence the lone 3@100002.
    Instance_Destroy(Ball(), nullptr, 0, nullptr);
    RValue args[2] = {RValue_Real(kSecond), RValue_Bool(false)};
    Instance_Destroy(Ball(), nullptr, 2, args);
    EXPECT_EQ(Log(), (std::vector<std::string>{"2@100001", "3@100001", "3@100002"}));
    EXPECT_FALSE(Instance_Exists(Ball(), nullptr, kBall));
    EXPECT_EQ(Instance_Number(Ball(), nullptr, -3), 1);

    RValue code = RValue_Real(5);
    Game_End(1, &code);
    EXPECT_EQ(g_ExitCode, 5);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_QUIT);
    // Clears the quit first, so that the value read after Game_Restart is that call's own request.
    g_PendingRoom = PENDING_ROOM_NONE;
    Game_Restart();
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_RESTART);
    g_PendingRoom = PENDING_ROOM_NONE;
}

TEST_F(CommandsInstanceTest, SleepIsCappedAtThreeSecondsOnTheClock)
{
    os::ManualClock clock(0);
    Timing_SetClock(&clock);
    // Milliseconds go in and microseconds come out: 250 gives 250000, while 5000 is cut to 3000
    // and gives 3000000. Zero and negative times do not advance the clock.
    const struct {
        double ms;
        int64_t slept;
    } cases[] = {{5000, 3000000}, {250, 250000}, {0, 0}, {-10, 0}};
    for (const auto& c : cases) {
        // The clock keeps running across cases, so the difference is compared and not the absolute
        // time.
        const int64_t before = clock.NowMicros();
        Call("sleep", nullptr, {c.ms});
        EXPECT_EQ(clock.NowMicros() - before, c.slept) << c.ms;
    }
    // The clock is a local variable; left installed, the timing code would hold a pointer to a
    // dead object.
    Timing_SetClock(nullptr);
}

}  // namespace
