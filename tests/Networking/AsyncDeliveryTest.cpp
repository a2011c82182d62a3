// Asynchronous events reach the instances of a loaded game: every instance whose object handles
// the event (own or inherited), with async_load set, and not the instances made meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runner/Networking/Async_Requests.h"
#include "runner/Platform/Console.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/ChildProcess.h"

using namespace datawriter;
using namespace roomtest;

namespace {

constexpr int32_t kAsync = 1;
constexpr int32_t kOtherAsync = 2;

class AsyncDeliveryTest : public RoomGame {
protected:
    void TearDown() override
    {
        Async_Shutdown();
        RoomGame::TearDown();
    }
};

TEST_F(AsyncDeliveryTest, HandlersRunOnEveryInstanceButThoseMadeDuringTheEvent)
{
    GameDesc g;
    g.header.roomOrder = {0};
    // obj 0 handles Other 72, obj 1 inherits it, obj 2 handles Other 63 only.
    g.objects = {Obj("saver", {{7, 72, kAsync}}), Obj("child", {}, 0, false, 0), Obj("dialog", {{7, 63, kOtherAsync}})};
    RoomDesc room;
    room.name = "rm";
    room.instances = {At(0, 100001), At(1, 100002), At(2, 100003), At(0, 100004)};
    g.rooms = {room};
    ASSERT_TRUE(Load(g)) << log.text;
    Run_GameStart();
    ASSERT_NE(g_CurrentRoom, nullptr);
    g_seen.clear();

    static int32_t s_map;
    static std::vector<int32_t> s_asyncLoad;
    s_asyncLoad.clear();
    int made = 0;
    g_hook = [&](CInstance*, int32_t code) {
        s_asyncLoad.push_back(async_load);
        // The first handler makes an instance of the handling object: it does not get this event.
        if (code == kAsync && made++ == 0) Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, 0);
    };
    s_map = DsMap_CreateWithPairs({{"id", 1, nullptr}});
    Async_PostMapEvent(s_map, 72);
    Async_ProcessQueue();
    EXPECT_EQ(Log(), (std::vector<std::string>{"1@100001", "1@100004", "1@100002"}));
    EXPECT_EQ(s_asyncLoad, (std::vector<int32_t>{s_map, s_map, s_map}));
    EXPECT_EQ(-1, async_load);
    EXPECT_EQ(nullptr, DsMap_Get(s_map));

    // The next event reaches the new instance too.
    g_seen.clear();
    g_hook = nullptr;
    Async_PostMapEvent(DsMap_CreateWithPairs({{"id", 2, nullptr}}), 72);
    Async_ProcessQueue();
    EXPECT_EQ(4u, g_seen.size());
}

// A script error that no script catches, raised in an asynchronous event, is reported and
// ends the game with exit code 1, as in any other event.
TEST_F(AsyncDeliveryTest, AnUncaughtScriptErrorInAHandlerEndsTheGameWithTheReport)
{
    GameDesc g;
    g.header.roomOrder = {0};
    g.objects = {Obj("saver", {{7, 72, kAsync}})};
    RoomDesc room;
    room.name = "rm";
    room.instances = {At(0, 100001)};
    g.rooms = {room};
    ASSERT_TRUE(Load(g)) << log.text;
    Run_GameStart();
    ChildResult r = RunInChild([] {
        g_Headless = true;
        static TConsole printed(false);
        g_MemoryLog = &printed;
        g_hook = [](CInstance*, int32_t) { VM_Error("async handler failed"); };
        Async_PostMapEvent(DsMap_CreateWithPairs({{"id", 1, nullptr}}), 72);
        Async_ProcessQueue();
        std::printf("the pass went on\n");
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("ERROR!!! :: ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("async handler failed")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("the pass went on"));
}

}  // namespace
