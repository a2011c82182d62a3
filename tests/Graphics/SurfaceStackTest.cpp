// The surface map and target stack: limits, errors, levels and ids.
#include "runner/Function/Function_Debug.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Graphics/SurfaceFixture.h"

namespace {

using gfxtest::SurfaceTest;
using SurfaceStack = SurfaceTest;

// Checks the rules of the surface map and the target stack: how deep targets may nest, what each
// reset brings back, which misuse raises a message, and how ids and sizes behave. The stack counts
// two things apart: every successful set pushes an entry, but only a change of target takes a new
// render-target level. Most tests go through the built-ins by name to see the messages and return
// values, then read the stack state directly. Entries still pushed when a test ends are popped by
// the fixture's tear-down.
const char* const kLevelsFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
// Differs from the text above only in its capital S, which is how the tests tell the entry limit
// from the level limit.
const char* const kEntriesFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

TEST_F(SurfaceStack, NineDifferentSurfacesFailAtTheNinthWithoutLeavingAnEntry)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Make(4, 4));
    // Each surface differs from the one before, so every set takes a level as well as an entry,
    // and all 8 levels are used up.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Call("surface_set_target", {double(ids[i])}), 1) << i;
    EXPECT_EQ(Raised("surface_set_target", {double(ids[8])}), kLevelsFull);
    // The failed ninth set must undo or avoid its push; otherwise a later reset would pop an entry
    // for a target that was not set.
    EXPECT_EQ(Surface_StackDepth(), 8);
    EXPECT_EQ(Surface_GetTarget(), ids[7]);
    for (int i = 7; i >= 0; --i) {
        ASSERT_EQ(Call("surface_reset_target", {}), 1);
        // Each reset uncovers the surface set before it; at i = 0 nothing is left and the target
        // is -1.
        EXPECT_EQ(Surface_GetTarget(), i ? ids[i - 1] : -1);
    }
    EXPECT_EQ(Texture_CurrentTargetLevel(), 0);
}

TEST_F(SurfaceStack, SeventeenSetsOfOneSurfaceFitAndTheEighteenthFails)
{
    const int32_t id = Make(4, 4);
    for (int i = 0; i < 17; ++i) ASSERT_EQ(Call("surface_set_target", {double(id)}), 1) << i;
    // Only the first set changed the target, so 17 entries share one level and the level limit is
    // not reached.
    EXPECT_EQ(Texture_CurrentTargetLevel(), 1);
    EXPECT_EQ(Raised("surface_set_target", {double(id)}), kEntriesFull);
    EXPECT_EQ(Surface_StackDepth(), 17);
}

TEST_F(SurfaceStack, SettingTheCurrentTargetAgainPushesAnEntryButNoLevel)
{
    const int32_t id = Make(4, 4);
    ASSERT_TRUE(Surface_SetTarget(id));
    // Kept so that the first reset can be shown to leave the same texture bound.
    GPUTexture* target = Texture_GetRenderTarget(0);
    ASSERT_TRUE(Surface_SetTarget(id));
    EXPECT_EQ(Surface_StackDepth(), 2);
    EXPECT_EQ(Texture_CurrentTargetLevel(), 1);
    ASSERT_TRUE(Surface_ResetTarget());
    // This reset pops the entry that took no level, so the target stays; the next one gives up the
    // level and returns to the screen.
    EXPECT_EQ(Texture_CurrentTargetLevel(), 1);
    EXPECT_EQ(Texture_GetRenderTarget(0), target);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Texture_GetRenderTarget(0), Texture_Screen());
}

TEST_F(SurfaceStack, EntriesKeepTheCullingSwitchAndTheGUIPassGetsItsViewBack)
{
    const int32_t id = Make(8, 4);
    GR_SkipCulling = true;
    ASSERT_TRUE(Surface_SetTarget(id));
    // Changed while the target is set, so the reset has to bring back the true saved with the
    // entry.
    GR_SkipCulling = false;
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_TRUE(GR_SkipCulling);
    GR_SkipCulling = false;

    // The GUI pass draws over the whole back buffer whatever view was set before the target.
    Graphics_SetViewport(2, 2, 10, 10);
    // A view unlike the full back buffer, so that getting x = 0 and the full width afterwards
    // shows it was not simply restored.
    Graphics_SetView2D(5, 5, 10, 10, 0);
    g_InGUIPass = true;
    ASSERT_TRUE(Surface_SetTarget(id));
    ASSERT_TRUE(Surface_ResetTarget());
    g_InGUIPass = false;
    EXPECT_EQ(Graphics_GetViewport().width, GR_D3D_BackBufferWidth);
    EXPECT_EQ(Graphics_GetViewport().x, 0);
    EXPECT_EQ(GR_ViewArea.x, 0);
    EXPECT_EQ(GR_ViewArea.width, float(GR_D3D_BackBufferWidth));
    // Outside it the view set before comes back.
    Graphics_SetView2D(5, 5, 10, 10, 0);
    ASSERT_TRUE(Surface_SetTarget(id));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(GR_ViewArea.x, 5);
    EXPECT_EQ(GR_ViewArea.width, 10);
}

TEST_F(SurfaceStack, ErrorsOfTheStackAndTheMap)
{
    const int32_t id = Make(4, 4);
    EXPECT_EQ(Raised("surface_reset_target", {}), "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    // With errors suppressed the same unbalanced reset returns 0 instead of raising. The switch
    // goes back to 0 at once because the checks below need their messages.
    g_SuppressErrors = 1;
    EXPECT_EQ(Call("surface_reset_target", {}), 0);
    g_SuppressErrors = 0;
    EXPECT_EQ(Raised("surface_set_target", {double(id + 100)}), "Trying to set a surface target that does not exist.");
    // One bad dimension is enough: the width is 0 while the height of 4 is fine.
    EXPECT_EQ(Raised("surface_create", {0, 4}),
              "Can't create a surface with either a width or height with a value less than or equal to zero");
    EXPECT_EQ(Raised("surface_create_ext", {4, 4, 0}), "surface_create_ext() not supported");
    EXPECT_EQ(Raised("draw_surface", {double(id + 100), 0, 0}), "Trying to use non-existing surface.");
    EXPECT_EQ(Raised("draw_surface_part", {double(id + 100), 0, 0, 1, 1, 0, 0}), "Trying to use non-existing surface.");
    EXPECT_EQ(Raised("surface_getpixel", {double(id + 100), 0, 0}), "Trying to use non-existing surface.");
    EXPECT_EQ(Raised("surface_resize", {double(id + 100), 8, 8}), "Surface does not exist");

    // A surface on the stack may be neither freed nor resized, and the last check shows the
    // refused free left it in the map.
    ASSERT_TRUE(Surface_SetTarget(id));
    EXPECT_EQ(Raised("surface_free", {double(id)}),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(Raised("surface_resize", {double(id), 8, 8}),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
              "surface stack.");
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Call("surface_exists", {double(id)}), 1);
}

TEST_F(SurfaceStack, IdsAreNeverReusedAndSizesFollowResizes)
{
    const int32_t first = Make(4, 4);
    Call("surface_free", {double(first)});
    EXPECT_EQ(Call("surface_exists", {double(first)}), 0);
    const int32_t second = Make(8, 2);
    // The freed id is not handed out again, so a stale id held by a game cannot come to mean
    // another surface.
    EXPECT_GT(second, first);
    EXPECT_EQ(Call("surface_get_width", {double(second)}), 8);
    // Asking the size of a freed surface gives -1 and raises nothing.
    EXPECT_EQ(Call("surface_get_height", {double(first)}), -1);
    EXPECT_EQ(Call("surface_resize", {double(second), 16, 3}), 1);
    EXPECT_EQ(Surface_GetWidth(second), 16);
    EXPECT_EQ(Surface_GetHeight(second), 3);
    // The freed surface is gone from the count, and resizing kept the same entry.
    EXPECT_EQ(Surface_Count(), 1);
    Surface_FreeAll();
    EXPECT_EQ(Surface_Count(), 0);
    // The id counter runs on even after the whole map is emptied.
    EXPECT_GT(Make(1, 1), second);
}

TEST_F(SurfaceStack, ApplicationSurfaceResizeChecksItsSizeAndIsOnlyRecorded)
{
    const int32_t app = Make(4, 4);
    Surface_SetApplicationId(app);
    // 9000 is refused as a width although the height of 100 is accepted just below.
    EXPECT_EQ(Raised("surface_resize", {double(app), 9000, 100}), "Invalid surface dimensions");
    EXPECT_EQ(Call("surface_resize", {double(app), 100, 50}), 1);
    int32_t w = 0, h = 0;
    // The request for 100 by 50 is held until it is taken here; the surface itself is still 4 wide
    // afterwards.
    ASSERT_TRUE(Surface_TakeApplicationResize(&w, &h));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(Surface_GetWidth(app), 4);
    // Only a forced free takes the application surface.
    Surface_Free(app, false);
    EXPECT_TRUE(Surface_Exists(app));
    Surface_Free(app, true);
    EXPECT_FALSE(Surface_Exists(app));
}

TEST_F(SurfaceStack, AnApplicationResizeLeftPendingByOneGameIsDroppedWhenTheNextStarts)
{
    const int32_t app = Make(4, 4);
    Surface_SetApplicationId(app);
    EXPECT_EQ(Call("surface_resize", {double(app), 320, 180}), 1);
    // Drops the pending 320 by 180 request, so there is nothing to take and the call returns
    // false.
    Room_ResetDrawSettings();
    int32_t w = 0, h = 0;
    EXPECT_FALSE(Surface_TakeApplicationResize(&w, &h));
    Surface_Free(app, true);
}

TEST_F(SurfaceStack, FreeAllResetsTheTargetAndEmptiesTheMap)
{
    const int32_t id = Make(4, 4);
    ASSERT_TRUE(Surface_SetTarget(id));
    // Called with the target still set: the stack has to be unwound to the screen too, or the
    // bound target would be a surface that no longer exists.
    Surface_FreeAll();
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Texture_GetRenderTarget(0), Texture_Screen());
    EXPECT_EQ(Call("surface_exists", {double(id)}), 0);
    // The application id is cleared as well, so it cannot name a surface that has been freed.
    EXPECT_EQ(Surface_GetApplicationId(), SURFACE_NO_APPLICATION);
}

// At namespace scope because the hook lambda captures nothing and so cannot reach a local of the
// test.
std::vector<std::pair<int, std::string>> s_queued;

TEST_F(SurfaceStack, CreateResizeAndFreeQueueGraphicsEventsForTheDebugger)
{
    s_queued.clear();
    // The text is copied into a string, so it need not outlive the call.
    Debug_SetQueueEventHook([](int kind, const char* text) { s_queued.emplace_back(kind, text); });
    Console_SetNewFormatGame(true);
    // Saved because the header is global and later tests would otherwise see the changed flag.
    const uint8_t flag = g_GameHeader.debugFlag;
    g_GameHeader.debugFlag = 0;
    const int32_t id = Make(4, 3);
    Call("surface_resize", {double(id), 8, 2});
    Call("surface_free", {double(id)});
    const std::string n = std::to_string(id);
    // Comparing whole vectors checks the order too, and that no further event was queued.
    EXPECT_EQ(s_queued, (std::vector<std::pair<int, std::string>>{{4, "Create 4x3 surface (id " + n + ")"},
                                                                   {4, "Resize surface to 8x2 (id " + n + ")"},
                                                                   {4, "Free surface (id " + n + ")"}}));
    g_GameHeader.debugFlag = flag;
    Console_SetNewFormatGame(false);
    Debug_SetQueueEventHook(nullptr);
}

}  // namespace
