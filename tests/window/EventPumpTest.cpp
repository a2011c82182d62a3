/*
 * Feeds raw input and window changes into the event pump and checks the records that come out,
 * together with the key state the pump updates on the way. Most tests push an SDL event, drain the
 * queue and compare. Key state changes only when a record is pumped, so it is read after the
 * drain. The key state and Num Lock are shared by all tests, and the fixture resets both before
 * each one. The last test uses the headless shell and does its own setup and cleanup.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/input/InputTesting.h"
#include "platform/input/KeyTable.h"
#include "platform/input/Keyboard.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"

namespace {

using window::Event;
using window::EventType;
namespace wt = window::testing;

// Keys are given by SDL's own names, such as "Keypad 8", so the tables need no scancode numbers.
int Sc(const char* name) { return input::testing::ScancodeFromName(name); }

// The SDL shell on SDL's dummy video driver, with a window, and the pump drained.
class SdlPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both drivers must be chosen before Init, because SDL reads these variables when it
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
        window::CreateDesc desc;
        desc.width = 320;
        desc.height = 200;
        ASSERT_TRUE(window::Create(desc));
        // Opening the window may queue records of its own; they are dropped so that each test
        // counts only what it pushed.
        Drain();
        input::ResetKeyState();
        // Keypad keys depend on the lock: with it on, "Keypad 8" gives 104, as the key table below
        // expects.
        SetNumLock(true);
    }
    void TearDown() override { window::Shutdown(); }

    static std::vector<Event> Drain()
    {
        std::vector<Event> out;
        Event e;
        while (window::PollEvent(&e)) out.push_back(e);
        return out;
    }

    // Brings the shadow Num Lock to the wish through the pump.
    static void SetNumLock(bool on)
    {
        input::SetNumLock(on);
        Drain();
        // ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(input::NumLockOn(), on);
    }

    // Pushes one key event and returns the first record it caused. Later ones, such as the
    // character after Return, are dropped, so tests that need them call Drain themselves. An empty
    // result is reported and answered with a default Event, since front() on an empty vector is
    // undefined.
    static Event KeyThrough(const char* name, bool down, bool repeat = false)
    {
        EXPECT_TRUE(wt::PushKey(Sc(name), down, repeat));
        std::vector<Event> events = Drain();
        EXPECT_FALSE(events.empty()) << name;
        return events.empty() ? Event{} : events.front();
    }
};

TEST_F(SdlPump, KeyRecordsCarryWhatTheWindowProcedureNeeds)
{
    // vk is the code shared by both sides of a key and sidedVk tells left from right: either Shift
    // gives 16, then 160 or 161. Extended does not simply mean right: it is set for Right Ctrl but
    // not for Right Shift, and it is all that separates Keypad Enter from a plain 13.
    struct Case {
        const char* key;
        int vk;
        int sidedVk;
        bool extended;
        bool system;
    };
    const Case cases[] = {
        {"A", 65, 65, false, false},
        {"Left Shift", 16, 160, false, false},
        {"Right Shift", 16, 161, false, false},
        {"Left Ctrl", 17, 162, false, false},
        {"Right Ctrl", 17, 163, true, false},
        {"Left Alt", 18, 164, false, true},
        {"Right Alt", 18, 165, true, true},
        {"Up", 38, 38, true, false},
        {"Keypad Enter", 13, 13, true, false},
        {"Keypad 8", 104, 104, false, false},
        {"Numlock", 144, 144, true, false},
        {"F10", 121, 121, false, true},
    };
    for (const Case& c : cases) {
        Event down = KeyThrough(c.key, true);
        EXPECT_EQ(down.type, EventType::KeyDown) << c.key;
        EXPECT_EQ(down.vk, c.vk) << c.key;
        EXPECT_EQ(down.sidedVk, c.sidedVk) << c.key;
        EXPECT_EQ(down.extended, c.extended) << c.key;
        EXPECT_EQ(down.system, c.system) << c.key;
        EXPECT_FALSE(down.repeat) << c.key;
        // One press must show under both codes, the sided and the shared one.
        EXPECT_TRUE(input::KeyIsDownNow(c.sidedVk)) << c.key;
        EXPECT_TRUE(input::KeyIsDownNow(c.vk)) << c.key;
        Event up = KeyThrough(c.key, false);
        EXPECT_EQ(up.type, EventType::KeyUp) << c.key;
        EXPECT_EQ(up.vk, c.vk) << c.key;
        EXPECT_EQ(up.sidedVk, c.sidedVk) << c.key;
        EXPECT_FALSE(input::KeyIsDownNow(c.sidedVk)) << c.key;
        // Pressing the key switched the lock, so it is put back for the rows that follow. The
        // string is built because == on two char pointers would compare addresses.
        if (c.key == std::string("Numlock")) SetNumLock(true);
    }
}

TEST_F(SdlPump, RepeatFlagAndModifierBits)
{
    EXPECT_FALSE(KeyThrough("B", true).repeat);
    EXPECT_TRUE(KeyThrough("B", true, true).repeat);
    // A second press without a release is a repeat even when the source does not say so.
    EXPECT_TRUE(KeyThrough("B", true).repeat);
    KeyThrough("B", false);

    KeyThrough("Left Shift", true);
    KeyThrough("Right Ctrl", true);
    Event k = KeyThrough("C", true);
    // Left and right keys set the same bits, so Left Shift and Right Ctrl appear as plain Shift
    // and Ctrl.
    EXPECT_EQ(k.modifiers, window::kModShift | window::kModCtrl);
    EXPECT_FALSE(k.system);   // Ctrl keeps key messages out of the system variety

    ASSERT_TRUE(wt::PushMouseButton(1, true, 5, 6));
    std::vector<Event> ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    // A button press already counts itself among the held buttons.
    EXPECT_EQ(ev[0].modifiers, window::kModShift | window::kModCtrl | window::kModLeftButton);
    ASSERT_TRUE(wt::PushMouseWheel(1, false, 0, 0));
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    // The button was never released, so the wheel record still carries its bit.
    EXPECT_EQ(ev[0].modifiers, window::kModShift | window::kModCtrl | window::kModLeftButton);
    EXPECT_TRUE(input::KeyIsDownNow(input::kVkLButton));
}

TEST_F(SdlPump, TextComesAsWholeCodePointsAndControlKeysAsCharacters)
{
    ASSERT_TRUE(wt::PushText("a\xC3\xA9\xF0\x9F\x98\x80z"));   // a, e-acute, U+1F600, z
    std::vector<Event> ev = Drain();
    const uint32_t expected[] = {'a', 0xE9, 0x1F600, 'z'};
    // Eight bytes in sequences of 1, 2, 4 and 1 give four records.
    ASSERT_EQ(ev.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ev[i].type, EventType::Char);
        EXPECT_EQ(ev[i].codePoint, expected[i]);
    }

    ASSERT_TRUE(wt::PushText("\xED\xA0\x80!\xF8"));   // an encoded surrogate and a stray byte
    ev = Drain();
    // Each byte of the bad sequence yields its own record: three for the surrogate, one for '!'
    // and one for the stray byte.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].codePoint, 0xFFFDu);
    EXPECT_EQ(ev[3].codePoint, uint32_t('!'));
    EXPECT_EQ(ev[4].codePoint, 0xFFFDu);

    const std::pair<const char*, uint32_t> control[] = {
        {"Backspace", 8}, {"Tab", 9}, {"Return", 13}, {"Keypad Enter", 13}, {"Escape", 27}};
    for (auto [key, ch] : control) {
        ASSERT_TRUE(wt::PushKey(Sc(key), true));
        ev = Drain();
        // The key record comes first and its character second, though no text was pushed: the pump
        // makes the character from the key.
        ASSERT_EQ(ev.size(), 2u) << key;
        EXPECT_EQ(ev[0].type, EventType::KeyDown) << key;
        EXPECT_EQ(ev[1].type, EventType::Char) << key;
        EXPECT_EQ(ev[1].codePoint, ch) << key;
        wt::PushKey(Sc(key), false);
        ev = Drain();
        ASSERT_EQ(ev.size(), 1u) << key;   // no character on release
    }
}

TEST_F(SdlPump, AltEnterAsksForTheMenuCommandAndAltF4Closes)
{
    KeyThrough("Left Alt", true);
    ASSERT_TRUE(wt::PushKey(Sc("Return"), true));
    std::vector<Event> ev = Drain();
    // With Alt held, the character is replaced by a menu record carrying the same 13.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_TRUE(ev[0].system);
    EXPECT_EQ(ev[1].type, EventType::SysKeyMenu);
    EXPECT_EQ(ev[1].codePoint, 13u);
    KeyThrough("Return", false);

    ASSERT_TRUE(wt::PushKey(Sc("F4"), true));
    ev = Drain();
    // The key is still reported, and the close request follows it.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].vk, input::kVkF4);
    EXPECT_TRUE(ev[0].system);
    EXPECT_EQ(ev[1].type, EventType::Close);
    KeyThrough("F4", false);
    // Both keys are up again, so the next F4 is a fresh press without Alt.
    KeyThrough("Left Alt", false);

    ASSERT_TRUE(wt::PushKey(Sc("F4"), true));
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);   // F4 alone is only a key
}

TEST_F(SdlPump, MouseButtonsAreRemappedAndKeepTheirCoordinates)
{
    // SDL counts the middle button as 2 and the right as 3; the engine has them the other way
    // round, and 4 and 5 stay. The last row lies outside the 320 x 200 window and must not be
    // clamped.
    const struct { int sdl; int engine; int x; int y; } cases[] = {
        {1, 1, 10, 20}, {3, 2, 0, 0}, {2, 3, 319, 199}, {4, 4, 7, 8}, {5, 5, -30, -4},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(wt::PushMouseButton(c.sdl, true, c.x, c.y));
        ASSERT_TRUE(wt::PushMouseButton(c.sdl, false, c.x, c.y));
        std::vector<Event> ev = Drain();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].type, EventType::MouseDown);
        EXPECT_EQ(ev[1].type, EventType::MouseUp);
        for (const Event& e : ev) {
            EXPECT_EQ(e.button, c.engine) << c.sdl;
            EXPECT_EQ(e.x, c.x);
            EXPECT_EQ(e.y, c.y);
        }
    }
    ASSERT_TRUE(wt::PushMouseMotion(-12, 345));
    std::vector<Event> ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::MouseMove);
    EXPECT_EQ(ev[0].x, -12);
    EXPECT_EQ(ev[0].y, 345);
}

TEST_F(SdlPump, WheelDeltaFollowsTheFlippedFlag)
{
    // One notch is 120, so -2 gives -240 and a precise half notch gives 60. The flipped flag turns
    // the sign: 1 becomes -120.
    const struct { int notches; bool flipped; float precise; int delta; } cases[] = {
        {1, false, 0.0f, 120}, {-2, false, 0.0f, -240}, {1, true, 0.0f, -120}, {-1, true, 0.0f, 120},
        {0, false, 0.5f, 60},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(wt::PushMouseWheel(c.notches, c.flipped, 40, 50, c.precise));
        std::vector<Event> ev = Drain();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, EventType::MouseWheel);
        EXPECT_EQ(ev[0].wheelDelta, c.delta) << c.notches << " " << c.flipped;
        // The flag is still reported although the delta has already been turned, so a reader must
        // not turn it again.
        EXPECT_EQ(ev[0].flipped, c.flipped);
        EXPECT_EQ(ev[0].x, 40);
        EXPECT_EQ(ev[0].y, 50);
    }
    ASSERT_TRUE(wt::PushMouseWheel(0, false, 0, 0));   // horizontal only: nothing for the game
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SdlPump, WindowChangesBecomeRecords)
{
    using wt::WindowChange;
    // The Close row only produces a record: the window stays, and the size changes below still go
    // through.
    const struct { WindowChange change; EventType type; } cases[] = {
        {WindowChange::FocusGained, EventType::FocusGained}, {WindowChange::FocusLost, EventType::FocusLost},
        {WindowChange::Minimised, EventType::Minimised}, {WindowChange::Maximised, EventType::Maximised},
        {WindowChange::Restored, EventType::Restored}, {WindowChange::Close, EventType::Close},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(wt::PushWindowChange(c.change));
        std::vector<Event> ev = Drain();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, c.type);
    }
    ASSERT_TRUE(wt::PushWindowChange(WindowChange::SizeChanged, 640, 360));
    std::vector<Event> ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::Resized);
    EXPECT_EQ(ev[0].width, 640);
    EXPECT_EQ(ev[0].height, 360);
    // A plain size change is not counted as the user's, unlike the next one.
    EXPECT_FALSE(ev[0].byUser);
    // A size the window system imposed is the user's.
    ASSERT_TRUE(wt::PushWindowChange(WindowChange::UserResized, 700, 400));
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::Resized);
    EXPECT_EQ(ev[0].width, 700);
    EXPECT_TRUE(ev[0].byUser);
    ASSERT_TRUE(wt::PushQuit());
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::Quit);
}

TEST_F(SdlPump, InjectedKeysReachTheStateOnlyThroughThePump)
{
    input::InjectKey(input::kVkShift, true);
    input::InjectKey('K', true);
    // Injecting only queues the key; nothing is down until the drain below.
    EXPECT_FALSE(input::KeyIsDownNow(input::kVkShift));
    std::vector<Event> ev = Drain();
    // Two presses give two records: the injected letter brings no character.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].vk, 16);
    // The shared Shift code has no side, so the pump takes the left one, 160.
    EXPECT_EQ(ev[0].sidedVk, 160);
    EXPECT_EQ(ev[1].vk, 'K');
    // Shift was pumped first, so it is already held when K's record is made.
    EXPECT_EQ(ev[1].modifiers, window::kModShift);
    EXPECT_TRUE(input::KeyIsDownNow(input::kVkShift));
    EXPECT_TRUE(input::KeyIsDownNow('K'));
    EXPECT_EQ(uint16_t(input::KeyState('K')) & 0x8000, 0x8000);

    // A synthetic press carries its own code, whatever Num Lock says about the keypad.
    SetNumLock(false);
    // With the lock off the real key would give Up, but the injected 96 + 8 stays 104.
    input::InjectKey(input::kVkNumpad0 + 8, true);
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].vk, 104);
}

TEST_F(SdlPump, NumLockDecidesTheKeypadAndTheReleaseMatchesThePress)
{
    SetNumLock(false);
    EXPECT_EQ(input::KeyState(input::kVkNumLock) & 1, 0);
    Event down = KeyThrough("Keypad 8", true);
    EXPECT_EQ(down.vk, input::kVkUp);
    // The arrow key Up is extended, so this flag still tells the keypad from it.
    EXPECT_FALSE(down.extended);
    // The lock changes while the key is held. The release must repeat the code of the press, or Up
    // would stay down for good; only the next press gives 104.
    SetNumLock(true);
    Event up = KeyThrough("Keypad 8", false);
    EXPECT_EQ(up.vk, input::kVkUp);
    EXPECT_EQ(KeyThrough("Keypad 8", true).vk, 104);
    EXPECT_EQ(input::KeyState(input::kVkNumLock) & 1, 1);

    // Holding Num Lock shows in the key-state word's high bit.
    KeyThrough("Numlock", true);
    // The high bit is the sign of the result, so a held key reads as negative. The press has also
    // switched the lock off, and the release below leaves it alone.
    EXPECT_LT(input::KeyState(input::kVkNumLock), 0);
    EXPECT_FALSE(input::NumLockOn());
    KeyThrough("Numlock", false);
    EXPECT_FALSE(input::NumLockOn());
}

TEST(HeadlessPump, InjectedRecordsComeOutInOrderAndAnEmptyQueueAnswersAtOnce)
{
    ASSERT_TRUE(window::Init(window::ShellKind::Headless));
    Event e;
    // The first poll finds nothing and must return false without waiting.
    EXPECT_FALSE(window::PollEvent(&e));
    Event key;
    key.type = EventType::KeyDown;
    key.vk = input::kVkControl;
    window::InjectEvent(key);
    Event move;
    move.type = EventType::MouseMove;
    move.x = 3;
    move.y = 4;
    window::InjectEvent(move);
    // Goes into the same queue behind the two records above, so it comes out third.
    input::InjectKey(input::kVkReturn, true);

    ASSERT_TRUE(window::PollEvent(&e));
    EXPECT_EQ(e.type, EventType::KeyDown);
    // Only the shared code was given; the pump filled in the left side.
    EXPECT_EQ(e.sidedVk, input::kVkLControl);
    ASSERT_TRUE(window::PollEvent(&e));
    EXPECT_EQ(e.type, EventType::MouseMove);
    ASSERT_TRUE(window::PollEvent(&e));
    EXPECT_EQ(e.vk, input::kVkReturn);
    // The injected Ctrl updated the key state when it was polled, so Return carries its bit.
    EXPECT_EQ(e.modifiers, window::kModCtrl);
    ASSERT_TRUE(window::PollEvent(&e));
    EXPECT_EQ(e.type, EventType::Char);
    EXPECT_EQ(e.codePoint, 13u);
    EXPECT_FALSE(window::PollEvent(&e));
    window::Shutdown();
    // Ctrl and Return were never released, and the key state would carry them into whatever runs
    // next.
    input::ResetKeyState();
}

}  // namespace
