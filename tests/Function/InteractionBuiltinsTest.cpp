// The keyboard and mouse rows of the interaction group over the input state.
#include <gtest/gtest.h>

#include "platform/input/Keyboard.h"
#include "platform/input/KeyTable.h"
#include "platform/window/Window.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/WindowProc.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Function/MiscTestUtil.h"

namespace {

// The function table is emptied on both sides, so a test looks names up among the interaction rows
// alone and leaves none behind. As a fixture member it is built before SetUp and destroyed after
// TearDown, so the rows exist through both.
struct InteractionGroupRegistered {
    InteractionGroupRegistered()
    {
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        Interaction_RegisterBuiltins();
    }
    ~InteractionGroupRegistered() { Function_Clear(); }
};

// SetUp installs this as the IO layer's message pump, which is how a builtin that pumps before
// clearing reaches the injected events.
void Pump() { Window_PumpMessages(); }

class InteractionBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events still queued from an earlier test must go before the key states are reset, or the
        // first pump would bring them into this one.
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        Window_ResetInputState();
        IO_Init();
        IO_Update();
        IO_SetMessagePump(Pump);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing in the teardown can pump events back into the state
        // being cleared.
        IO_SetMessagePump(nullptr);
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        IO_End();
    }
    static double Call(const char* name, std::vector<Value> args = {}) { return NumberOfValue(CallBuiltin(name, std::move(args))); }
    // The event only joins the window queue here. Nothing sees the key change until a pump
    // delivers it.
    static void Key(int vk, bool down)
    {
        window::Event e;
        e.type = down ? window::EventType::KeyDown : window::EventType::KeyUp;
        e.vk = e.sidedVk = vk;
        window::InjectEvent(e);
    }
    static void Button(int button, bool down)
    {
        window::Event e;
        e.type = down ? window::EventType::MouseDown : window::EventType::MouseUp;
        e.button = button;
        window::InjectEvent(e);
    }
    // One game frame: the pump moves queued events into the pending state, then IO_Update latches
    // that state for the checks. In the opposite order an event would show up one frame late.
    static void Frame()
    {
        Window_PumpMessages();
        IO_Update();
    }
    InteractionGroupRegistered m_group;
};

TEST_F(InteractionBuiltins, KeyboardChecks)
{
    // Expected answers with no key down and with 'A' held. Key 0 means no key and key 1 means any
    // key, so holding 'A' turns keyboard_check(0) from 1 to 0 and keyboard_check(1) from 0 to 1.
    // Keys outside the table, such as 300 and -1, answer 0. The released row for key 0 stays 1 in
    // both columns because nothing was released.
    struct Case {
        const char* name;
        int key;
        double idle, held;
    };
    const Case cases[] = {
        {"keyboard_check", 0, 1, 0},          {"keyboard_check", 1, 0, 1},
        {"keyboard_check", 'A', 0, 1},        {"keyboard_check", 'B', 0, 0},
        {"keyboard_check", 300, 0, 0},        {"keyboard_check", -1, 0, 0},
        {"keyboard_check_pressed", 0, 1, 0},  {"keyboard_check_pressed", 1, 0, 1},
        {"keyboard_check_pressed", 'A', 0, 1}, {"keyboard_check_pressed", 256, 0, 0},
        {"keyboard_check_released", 0, 1, 1}, {"keyboard_check_released", 1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {Real(c.key)}), c.idle) << c.name << " " << c.key << " idle";
    Key('A', true);
    Frame();
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {Real(c.key)}), c.held) << c.name << " " << c.key << " held";
    EXPECT_TRUE(Keyboard_Check('A'));
    EXPECT_FALSE(Keyboard_Check(0));
}

TEST_F(InteractionBuiltins, DirectCheckReadsThePhysicalState)
{
    // Pumping without IO_Update splits the two views: the direct check already sees 'D', while
    // keyboard_check still answers from the last latched frame.
    Key('D', true);
    Window_PumpMessages();
    EXPECT_EQ(Call("keyboard_check_direct", {Real('D')}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {Real(1)}), 1);
    EXPECT_EQ(Call("keyboard_check", {Real('D')}), 0) << "the frame has not latched it yet";
    Key('D', false);
    Window_PumpMessages();
    EXPECT_EQ(Call("keyboard_check_direct", {Real(1)}), 0);
}

TEST_F(InteractionBuiltins, NumLockReadsOffWhileHeld)
{
    // A held NumLock answers 0 whatever its toggle is, so the toggle can be read only after the
    // release has been pumped.
    Key(input::kVkNumLock, true);
    Window_PumpMessages();
    EXPECT_EQ(Call("keyboard_get_numlock"), 0);
    Key(input::kVkNumLock, false);
    Window_PumpMessages();
    // The toggle's starting value is not assumed. The test reads it, asks for the opposite and
    // expects that back, so it works from either state.
    const double on = Call("keyboard_get_numlock");
    Call("keyboard_set_numlock", {Real(on == 0)});
    Window_PumpMessages();
    EXPECT_EQ(Call("keyboard_get_numlock"), on == 0 ? 1 : 0);
}

TEST_F(InteractionBuiltins, SyntheticKeysArriveThroughThePumpAndClearsPumpFirst)
{
    Call("keyboard_key_press", {Real('K')});
    IO_Update();
    EXPECT_FALSE(IO_KeyIsDown('K')) << "nothing pumped the press yet";
    // mouse_clear pumps before it clears, so the press reaches the pending state.
    Call("mouse_clear", {Real(-1)});
    IO_Update();
    EXPECT_TRUE(IO_KeyIsDown('K'));
    // K's release and L's press are both still queued when keyboard_clear runs. Its own pump
    // delivers them, then the clear drops L. Without that pump K would still be down after the
    // update.
    Call("keyboard_key_release", {Real('K')});
    Call("keyboard_key_press", {Real('L')});
    Call("keyboard_clear", {Real('L')});
    IO_Update();
    EXPECT_FALSE(IO_KeyIsDown('K'));
    EXPECT_FALSE(IO_KeyIsDown('L'));
    Key('M', true);
    Call("io_clear");
    IO_Update();
    EXPECT_FALSE(IO_KeyIsDown('M'));
}

TEST_F(InteractionBuiltins, MouseChecks)
{
    // Button 0 means no button and -1 means any button, so with nothing pressed they answer 1 and
    // 0, and a press swaps them.
    EXPECT_EQ(Call("mouse_check_button", {Real(0)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Real(-1)}), 0);
    Button(5, true);
    Frame();
    EXPECT_EQ(Call("mouse_check_button", {Real(-1)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Real(0)}), 0);
    EXPECT_EQ(Call("mouse_check_button", {Real(5)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {Real(6)}), 0);
    EXPECT_EQ(Call("mouse_check_button_pressed", {Real(-1)}), 1);
    EXPECT_EQ(Call("mouse_check_button_released", {Real(0)}), 1);
    // The clear acts on the latched state at once, so the check right after it needs no new frame.
    Call("mouse_clear", {Real(5)});
    EXPECT_EQ(Call("mouse_check_button", {Real(-1)}), 0);
    window::Event wheel;
    wheel.type = window::EventType::MouseWheel;
    wheel.wheelDelta = -120;
    window::InjectEvent(wheel);
    Frame();
    EXPECT_EQ(Call("mouse_wheel_down"), 1);
    EXPECT_EQ(Call("mouse_wheel_up"), 0);
}

TEST_F(InteractionBuiltins, KeyMapAndTheRowsThatOnlyStore)
{
    // The map is applied as the event comes in: a press of 'A' is recorded as 'B', and 'A' itself
    // never reads as down. After unmapping, a key maps to itself again.
    Call("keyboard_set_map", {Real('A'), Real('B')});
    EXPECT_EQ(Call("keyboard_get_map", {Real('A')}), 'B');
    Key('A', true);
    Frame();
    EXPECT_TRUE(IO_KeyIsDown('B'));
    EXPECT_FALSE(IO_KeyIsDown('A'));
    Call("keyboard_unset_map");
    EXPECT_EQ(Call("keyboard_get_map", {Real('A')}), 'A');

    Call("device_mouse_dbclick_enable");
    EXPECT_TRUE(Interaction_DoubleClickEnabled());
    for (const char* name : {"keyboard_virtual_status", "keyboard_virtual_height", "keyboard_virtual_hide"})
        EXPECT_EQ(ValueKind(CallBuiltin(name)), uint32_t(KIND_UNDEFINED)) << name;
}

}  // namespace

namespace {

// Each entry is the event kind, a colon and the text, so one comparison covers both and the number
// of events.
std::vector<std::string> s_debuggerQueue;
void QueueForDebugger(int kind, const char* text) { s_debuggerQueue.push_back(std::to_string(kind) + ":" + text); }

TEST_F(InteractionBuiltins, ShowErrorRaisesItsTextAndTellsTheDebuggerOnlyWhenSuppressed)
{
    // The percent signs must come back untouched, which shows the text is not used as a format
    // string.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("show_error", {Value("100%s %d"), Value(RValue_Bool(false))}); }), "100%s %d");
    // The game format and the debug flag are globals shared with other tests, so both are saved
    // here and put back before the final check.
    const bool wasNew = Game_IsNewFormat();
    const uint8_t flag = g_GameHeader.debugFlag;
    Console_SetNewFormatGame(true);
    g_GameHeader.debugFlag = 0;
    Debug_SetQueueEventHook(QueueForDebugger);
    s_debuggerQueue.clear();
    {
        // Within this scope the error is recorded in g_ErrorOccurred instead of reaching the test
        // as a raise. The hook then receives the fixed text "Show error", not the "oops" passed
        // in.
        SuppressErrors quiet;
        CallBuiltin("show_error", {Value("oops"), Value(RValue_Bool(true))});
        EXPECT_TRUE(g_ErrorOccurred);
    }
    Debug_SetQueueEventHook(nullptr);
    Console_SetNewFormatGame(wasNew);
    g_GameHeader.debugFlag = flag;
    EXPECT_EQ(s_debuggerQueue, std::vector<std::string>{"1:Show error"});
}

}  // namespace
