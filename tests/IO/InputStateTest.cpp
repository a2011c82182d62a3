// Keys, buttons and typed text as they reach the frame state through the window procedure.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/Keyboard.h"
#include "platform/input/KeyTable.h"
#include "platform/window/Window.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/WindowProc.h"

namespace {

using window::Event;
using window::EventType;

// Injects key, button, wheel and text records and checks the frame state that comes out. Key,
// Button and Char only queue a record; Frame then pumps the queue into the pending state, copies
// the touch points and latches everything with IO_Update. Records queued between two calls of
// Frame therefore merge into one frame, and a further Frame shows what lasts and what is cleared.
// Tests that loop over cases call SetUp again to start with keys up and an empty queue.
class InputState : public ::testing::Test {
protected:
    void SetUp() override
    {
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        Window_ResetInputState();
        IO_Init();
        // The process's first latch takes the frame state over; the game has had its frames.
        IO_Update();
    }
    void TearDown() override
    {
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        IO_End();
    }

    // Without a sided code the generic one is sent in its place, and the extended flag then tells
    // right Alt from left.
    static void Key(int vk, bool down, bool extended = false, int sided = 0)
    {
        Event e;
        e.type = down ? EventType::KeyDown : EventType::KeyUp;
        e.vk = vk;
        e.sidedVk = sided ? sided : vk;
        e.extended = extended;
        window::InjectEvent(e);
    }
    static void Button(int button, bool down, int x = 10, int y = 10)
    {
        Event e;
        e.type = down ? EventType::MouseDown : EventType::MouseUp;
        e.button = button;
        e.x = x;
        e.y = y;
        window::InjectEvent(e);
    }
    // Sends only the character and no key record, so the text tests leave the key state alone.
    static void Char(uint32_t c)
    {
        Event e;
        e.type = EventType::Char;
        e.codePoint = c;
        window::InjectEvent(e);
    }
    // What happens between two frames, then the frame's latch.
    static bool Frame()
    {
        const bool quit = Window_PumpMessages();
        // Comes before the latch, because IO_Update runs the virtual keys over the copied points
        // and consumes their flags.
        IO_CopyTouchPoints();
        IO_Update();
        return quit;
    }
};

constexpr int kA = 'A', kB = 'B';

TEST_F(InputState, KeySequences)
{
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, which is enough for
        // calling the static Key.
        void (*between)();
        int key;
        bool down, pressed, released;
        int current, last;
    };
    // The current key is one still held, the last key is the one most recently pressed. After A
    // down, B down and B up, current falls back to A while last stays B.
    const Case cases[] = {
        {"press and release between frames", [] { Key(kA, true); Key(kA, false); }, kA, false, true, true, 0, kA},
        {"held", [] { Key(kA, true); }, kA, true, true, false, kA, kA},
        {"auto-repeat never re-presses", [] { Key(kA, true); Key(kB, true); Key(kA, true); }, kA, true, true, false, kA, kA},
        {"releasing the current key falls back to the held one", [] { Key(kA, true); Key(kB, true); Key(kB, false); }, kA, true, true, false, kA, kB},
        {"releasing the only key leaves none current", [] { Key(kB, true); Key(kB, false); }, kB, false, true, true, 0, kB},
        {"right Alt records the generic code, then its side", [] { Key(18, true, true); }, 0xA5, true, true, false, 0xA5, 0xA5},
        {"left Ctrl", [] { Key(17, true, false, 0xA2); }, 0xA2, true, true, false, 0xA2, 0xA2},
        {"right Ctrl", [] { Key(17, true, true, 0xA3); }, 0xA3, true, true, false, 0xA3, 0xA3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.between();
        Frame();
        EXPECT_EQ(IO_KeyIsDown(c.key), c.down);
        EXPECT_EQ(IO_KeyWasPressed(c.key), c.pressed);
        EXPECT_EQ(IO_KeyWasReleased(c.key), c.released);
        EXPECT_EQ(IO_GetCurrentKey(), c.current);
        EXPECT_EQ(IO_GetLastKey(), c.last);
    }
}

TEST_F(InputState, RepeatAfterTheFirstFrameLeavesPressedClear)
{
    Key(kA, true);
    Frame();
    Key(kB, true);
    // A second key down without a release is an auto-repeat: it makes A current and last again,
    // but not pressed.
    Key(kA, true);
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_KeyWasPressed(kA));
    EXPECT_EQ(IO_GetCurrentKey(), kA);
    EXPECT_EQ(IO_GetLastKey(), kA);
    // The next latch clears what the frame reported.
    Frame();
    EXPECT_FALSE(IO_KeyWasPressed(kB));
    EXPECT_TRUE(IO_KeyIsDown(kB));
}

TEST_F(InputState, AltDownRecordsBothCodes)
{
    Key(18, true);
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(18));
    // The record named no side and was not extended, so it counts as left Alt.
    EXPECT_TRUE(IO_KeyIsDown(0xA4));
}

TEST_F(InputState, KeyMappedPastTheKeySpaceIsInert)
{
    // 300 is outside the key space, so the press is dropped and the last key stays 0 too.
    IO_SetKeyMap(kA, 300);
    Key(kA, true);
    Frame();
    EXPECT_FALSE(IO_KeyIsDown(kA));
    EXPECT_EQ(IO_GetLastKey(), 0);
    // Released while the mapping still applies, so the press after the reset starts from a key
    // that is up.
    Key(kA, false);
    Frame();
    IO_ResetKeyMap();
    Key(kA, true);
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(kA));
    EXPECT_EQ(IO_GetKeyMap(kA), kA);
    // A code beyond the table maps to itself.
    EXPECT_EQ(IO_GetKeyMap(400), 400);
}

TEST_F(InputState, AltF4ClosesWithoutPressingF4)
{
    Key(18, true, false, 0xA4);
    Key(input::kVkF4, true);
    // F4 with Alt held turns into the quit result of the pump and is not recorded as a key.
    EXPECT_TRUE(Frame());
    // One more frame shows that F4 does not arrive late either.
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(18));
    EXPECT_FALSE(IO_KeyIsDown(input::kVkF4));
    EXPECT_FALSE(IO_KeyWasPressed(input::kVkF4));
}

TEST_F(InputState, ShiftSidesFollowThePhysicalState)
{
    Key(16, true, false, input::kVkRShift);
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(16));
    // Both the generic code and the side named by the record go down; the other side stays up.
    EXPECT_TRUE(IO_KeyIsDown(input::kVkRShift));
    EXPECT_TRUE(IO_KeyWasPressed(input::kVkRShift));
    EXPECT_FALSE(IO_KeyIsDown(input::kVkLShift));
    Key(16, false, false, input::kVkRShift);
    Frame();
    EXPECT_FALSE(IO_KeyIsDown(input::kVkRShift));
    EXPECT_TRUE(IO_KeyWasReleased(input::kVkRShift));
}

TEST_F(InputState, FocusChangeClearsKeysAndButtons)
{
    Key(kA, true);
    Button(1, true);
    Frame();
    Event lost;
    lost.type = EventType::FocusLost;
    // No release records are sent, so clearing the state is up to the focus change alone.
    window::InjectEvent(lost);
    Frame();
    EXPECT_FALSE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_MouseIsDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(InputState, ClickWithinOneFrameReportsReleasedOnly)
{
    Button(1, true);
    Button(1, false);
    Frame();
    // Unlike a key, which reports both when pressed and released between frames, a button reports
    // the release only.
    EXPECT_FALSE(IO_MouseWasPressed(1, 0));
    EXPECT_TRUE(IO_MouseWasReleased(1, 0));
    EXPECT_FALSE(IO_MouseIsDown(1, 0));
    // The last button outlives the click, while the current one is back to 0.
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(InputState, ButtonHeldAcrossFrames)
{
    Button(2, true);
    Frame();
    EXPECT_TRUE(IO_MouseWasPressed(2, 0));
    EXPECT_TRUE(IO_MouseIsDown(2, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    Frame();
    // Pressed lasts for one latch, down for as long as the button is held.
    EXPECT_FALSE(IO_MouseWasPressed(2, 0));
    EXPECT_TRUE(IO_MouseIsDown(2, 0));
    // Out of range reads 0 and writes nothing.
    EXPECT_FALSE(IO_MouseIsDown(6, 0));
    EXPECT_FALSE(IO_MouseIsDown(2, 10));
    IO_SetMouseButton(0, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
}

TEST_F(InputState, ReleaseOutsideTheWindowKeepsNegativeCoordinates)
{
    Button(1, true, 5, 5);
    Frame();
    EXPECT_EQ(IO_FrameTouchPoints()[0].flags, 0u);  // the frame's virtual-key pass consumed it
    Button(1, false, -30, -40);
    // Stops short of IO_Update, so the touch point can be read before the virtual keys work on it.
    Window_PumpMessages();
    IO_CopyTouchPoints();
    EXPECT_EQ(IO_FrameTouchPoints()[0].flags, 0u);
    EXPECT_EQ(IO_FrameTouchPoints()[0].x, -30);
    EXPECT_EQ(IO_FrameTouchPoints()[0].y, -40);
}

TEST_F(InputState, CaptureEndsWhenTheLastButtonIsReleased)
{
    for (bool leftFirst : {true, false}) {
        SCOPED_TRACE(leftFirst ? "left first" : "right first");
        SetUp();
        Button(1, true);
        Button(2, true);
        Window_PumpMessages();
        // The count goes up with each button pressed and down with each release, here 2, 1, 0; the
        // mouse stays captured until it reaches 0.
        EXPECT_EQ(Window_CaptureCount(), 2);
        EXPECT_TRUE(Window_MouseCaptured());
        Button(leftFirst ? 1 : 2, false);
        Window_PumpMessages();
        EXPECT_TRUE(Window_MouseCaptured());
        Button(leftFirst ? 2 : 1, false);
        Window_PumpMessages();
        EXPECT_EQ(Window_CaptureCount(), 0);
        EXPECT_FALSE(Window_MouseCaptured());
    }
    // A release that never had its press (it began outside the window) does not go negative.
    Button(3, false);
    Window_PumpMessages();
    EXPECT_EQ(Window_CaptureCount(), 0);
}

TEST_F(InputState, WheelLastsOneFrame)
{
    Event wheel;
    wheel.type = EventType::MouseWheel;
    wheel.wheelDelta = 120;
    window::InjectEvent(wheel);
    Frame();
    EXPECT_TRUE(IO_WheelWasUp(0));
    EXPECT_FALSE(IO_WheelWasDown(0));
    // Nothing new was injected, so this latch clears the wheel.
    Frame();
    EXPECT_FALSE(IO_WheelWasUp(0));
}

TEST_F(InputState, VirtualKeysReactToTheMouseInTheFirst32Slots)
{
    // Slot 0 lies in the range the mouse reaches and 32 is the first past it. Both cover the point
    // 10, 10 and differ in their key, so a reaction of B would come from slot 32.
    for (int slot : {0, 32}) {
        VirtualKey* v = IO_GetVirtualKey(slot);
        *v = VirtualKey{1, int16_t(slot), 0, 0, 100, 100, 100, 100, {0, 0}, slot == 0 ? kA : kB, 0};
    }
    Button(1, true, 10, 10);
    Frame();
    EXPECT_TRUE(IO_KeyWasPressed(kA));
    // A virtual key reports pressed in the frame of the touch and counts as down from the next
    // frame on.
    EXPECT_FALSE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_KeyWasPressed(kB));
    Frame();
    EXPECT_TRUE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_KeyWasPressed(kA));
    Button(1, false, 10, 10);
    Frame();
    EXPECT_TRUE(IO_KeyWasReleased(kA));
    EXPECT_FALSE(IO_KeyWasPressed(kB));
    EXPECT_FALSE(IO_KeyIsDown(kB));
    EXPECT_FALSE(IO_KeyWasReleased(kB));
    // Slot 0 is taken, so the first free one is 1.
    EXPECT_EQ(IO_FindFreeVirtualKey(), 1);
}

TEST_F(InputState, TypedText)
{
    Char('h');
    Char('i');
    // The backspace removes the i, the tab is not added, and the code point after it goes in as
    // four UTF-8 bytes.
    Char(8);
    Char(9);
    Char(0x1F600);
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xF0\x9F\x98\x80");
    EXPECT_EQ(IO_GetLastChar(), 0x1F600u);
    // Control characters only become the last character.
    Char(13);
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xF0\x9F\x98\x80");
    EXPECT_EQ(IO_GetLastChar(), 13u);
    // Backspace on empty text does nothing.
    IO_SetKeyboardString("");
    Char(8);
    Char(8);
    Char('x');
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "x");
}

TEST_F(InputState, TypingPastTheLimitRestartsWithTheLastCharacter)
{
    // Fills the text exactly to the limit, with a z at the end to recognise the last character by.
    for (int i = 0; i < IO_TYPED_LIMIT; ++i) Char(i + 1 == IO_TYPED_LIMIT ? 'z' : 'a');
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), size_t(IO_TYPED_LIMIT));
    Char('q');
    Frame();
    // The character past the limit drops all but the z and is then added after it.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "zq");
}

TEST_F(InputState, AssignedTextKeepsAtMost1024CodePoints)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += i % 2 ? "b" : "\xC3\xA9";
    IO_SetKeyboardString(text.c_str());
    // The limit counts code points and not bytes: 1024 of them are 512 pairs of a two-byte and a
    // one-byte character, which makes 1536 bytes.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), text.substr(0, 512 * 3));
    // The pending copy follows, so typing continues from it.
    IO_SetKeyboardString("ab");
    Char('c');
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "abc");
    IO_SetLastCharText("\xE2\x82\xAC" "x");
    // Only the first code point of the text is taken; the x after it is ignored.
    EXPECT_EQ(IO_GetLastChar(), 0x20ACu);
}

TEST_F(InputState, ClearEmptiesKeysTextAndDevice0)
{
    Key(kA, true);
    Button(1, true);
    Char('k');
    Frame();
    IO_Clear();
    EXPECT_FALSE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_MouseIsDown(1, 0));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(IO_GetLastChar(), 0u);
    // The pending state went too: the next frame does not bring it back.
    Frame();
    EXPECT_FALSE(IO_KeyIsDown(kA));
    EXPECT_FALSE(IO_MouseIsDown(1, 0));
}

}  // namespace
