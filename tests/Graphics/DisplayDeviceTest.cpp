// The device's start-up, the frame bracket, device-loss recovery and the vsync pacing, run
// through the engine's own start-up over the headless window shell.
#include "platform/dialogs/Dialogs.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTesting.h"
#include "runner/Base/Profiler.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Code/RefArray.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Graphics/DisplayFixture.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST_F(DisplayDevice, StartUpTakesTheSoftwareDriverAndClampsToTheScreen)
{
    // The size asked for exceeds the display in both directions, so width and height must each be
    // cut.
    ASSERT_TRUE(Start(GfxBackend::Headless, 4000, 3000));
    EXPECT_NE(log.text.find("DirectX11: Using warp device\n"), std::string::npos) << log.text;
    EXPECT_EQ(GR_D3D_BackBufferWidth, 1920) << "the default display is the target";
    EXPECT_EQ(GR_D3D_BackBufferHeight, 1080);
    EXPECT_NE(Texture_Screen(), nullptr);
    EXPECT_TRUE(Display_DeviceReady());
    EXPECT_TRUE(messages.empty());
}

// The refusal is set before Start, because the feature level is settled while the device is made.
// Start must then succeed at another level without showing a message.
TEST_F(DisplayDevice, ARuntimeWithoutTheNewestLevelGetsTheSixOthers)
{
    GfxTesting_RefuseLevel11_1(true);
    ASSERT_TRUE(Start(GfxBackend::Null));
    EXPECT_NE(GR_D3D_FeatureLevel, GfxFeatureLevel::Level_11_1);
    EXPECT_TRUE(messages.empty()) << "the first refusal is not a failure";
}

TEST_F(DisplayDevice, TheFirstPresentationShowsTheWindow)
{
    // The shows field counts how often the window was shown after two presented frames. It is 10
    // and not 20 without the flag, so the second presentation adds none.
    struct Case {
        uint32_t flags;
        int shows;
    } cases[] = {{0, 10}, {DISPLAY_FLAG_SHOW_ONCE, 1}};
    for (const Case& c : cases) {
        // A fresh window starts hidden and with its own count, so the second row does not inherit
        // the shows of the first.
        window::Destroy();
        window::Create(window::CreateDesc());
        ASSERT_TRUE(Start(GfxBackend::Null, 320, 200, c.flags));
        EXPECT_FALSE(window::IsShown());
        Start_Frame();
        End_Frame(true);
        Start_Frame();
        End_Frame(true);
        EXPECT_TRUE(window::IsShown());
        EXPECT_EQ(window::testing::HeadlessWindow().shows, c.shows) << c.flags;
        Graphics_Shutdown();
    }
}

// One frame is followed through the bracket: drawing goes to the screen target, then the end
// copies it with a single strip and presents. The recorded device calls after each mark show what
// a step did.
TEST_F(DisplayDevice, TheBracketDrawsIntoTheScreenTargetAndBlitsItOnce)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(Texture_GetRenderTarget(0), Texture_Screen());
    size_t mark = Calls().size();
    Start_Frame();
    EXPECT_EQ(Calls().size(), mark) << "a second start changes nothing";

    const uint32_t frames = Graphics_FrameCounter();
    // The matrix scales by 2 and moves by 5, 6. An identity left behind by the blit would
    // therefore not pass for the restored one.
    float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1}, after[16];
    Matrix_Set(MATRIX_WORLD, world);
    mark = Calls().size();
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(Count("Draw 4 ", mark), 1u) << "one strip copies the screen target";
    EXPECT_EQ(Count("Present", mark), 1u);
    Matrix_Get(MATRIX_WORLD, after);
    EXPECT_TRUE(std::equal(world, world + 16, after)) << "the blit puts the matrices back";
    EXPECT_EQ(Graphics_FrameCounter(), frames + 1);

    Start_Frame();
    mark = Calls().size();
    End_Frame(false);
    EXPECT_EQ(Count("Present", mark), 0u) << "a frame not presented is only paced";
    // The counter moves on for the frame that was not presented too, which makes two since it was
    // read.
    EXPECT_EQ(Graphics_FrameCounter(), frames + 2);
}

TEST_F(DisplayDevice, TheScreenCopyCullsNoFaces)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    Start_Frame();
    // The game's own culling must not reach the copy.
    StateManager_SetRenderState(GPU_RS_CULLMODE, 2);
    // Applying now gets the game's culling state made before the mark, so a rasterizer state
    // created after it belongs to the copy.
    StateManager_Apply(true);
    const size_t mark = Calls().size();
    End_Frame(true);
    std::string rasterizer;
    // The search stops at the copy's own draw and keeps the last rasterizer state created before
    // it. If none was created the string stays empty and the check fails.
    for (size_t i = mark; i < Calls().size() && Calls()[i].rfind("Draw 4 ", 0) != 0; ++i)
        if (Calls()[i].rfind("CreateRasterizerState", 0) == 0) rasterizer = Calls()[i];
    const std::string none = "cull=" + std::to_string(unsigned(GfxCull::None)) + " ";
    EXPECT_NE(rasterizer.find(none), std::string::npos) << "the copy's rasterizer: " << rasterizer;
}

TEST_F(DisplayDevice, TheScreenCopyRemakesOnlyTheStateObjectsItChanged)
{
    // Linear filtering, so that the point filter set below is a change.
    ASSERT_TRUE(Start(GfxBackend::Null, 320, 200, DISPLAY_FLAG_LINEAR_FILTER));
    // Two whole frames run first, so that the objects for both the game's state and the copy's
    // state already exist when counting begins.
    for (int i = 0; i < 2; ++i) {
        Start_Frame();
        End_Frame(true);
    }
    size_t mark = Calls().size();
    Start_Frame();
    End_Frame(true);
    // Stage 0 takes the copy's filter and gives it back, and the copy blends nothing: every object
    // either side needs was made in the first frames, and is only bound again.
    for (const char* create : {"CreateSamplerState", "CreateBlendState", "CreateDepthStencilState", "CreateRasterizerState"})
        EXPECT_EQ(Count(create, mark), 0u) << create;
    EXPECT_GE(Count("PSSetSamplers", mark), 1u) << "stage 0 still takes the copy's sampler";
    EXPECT_GE(Count("OMSetBlendState", mark), 1u) << "the copy's own blend state is still bound";

    // A sampler changed between saving and restoring the mirror is made again; the others not.
    StateManager_Apply(true);
    // The save, change, apply and restore order matters: the change reaches the device in between,
    // so the restored mirror no longer agrees with it at stage 2. Only that stage may be marked
    // stale, and its flag is the first sampler's shifted by 2.
    StateManager_SaveMirror();
    StateManager_SetSamplerState(2, GPU_SS_MAGFILTER, 0);
    StateManager_Apply(true);
    StateManager_RestoreMirror();
    EXPECT_EQ(StateManager_StaleFlags() & STATE_STALE_SAMPLERS, uint32_t(STATE_STALE_SAMPLER0) << 2);
    // Back to 1, the linear filter that the start-up flag chose, in place of the 0 set above.
    EXPECT_EQ(StateManager_Mirror().sampler[2].v[GPU_SS_MAGFILTER], 1u);
}

TEST_F(DisplayDevice, TheBracketIsProfiledAsTwoPhases)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    Profiler::Init(nullptr, 0);
    Profiler::SetEnabled(true);
    Profiler::BeginFrame();
    Start_Frame();
    End_Frame(true);
    Profiler::EndFrame();
    std::vector<uint8_t> reply;
    ByteVectorReplyWriter writer(reply);
    // The data is written out before the profiler is freed; the checks below read only the bytes
    // in reply.
    Profiler::WriteDebugData(writer);
    Profiler::SetEnabled(false);
    Profiler::Free();
    // A phase's node id is its kind times 100000 plus the phase, so phase 7 of kind 2 would be
    // 200007. The reply is searched as little-endian 32-bit words at every fourth byte, and a
    // shorter tail is left unread.
    auto holds = [&](uint32_t phase) {
        const uint32_t key = uint32_t(kProfilePhase) * 100000u + phase;  // the reply's node id
        for (size_t at = 0; at + 4 <= reply.size(); at += 4)
            if ((uint32_t(reply[at]) | uint32_t(reply[at + 1]) << 8 | uint32_t(reply[at + 2]) << 16 |
                 uint32_t(reply[at + 3]) << 24) == key)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(kPhase_Start_Frame));
    EXPECT_TRUE(holds(kPhase_End_Frame));
}

TEST_F(DisplayDevice, TheEndOfTheGraphicsLayerFreesTheWhitePage)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    // The id is kept in a local, so the check after the shutdown asks about this very page.
    const int white = TexturePage_WhiteId();
    ASSERT_TRUE(TexturePage_Exists(white));
    Graphics_Shutdown();
    EXPECT_FALSE(TexturePage_Exists(white)) << "a restart, or the next game in the process, makes it again";
}

TEST_F(DisplayDevice, WithoutADeviceTheBracketDoesNothing)
{
    // Start has not been called here, so there is no device, and both ends of the bracket must
    // return false instead of touching it.
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
}

// The device is marked as removed in the middle of a frame, so End_Frame has to notice it and
// build a new one. The generation rises by one, the surface hook runs once, and a following frame
// is drawn to prove the new device usable.
TEST_F(DisplayDevice, ADeviceRemovedAtPresentIsMadeAgainInTheSameFrame)
{
    ASSERT_TRUE(Start(GfxBackend::Headless, 64, 32));
    int surfacesFreed = 0;
    // The hook's lambda captures nothing, so it reaches the local counter through this static
    // pointer.
    static int* freed = nullptr;
    freed = &surfacesFreed;
    Display_SetSurfaceFreeHook([] { ++*freed; });
    const uint32_t generation = GR_D3D_DeviceGeneration;
    Start_Frame();
    GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_HUNG);
    End_Frame(true);
    EXPECT_EQ(GR_D3D_DeviceGeneration, generation + 1);
    ASSERT_TRUE(GR_D3D_Device);
    EXPECT_FALSE(GR_D3D_Device->IsRemoved());
    EXPECT_EQ(surfacesFreed, 1);
    ASSERT_NE(Texture_Screen(), nullptr);

    Start_Frame();
    Graphics_Clear(0xFF0000FFu, 1.0f, 0, 1);
    Draw_SetColour(0x00FF00);
    Draw_SetAlpha(1);
    Draw_Rectangle(10, 10, 20, 20, false);
    // Inside the rectangle the pixel is the draw colour with full alpha; the point at 40, 5 lies
    // outside and keeps the red of the clear.
    EXPECT_EQ(Display_ReadPixel(15, 15), 0xFF00FF00u) << "the next frame draws normally";
    EXPECT_EQ(Display_ReadPixel(40, 5), 0xFF0000FFu);
    End_Frame(true);
    // The hook is removed before the test returns, because the counter it writes to is a local.
    Display_SetSurfaceFreeHook(nullptr);
}

// Three failures on one lost device give one message, the first, even though the third has a
// different error code. Making a device opens reporting again, so the same invalid-argument
// failure then brings the count to two.
TEST_F(DisplayDevice, ALostDeviceIsReportedOnceUntilItIsMadeAgain)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_HUNG);
    Graphics_CheckHResult(GFX_ERROR_DEVICE_REMOVED, "g_SwapChain->GetBuffer", "a/b\\Display.cpp", 77);
    Graphics_CheckHResult(GFX_ERROR_DEVICE_REMOVED, "g_SwapChain->GetBuffer", "a/b\\Display.cpp", 78);
    Graphics_CheckHResult(GFX_E_INVALIDARG, "", "x.cpp", 1);
    ASSERT_EQ(messages.size(), 1u);
    char want[256];
    std::snprintf(want, sizeof want,
                  "Win32 function failed: HRESULT: 0x887a0005\n\nCall: g_SwapChain->GetBuffer at line 77 in file "
                  "Display.cpp\nDevice lost - reason: 0x%x\n",
                  unsigned(GFX_ERROR_DEVICE_HUNG));
    EXPECT_EQ(messages[0], want);
    Display_CreateDevice();
    Graphics_CheckHResult(GFX_E_INVALIDARG, "", "x.cpp", 1);
    EXPECT_EQ(messages.size(), 2u) << "a new device reports again";
}

// Here the device's reason is the same code as the error itself. That case goes to the log alone,
// and no message is shown.
TEST_F(DisplayDevice, ARemovalWhoseReasonIsRemovalIsOnlyLogged)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    GR_D3D_Device->MarkRemoved(GFX_ERROR_DEVICE_REMOVED);
    Graphics_CheckHResult(GFX_ERROR_DEVICE_REMOVED, "", "x.cpp", 3);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(log.text.find("Device lost - reason: 0x887a0005"), std::string::npos);
}

TEST_F(DisplayDevice, MultisampleLevelsFollowTheProbedMask)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    EXPECT_EQ(Graphics_MultisampleMask(), 2u | 4u | 8u) << "the null device reaches 8";
    Variable_InitBuiltins();
    RValue aa{};
    ASSERT_TRUE(Variable_GetBuiltin(nullptr, Variable_FindBuiltin("display_aa"), ARRAY_NO_INDEX, &aa));
    // The variable gives the mask as a number: 2 + 4 + 8 = 14.
    EXPECT_EQ(aa.val, 14.0) << "display_aa reads the mask";
    Variable_FreeBuiltins();
    struct Case {
        int asked, kept;
    } cases[] = {{6, 6}, {16, 0}, {0, 0}, {0x104, 4}};
    // A level is kept for the bits it has in the mask: 0x104 & 14 leaves 4, while 16 has none and
    // becomes 0.
    for (const Case& c : cases) {
        Display_SetMultisample(c.asked);
        EXPECT_EQ(g_MultisampleLevel, c.kept) << c.asked;
    }
    // The level is a global that outlives the test, so it is put back to none.
    g_MultisampleLevel = 0;
}

TEST_F(DisplayDevice, AModeApplicationResizesTheSwapChainAndTheScreenTarget)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    // The mode's sizes map the mouse for later suites: they are put back at the end.
    const DisplayMapping savedMapping = Display_Mapping();
    const DisplayModeState savedMode = Display_ModeState();
    Display_Start(320, 200, false);
    // w refers to the live window state, while saved below is a copy; assigning it back at the end
    // undoes every change made through w.
    WindowState& w = Window_State();
    const WindowState saved = w;
    // The pending size is what Display_ApplyMode works from. The swap chain and the screen target
    // must both follow it, or drawing and presenting would disagree on the size.
    w.pendingWidth = 400;
    w.pendingHeight = 300;
    Display_ApplyMode();
    EXPECT_EQ(GR_D3D_BackBufferWidth, 400);
    EXPECT_EQ(GR_D3D_BackBufferHeight, 300);
    ASSERT_NE(Texture_Screen(), nullptr);
    EXPECT_EQ(Texture_Screen()->width, 400);

    // The window code asks for full screen with the windowed size pending.
    w.fullscreenRequest = true;
    w.pendingWidth = 400;
    w.pendingHeight = 300;
    Display_ApplyMode();
    EXPECT_EQ(GR_D3D_BackBufferWidth, 1920) << "full screen takes the display";
    EXPECT_EQ(GR_D3D_BackBufferHeight, 1080);
    EXPECT_TRUE(Display_FullscreenActive());
    w.fullscreenRequest = false;
    // No pending size is set this time, so the 400 has to come from what was kept while full
    // screen was active.
    Display_ApplyMode();
    EXPECT_EQ(GR_D3D_BackBufferWidth, 400) << "windowed mode gets its size back";
    EXPECT_FALSE(Display_FullscreenActive());
    w = saved;
    Display_Mapping() = savedMapping;
    Display_ModeState() = savedMode;
}

TEST_F(DisplayDevice, AResetCountsDownThenAppliesTheModeAndRestoresTheDeviceState)
{
    ASSERT_TRUE(Start(GfxBackend::Null));
    const DisplayMapping savedMapping = Display_Mapping();
    const DisplayModeState savedMode = Display_ModeState();
    const WindowState saved = Window_State();
    const int32_t savedMajor = g_GameHeader.major;
    // The format's major number decides what a reset does to the device state. Blending serves as
    // the probe: 1 means that the defaults came back, 0 that the game's own setting was applied
    // again.
    struct Case {
        int32_t major;
        uint32_t blendAfter;  // blending was switched off before the reset
    } cases[] = {{1, 1}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("major " + std::to_string(c.major));
        g_GameHeader.major = c.major;
        Display_Start(320, 200, false);
        // The mapping is given the back buffer's real size first, since the test enters without
        // the calls that would normally fill it in.
        Display_Mapping().backBufferWidth = GR_D3D_BackBufferWidth;
        Display_Mapping().backBufferHeight = GR_D3D_BackBufferHeight;
        WindowState& w = Window_State();
        w.pendingWidth = 320;
        w.pendingHeight = 200;
        // This first application settles the back buffer at 320 × 200, so that the later change to
        // 400 × 300 can be seen.
        Display_ApplyMode();
        ASSERT_EQ(GR_D3D_BackBufferWidth, 320);
        w.pendingWidth = 400;
        w.pendingHeight = 300;
        // Ten counts as ten calls: the nine in the loop leave 1 and the call after it reaches 0,
        // which applies the mode.
        w.countdown = 10;
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
        for (int frame = 1; frame <= 9; ++frame) {
            Display_FrameCountdown();
            int rw = 0, rh = 0;
            Display_GetRenderSize(&rw, &rh);
            EXPECT_EQ(GR_D3D_BackBufferWidth, 320) << "frame " << frame << " only keeps the pending size";
            EXPECT_EQ(rw, 320) << "the render size stays within the target";
            int x = 0, y = 0, cw = 0, ch = 0;
            window::GetClientRect(&x, &y, &cw, &ch);
            // During the wait the window and the back buffer differ on purpose: 400 wide outside,
            // 320 inside.
            EXPECT_EQ(cw, 400) << "the window keeps the pending size";
        }
        // Checked just before the last count, to show that the waiting frames leave the device
        // state alone and only the reset itself can alter it.
        EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLENDENABLE), 0u);
        Display_FrameCountdown();
        EXPECT_EQ(w.countdown, 0);
        EXPECT_EQ(GR_D3D_BackBufferWidth, 400) << "the tenth frame applies the mode";
        EXPECT_EQ(GR_D3D_BackBufferHeight, 300);
        EXPECT_EQ(GPUState_GetRenderState(GPU_RS_BLENDENABLE), c.blendAfter)
            << "the older format starts the device state afresh; the newer one re-applies its own";
        // The window state is put back after each row so that the second starts like the first;
        // the major number, mapping and mode wait until after the loop.
        Window_State() = saved;
    }
    g_GameHeader.major = savedMajor;
    Display_Mapping() = savedMapping;
    Display_ModeState() = savedMode;
}

TEST_F(DisplayDevice, ADeviceResetForgetsTheStageTexturesAndFiltersAsTheStartUpFlagSays)
{
    // Both start-up filters are tried, each on a device of its own, which is shut down at the end
    // of the pass.
    for (const uint32_t flags : {0u, uint32_t(DISPLAY_FLAG_LINEAR_FILTER)}) {
        SCOPED_TRACE(flags);
        ASSERT_TRUE(Start(GfxBackend::Null, 320, 200, flags));
        const uint32_t linear = flags ? 1 : 0;
        EXPECT_EQ(GPUState_GetSamplerState(0, GPU_SS_MAGFILTER), linear) << "at start-up";
        // The opposite filter is set on purpose, so that the reset has something to undo at every
        // stage.
        GPUState_SetTextureFilterAll(!linear);
        GPUTexture* page = Texture_White();
        SetD3DTexture(0, page);
        SetD3DTexture(3, page);
        GPUState_ResetDevice();
        for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
            EXPECT_EQ(GPUState_GetSamplerState(stage, GPU_SS_MAGFILTER), linear) << stage;
            EXPECT_EQ(GPUState_GetSamplerState(stage, GPU_SS_MINFILTER), linear) << stage;
        }
        EXPECT_EQ(Texture_GetStage(0), nullptr);
        EXPECT_EQ(Texture_GetStage(3), nullptr);
        // The swap counter tells whether a texture was really bound. If the reset had left stage 3
        // remembering the page, setting it again would not raise the count.
        const uint64_t swaps = Texture_SwapCount();
        SetD3DTexture(3, page);
        EXPECT_EQ(Texture_SwapCount(), swaps + 1) << "the texture is bound again, not taken as bound";
        Graphics_Shutdown();
        gfxtest::ResetGraphicsState();
    }
}

TEST(DisplayRefreshRate, TheMonitorsRateCountsWhenItIsMoreThanOnePercentAway)
{
    struct Case {
        float current, composition;
        int frequency;
        float want;
    } cases[] = {
        {60.0f, 60.0f, 59, 59.0f},
        {60.0f, 59.94f, 60, 59.94f},
        {60.0f, 60.0f, 0, 60.0f},
        {60.0f, 144.0f, 144, 144.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Display_ChooseRefreshRate(c.current, c.composition, c.frequency), c.want)
            << c.frequency << " " << c.composition;
}

TEST_F(DisplayDevice, VsyncPacingWithoutVblanksOrWhenLate)
{
    // Time moves on this clock only when the test advances it or the pacing sleeps, so comparing
    // its readings shows whether a sleep took place.
    os::ManualClock clock(1000000);
    Timing_SetClock(&clock);
    ASSERT_TRUE(Start(GfxBackend::Null));
    VsyncState& v = Display_Vsync();

    Display_SetFramePacing(0, 60);
    EXPECT_EQ(Display_ChooseSyncInterval(), 0u);
    EXPECT_EQ(clock.NowMicros(), 1000000) << "no sleep and no wait";

    Display_SetFramePacing(1, 60);
    // At 60 frames a second a frame lasts about 16,667 microseconds, so 40,000 is well past due.
    // The clock must then stand still through the call, because a late frame is not made to sleep.
    clock.Advance(40000);
    EXPECT_EQ(Display_ChooseSyncInterval(), 1u) << "a late frame presents on the next blank";
    EXPECT_EQ(clock.NowMicros(), 1040000);
    // The debt carried over is held to one refresh period in either direction, so one long stall
    // cannot make a long run of frames count as late.
    EXPECT_LE(std::abs(v.debt), int64_t(1000000.0f / v.refreshRate));

    // The debt the late frame left makes the next one late too; the one after is on time, so
    // the pacing sleeps and then finds no output to wait on.
    EXPECT_EQ(Display_ChooseSyncInterval(), 1u);
    EXPECT_EQ(clock.NowMicros(), 1040000);
    EXPECT_EQ(Display_ChooseSyncInterval(), 1u);
    // The advance is the pacing's own sleep; the failed wait for a blank is recorded in the next
    // flag.
    EXPECT_GT(clock.NowMicros(), 1040000);
    EXPECT_TRUE(v.timingFailed);
    EXPECT_NE(log.text.find("Vsync timing not supported in this output configuration - reverting to sleep-based "
                            "timing\n"),
              std::string::npos);
    Display_SetTimingMethod(2);
    // The method still reads 1 after the failed wait, so the fallback to sleeping is held in
    // timingFailed and the chosen method is not overwritten.
    EXPECT_EQ(v.timingMethod, 1) << "an unknown method changes nothing";
}

}  // namespace
