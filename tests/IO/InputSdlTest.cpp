// The input state fed by SDL's own events on its dummy video driver, as a real window feeds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/input/InputTesting.h"
#include "platform/input/Keyboard.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/WindowProc.h"

namespace {

namespace wt = window::testing;

// Pushes keys, text, buttons and a quit through SDL's own event queue and checks what the runner's
// input state makes of them. SetUp opens a window on the dummy driver, and Frame pumps the queue
// before it latches, returning whether a quit was seen.
int Sc(const char* name) { return input::testing::ScancodeFromName(name); }

class InputOverSdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before window::Init, because SDL reads the driver names when it starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
        window::CreateDesc desc;
        desc.width = 320;
        desc.height = 200;
        ASSERT_TRUE(window::Create(desc));
        // Drops the events that creating the window has queued.
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        Window_ResetInputState();
        IO_Init();
        IO_Update();
    }
    void TearDown() override
    {
        while (window::PollEvent(nullptr)) {}
        input::ResetKeyState();
        IO_End();
        window::Shutdown();
    }
    static bool Frame()
    {
        const bool quit = Window_PumpMessages();
        IO_Update();
        return quit;
    }
};

TEST_F(InputOverSdl, KeysTextButtonsAndQuit)
{
    ASSERT_TRUE(wt::PushKey(Sc("Right Alt"), true));
    ASSERT_TRUE(wt::PushText("\xC3\xA9"));
    ASSERT_TRUE(wt::PushMouseButton(1, true, 10, 20));
    ASSERT_TRUE(wt::PushMouseButton(1, false, 10, 20));
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(IO_KeyIsDown(18));
    // Right Alt sets both the generic code 18 and its sided code 0xA5.
    EXPECT_TRUE(IO_KeyIsDown(0xA5));
    EXPECT_EQ(IO_GetLastKey(), 0xA5);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xC3\xA9");
    // Press and release fell into one frame, which reports only the release for a button.
    EXPECT_TRUE(IO_MouseWasReleased(1, 0));
    EXPECT_FALSE(IO_MouseWasPressed(1, 0));
    EXPECT_EQ(Window_CaptureCount(), 0);
    ASSERT_TRUE(wt::PushQuit());
    EXPECT_TRUE(Frame());
}

}  // namespace
