// The game window over the headless shell: creation and fitting, cursor, limits, colour,
// monitors, clipboard and the window procedure's requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/OS_Pause.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/IO/Window_Dialogs.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

namespace wt = window::testing;

// Runs the window code against a headless shell whose displays, decoration and user actions the
// tests control. The shell, options, header and log consoles are global, so SetUp replaces them
// and TearDown puts them back.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell is shut down first so that Init starts a new one on the reset world, whatever
        // ran before.
        window::Shutdown();
        wt::ResetHeadlessWorld();
        ASSERT_TRUE(window::Init(window::ShellKind::Headless));
        Options_Reset();
        // The header is saved as a whole copy, which lets tests overwrite its flags and name
        // freely.
        m_header = g_GameHeader;
        m_memory = g_MemoryLog;
        m_release = g_ReleaseLog;
        g_MemoryLog = &memory;
        g_ReleaseLog = &release;
        g_GameHeader.displayName = "Prism Test";
        g_GameHeader.infoFlags = GAME_INFO_SHOW_CURSOR;
        Window_ResetInputState();
        Display_Mapping() = DisplayMapping();
    }
    void TearDown() override
    {
        // Drains events that a test left queued, so that they cannot reach the next test's window.
        while (window::PollEvent(nullptr)) {}
        Window_Destroy();
        Window_ResetState();
        Display_Mapping() = DisplayMapping();
        OS_ResetPause();
        wt::ResetHeadlessWorld();
        // The hook is global too, and the monitor test leaves its own installed.
        Window_SetVisibleRectsPassHook(nullptr);
        Options_Reset();
        g_GameHeader = m_header;
        // The capture consoles are members of the fixture, so the global log pointers must stop
        // pointing at them before it is destroyed. This comes after the window teardown, so
        // anything logged there is still captured.
        g_MemoryLog = m_memory;
        g_ReleaseLog = m_release;
    }

    // The window over the headless shell (a destroyed window takes the shell with it).
    static bool Make(int w, int h)
    {
        window::Init(window::ShellKind::Headless);
        return Window_Create(w, h);
    }

    // Creates the window and pumps what its creation reported.
    void Create(int w = 640, int h = 480)
    {
        // A failed assertion ends this helper, not the test that called it.
        ASSERT_TRUE(Make(w, h));
        Window_PumpMessages();
    }

    // Runs the frame loop's countdown step n times; answers the back-buffer widths seen.
    std::vector<int> Frames(int n)
    {
        std::vector<int> widths;
        // Entry i is the width after i + 1 steps, so a countdown of 10 that runs out shows its
        // effect at index 9.
        for (int i = 0; i < n; ++i) {
            Display_FrameCountdown();
            Window_PumpMessages();
            widths.push_back(Display_Mapping().backBufferWidth);
        }
        return widths;
    }

    CaptureConsole memory, release;

private:
    GameHeader m_header;
    tagIConsole* m_memory = nullptr;
    tagIConsole* m_release = nullptr;
};

// With the aspect kept, both sides shrink by one factor and the result is cut to whole pixels:
// 800x1200 on a 1024 high screen gives 800 * 1024 / 1200 = 682. A framed window loses caption and
// two frame edges first, 16 + 2 * 4 = 24, leaving 1000 rows, so 500x1250 becomes 400x1000.
TEST_F(WindowTest, CreationFitsTheHeaderSizeToTheScreen)
{
    struct Case {
        const char* name;
        int screenW, screenH, caption, frame;
        uint32_t flags;
        int w, h, wantW, wantH;
    };
    const Case cases[] = {
        {"wider than the screen, keeping the aspect", 1280, 1024, 0, 0, GAME_INFO_KEEP_ASPECT, 1920, 1080, 1280, 720},
        {"taller, borderless, keeping the aspect", 1280, 1024, 16, 4, GAME_INFO_KEEP_ASPECT | GAME_INFO_BORDERLESS,
         800, 1200, 682, 1024},
        {"taller, framed: the decoration is not usable", 1280, 1024, 16, 4, GAME_INFO_KEEP_ASPECT, 500, 1250, 400,
         1000},
        {"taller, framed, aspect not kept", 1280, 1024, 16, 4, 0, 500, 1250, 500, 1000},
        {"wider, aspect not kept", 1280, 1024, 0, 0, 0, 1920, 1080, 1280, 1024},
        {"fits", 1920, 1080, 16, 4, GAME_INFO_KEEP_ASPECT, 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wt::SetHeadlessDisplays({window::Rect{0, 0, c.screenW, c.screenH}});
        wt::SetHeadlessDecoration(c.caption, c.frame);
        g_GameHeader.infoFlags = c.flags;
        ASSERT_TRUE(Make(c.w, c.h));
        int x = 0, y = 0, w = 0, h = 0;
        window::GetClientRect(&x, &y, &w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // The default size stays as requested, while the back buffer takes the fitted size.
        EXPECT_EQ(Window_State().defaultWidth, c.w);
        EXPECT_EQ(Display_Mapping().backBufferWidth, c.wantW);
        // Centred as a whole, frame included.
        const int outerH = h + ((c.flags & GAME_INFO_BORDERLESS) ? 0 : c.caption + 2 * c.frame);
        // y is the top of the client area, so caption and one frame edge are taken off to reach
        // the outer top. In the case that fits, the outer height is 480 + 24 = 504 and the outer
        // top (1080 - 504) / 2 = 288.
        EXPECT_EQ(y - ((c.flags & GAME_INFO_BORDERLESS) ? 0 : c.caption + c.frame), (c.screenH - outerH) / 2);
        Window_Destroy();
    }
}

// Borderless wins over resizable when both flags are set. The cursor needs both the header flag
// and the option; lacking either, creation selects constant -1, which is slot 1.
TEST_F(WindowTest, CreationSetsStyleCaptionClassIconAndCursor)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool showCursorOption;
        uint32_t style;
        int cursorConstant, cursorSlot;
    };
    const Case cases[] = {
        {"fixed, cursor shown", GAME_INFO_SHOW_CURSOR, true, WINDOW_STYLE_FIXED, 0, 0},
        {"resizable", GAME_INFO_SHOW_CURSOR | GAME_INFO_RESIZABLE, true, WINDOW_STYLE_RESIZABLE, 0, 0},
        {"borderless", GAME_INFO_SHOW_CURSOR | GAME_INFO_BORDERLESS | GAME_INFO_RESIZABLE, true, WINDOW_STYLE_POPUP, 0,
         0},
        {"cursor hidden by the header", 0, true, WINDOW_STYLE_FIXED, -1, 1},
        {"cursor hidden by the options", GAME_INFO_SHOW_CURSOR, false, WINDOW_STYLE_FIXED, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GameHeader.infoFlags = c.flags;
        // The option is written both ways because its flag persists from one case to the next.
        if (c.showCursorOption) g_Options.flags |= OPTION_SHOW_CURSOR;
        else g_Options.flags &= ~OPTION_SHOW_CURSOR;
        ASSERT_TRUE(Make(640, 480));
        EXPECT_EQ(Window_State().style, c.style);
        EXPECT_EQ(Window_GetCursor(), c.cursorConstant);
        const wt::HeadlessView view = wt::HeadlessWindow();
        EXPECT_EQ(view.cursorSlot, c.cursorSlot);
        EXPECT_EQ(view.title, "Prism Test");
        EXPECT_STREQ(Window_GetCaption(), "Prism Test");
        EXPECT_EQ(view.className, "QBCraftloomQB");
        EXPECT_TRUE(view.hasIcon);
        EXPECT_EQ(Window_Handle(), nullptr) << "the headless shell has no platform window";
        Window_Destroy();
    }
}

TEST_F(WindowTest, FullScreenFlagStartsFullScreenAndKeepsTheDefaultSizeAsWindowedSize)
{
    // The flag replaces the whole set, so the cursor flag is repeated here.
    g_GameHeader.infoFlags = GAME_INFO_SHOW_CURSOR | GAME_INFO_FULLSCREEN;
    Create(800, 600);
    EXPECT_TRUE(window::IsFullscreen());
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(Window_State().savedWidth, 800);
    EXPECT_EQ(Window_State().savedHeight, 600);
    EXPECT_EQ(Window_State().style, WINDOW_STYLE_FIXED) << "the windowed style is kept for the way back";
    // The first frame resets the display into full screen at the screen's size.
    Frames(1);
    EXPECT_TRUE(Display_ModeState().fullscreenActive);
    EXPECT_EQ(Display_Mapping().backBufferWidth, 1920);
    Window_SetFullscreen(false);
    // Leaving full screen is applied through the countdown, so the window and back buffer are
    // checked after ten frames, not straight after the request.
    Frames(10);
    EXPECT_FALSE(window::IsFullscreen());
    EXPECT_EQ(Window_GetWidth(), 800);
    EXPECT_EQ(Display_Mapping().backBufferHeight, 600);
}

// Going full screen, the window system resizes the window to the display as a user's resize
// would come; leaving full screen must still give the windowed size, placed on the screen.
TEST_F(WindowTest, TheWindowSystemsFullScreenResizeIsNoWindowedSize)
{
    Create(640, 480);
    Window_SetFullscreen(true);
    Frames(10);
    ASSERT_TRUE(Display_ModeState().fullscreenActive);
    window::Rect screen;
    ASSERT_TRUE(window::DisplayBounds(0, &screen));
    window::Event resized;
    resized.type = window::EventType::Resized;
    resized.width = screen.width;
    resized.height = screen.height;
    // Marked as the user's, this event looks like a drag to the screen's size. Taken at face
    // value, it would replace the 640x480 to return to.
    resized.byUser = true;
    Window_Proc(resized);
    // Eleven steps outlast a countdown of 10, so a reset wrongly armed by the event would have
    // been applied before full screen is left.
    Frames(11);
    Window_SetFullscreen(false);
    Frames(10);
    EXPECT_FALSE(window::IsFullscreen());
    EXPECT_EQ(Display_Mapping().backBufferWidth, 640);
    EXPECT_EQ(Display_Mapping().backBufferHeight, 480);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(window::GetClientRect(&x, &y, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(x >= screen.x && y >= screen.y && x + w <= screen.x + screen.width && y + h <= screen.y + screen.height)
        << "on the screen: " << x << ", " << y;
}

TEST_F(WindowTest, ARefusedWindowIsLogged)
{
    wt::SetHeadlessRefusesWindows(true);
    // Uses Make directly because Create asserts success.
    EXPECT_FALSE(Make(640, 480));
    EXPECT_NE(memory.text.find("Failed to create mainwindow\n"), std::string::npos);
    EXPECT_EQ(Window_Handle(), nullptr);
}

// Several constants share a slot, such as -12 and -21 on slot 10, so the stored constant and the
// shape are checked separately.
TEST_F(WindowTest, CursorConstantsSelectTheirSlots)
{
    Create();
    struct Case {
        int32_t constant, slot;
    };
    const Case cases[] = {
        {0, 0},   {-2, 0},   {-1, 1},   {-5, 1},   {-3, 2},   {-4, 3},   {-6, 4},   {-7, 5},
        {-8, 6},  {-9, 7},   {-10, 8},  {-11, 9},  {-12, 10}, {-21, 10}, {-13, 11}, {-18, 11},
        {-19, 12}, {-22, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constant);
        // Starts from a different constant, since selecting the current one again would prove
        // nothing.
        Window_SetCursor(c.constant == 0 ? -3 : 0);
        Window_SetCursor(c.constant);
        EXPECT_EQ(Window_GetCursor(), c.constant);
        EXPECT_EQ(wt::HeadlessWindow().cursorSlot, c.slot);
    }
    // Outside the table: stored, the shape stays.
    for (int32_t constant : {-20, -23, 1, 5}) {
        // Slot 2 is set first, so finding it afterwards shows that the unknown constant did not
        // touch the shape. -20 is a gap inside the table's range, not a value beyond its end.
        Window_SetCursor(-3);
        Window_SetCursor(constant);
        EXPECT_EQ(Window_GetCursor(), constant);
        EXPECT_EQ(wt::HeadlessWindow().cursorSlot, 2);
    }
}

TEST_F(WindowTest, ACursorHiddenByTheOptionsStaysHidden)
{
    g_Options.flags &= ~OPTION_SHOW_CURSOR;
    Create();
    // The constant is still stored for Window_GetCursor, but the shape stays on slot 1.
    Window_SetCursor(-2);
    EXPECT_EQ(Window_GetCursor(), -2);
    EXPECT_EQ(wt::HeadlessWindow().cursorSlot, 1);
}

TEST_F(WindowTest, LimitsColourAndPointer)
{
    Create(640, 480);
    Window_SetMaxWidth(800);
    Window_SetMinHeight(100);
    EXPECT_EQ(wt::HeadlessWindow().maxWidth, 800);
    EXPECT_EQ(wt::HeadlessWindow().minHeight, 100);
    // The limit holds while the user drags the frame.
    wt::HeadlessUserResize(1000, 700);
    EXPECT_EQ(Window_GetWidth(), 800);

    Window_SetColour(0x123456);
    EXPECT_EQ(Window_GetColour(), 0x123456u);
    // The getter drops the top byte, while the stored colour has it forced to FF.
    Window_SetColour(0xAB654321u);
    EXPECT_EQ(Window_GetColour(), 0x654321u);
    EXPECT_EQ(Window_State().colour, 0xFF654321u);

    // The position is relative to the window, and the pointer ends up at the window's origin plus
    // the offset.
    const int x = Window_GetX(), y = Window_GetY();
    Window_SetMousePosition(10, 20);
    int mx = 0, my = 0;
    window::GetGlobalMouse(&mx, &my);
    EXPECT_EQ(mx, x + 10);
    EXPECT_EQ(my, y + 20);
    wt::HeadlessUserFocus(false);
    // The focus loss must be pumped before the next call, so that the window code knows of it.
    Window_PumpMessages();
    Window_SetMousePosition(50, 60);
    window::GetGlobalMouse(&mx, &my);
    EXPECT_EQ(mx, x + 10) << "without focus the pointer stays";
}

// A monitor fills eight numbers: the corners of the visible part, then the monitor's own corners.
// The second monitor spans 1920 to 1920 + 1280 = 3200. A rectangle that misses it gives four zeros
// followed by those bounds.
TEST_F(WindowTest, VisibleRectsCoverEveryMonitor)
{
    wt::SetHeadlessDisplays({window::Rect{0, 0, 1920, 1080}, window::Rect{1920, 0, 1280, 1024}});
    std::vector<double> rects;
    ASSERT_EQ(Window_GetVisibleRects(100, 200, 1000, 900, &rects), 2);
    const std::vector<double> want = {100, 200, 1000, 900, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024};
    EXPECT_EQ(rects, want);
    // The rectangle straddles both monitors and is cut at 1920 between them. Its bottom of 1100 is
    // cut to 1080 on the first and 1024 on the second.
    ASSERT_EQ(Window_GetVisibleRects(1800, 1000, 2000, 1100, &rects), 2);
    const std::vector<double> across = {1800, 1000, 1920, 1080, 0, 0, 1920, 1080,
                                        1920, 1000, 2000, 1024, 1920, 0, 3200, 1024};
    EXPECT_EQ(rects, across);
    // A monitor removed between the passes leaves its block zero.
    Window_SetVisibleRectsPassHook([] { wt::SetHeadlessDisplays({window::Rect{0, 0, 1920, 1080}}); });
    // The count of 2 was taken before the hook removed a monitor, so both it and the size of the
    // result stay as they were.
    ASSERT_EQ(Window_GetVisibleRects(100, 200, 1000, 900, &rects), 2);
    EXPECT_EQ(rects, (std::vector<double>{100, 200, 1000, 900, 0, 0, 1920, 1080, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The last character takes four UTF-8 bytes, which a conversion limited to 16-bit characters would
// damage. Setting an empty string leaves the clipboard without text.
TEST_F(WindowTest, ClipboardRoundTrips)
{
    Clipboard_SetText("smile \xF0\x9F\x98\x80");
    EXPECT_TRUE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "smile \xF0\x9F\x98\x80");
    Clipboard_SetText("");
    EXPECT_FALSE(Clipboard_HasText());
    EXPECT_EQ(Clipboard_GetText(), "");
}

TEST_F(WindowTest, RestoreAndMaximiseArmOnlyWhenIdleAndNotTheFirst)
{
    Create(640, 480);
    WindowState& s = Window_State();
    wt::HeadlessUserMaximise();
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 0) << "the first one is the window system's own";
    wt::HeadlessUserRestore();
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 10);
    EXPECT_EQ(s.pendingWidth, 640);
    EXPECT_TRUE(s.keepPosition);
    // Set by hand to a value other than 10, so that a wrongly armed reset would show as a jump
    // back to 10.
    s.countdown = 5;
    wt::HeadlessUserMaximise();
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 5) << "not while a reset counts down";
    EXPECT_EQ(s.pendingWidth, 640);
    s.countdown = 0;
    Window_SetFullscreen(true);
    // Zeroed again after the request, so the idle condition holds and full screen is what keeps
    // the restore from arming.
    s.countdown = 0;
    wt::HeadlessUserRestore();
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 0) << "not in full screen";
}

TEST_F(WindowTest, ADragReArmsWithKeepPositionAndAppliesOnce)
{
    Create(640, 480);
    WindowState& s = Window_State();
    wt::HeadlessUserResize(700, 500);
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 10);
    // Uses up three of the ten steps, which makes the return to 10 after the next resize visible.
    Frames(3);
    wt::HeadlessUserResize(720, 510);
    Window_PumpMessages();
    EXPECT_EQ(s.countdown, 10) << "every step of the drag re-arms";
    EXPECT_EQ(s.pendingWidth, 720);
    EXPECT_TRUE(s.keepPosition);
    const int x = Window_GetX();
    // The size is applied on the tenth step: index 8 still has the old 640, index 9 the new 720.
    const std::vector<int> widths = Frames(10);
    EXPECT_EQ(widths[8], 640);
    EXPECT_EQ(widths[9], 720);
    EXPECT_EQ(Window_GetX(), x) << "kept where the user put it";
    EXPECT_EQ(Display_Mapping().backBufferHeight, 510);

    // Sizes below 1 become 1.
    window::Event e;
    e.type = window::EventType::Resized;
    e.byUser = true;
    // Goes straight to the window procedure with no size filled in, bypassing the shell's own
    // resize handling.
    Window_Proc(e);
    EXPECT_EQ(s.pendingWidth, 1);
    EXPECT_EQ(s.pendingHeight, 1);
}

TEST_F(WindowTest, AltEnterTogglesOnlyWhenAllowed)
{
    Create();
    window::Event e;
    e.type = window::EventType::SysKeyMenu;
    // 13 is the carriage return code, which stands for Enter. The toggle changes the request at
    // once, so no frames are run between the checks.
    e.codePoint = 13;
    Window_Proc(e);
    EXPECT_TRUE(Window_GetFullscreen());
    Window_Proc(e);
    EXPECT_FALSE(Window_GetFullscreen());
    g_Options.flags &= ~OPTION_ALLOW_FULLSCREEN_TOGGLE;
    Window_Proc(e);
    EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(WindowTest, FocusInFullScreen)
{
    Create();
    WindowState& s = Window_State();
    // Asked for but not active: regaining the focus re-arms the reset.
    s.fullscreenRequest = true;
    wt::HeadlessUserFocus(false);
    wt::HeadlessUserFocus(true);
    Window_PumpMessages();
    EXPECT_NE(release.text.find("Trying to reset display as we're not in fullscreen\n"), std::string::npos);
    EXPECT_EQ(s.countdown, 10);
    // Lets the countdown finish, because the minimise and restore steps below need full screen to
    // be active, not just requested.
    Frames(10);
    ASSERT_TRUE(Display_ModeState().fullscreenActive);
    // Active: deactivation minimises, activation restores.
    wt::HeadlessUserFocus(false);
    Window_PumpMessages();
    EXPECT_TRUE(wt::HeadlessWindow().minimised);
    wt::HeadlessUserFocus(true);
    Window_PumpMessages();
    EXPECT_FALSE(wt::HeadlessWindow().minimised);
}

TEST_F(WindowTest, BringToFrontRaisesTheWindow)
{
    Create();
    // A single call must both reach the shell as a raise and leave the window shown.
    Window_BringToFront();
    EXPECT_EQ(wt::HeadlessWindow().raised, 1);
    EXPECT_TRUE(window::IsShown());
}

}  // namespace
