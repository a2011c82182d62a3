// SIGTERM wherever it lands in a frame: the game's end events find the drawing state of a
// finished frame (their surface frees succeed), the process answers 143 and no dialog waits for
// a click, headless and in a window on an X server of our own.
#include <csignal>
#include <cstdio>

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

class StopMidFrameTest : public MainGameTest {
protected:
    // Runs the game in a child until the stop of that case; the child prints its log and the
    // dialogs asked for, and exits with the runner's code.
    ChildResult RunStop(const StopCase& stop, const std::function<void()>& environment = {})
    {
        const std::string path = WriteGame("game.win");
        return RunInChild([&] {
            // A dialog shown for real would hold the child: it ends by the alarm then.
            alarm(60);
            if (environment) environment();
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
            std::fflush(stdout);
            _exit(code);
        });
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

TEST_F(StopMidFrameTest, HeadlessEveryPhaseEndsWith143AndTheEndEventsFreeTheirSurfaces)
{
    for (const StopCase& stop : kStops)
        Check(stop, RunStop(stop, [] { setenv("PRISMVALE_GFX_BACKEND", "headless", 1); }));
}

TEST_F(StopMidFrameTest, InAWindowTheStopShowsNoDialog)
{
    const std::string xvfb = xvfbtest::FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    xvfbtest::XvfbServer server;
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    for (const StopCase& stop : {kStops[3], kStops[7]}) {
        Check(stop, RunStop(stop, [&] {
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
