#pragma once
// Choosing SDL's audio driver from inside a test, waiting on work that a device thread does,
// and running code on a thread without the right to raise its priority.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace audiotest {

// Sets environment variables for the scope and puts the old values back after it. SDL reads
// SDL_AUDIODRIVER each time its audio subsystem starts, which is at every first open.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
    }
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Polls until done() holds; the limit only guards against a hang, nothing is timed.
inline bool WaitUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "prismvale-audio-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Takes CAP_SYS_NICE out of the calling thread's effective set, or puts it back from the
// permitted set (capabilities belong to the thread at this level; threads it starts inherit
// them). False when the change was refused.
inline bool SetNiceRightOfThisThread(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    auto& set = data[CAP_TO_INDEX(CAP_SYS_NICE)];
    if (on)
        set.effective |= set.permitted & CAP_TO_MASK(CAP_SYS_NICE);
    else
        set.effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs body on the calling thread without the right to raise priorities and with the process's
// soft nice limit at 0, then gives both back. On this thread, not a new one: SDL keeps state
// per thread that only its own threads release. False when that state could not be made.
inline bool RunUnprivileged(const std::function<void()>& body)
{
    rlimit saved{};
    if (getrlimit(RLIMIT_NICE, &saved) != 0) return false;
    rlimit none = saved;
    none.rlim_cur = 0;
    if (setrlimit(RLIMIT_NICE, &none) != 0) return false;
    const bool dropped = SetNiceRightOfThisThread(false);
    if (dropped) {
        body();
        SetNiceRightOfThisThread(true);
    }
    setrlimit(RLIMIT_NICE, &saved);
    return dropped;
}

}  // namespace audiotest
