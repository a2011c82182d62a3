// The recorded demo played on the shipped game in a real window: an X server of the test's own,
// the SDL window shell and the window's device on Mesa's software renderer. At a few frames the
// test reads back what the X server shows of the window (not the application surface) and
// compares it with the screen the engine presented in the frame before: on the title, after the
// first room change into the game, on the pause page and after resuming, on the end-of-game card
// and the end page, with the colour editor open, and after full screen is switched off and on
// again. Leaving full screen gives a window of the game's windowed size placed on the screen.
// Then the program itself plays the demo in a window read every quarter second.
// A window manager (openbox) runs on the server: full screen is the window manager's resize.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runner/Run/Run_Main.h"
#include "runner/Sound/Ogg_Thread.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/TestSupport/ShippedProgram.h"
#include "tests/TestSupport/SystemLeakScope.h"
#include "tests/TestSupport/XWindowImage.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

// Harness frames (the record of frame n - 1 played): the window is read in the frame after
// each, before that frame draws.
enum Action { kShow, kOpenEditor, kCloseEditor, kWindowed, kFullScreen };
const struct {
    int frame;
    Action action;
    const char* what;
} kSteps[] = {
    {268, kShow, "the title"},
    {640, kShow, "the game after the first room change"},
    {785, kShow, "the pause page"},
    {812, kShow, "the game after resuming"},
    {4870, kShow, "the end-of-game card"},
    {4912, kShow, "the end page"},
    {4958, kOpenEditor, ""},
    {4962, kShow, "the colour editor open"},
    {4964, kCloseEditor, ""},
    {4966, kWindowed, ""},
    {4980, kShow, "the window after leaving full screen"},
    {4981, kFullScreen, ""},
    {4995, kShow, "the window after full screen again"},
};
// Play after the pause page, up to the end of the game, is not drawn (software rendering of a
// full-screen window would take minutes); the menus' fades move on only as they draw.
constexpr int kUndrawnFrom = 830, kUndrawnTo = 4590;
// The game's windowed size and the X server's screen.
constexpr int kWindowedWidth = 640, kWindowedHeight = 480, kScreenWidth = 1024, kScreenHeight = 768;

std::vector<std::pair<std::string, std::string>> ReadEnvironment(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> settings;
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

// Pixels of the window's image that differ (colour only, beyond the tolerance) from the screen
// presented; -1 when their sizes differ.
int Differing(const xwindow::Image& window, const GameHarness::Image& screen, int tolerance = 8)
{
    if (window.width != screen.width || window.height != screen.height) return -1;
    int differing = 0;
    for (size_t i = 0; i < window.pixels.size(); ++i)
        differing += !goldentest::Near(window.pixels[i] | 0xFF000000u, screen.pixels[i] | 0xFF000000u, tolerance);
    return differing;
}

size_t Colours(const xwindow::Image& image)
{
    std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    return colours.size();
}

// A program on the test's display, ended with the test.
class DisplayClient {
public:
    bool Start(const std::string& program)
    {
        std::string argv0 = program;
        char* argv[] = {argv0.data(), nullptr};
        return posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
    }
    ~DisplayClient()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status;
        waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid = -1;
};

class DemoWindow : public GameHarness {
protected:
    void SetUp() override
    {
        const std::string xvfb = xvfbtest::FindProgram("Xvfb");
        const std::string openbox = xvfbtest::FindProgram("openbox");
        if (xvfb.empty() || openbox.empty()) GTEST_SKIP() << "Xvfb or openbox is not installed (Debian packages xvfb, openbox)";
        ASSERT_TRUE(m_server.Start(xvfb)) << "Xvfb did not start";
        // The shell is chosen when the harness makes its runner.
        for (const auto& [name, value] :
             {std::pair<const char*, std::string>{"DISPLAY", m_server.Display()}, {"SDL_VIDEODRIVER", "x11"},
              {"SDL_AUDIODRIVER", "dummy"}, {"PRISMVALE_WINDOW_BACKEND", "sdl"}})
            m_env.push_back(std::make_unique<xvfbtest::EnvValue>(name, value));
        m_windowManager = std::make_unique<DisplayClient>();
        ASSERT_TRUE(m_windowManager->Start(openbox));
        GameHarness::SetUp();
        m_demo = shipped::BuildDir() + "/demo.raw";
        if (!shipped::Built(shipped::Game()) || !std::filesystem::exists(m_demo))
            GTEST_SKIP() << "the Prismvale target (which writes data.win and demo.raw) is not built";
        for (const auto& [name, value] : ReadEnvironment(goldentest::GoldenPath("../game/data/demo/demo.env")))
            m_env.push_back(std::make_unique<xvfbtest::EnvValue>(name.c_str(), value));
        UseShippedGame();
        OggWorker::SetMode(OggWorkerMode::Manual);
        frameMicros = 1000000 / 60;
        windowDevice = true;
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        GameHarness::TearDown();
        m_windowManager.reset();
        m_env.clear();
        m_server.Stop();
    }

    // The window as the server shows it once it equals the screen presented last (the game's
    // swap and the window manager's resize reach the server on connections of their own), or as
    // it last was.
    xwindow::Image Shown(const Image& screen)
    {
        xwindow::Image window;
        for (int attempt = 0; attempt < 100; ++attempt) {
            window = xwindow::Read(m_server.Display(), "Prismvale");
            if (Differing(window, screen) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return window;
    }

    // First, so that it holds from the set-up to the end of the tear-down.
    SystemLeakScope m_systemLibraries;
    xvfbtest::XvfbServer m_server;
    std::unique_ptr<DisplayClient> m_windowManager;
    std::string m_demo;
    std::vector<std::unique_ptr<xvfbtest::EnvValue>> m_env;
};

TEST_F(DemoWindow, TheWindowShowsEveryPagePresentedAndLeavesFullScreenAtItsOwnSize)
{
    struct Seen {
        xwindow::Image window;
        Image screen;
    };
    std::map<int, Seen> seen;
    for (const auto& step : kSteps)
        if (step.action == kShow) Capture(step.frame);
    arguments = {"-playback", m_demo};
    const int last = std::prev(std::end(kSteps))->frame + 1;
    ::testing::internal::CaptureStdout();
    const int exitCode = Run(last, [&](ksl::Frame& c, int frame) {
        g_DrawEventsEnabled = !(frame >= kUndrawnFrom && frame < kUndrawnTo);
        for (const auto& step : kSteps) {
            if (step.action == kShow && step.frame == frame - 1) {
                seen[step.frame].screen = Captured(step.frame);
                seen[step.frame].window = Shown(seen[step.frame].screen);
            }
            if (step.frame != frame) continue;
            if (step.action == kOpenEditor) ksl::instance_create_depth(c, 0, 0, 0, obj::color_editor_obj);
            if (step.action == kCloseEditor) ksl::instance_destroy(c, obj::color_editor_obj);
            if (step.action == kWindowed || step.action == kFullScreen)
                ksl::window_set_fullscreen(c, step.action == kFullScreen);
        }
    });
    g_DrawEventsEnabled = true;
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exitCode, 0) << output;

    for (const auto& step : kSteps) {
        if (step.action != kShow) continue;
        const Seen& s = seen[step.frame];
        ASSERT_GT(s.screen.width, 0) << step.what << ": the frame was presented";
        ASSERT_GT(s.window.width, 0) << step.what << ": the window is mapped";
        EXPECT_GT(Colours(s.window), 8u) << step.what << ": more than the clear colour";
        EXPECT_EQ(Differing(s.window, s.screen), 0)
            << step.what << ": the window shows the screen presented (window " << s.window.width << " x "
            << s.window.height << ", screen " << s.screen.width << " x " << s.screen.height << ")";
        if (::testing::Test::HasFailure() && !s.window.pixels.empty()) {
            const std::string name = "demo_window_" + std::to_string(step.frame);
            goldentest::WritePng(name + ".window.png", s.window.width, s.window.height, s.window.pixels);
            goldentest::WritePng(name + ".screen.png", s.screen.width, s.screen.height, s.screen.pixels);
        }
    }
    const xwindow::Image& windowed = seen[4980].window;
    EXPECT_EQ(windowed.width, kWindowedWidth);
    EXPECT_EQ(windowed.height, kWindowedHeight);
    EXPECT_TRUE(windowed.x >= 0 && windowed.y >= 0 && windowed.x + windowed.width <= kScreenWidth &&
                windowed.y + windowed.height <= kScreenHeight)
        << "placed on the screen: " << windowed.x << ", " << windowed.y;
}

// The program itself, as the README plays the demo, in the window: read every quarter second
// until its window goes, through the first room change, the pause and the resume. A page's fade
// may show a flat picture (a few colours) for a moment; one that stays flat for a quarter of the
// run (however fast the machine plays it) has lost the game.
TEST_F(DemoWindow, TheProgramsWindowFollowsTheDemo)
{
    StartedChild game = StartInChild([&] {
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"PRISMVALE_SAVE_DIR", saveDir},
                                          {"PRISMVALE_STEAM_DIR", steamDir}, {"PRISMVALE_GFX_BACKEND", "window"},
                                          {"PRISMVALE_MAX_FRAMES", "1000"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}})
            setenv(name, value.c_str(), 1);
        unsetenv("EGL_PLATFORM");
        SystemLeakScope::ForChildProgram();
        alarm(300);
        ExecProgram(shipped::Game(), {"-playback", m_demo});
    });
    std::vector<size_t> colours;
    int flatRun = 0, longestFlatRun = 0;
    for (int attempt = 0; attempt < 2400; ++attempt) {
        const xwindow::Image window = xwindow::Read(m_server.Display(), "Prismvale");
        if (window.width == 0) {
            if (!colours.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        colours.push_back(Colours(window));
        flatRun = colours.back() <= 8 && colours.size() > 4 ? flatRun + 1 : 0;
        longestFlatRun = std::max(longestFlatRun, flatRun);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const ChildResult run = game.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_GE(colours.size(), 8u) << "the window was read while the demo played";
    std::string counts;
    for (size_t n : colours) counts += " " + std::to_string(n);
    EXPECT_LT(longestFlatRun * 4, int(colours.size())) << "flat reads in a row; colours of each read:" << counts;
}

}  // namespace
}  // namespace gametest
