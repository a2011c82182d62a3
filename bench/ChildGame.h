#pragma once
// Games built by the data tool from a JSON project and played by the shipped program in a child
// process, as a player starts one: fresh memory, the program's own start-up, measured by the
// child's CPU time and peak resident memory. Peers run the same way (python3 for JSON).
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport/ShippedProgram.h"

namespace childgame {

struct Usage {
    bool ok = false;
    double cpuSeconds = 0;  // user and system
    double maxResidentMiB = 0;
};

// The peak resident memory of a stopped child, from its own accounting; 0 when unknown.
inline double PeakResidentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Runs the program to its end with the extra environment; ok when it exits with 0. The child
// is traced only to stop it as it exits, while its memory is still there to be read: the
// rusage figure would count this program's memory too (the child's image before exec).
inline Usage Run(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {})
{
    Usage usage;
    // What this program has buffered is written once, not again by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // As a player starts it: none of the switches this program's other benchmarks set (the
        // graphics device and window shell they chose, the software renderer's) reaches the
        // child, only the search path, the home folder and the given settings.
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
        clearenv();
        setenv("PATH", path.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return usage;
    int status = 0;
    rusage used{};
    // First stop: at the exec.
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return usage;
    // Later execs (a launcher that execs the real program) stop as events, not as signals.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC)));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;) {
        if (wait4(pid, &status, 0, &used) != pid) return usage;
        if (!WIFSTOPPED(status)) break;
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT) usage.maxResidentMiB = PeakResidentMiB(pid);
        // A signal stop hands the signal on; an event stop has none to hand on.
        const long signal = event == 0 ? WSTOPSIG(status) : 0;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
    }
    usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usage.cpuSeconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
    return usage;
}

// runner_bench lives in the build folder's "bench" folder as the test program in its "tests".
// The sample program plays whatever data file it is given; Prismvale stops on any data file
// but its own game's.
inline std::string Program() { return shipped::Sample(); }
inline std::string DataTool() { return shipped::BuildDir() + "/tools/project/prismvale-datatool"; }
inline bool Built() { return access(Program().c_str(), X_OK) == 0 && access(DataTool().c_str(), X_OK) == 0; }

// A scratch folder for one benchmark's games, removed with it.
class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/prismvale_childgame_XXXXXX";
        if (mkdtemp(pattern)) m_path = pattern;
    }
    ~Folder()
    {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Writes the project beside the game and builds "<name>.win"; its path, or empty on failure.
inline std::string Build(const Folder& folder, const std::string& name, const std::string& project)
{
    const std::string json = folder.Path() + "/" + name + ".json", win = folder.Path() + "/" + name + ".win";
    std::ofstream(json) << project;
    return Run(DataTool(), {"build", json, win}).ok ? win : "";
}

// The environment the shipped program runs in without a display (as scripts/run.sh sets it),
// the frame wait off and the save area and Steam folder inside the folder.
inline std::vector<std::pair<std::string, std::string>> HeadlessEnvironment(const Folder& folder)
{
    return {{"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"PRISMVALE_FRAME_WAIT", "0"},
            {"PRISMVALE_SAVE_DIR", folder.Path() + "/save/"},
            {"PRISMVALE_STEAM_DIR", folder.Path() + "/steam/"}};
}

}  // namespace childgame
