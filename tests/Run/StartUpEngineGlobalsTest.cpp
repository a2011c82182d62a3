// The engine's global tables as the real start-up leaves them before main, and after their
// release at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCTestAccess.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Platform/EngineGlobals.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Score.h"
#include "runner/Sprite/Sprite.h"

namespace {

// One line per table: its size, room or contents.
std::string Describe()
{
    // The text is compared word for word with the expected output of the test below, so a change
    // to a label or a separator here must be made there as well, in both halves.
    std::string text;
    auto line = [&text](const char* name, const std::string& value) { text += std::string(name) + ": " + value + "\n"; };

    const GCObjectTable& t = g_ObjectTable;
    // The free slots form a stack read from its end. With none free there is no last entry to
    // read, so a dash is printed instead.
    line("object table", std::to_string(t.capacity) + " slots, " + std::to_string(t.freeSlotCount) + " free, top " +
                             (t.freeSlotCount ? std::to_string(t.freeSlots[t.freeSlotCount - 1]) : "-"));
    std::string sets;
    for (int g = 0; g < GC_GENERATIONS; ++g) {
        // A generation whose set has no room yet shows as a dash. The five numbers expected below
        // are one for each generation.
        const uint32_t room = GCTest_Generation(g).setRoom;
        sets += (g ? " " : "") + (room ? std::to_string(room) : std::string("-"));
    }
    line("remembered sets", sets);
    // These are capacities, not counts: they show what was reserved before anything was queued.
    line("pending lists", std::to_string(g_PendingActivations.capacity) + " " +
                              std::to_string(g_PendingObjectChanges.capacity) + " " +
                              std::to_string(g_PendingDepthChanges.capacity));
    line("game speed", std::to_string(int(g_GameTimer.Target())) + ", collector thread at " +
                           std::to_string(GC_GetThreadFrameRate()));
    std::string names;
    for (int32_t i = 0; i < HIGHSCORE_COUNT; ++i) {
        // A null name is printed as "none", which is how a released table shows up.
        const std::string name = HighScore_GetName(i) ? HighScore_GetName(i) : "none";
        // A name already contained in the text is left out, so a table full of the same name gives
        // a single word, and one entry that differs would show beside it.
        if (names.find(name) == std::string::npos) names += (names.empty() ? "" : " ") + name;
    }
    line("high-score names", names);
    line("collision pairs", std::to_string(Event_CollisionPairs().capacity()));
    line("sprite names", "room " + std::to_string(Sprite_NameMapRoom()));
    line("cameras", std::to_string(CameraManager::Capacity()) + " slot, active " +
                        (Camera_GetActive() ? "some" : "none") + ", default " + std::to_string(Camera_GetDefaultId()));
    const PreGraphicsOptions& g = g_PreGraphicsOptions;
    line("graphics options", "vertex buffers " + std::to_string(g.vertexBufferMethod) + ", alternate sync " +
                                 std::to_string(g.alternateSync));
    return text;
}

// A fresh copy of the test program (the threadsafe death-test style starts one) runs only this
// test, so it sees what the engine made before main.
TEST(StartUpEngineGlobalsDeathTest, TablesHaveTheirStartingStateBeforeMainAndReleaseWhatTheyOwn)
{
    // This must be set before EXPECT_EXIT. The other style forks the running process, and the
    // child would then see whatever earlier tests had done to these global tables.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process only, so releasing the tables there does not touch this
    // one. The child's standard error is matched against the pattern, and the anchors at both ends
    // make any extra output a failure. Between the two halves only the high-score line differs:
    // "<nobody>" before the release and "none" after it.
    EXPECT_EXIT(
        {
            std::fputs(Describe().c_str(), stderr);
            EngineGlobals::ReleaseAll();
            std::fputs("released\n", stderr);
            std::fputs(Describe().c_str(), stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^object table: 128 slots, 128 free, top 0\n"
        "remembered sets: 16 16 16 16 16\n"
        "pending lists: 32 32 32\n"
        "game speed: 0, collector thread at 30\n"
        "high-score names: <nobody>\n"
        "collision pairs: 8\n"
        "sprite names: room 128\n"
        "cameras: 1 slot, active none, default -1\n"
        "graphics options: vertex buffers 0, alternate sync 0\n"
        "released\n"
        // The collector's records are its shutdown's; the lists free themselves when the
        // program ends.
        "object table: 128 slots, 128 free, top 0\n"
        "remembered sets: 16 16 16 16 16\n"
        "pending lists: 32 32 32\n"
        "game speed: 0, collector thread at 30\n"
        "high-score names: none\n"
        "collision pairs: 8\n"
        "sprite names: room 128\n"
        "cameras: 1 slot, active none, default -1\n"
        "graphics options: vertex buffers 0, alternate sync 0\n$");
}

}  // namespace
