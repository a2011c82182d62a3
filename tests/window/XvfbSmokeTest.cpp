#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/window/Window.h"
#include "tests/TestSupport/SystemLeakScope.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// An X server of our own on a display number nobody uses, ended with the test.
class XvfbServer {
public:
    bool Start(const std::string& program)
    {
        int failures = 0;
        for (int n = 90; n < 200; ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (fs::exists(socket) || fs::exists(lock)) continue;
            std::string display = ":" + std::to_string(n);
            std::string argv0 = "Xvfb", screen = "0", geometry = "1024x768x24", s = "-screen", nl = "-nolisten",
                        tcp = "tcp";
            char* argv[] = {argv0.data(), display.data(), s.data(), screen.data(), geometry.data(), nl.data(),
                            tcp.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) return false;
            for (int i = 0; i < 1000; ++i) {
                if (fs::exists(socket)) {
                    display_ = display;
                    return true;
                }
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {   // lost a race for the number
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ > 0) {   // alive but silent for ten seconds: give up
                Stop();
                return false;
            }
            if (++failures == 3) return false;
        }
        return false;
    }

    void Stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    ~XvfbServer() { Stop(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class EnvValue {
public:
    EnvValue(const char* name, const std::string& value) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvValue()
    {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Pumps until a resize to the size arrives (or a bounded number of frames passes).
bool PumpUntilResized(int width, int height)
{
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
    window::SetTitle("Prismvale smoke \xF0\x9F\x98\x80");
    window::SetCursor(3);
    window::SetCursor(1);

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
    EXPECT_TRUE(PumpUntilResized(1024, 768));
    window::SetFullscreen(false);

    window::Destroy();
    EXPECT_FALSE(window::Exists());
    window::Shutdown();
    server.Stop();
}

}  // namespace
