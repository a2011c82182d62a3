// Room transitions, game start and end over a three-room game with a persistent controller.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/Graphics/GPUState.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Log() joins these numbers with the instance id, so "8@100004" is kThingRoomEnd run for
// kThingPlain. Room creation code runs without an instance and shows as id 0, as in "11@0".
enum : int32_t {
    kCtrlCreate = 1,
    kCtrlRoomStart = 2,
    kCtrlRoomEnd = 3,
    kCtrlGameStart = 4,
    kCtrlGameEnd = 5,
    kThingCreate = 6,
    kThingRoomStart = 7,
    kThingRoomEnd = 8,
    kThingGameStart = 9,
    kThingGameEnd = 10,
    kFirstRoomCode = 11,
    kKeepRoomCode = 12,
    kCtrlCleanUp = 13,
};

// The controller is placed under this same id in both the first and the plain room. That is what
// lets the tests tell a carried controller from one made anew out of the room's record.
constexpr int32_t kCtrl = 100001;
constexpr int32_t kThingFirst = 100002;
constexpr int32_t kThingKeep = 100003;
constexpr int32_t kThingPlain = 100004;

class RunRoomTest : public RoomGame {
protected:
    // Only loads the game. Tests call Run_GameStart themselves, which leaves room to set g_hook
    // first when the start itself is under test.
    void Start(uint32_t major = 1)
    {
        GameDesc g;
        g.header.major = major;
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = {0, 1, 2};
        // The controller is persistent and has depth -10, so it comes before the things of depth 0
        // in the active list even where a room lists it last, as rm_plain does.
        g.objects = {Obj("ctrl",
                         {{0, 0, kCtrlCreate},
                          {7, 4, kCtrlRoomStart},
                          {7, 5, kCtrlRoomEnd},
                          {7, 2, kCtrlGameStart},
                          {7, 3, kCtrlGameEnd},
                          {12, 0, kCtrlCleanUp}},
                         -10, true),
                     Obj("thing", {{0, 0, kThingCreate},
                                   {7, 4, kThingRoomStart},
                                   {7, 5, kThingRoomEnd},
                                   {7, 2, kThingGameStart},
                                   {7, 3, kThingGameEnd}})};
        RoomDesc first;
        first.name = "rm_first";
        first.creationCode = kFirstRoomCode;
        first.instances = {At(0, kCtrl), At(1, kThingFirst)};
        RoomDesc keep;
        keep.name = "rm_keep";
        keep.persistent = true;
        keep.creationCode = kKeepRoomCode;
        keep.instances = {At(1, kThingKeep)};
        RoomDesc plain;
        plain.name = "rm_plain";
        plain.instances = {At(1, kThingPlain), At(0, kCtrl)};
        g.rooms = {first, keep, plain};
        ASSERT_TRUE(Load(g)) << log.text;
    }

    void Goto(int32_t room)
    {
        // Clearing first means the log afterwards covers this one transition: the end events of
        // the old room and the start of the new one.
        g_seen.clear();
        Run_GotoRoom(room);
        ASSERT_EQ(g_CurrentRoomIndex, room);
    }

    // Looks for the code alone, whichever instance ran it.
    static bool Ran(int32_t code)
    {
        return std::any_of(g_seen.begin(), g_seen.end(), [&](const Seen& s) { return s.code == code; });
    }
};

TEST_F(RunRoomTest, GameStartBuildsTheFirstRoom)
{
    Start();
    Run_GameStart();
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_EQ(g_RunRoom, &g_CurrentRoom->activeInstances);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kCtrl, kThingFirst})) << "depth -10 before depth 0";
    // Creation comes first for both instances, then Game Start for both, then the room's creation
    // code, and Room Start last. A Room Start handler can thus count on all of the others having
    // run.
    EXPECT_EQ(Log(), (std::vector<std::string>{"1@100001", "6@100002", "4@100001", "9@100002", "11@0", "2@100001",
                                               "7@100002"}));
}

TEST_F(RunRoomTest, NonPersistentRoomIsRebuiltOnReentry)
{
    Start();
    Run_GameStart();
    CInstance* ctrl = Find(kCtrl);
    CInstance* thing = Find(kThingFirst);
    // The position differs from the one in the room record, so finding x at 7 after two room
    // changes proves the controller was carried, not rebuilt.
    ctrl->SetPosition(7, 9);
    Goto(2);
    EXPECT_EQ(Room_GetLive(0), nullptr) << "the non-persistent room's copy is gone";
    EXPECT_EQ(Find(kThingFirst), nullptr);
    EXPECT_EQ(Find(kCtrl), ctrl) << "the controller came along";
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kCtrl, kThingPlain}));
    EXPECT_FALSE(Ran(kCtrlCreate)) << "a carried instance whose id is in the record is not made again";
    EXPECT_TRUE(Ran(kThingCreate));

    Goto(0);
    CInstance* again = Find(kThingFirst);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, thing) << "a fresh instance with the record's id";
    // Room End of the room being left comes before anything of the new one. The thing is created
    // again and the room code runs again, but the controller gets no Create and nobody gets Game
    // Start.
    EXPECT_EQ(Log(), (std::vector<std::string>{"3@100001", "8@100004", "6@100002", "11@0", "2@100001", "7@100002"}));
    EXPECT_FLOAT_EQ(Find(kCtrl)->x, 7.0f);
    // Carried instances wait in this list only between rooms; entering the new room empties it.
    EXPECT_EQ(g_CarriedInstances.count, 0);
}

TEST_F(RunRoomTest, PersistentRoomOnlyRunsRoomStartOnReentry)
{
    Start();
    Run_GameStart();
    Goto(1);
    EXPECT_TRUE(Ran(kThingCreate));
    EXPECT_TRUE(Ran(kKeepRoomCode));
    CInstance* kept = Find(kThingKeep);
    ASSERT_NE(kept, nullptr);
    // Moved away from where the record puts it, so that the check on return can tell the kept
    // instance from a rebuilt one.
    kept->SetPosition(33, 44);

    Goto(2);
    CRoom* live = Room_GetLive(1);
    ASSERT_NE(live, nullptr) << "a persistent room keeps its live copy";
    // The instance still exists in the stored room's active list; it is only unlinked from the
    // lookups. An id search or a walk over an object's instances therefore cannot reach into a
    // room that is not current.
    EXPECT_EQ(Find(kThingKeep), nullptr) << "its instances leave the id map while away";
    EXPECT_EQ(live->activeInstances.head, kept);
    EXPECT_EQ(Object_Get(1)->instances.First()->item, Find(kThingPlain)) << "and their object's lists";

    Goto(1);
    EXPECT_EQ(g_CurrentRoom, live);
    EXPECT_EQ(Find(kThingKeep), kept);
    EXPECT_FLOAT_EQ(kept->x, 33.0f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"3@100001", "8@100004", "2@100001", "7@100003"}))
        << "no Create, no room creation code";
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kCtrl, kThingKeep}));
}

TEST_F(RunRoomTest, DestroyedPersistentInstanceIsNotCarried)
{
    Start();
    Run_GameStart();
    // The flag and the room's count of destroyed instances are set together by hand, which leaves
    // the controller marked but not yet removed when the room change comes.
    Find(kCtrl)->instanceFlags |= INSTANCE_DESTROYED;
    g_RoomDestroyedCount += 1;
    Goto(2);
    // The id is the same as before, but since nothing was carried under it, the record in rm_plain
    // is used and Create runs.
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{kCtrl, kThingPlain})) << "the record makes a new controller";
    EXPECT_TRUE(Ran(kCtrlCreate));
    EXPECT_FALSE(Find(kCtrl)->instanceFlags & INSTANCE_DESTROYED);
}

TEST_F(RunRoomTest, GameEndPutsTheGPUStatesBackToTheirDefaults)
{
    Start();
    Run_GameStart();
    // Both values differ from the defaults checked below, 0 for the cull mode and 1 for the
    // address mode, so the checks fail if the game end resets nothing.
    GPUState_SetRenderState(GPU_RS_CULLMODE, 2);
    GPUState_SetSamplerState(3, GPU_SS_ADDRESSU, 0);
    Run_GameEnd();
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_CULLMODE), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(3, GPU_SS_ADDRESSU), 1u);
}

TEST_F(RunRoomTest, GameStartOnlyFirstAndAfterRestartGameEndAfterRoomEnd)
{
    Start();
    Run_GameStart();
    EXPECT_TRUE(Ran(kCtrlGameStart));
    Goto(2);
    // Game Start belongs to the game, not to the instance: even the thing newly made in this room
    // does not get it.
    EXPECT_FALSE(Ran(kCtrlGameStart));
    EXPECT_FALSE(Ran(kThingGameStart));

    g_seen.clear();
    Run_GameEnd();
    // The thing has no CleanUp handler, so code 13 can only come from the controller.
    EXPECT_EQ(Log(), (std::vector<std::string>{"3@100001", "8@100004", "5@100001", "10@100004", "13@100001"}))
        << "Room End, then Game End, then CleanUp of the persistent instances";
    EXPECT_EQ(g_CurrentRoom, nullptr);
    EXPECT_EQ(g_CurrentRoomIndex, -1);
    EXPECT_EQ(g_RunRoom, nullptr);
    // The list is read only when it holds exactly one entry; any other count gives null and stops
    // the test at the next check.
    CInstance* ended = g_CarriedInstances.count == 1 ? g_CarriedInstances.items[0] : nullptr;
    ASSERT_NE(ended, nullptr) << "the persistent controller left the last room";

    g_seen.clear();
    // The restart request has to be in place before Run_GameStart. The controller left over from
    // the ended game is then dropped instead of being carried into the first room.
    g_PendingRoom = PENDING_ROOM_RESTART;
    Run_GameStart();
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_TRUE(Ran(kCtrlGameStart));
    EXPECT_TRUE(Ran(kThingGameStart));
    EXPECT_TRUE(Ran(kCtrlCreate)) << "the restarted game makes its own controller";
    EXPECT_NE(Find(kCtrl), ended);
    EXPECT_EQ(g_CarriedInstances.count, 0);
}

TEST_F(RunRoomTest, RoomChangeAskedDuringTheFirstRoomStartFollowsIt)
{
    Start();
    g_hook = [](CInstance*, int32_t code) {
        // The room test is needed because the thing in room 2 runs the same Create code and would
        // ask for the change again there.
        if (code == kThingCreate && g_CurrentRoomIndex == 0) g_PendingRoom = 2;
    };
    Run_GameStart();
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_NONE);
    std::vector<std::string> log = Log();
    // The record is not cleared in between, so it holds the events of both rooms and the counts
    // can tell them apart by instance id.
    EXPECT_EQ(std::count(log.begin(), log.end(), "7@100002"), 0) << "no Room Start in the room being left";
    EXPECT_EQ(std::count(log.begin(), log.end(), "7@100004"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "8@100002"), 1) << "Room End still runs";
}

TEST_F(RunRoomTest, PersistentInstanceKeepsItsLayerByName)
{
    Start(2);
    Run_GameStart();
    CInstance* ctrl = Find(kCtrl);
    EXPECT_TRUE(ctrl->instanceFlags & INSTANCE_ON_LAYER) << "newer games put every instance on a layer";
    // The name and the depth of 50 are what travels with the controller. rm_keep has no layer of
    // this name, so entering it must make one at the same depth.
    CLayer* controllers = Layer_Create(g_CurrentRoom, 50, "Controllers");
    // As layer_add_instance does: off its layer, onto the named one.
    Layer_RemoveInstance(g_CurrentRoom, ctrl);
    Layer_AddInstance(g_CurrentRoom, controllers, ctrl);

    Goto(1);
    CLayer* made = Layer_FindByName(g_CurrentRoom, "Controllers");
    ASSERT_NE(made, nullptr) << "made when the room has none";
    // The instance stores the layer's id, which is valid in the current room only, so it has to be
    // set anew on each room change.
    EXPECT_EQ(ctrl->layer, made->id);
    EXPECT_FLOAT_EQ(ctrl->depth, 50.0f);
    ASSERT_EQ(made->elementCount, 1);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(made->first)->instance, ctrl);
    // Taken before leaving, so that coming back can be shown to add no second layer of the same
    // name.
    const int32_t layers = g_CurrentRoom->layerCount;

    Goto(2);
    Goto(1);
    EXPECT_EQ(Layer_FindByName(g_CurrentRoom, "Controllers"), made) << "the persistent room's own layer is used";
    EXPECT_EQ(g_CurrentRoom->layerCount, layers);
    EXPECT_EQ(ctrl->layer, made->id);
}

TEST_F(RunRoomTest, AMissingRoomLeavesNoRoom)
{
    Start();
    Run_GameStart();
    Goto(0);
    g_seen.clear();
    // Called directly because Goto insists on arriving in the room it was given.
    Run_GotoRoom(9);
    EXPECT_EQ(g_CurrentRoom, nullptr);
    EXPECT_NE(log.text.find("room 9 does not exist"), std::string::npos);
}

}  // namespace
