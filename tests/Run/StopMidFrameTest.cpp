// SIGTERM wherever it lands in a frame: the game's end events find the drawing state of a
// finished frame (their surface frees succeed), the process answers 143 and no dialog waits for
// a click, headless and in a window on an X server of our own.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/dialogs/Dialogs.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/TestSupport/Xvfb.h"

namespace maingame {
namespace {

struct StopCase {
    const char* object;
    const char* event;
    int pushes;   // surface targets the event sets before the stop
};

const StopCase kStops[] = {
    {"ctrl", "Step", 1},           {"painter", "PreDraw", 1},      {"painter", "DrawBegin", 0},
    {"painter", "Draw", 1},        {"painter", "DrawEnd", 2},      {"painter", "PostDraw", 1},
    {"painter", "DrawGUIBegin", 1}, {"painter", "DrawGUI", 3},
};

constexpr const char* kCaseVariable = "PRISMVALE_TEST_STOP_CASE";

class StopMidFrameTest : public MainGameTest {
protected:
    // Runs case `index` in a fresh process of this test program (a fork alone would inherit the
    // graphics driver's threads of earlier tests as dead copies); environment sets its drivers.
    ChildResult RunStop(size_t index, const std::function<void()>& environment)
    {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) return {};
        self[length] = '\0';
        return RunProgram(self, {"--gtest_filter=StopMidFrameTest.OneCaseInAProcessOfItsOwn"}, [&] {
            setenv(kCaseVariable, std::to_string(index).c_str(), 1);
            environment();
        });
    }

    // The child's side: plays until the case's stop, prints the log and the dialogs asked for,
    // and exits with the runner's code.
    [[noreturn]] void PlayUntilStop(const StopCase& stop)
    {
        const std::string path = WriteGame("game.win");
        // A dialog shown for real would hold the process: it ends by the alarm then.
        alarm(60);
        int dialogs = 0;
        dialogs::SetResponder([&](const dialogs::Request&) {
            ++dialogs;
            return dialogs::Answer{};
        });
        StartUp_SetHandleSignals(true);
        std::vector<double> surfaces;
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object == "ctrl" && event == "Create") CreatePainter(c);
            if (object == "ctrl" && event == "GameEnd") {
                g_game->log.push_back("target " + std::to_string(int(Get(c, "surface_get_target"))));
                for (double s : surfaces) {
                    Do(c, "surface_free", s);
                    g_game->log.push_back("freed " + std::to_string(int(Do(c, "surface_exists", s).real() == 0)));
                }
            }
            if (object != stop.object || event != stop.event || g_game->frame != 2) return;
            for (int k = 0; k < stop.pushes; ++k) {
                surfaces.push_back(Do(c, "surface_create", 16, 16).real());
                Do(c, "surface_set_target", surfaces.back());
            }
            std::raise(SIGTERM);
            for (;;) Do(c, "draw_rectangle", 0, 0, 4, 4, 0);
        };
        const int code = Run({"-game", path});
        for (const std::string& entry : game->log) std::printf("%s\n", entry.c_str());
        std::printf("dialogs %d\n", dialogs);
        std::fflush(nullptr);
        _exit(code);
    }

    void Check(const StopCase& stop, const ChildResult& child)
    {
        const std::string where = std::string(stop.object) + ":" + stop.event;
        EXPECT_TRUE(child.exited) << where << " signal " << child.signal << "\n" << child.err;
        EXPECT_EQ(child.exitCode, 128 + SIGTERM) << where << "\n" << child.err;
        EXPECT_NE(child.out.find("2:ctrl:GameEnd\n"), std::string::npos) << where << "\n" << child.out;
        EXPECT_NE(child.out.find("target -1\n"), std::string::npos) << where << "\n" << child.out;
        std::string freed;
        for (int k = 0; k < stop.pushes; ++k) freed += "freed 1\n";
        EXPECT_NE(child.out.find("target -1\n" + freed + "dialogs 0\n"), std::string::npos) << where << "\n"
                                                                                           << child.out;
        EXPECT_EQ(child.err.find("surface"), std::string::npos) << where << "\n" << child.err;
    }
};

TEST_F(StopMidFrameTest, OneCaseInAProcessOfItsOwn)
{
    const char* index = std::getenv(kCaseVariable);
    if (!index) GTEST_SKIP() << "the other tests of this suite run it, each case in a process of its own";
    PlayUntilStop(kStops[std::strtoul(index, nullptr, 10) % std::size(kStops)]);
}

TEST_F(StopMidFrameTest, HeadlessEveryPhaseEndsWith143AndTheEndEventsFreeTheirSurfaces)
{
    for (size_t k = 0; k < std::size(kStops); ++k)
        Check(kStops[k], RunStop(k, [] {
                  setenv("PRISMVALE_GFX_BACKEND", "headless", 1);
                  setenv("EGL_PLATFORM", "surfaceless", 1);
              }));
}

TEST_F(StopMidFrameTest, InAWindowTheStopShowsNoDialog)
{
    const std::string xvfb = xvfbtest::FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    xvfbtest::XvfbServer server;
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    for (const size_t k : {3, 7}) {
        Check(kStops[k], RunStop(k, [&] {
                  setenv("DISPLAY", server.Display().c_str(), 1);
                  setenv("PRISMVALE_WINDOW_BACKEND", "sdl", 1);
                  setenv("SDL_VIDEODRIVER", "x11", 1);
                  setenv("PRISMVALE_GFX_BACKEND", "window", 1);
                  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
              }));
    }
}

}  // namespace
}  // namespace maingame
