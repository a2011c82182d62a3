/*
 * Runs the window API once against a real X server, Xvfb, from Init to Shutdown. The server is
 * started first and its display name put in the environment, because the window layer has to find
 * it there when it initialises. Without Xvfb the test is skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/window/Window.h"
#include "tests/TestSupport/SystemLeakScope.h"
#include "tests/TestSupport/Xvfb.h"

namespace {

using xvfbtest::EnvValue;
using xvfbtest::FindProgram;
using xvfbtest::XvfbServer;

// Pumps until a resize to the size arrives (or a bounded number of frames passes).
bool PumpUntilResized(int width, int height)
{
    // Gives up after 300 rounds of 10 ms, about 3 seconds. Events that do not match are dropped,
    // and those behind the match stay queued.
    for (int frame = 0; frame < 300; ++frame) {
        window::Event e;
        while (window::PollEvent(&e))
            if (e.type == window::EventType::Resized && e.width == width && e.height == height) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(XvfbSmoke, RealWindowOpensPumpsAndCloses)
{
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb); the real-window smoke test needs it";
    XvfbServer server;
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    EnvValue display("DISPLAY", server.Display());
    // SDL reads this when video starts, so it must be set before Init.
    EnvValue driver("SDL_VIDEODRIVER", "x11");
    SystemLeakScope systemLibraries;

    ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
    EXPECT_STREQ(window::DriverName(), "x11");
    EXPECT_TRUE(window::HasRealDisplay());
    window::Rect bounds;
    ASSERT_TRUE(window::DisplayBounds(0, &bounds));
    EXPECT_EQ(bounds.width, 1024);
    EXPECT_EQ(bounds.height, 768);
    EXPECT_GT(window::DisplayDpi(0), 0.0f);

    window::CreateDesc desc;
    desc.title = "Prismvale smoke";
    desc.width = 320;
    desc.height = 240;
    desc.resizable = true;
    ASSERT_TRUE(window::Create(desc));
    EXPECT_NE(window::NativeHandle(), nullptr);
    EXPECT_FALSE(window::IsShown());
    window::Show();
    EXPECT_TRUE(window::IsShown());
    // The escapes spell one four-byte UTF-8 character.
    window::SetTitle("Prismvale smoke \xF0\x9F\x98\x80");
    window::SetCursor(3);
    window::SetCursor(1);

    // A few rounds give the server time to answer before the size is read.
    for (int frame = 0; frame < 5; ++frame) {
        window::Event e;
        while (window::PollEvent(&e)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int x, y, w, h;
    ASSERT_TRUE(window::GetClientRect(&x, &y, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    window::SetClientSize(400, 300);
    EXPECT_TRUE(PumpUntilResized(400, 300));
    window::SetFullscreen(true);
    EXPECT_TRUE(window::IsFullscreen());
    // Full screen takes the size of the server's 1024 by 768 screen.
    EXPECT_TRUE(PumpUntilResized(1024, 768));
    window::SetFullscreen(false);

    window::Destroy();
    EXPECT_FALSE(window::Exists());
    // The client leaves before its server stops, so the shutdown still has a server to talk to.
    window::Shutdown();
    server.Stop();
}

}  // namespace
