// The device presents into the window shell's own OpenGL window under an X server of our own:
// the shell's window must have the visual the backend's context was made for.
#include "runner/Graphics/Graphics_DisplayState.h"
#include "runner/Graphics/VertexBuilder.h"
#include "tests/Graphics/DisplayFixture.h"
#include "tests/TestSupport/SystemLeakScope.h"
#include "tests/TestSupport/Xvfb.h"

namespace {

// Takes one frame through the real window path: a private X server, the SDL shell, the device, a
// clear, a pixel read back and a present, then teardown. The order matters: the server must be
// running and the environment variables set before the shell starts, and the window must exist
// before its native handle goes to the device.
TEST(DisplayXvfb, TheEngineStartsAndPresentsIntoTheShellsWindow)
{
    const std::string xvfb = xvfbtest::FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    xvfbtest::XvfbServer server;
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    xvfbtest::EnvValue display("DISPLAY", server.Display());
    xvfbtest::EnvValue driver("SDL_VIDEODRIVER", "x11");
    xvfbtest::EnvValue software("LIBGL_ALWAYS_SOFTWARE", "1");
    SystemLeakScope systemLibraries;
    CaptureConsole log;
    tagIConsole* savedDebug = g_DebugLog;
    g_DebugLog = &log;
    std::vector<std::string> messages;
    dialogs::SetResponder([&](const dialogs::Request& r) {
        messages.push_back(r.prompt);
        return dialogs::Answer{};
    });

    ASSERT_TRUE(window::Init(window::ShellKind::Sdl));
    window::CreateDesc desc;
    desc.width = 320;
    desc.height = 200;
    ASSERT_TRUE(window::Create(desc));
    ASSERT_NE(window::NativeHandle(), nullptr);
    gfxtest::ResetGraphicsState();
    Display_SetTargetSize(0, 0);
    GfxSetBackend(GfxBackend::Window);
    ASSERT_TRUE(GR_D3D_Init(window::NativeHandle(), 320, 200, DISPLAY_FLAG_SHOW_ONCE)) << log.text;
    EXPECT_TRUE(Display_PresentPaces());

    Start_Frame();
    Graphics_Clear(0xFF0000FFu, 1.0f, 0, 1);
    // Read while the frame is still open. Red and blue differ in this colour, so swapped channels
    // would give 0xFFFF0000 and fail.
    EXPECT_EQ(Display_ReadPixel(5, 5), 0xFF0000FFu);
    EXPECT_TRUE(End_Frame(true));
    EXPECT_TRUE(window::IsShown()) << "the first present shows the window";
    // Presents straight on the swap chain with sync interval 0, so the backend's own result code
    // is checked.
    EXPECT_EQ(Display_State().swapChain->Present(0, 0), GFX_OK) << "the window's visual takes the context";
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    // The device goes before the window it presents into.
    Graphics_Shutdown();
    gfxtest::ResetGraphicsState();
    window::Destroy();
    window::Shutdown();
    dialogs::SetResponder(nullptr);
    g_DebugLog = savedDebug;
    server.Stop();
}

}  // namespace
