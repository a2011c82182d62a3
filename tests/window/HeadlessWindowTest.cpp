/*
 * Tests the window API against its headless shell, where geometry, focus, cursor and mouse can be
 * checked as exact numbers. The fixture brings the shell up before a test and down after it, so
 * each one starts from a fresh Init. The tests change something through the API, then read it back
 * directly or drain the event queue and count what the change put there. The last test does
 * without the fixture because it covers the automatic choice of shell and the state after
 * shutdown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Window.h"

namespace {

using window::Event;
using window::EventType;

class HeadlessWindow : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override { ASSERT_TRUE(window::Init(window::ShellKind::Headless)); }
    void TearDown() override { window::Shutdown(); }

    static std::vector<Event> Drain()
    {
        std::vector<Event> out;
        Event e;
        while (window::PollEvent(&e)) out.push_back(e);
        return out;
    }

    // A failed ASSERT ends just this helper, not the calling test. It keeps the four values from
    // being compared when GetClientRect has not delivered them.
    static void ExpectClient(int x, int y, int w, int h)
    {
        int ax, ay, aw, ah;
        ASSERT_TRUE(window::GetClientRect(&ax, &ay, &aw, &ah));
        EXPECT_EQ(ax, x);
        EXPECT_EQ(ay, y);
        EXPECT_EQ(aw, w);
        EXPECT_EQ(ah, h);
    }
};

TEST_F(HeadlessWindow, OneFixedDisplay)
{
    EXPECT_EQ(window::Kind(), window::ShellKind::Headless);
    EXPECT_STREQ(window::DriverName(), "headless");
    EXPECT_FALSE(window::HasRealDisplay());
    EXPECT_EQ(window::DisplayCount(), 1);
    window::Rect r;
    ASSERT_TRUE(window::DisplayBounds(0, &r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
    EXPECT_FALSE(window::DisplayBounds(1, &r));
    std::vector<window::DisplayMode> modes = window::DisplayModes(0);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].refreshRate, 60);
    EXPECT_EQ(window::DisplayRefreshRate(0), 60);
    EXPECT_EQ(window::DisplayDpi(0), 96.0f);
    EXPECT_EQ(window::DisplayDpi(5), 96.0f);   // unknown display: the default density
    int w, h;
    window::ScreenSize(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

TEST_F(HeadlessWindow, CreatedHiddenCentredAndFocused)
{
    window::CreateDesc desc;
    desc.width = 800;
    desc.height = 600;
    ASSERT_TRUE(window::Create(desc));
    EXPECT_FALSE(window::IsShown());
    // Centred on the 1920 by 1080 display: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
    ExpectClient(560, 240, 800, 600);
    EXPECT_TRUE(window::HasFocus());
    EXPECT_FALSE(window::IsMinimised());
    EXPECT_EQ(window::NativeHandle(), nullptr);
    window::Show();
    EXPECT_TRUE(window::IsShown());
    window::SetClientPosition(10, 20);
    ExpectClient(10, 20, 800, 600);
    window::Center();
    ExpectClient(560, 240, 800, 600);
}

TEST_F(HeadlessWindow, ResizingAndFullScreenReportThemselves)
{
    window::CreateDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.centred = false;
    desc.x = 100;
    desc.y = 50;
    ASSERT_TRUE(window::Create(desc));
    // Clears whatever Create may have queued, so the counts below belong to the calls that follow.
    Drain();

    // A limit of 0 leaves that side open: the width of 1000 is cut to 700, while the height of 300
    // passes.
    window::SetSizeLimits(0, 0, 700, 0);
    window::SetClientSize(1000, 300);
    std::vector<Event> ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::Resized);
    EXPECT_EQ(ev[0].width, 700);
    EXPECT_EQ(ev[0].height, 300);

    window::SetClientSize(700, 300);   // no change, no record
    EXPECT_TRUE(Drain().empty());

    // The 700 limit does not hold full screen back, and the windowed rectangle must survive it for
    // the return below.
    window::SetFullscreen(true);
    EXPECT_TRUE(window::IsFullscreen());
    ExpectClient(0, 0, 1920, 1080);
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].width, 1920);
    window::SetClientPosition(5, 5);   // a full-screen window stays put
    window::Center();
    ExpectClient(0, 0, 1920, 1080);

    window::SetFullscreen(false);
    ExpectClient(100, 50, 700, 300);
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].height, 300);
}

TEST_F(HeadlessWindow, CursorAndMouse)
{
    window::CreateDesc desc;
    desc.width = 100;
    desc.height = 100;
    desc.centred = false;
    desc.x = 10;
    desc.y = 10;
    ASSERT_TRUE(window::Create(desc));
    EXPECT_EQ(window::GetCursor(), 0);
    window::SetCursor(1);
    EXPECT_EQ(window::GetCursor(), 1);
    window::SetCursor(16);   // not a slot
    EXPECT_EQ(window::GetCursor(), 1);

    window::SetGlobalMouse(30, 40);
    int x, y;
    window::GetGlobalMouse(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    std::vector<Event> ev = Drain();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::MouseMove);
    // Client coordinates are the global point minus the window origin: 30 - 10 and 40 - 10.
    EXPECT_EQ(ev[0].x, 20);
    EXPECT_EQ(ev[0].y, 30);
    window::SetGlobalMouse(500, 500);   // outside the window: no client motion
    EXPECT_TRUE(Drain().empty());
}

TEST(WindowShell, AutomaticChoiceHonoursTheEnvironment)
{
    setenv("PRISMVALE_WINDOW_BACKEND", "headless", 1);
    ASSERT_TRUE(window::Init());
    EXPECT_EQ(window::Kind(), window::ShellKind::Headless);
    // Init calls are not counted: the one Shutdown below undoes both.
    EXPECT_TRUE(window::Init());   // already up
    window::Shutdown();
    EXPECT_FALSE(window::IsInitialised());
    unsetenv("PRISMVALE_WINDOW_BACKEND");

    // Without a shell nothing fails: no window, focus counts as held.
    EXPECT_FALSE(window::Exists());
    EXPECT_TRUE(window::HasFocus());
    Event e;
    EXPECT_FALSE(window::PollEvent(&e));
}

}  // namespace
