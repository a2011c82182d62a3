// The display built-ins of the graphics group over the null device: the output's size and rate,
// a display reset's multisample level and vsync switch, the timing method and sleep margin and
// the cursor in screen coordinates.
#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/IO/Window_Main.h"
#include "tests/Graphics/DisplayFixture.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace {

// Start makes a null device on a single listed display, then the built-ins are registered and
// reached by name through Call. The settings they change are globals, so TearDown puts each back
// for the next test.
class DisplayBuiltins : public DisplayDevice {
protected:
    void SetUp() override
    {
        DisplayDevice::SetUp();
        // The display is listed before Start, so the device finds it when it starts. Its 75
        // differs from the 60 expected of display_get_frequency, so an answer taken from this list
        // would be noticed.
        GfxSetDisplays({GfxDisplay{"Wide", 0, 0, 1600, 900, 75}});
        ASSERT_TRUE(Start(GfxBackend::Null));
        Function_Clear();
        InitGraphicFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        GfxSetDisplays({});
        Window_State().countdown = 0;
        g_MultisampleLevel = 0;
        // Ten is the margin that the timing test expects to find before it sets its own.
        Timing_SetSleepMargin(10);
        DisplayDevice::TearDown();
    }

    // Arguments go in as reals and only the numeric field of the result is returned, so a test
    // compares the number and not the result's kind.
    double Call(const char* name, std::initializer_list<double> numbers = {})
    {
        std::vector<RValue> args;
        for (double x : numbers) args.push_back(RValue_Real(x));
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, int(args.size()), args.data());
        return result.val;
    }
};

TEST_F(DisplayBuiltins, GettersReadTheOutputAndTheRate)
{
    EXPECT_EQ(Call("display_get_width"), 1600);
    EXPECT_EQ(Call("display_get_height"), 900);
    EXPECT_EQ(Call("display_get_frequency"), 60) << "the rate timing uses, until a present finds the monitor's";
    Display_AfterPresent();
    EXPECT_EQ(Call("display_get_frequency"), 60) << "the headless monitor runs at 60";
    EXPECT_EQ(Call("display_get_orientation"), 0);
    EXPECT_EQ(Call("display_set_windows_alternate_sync", {1}), 0);
    EXPECT_EQ(Call("display_set_ui_visibility", {1}), 0);
}

TEST_F(DisplayBuiltins, AResetKeepsASupportedLevelAndIsDueThisFrame)
{
    // The levels below are chosen against this mask of 14, so the test stops here if the device
    // reports another.
    ASSERT_EQ(Graphics_MultisampleMask(), 2u | 4u | 8u);
    // The kept level is what the request shares with the mask: 6 & 14 = 6, 16 & 14 = 0 and 0x102 &
    // 14 = 2.
    struct Case {
        double level, vsync;
        int kept;
        bool vsyncOn;
    } cases[] = {{6, 1, 6, true}, {16, 0, 0, false}, {0x102, 1, 2, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        // Cleared before each call, so that the 1 checked below was set by this reset and not by
        // the previous one.
        Window_State().countdown = 0;
        Call("display_reset", {c.level, c.vsync});
        EXPECT_EQ(g_MultisampleLevel, c.kept) << c.level;
        EXPECT_EQ(Display_Vsync().vsync, c.vsyncOn) << c.level;
        EXPECT_EQ(Window_State().countdown, 1) << "the reset runs at the next frame's start";
    }

    // Six shares bits with the mask, but no target can be made with six samples.
    Call("display_reset", {6, 1});
    // The device's calls are recorded in one growing list; the mark limits the checks to those
    // made by recreating the screen texture.
    const size_t mark = Calls().size();
    RecreateScreenTexture();
    EXPECT_GE(Count("CreateTexture2D", mark), 1u);
    for (size_t i = mark; i < Calls().size(); ++i)
        if (Calls()[i].rfind("CreateTexture2D", 0) == 0) {
            // The space after the number keeps samples=16 from passing as samples=1.
            EXPECT_NE(Calls()[i].find("samples=1 "), std::string::npos) << Calls()[i];
        }
}

TEST_F(DisplayBuiltins, TimingMethodAndSleepMargin)
{
    EXPECT_EQ(Call("display_get_timing_method"), 1) << "vertical blanks are counted by default";
    // The rows run in sequence, since an unknown method must leave the one before it: 2 reads back
    // as 0 after 0, and as 1 after 1.
    struct Case {
        double asked;
        int now;
    } cases[] = {{0, 0}, {2, 0}, {-1, 0}, {1, 1}, {2, 1}};
    for (const Case& c : cases) {
        Call("display_set_timing_method", {c.asked});
        EXPECT_EQ(Call("display_get_timing_method"), c.now) << c.asked;
    }
    EXPECT_EQ(Call("display_get_sleep_margin"), 10);
    Call("display_set_sleep_margin", {4});
    EXPECT_EQ(Call("display_get_sleep_margin"), 4);
    EXPECT_EQ(Timing_GetSleepMargin(), 4) << "one sleep margin for the display and the precise sleep";
}

TEST_F(DisplayBuiltins, TheCursorMovesOnlyWhileTheWindowHasTheFocus)
{
    Call("display_mouse_set", {300, 200});
    EXPECT_EQ(Call("display_mouse_get_x"), 300);
    EXPECT_EQ(Call("display_mouse_get_y"), 200);
    window::testing::HeadlessUserFocus(false);
    // The queue is drained so that the loss of focus has been taken in before the cursor is asked
    // to move. The position must then stay at 300, 200.
    while (window::PollEvent(nullptr)) {}
    Call("display_mouse_set", {10, 20});
    EXPECT_EQ(Call("display_mouse_get_x"), 300);
    EXPECT_EQ(Call("display_mouse_get_y"), 200);
}

}  // namespace
