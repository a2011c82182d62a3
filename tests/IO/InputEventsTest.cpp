// The keyboard and mouse event passes over a writer-built game, fed through the window
// procedure as the frame feeds them.
#include <gtest/gtest.h>

#include "platform/input/Keyboard.h"
#include "platform/window/Window.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/IO/IO_Events.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Main.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"
#include "tests/Debug/DebugClient.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Builds a one-room game whose keyboard object and mouse object carry a distinct code on each
// event, feeds it window records and compares the codes that ran, in order. Start loads and starts
// that game, Inject queues a record, and Frame pumps the queue, latches the input, runs the
// keyboard and mouse passes and returns the codes gathered in the shared g_seen. Start has to come
// first, since SetUp loads nothing. The debugger test pumps through its client and the scripted
// run goes through Run_Frame, so neither uses Frame.
enum : int32_t {
    kKeyA = 1, kPressA, kReleaseA, kNoKey, kAnyKey, kPressNone, kPressAny, kReleaseNone, kReleaseAny,
    kLeftHeld, kLeftPressed, kLeftReleased, kEnter, kLeave, kGlobalLeftPressed, kWheelUp, kNoButton,
};
// Indexes into g.objects, so they have to follow the order in which Start lists the two objects.
constexpr int32_t kKeys = 0, kMouse = 1;
// Both ids lie below the lastInstanceId of 200000 that Start puts in the header.
constexpr int32_t kKeysId = 100001, kMouseId = 100002;

class InputEvents : public RoomGame {
protected:
    // Starts no game here, because the tests choose the format version through Start.
    void SetUp() override { RoomGame::SetUp(); }
    // Returns void because the ASSERT macros used inside need it.
    void Start(bool newFormat)
    {
        GameDesc g;
        // The major version decides the order of the mouse events: with 1 held runs before
        // pressed, with 2 it runs after the pressed ones.
        g.header.major = newFormat ? 2 : 1;
        g.header.roomOrder = {0};
        g.header.lastInstanceId = 200000;
        // No code is used twice, so a list of codes shows both which events ran and in what order.
        g.objects = {
            Obj("obj_keys", {{EVENT_KEYBOARD, 'A', kKeyA}, {EVENT_KEYPRESS, 'A', kPressA}, {EVENT_KEYRELEASE, 'A', kReleaseA},
                             {EVENT_KEYBOARD, 0, kNoKey}, {EVENT_KEYBOARD, 1, kAnyKey}, {EVENT_KEYPRESS, 0, kPressNone},
                             {EVENT_KEYPRESS, 1, kPressAny}, {EVENT_KEYRELEASE, 0, kReleaseNone},
                             {EVENT_KEYRELEASE, 1, kReleaseAny}}),
            Obj("obj_mouse", {{EVENT_MOUSE, 0, kLeftHeld}, {EVENT_MOUSE, 4, kLeftPressed}, {EVENT_MOUSE, 7, kLeftReleased},
                              {EVENT_MOUSE, 10, kEnter}, {EVENT_MOUSE, 11, kLeave}, {EVENT_MOUSE, 53, kGlobalLeftPressed},
                              {EVENT_MOUSE, 60, kWheelUp}, {EVENT_MOUSE, 3, kNoButton}}),
        };
        RoomDesc room;
        room.name = "rm_input";
        room.width = 640;
        room.height = 480;
        // With its 32 pixel sprite the mouse object covers the point 110, 110 that the tests press
        // on, while 5, 5 and 300, 300 fall outside it.
        room.instances = {At(kKeys, kKeysId), At(kMouse, kMouseId, 100, 100)};
        g.rooms = {room};
        ASSERT_TRUE(Load(g)) << log.text;
        Sprite_Init();
        // The square becomes sprite 0, the index both instances are given further down.
        Sprite_Install(Sprite_Square(32));
        // Discards records left in the queue, which would otherwise reach the test's first frame.
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        Window_ResetInputState();
        IO_Init();
        // Spends one latch before the game starts, so that the test's first Frame is not the first
        // latch of the process.
        IO_Update();
        Run_GameStart();
        // Stops before Find is dereferenced when no room was entered.
        ASSERT_NE(g_CurrentRoom, nullptr);
        for (int32_t id : {kKeysId, kMouseId}) {
            Find(id)->spriteIndex = 0;
            // The sprite was assigned by hand, so the bounding box has to be marked stale or the
            // mouse tests would go by the old one.
            Find(id)->instanceFlags |= INSTANCE_BBOX_DIRTY;
        }
        // Drops whatever the game start itself recorded.
        g_seen.clear();
    }
    // Undoes what Start set up outside the base fixture: the installed sprite, queued records, key
    // state and the input module.
    void TearDown() override
    {
        RoomGame::TearDown();
        Sprite_Init();
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        IO_End();
    }
    // Gives vk and sidedVk the same value, so records made here cannot tell a left key from a
    // right one. Button 1 is the left button.
    static window::Event Record(window::EventType type, int vk = 0, int button = 0, int x = 0, int y = 0, int wheel = 0)
    {
        window::Event e;
        e.type = type;
        e.vk = e.sidedVk = vk;
        e.button = button;
        e.x = x;
        e.y = y;
        e.wheelDelta = wheel;
        return e;
    }
    // Only queues the record; the game sees nothing of it until the next Window_PumpMessages.
    static void Inject(window::EventType type, int vk = 0, int button = 0, int x = 0, int y = 0, int wheel = 0)
    {
        window::InjectEvent(Record(type, vk, button, x, y, wheel));
    }
    // One frame's input: the pump, the latch and the two passes; the codes that ran.
    static std::vector<int32_t> Frame()
    {
        g_seen.clear();
        // The pump has to come before the latch, and the latch before the passes, or a record
        // would show up a frame late.
        Window_PumpMessages();
        IO_CopyTouchPoints();
        IO_Update();
        HandleKeyboard();
        HandleMouse();
        std::vector<int32_t> codes;
        for (const Seen& s : g_seen) codes.push_back(s.code);
        return codes;
    }
    using Codes = std::vector<int32_t>;
};

TEST_F(InputEvents, IdleFramesFireTheNoKeyEvents)
{
    Start(false);
    Inject(window::EventType::MouseMove, 0, 0, 5, 5);
    // The first test of an instance the mouse is not over counts as leaving.
    EXPECT_EQ(Frame(), (Codes{kNoKey, kPressNone, kReleaseNone, kLeave}));
    // The leaving was reported by the first frame and does not repeat while the mouse stays
    // outside.
    EXPECT_EQ(Frame(), (Codes{kNoKey, kPressNone, kReleaseNone}));
}

TEST_F(InputEvents, KeyPressHoldAndRelease)
{
    Start(false);
    Inject(window::EventType::MouseMove, 0, 0, 5, 5);
    Frame();
    Inject(window::EventType::KeyDown, 'A');
    // The events of the key itself run before the none and any forms. Held and pressed both fire
    // in the frame of the press, and kNoKey is missing because a key is down.
    EXPECT_EQ(Frame(), (Codes{kKeyA, kPressA, kAnyKey, kPressAny, kReleaseNone}));
    EXPECT_EQ(Frame(), (Codes{kKeyA, kAnyKey, kPressNone, kReleaseNone}));
    Inject(window::EventType::KeyUp, 'A');
    // The key already counts as up in the frame of its release, so kNoKey runs beside kReleaseA
    // and kKeyA does not.
    EXPECT_EQ(Frame(), (Codes{kReleaseA, kNoKey, kPressNone, kReleaseAny}));
}

TEST_F(InputEvents, MouseButtonsEnterLeaveAndWheel)
{
    struct Case {
        bool newFormat;
        Codes pressFrame;
    };
    const Case cases[] = {
        {false, {kNoKey, kPressNone, kReleaseNone, kLeftHeld, kLeftPressed, kGlobalLeftPressed, kEnter}},
        {true, {kNoKey, kPressNone, kReleaseNone, kLeftPressed, kGlobalLeftPressed, kLeftHeld, kEnter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newFormat ? "newer format: held after pressed" : "held before pressed");
        Start(c.newFormat);
        Inject(window::EventType::MouseMove, 0, 0, 5, 5);
        // Uses up the first leave event, which would otherwise appear in the frame under test.
        Frame();
        Inject(window::EventType::MouseMove, 0, 0, 110, 110);
        Inject(window::EventType::MouseDown, 0, 1, 110, 110);
        EXPECT_EQ(Frame(), c.pressFrame);
        EXPECT_EQ(Debug_PickInstanceAtMouse(), kMouseId);
        Inject(window::EventType::MouseUp, 0, 1, 110, 110);
        Inject(window::EventType::MouseWheel, 0, 0, 110, 110, 120);
        // With the button up again, kNoButton takes the place of kLeftHeld; the positive delta of
        // 120 counts as wheel up.
        EXPECT_EQ(Frame(), (Codes{kNoKey, kPressNone, kReleaseNone, kNoButton, kLeftReleased, kWheelUp}));
        Inject(window::EventType::MouseMove, 0, 0, 300, 300);
        EXPECT_EQ(Frame(), (Codes{kNoKey, kPressNone, kReleaseNone, kLeave}));
        RoomGame::TearDown();
        // Renews only the base fixture, since the next Start prepares sprites and input again.
        // After the last case this SetUp gives the fixture's own TearDown something to tear down.
        RoomGame::SetUp();
    }
}

// While a debugger holds the game, a left press on an instance selects it for the debugger.
TEST_F(InputEvents, APressWhilePausedSelectsTheInstanceForTheDebugger)
{
    Start(false);
    const uint16_t port = sockettest::FreePort();
    ASSERT_TRUE(Debug_StartServer(port));
    {
        // Client and server share this thread, so the callback has to pump the window and tick the
        // debugger for the requests to be answered.
        debugtest::Client client(port, [] {
            Window_PumpMessages();
            Debug_Tick();
        });
        client.LogIn();
        client.Send(debugtest::Request(3));
        // Waits for the pause to take effect, because a press selects an instance only while the
        // game is held.
        ASSERT_TRUE(client.PumpUntil([] { return Debug_IsPaused(); }));
        Inject(window::EventType::MouseMove, 0, 0, 110, 110);
        Inject(window::EventType::MouseDown, 0, 1, 110, 110);
        // A few rounds of the callback let the queued records be read before the selection is
        // asked for.
        client.Pump(3);
        EXPECT_EQ(uint32_t(kMouseId), client.Ask(15).U32());
        // A press beside every instance selects none.
        Inject(window::EventType::MouseUp, 0, 1, 110, 110);
        Inject(window::EventType::MouseMove, 0, 0, 400, 400);
        client.Pump(3);
        Inject(window::EventType::MouseDown, 0, 1, 400, 400);
        client.Pump(3);
        // The reply is unsigned, so no selection reads as -1, which is 0xFFFFFFFF.
        EXPECT_EQ(0xFFFFFFFFu, client.Ask(15).U32());
        Inject(window::EventType::MouseUp, 0, 1, 400, 400);
        client.Pump(3);
    }
    // The client's scope has ended by now, so it is destroyed before the server it talks to.
    Debug_Shutdown();
}

// The whole path a frame takes: the pump between frames, then the frame loop's step with its
// latch and passes, frame after frame from a script of window records.
TEST_F(InputEvents, AScriptedRunThroughTheFrameLoop)
{
    Start(false);
    // Both globals outlive the test, so they are kept here and put back at the end.
    const bool running = g_Running;
    const FrameLoopTiming timing = g_FrameLoop;
    g_Running = true;
    g_FrameLoop.frameWait = false;
    using E = window::EventType;
    struct Step {
        std::vector<window::Event> records;
        Codes codes;
    };
    // State carries over from step to step: the A pressed in the second step is still held in the
    // third, and the button pressed in the third still gives kLeftHeld in the fourth.
    const Step steps[] = {
        {{Record(E::MouseMove, 0, 0, 5, 5)}, {kNoKey, kPressNone, kReleaseNone, kLeave}},
        {{Record(E::KeyDown, 'A'), Record(E::MouseMove, 0, 0, 110, 110)},
         {kKeyA, kPressA, kAnyKey, kPressAny, kReleaseNone, kNoButton, kEnter}},
        {{Record(E::MouseDown, 0, 1, 110, 110)},
         {kKeyA, kAnyKey, kPressNone, kReleaseNone, kLeftHeld, kLeftPressed, kGlobalLeftPressed}},
        {{Record(E::KeyUp, 'A'), Record(E::MouseWheel, 0, 0, 110, 110, 120)},
         {kReleaseA, kNoKey, kPressNone, kReleaseAny, kLeftHeld, kWheelUp}},
        // Released away from the instance: only the leaving reaches it.
        {{Record(E::MouseUp, 0, 1, 110, 110), Record(E::MouseMove, 0, 0, 300, 300)},
         {kNoKey, kPressNone, kReleaseNone, kLeave}},
        {{}, {kNoKey, kPressNone, kReleaseNone}},
    };
    int frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(frame++);
        for (const window::Event& e : step.records) window::InjectEvent(e);
        Window_PumpMessages();
        g_seen.clear();
        Run_Frame();
        Codes codes;
        for (const Seen& s : g_seen) codes.push_back(s.code);
        // A mismatch does not leave the loop, so the later steps still run and the globals below
        // are restored.
        EXPECT_EQ(codes, step.codes);
    }
    g_FrameLoop = timing;
    g_Running = running;
}

TEST_F(InputEvents, AnInstanceCreatedDuringAPassMissesIt)
{
    Start(false);
    Inject(window::EventType::MouseMove, 0, 0, 5, 5);
    Frame();
    int32_t made = -1;
    g_hook = [&](CInstance*, int32_t code) {
        // The check of made limits this to one new instance, however often kPressNone runs.
        if (code != kPressNone || made >= 0) return;
        CInstance* extra = Command_CreateInstanceDepth(kKeys, 0, 0, 0, nullptr);
        made = extra->id;
    };
    Frame();
    // The hook holds references to locals of this test, so it must not outlive them.
    g_hook = nullptr;
    int32_t seenByExtra = 0;
    // Reads g_seen directly because the list Frame returns has no instance ids.
    for (const Seen& s : g_seen) seenByExtra += s.id == made;
    // The extra instance missed the pressed pass it was made in, but not the released pass after.
    EXPECT_EQ(seenByExtra, 1);
}

}  // namespace
