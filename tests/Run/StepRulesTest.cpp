// Rules of the frame step, played through the runner with the test game.
#include <algorithm>

#include "runner/Run/Run_Commands.h"
#include "runner/Code/ScriptError.h"
#include "tests/Run/MainTestGame.h"

namespace maingame {
namespace {

using Entries = std::vector<std::string>;
using StepRules = MainGameTest;

// Matches whole entries. Those from Frame() carry no frame number ("child:Step"), while those in
// game->log begin with it ("1:ctrl:RoomStart").
bool Has(const Entries& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Ends the game from ctrl's End Step, so the given frame still gets its Begin Step, alarms and
// Step before the end is asked for.
void EndAt(ksl::Frame& c, const std::string& object, const std::string& event, int frame)
{
    if (object == "ctrl" && event == "EndStep" && g_game->frame == frame) GameEnd(c);
}

TEST_F(StepRules, AnInstanceCreatedInStepGetsEndStepButNotStepThatFrame)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        // The child is made in the middle of the Step pass, between the Steps of ctrl and mover,
        // and still has to wait: its first Step comes in frame 3.
        if (object == "ctrl" && event == "Step" && g_game->frame == 2) CreateChild(c);
        EndAt(c, object, event, 3);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // Step passes go by object index; drawing goes back to front.
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "child:Create", "mover:Step",
                                 "ctrl:EndStep", "mover:EndStep", "child:EndStep", "mover:Draw", "ctrl:Draw"}));
    EXPECT_TRUE(Has(Frame(3), "child:Step"));
}

TEST_F(StepRules, RoomGotoInBeginStepSkipsTheRestOfTheStep)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        // Set to 2 in frame 0, the alarm would be due in frame 2. That frame is cut short before
        // its alarm pass, so the count goes on in the next room and runs out in frame 3. Nothing
        // sets it again, since ctrl gets no second Create there.
        if (event == "Create") AlarmSet(c, 0, 2);
        // ctrl comes first in the pass, so the mover loses even its Begin Step in this frame.
        if (event == "BeginStep" && g_game->frame == 2) RoomGoto(c, 1);
        EndAt(c, object, event, 3);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // No alarm, Step, End Step or drawing; the switch follows the frame.
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "ctrl:RoomEnd", "mover:Create", "ctrl:RoomStart"}));
    EXPECT_TRUE(Has(Frame(3), "ctrl:Alarm0")) << "the alarm runs on in the next room";
}

TEST_F(StepRules, RoomGotoInTheFirstRoomsCreateIsHonouredBeforeTheFirstFrame)
{
    const std::string path = WriteGame("game.win");
    // Stays -1 if frame 1 never begins, which no room index expected here can match.
    int roomOfFirstFrame = -1;
    game->hook = [&roomOfFirstFrame](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Create" && g_game->frame == 0) RoomGoto(c, 1);
        if (event == "BeginStep" && g_game->frame == 1) roomOfFirstFrame = g_CurrentRoomIndex;
        EndAt(c, object, event, 1);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    const Entries start = Frame(0);
    // Has to hold before the next check, because back() needs a list with at least one entry.
    ASSERT_TRUE(Has(start, "ctrl:RoomEnd"));
    EXPECT_EQ(start.back(), "ctrl:RoomStart") << "the second room started before any frame";
    EXPECT_EQ(roomOfFirstFrame, 1);
}

TEST_F(StepRules, ARestartRunsGameEndAndGameStartInTheSameFrame)
{
    const std::string path = WriteGame("game.win");
    // Kept outside the hook so that the restart is asked for once, even though ctrl is created
    // anew and its Step runs again.
    bool restarted = false;
    game->hook = [&restarted](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Step" && g_game->frame == 2 && !restarted) {
            restarted = true;
            GameRestart(c);
        }
        EndAt(c, object, event, 4);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    // The request cuts the frame off after ctrl's Step: the mover gets no Step, and nothing is
    // drawn. Unlike a plain room change, ctrl itself is created again, and Game Start comes
    // between the Creates and Room Start.
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "ctrl:RoomEnd", "ctrl:GameEnd",
                                 "ctrl:PreCreate", "ctrl:Create", "mover:Create", "ctrl:GameStart", "ctrl:RoomStart"}));
    EXPECT_TRUE(Has(Frame(3), "ctrl:Draw"));
}

TEST_F(StepRules, WithDrawEventsDisabledDestroyedInstancesAreStillDeleted)
{
    const std::string path = WriteGame("game.win");
    int instancesInFrame3 = -1;
    game->hook = [&instancesInFrame3](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl") return;
        if (event == "Step" && g_game->frame == 2) {
            // The Destroy event runs at once, before the mover's turn in the Step pass, so it gets
            // neither Step nor End Step. The instance itself is deleted later in the frame, and
            // that must not depend on the drawing switched off on the next line.
            Destroy(c, kFirstMoverId);
            g_DrawEventsEnabled = false;
        }
        // Counted at the first event of the next frame, when the deletions of frame 2 are over;
        // ctrl alone is left.
        if (event == "BeginStep" && g_game->frame == 3) instancesInFrame3 = g_CurrentRoom->activeInstances.count;
        EndAt(c, object, event, 3);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(Frame(2), (Entries{"ctrl:BeginStep", "mover:BeginStep", "ctrl:Step", "mover:Destroy", "ctrl:EndStep"}));
    EXPECT_EQ(instancesInFrame3, 1) << "the mover was deleted in the Draw phase without drawing";
}

TEST_F(StepRules, DestroyingTwiceInOnePhaseRunsDestroyOnce)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) {
            Destroy(c, kFirstMoverId);
            Destroy(c, kFirstMoverId);
            // The third call names the mover by kMover instead of kFirstMoverId; an instance
            // already marked must not run its event again this way either.
            Destroy(c, kMover);
        }
        EndAt(c, object, event, 2);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(std::count(game->log.begin(), game->log.end(), "1:mover:Destroy"), 1);
}

TEST_F(StepRules, RoomRequestsAfterGameEndAreRefused)
{
    const std::string path = WriteGame("game.win");
    game->hook = [](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Step" && g_game->frame == 1) {
            GameEnd(c, 4);
            // Comes after the end was requested with code 4. If it replaced that request, room 1
            // would start in frame 1 and the run would not return 4.
            RoomGoto(c, 1);
        }
    };
    EXPECT_EQ(Run({"-game", path}), 4) << "the game still ends";
    EXPECT_FALSE(Has(game->log, "1:ctrl:RoomStart"));
}

TEST_F(StepRules, CommandErrorsAreRaisedAndSuppressedOnesEndTheGame)
{
    const std::string path = WriteGame("game.win");
    std::vector<std::string> messages;
    double suppressedCreate = 0;
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object != "ctrl" || event != "Step") return;
        // Catches the exception within the event, so the Step goes on after the first error and
        // both messages are collected in order.
        auto message = [&](auto&& command) {
            try {
                command();
            } catch (const QBKSLException& e) {
                messages.push_back(QBKSLException_Message(e));
            }
        };
        if (g_game->frame == 1) {
            message([&] { ksl::CallBuiltin(c, g_game->instanceCreateDepth, 0, 0, 0, 99); });
            message([&] { RoomGoto(c, 7); });
            // Whatever the failed request left pending must not act at the end of frame 1, because
            // the test still needs frame 2.
            g_PendingRoom = PENDING_ROOM_NONE;
        } else if (g_game->frame == 2) {
            // Suppression covers just these two calls. Instance creation then answers -1 instead
            // of raising, and the game needs no GameEnd of its own, as the bad room number ends
            // it.
            g_SuppressErrors = 1;
            suppressedCreate = ksl::CallBuiltin(c, g_game->instanceCreateDepth, 0, 0, 0, 99).real();
            RoomGoto(c, 7);
            g_SuppressErrors = 0;
        }
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"Creating instance for non-existing object: 99", "Unexisting room number: 7"}));
    EXPECT_EQ(suppressedCreate, -1.0);
    // With the error suppressed the request turns into the end of the game.
    EXPECT_EQ(game->log.back(), "2:ctrl:GameEnd");
    EXPECT_FALSE(Has(game->log, "2:ctrl:RoomStart"));
}

}  // namespace
}  // namespace maingame
