#pragma once
// An X server of our own for the tests that need a real window system, and environment values
// set for a test's length.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xvfbtest {

namespace fs = std::filesystem;

inline std::string FindProgram(const char* name)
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
                // The socket may be another test's server that took the number first: the lock
                // names the server that holds it.
                if (fs::exists(socket) && LockOwner(lock) == pid_) {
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
    static pid_t LockOwner(const std::string& lock)
    {
        std::ifstream in(lock);
        long pid = -1;
        in >> pid;
        return in ? pid_t(pid) : -1;
    }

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

}  // namespace xvfbtest
