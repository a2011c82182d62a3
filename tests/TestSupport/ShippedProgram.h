#pragma once
// The shipped program (the runner with the sample game linked, its data.win beside it) run as a
// child process without a display, as the README's first command runs it.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestSupport/ChildProcess.h"

namespace shipped {

// The build folder: the test program lives in its "tests" folder.
inline std::string BuildDir()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    self[length] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/'));
}

inline std::string Program() { return BuildDir() + "/Prismvale"; }

// Whether the Prismvale target (which writes data.win) is built.
inline bool Built() { return access(Program().c_str(), X_OK) == 0 && access((BuildDir() + "/data.win").c_str(), R_OK) == 0; }

// Runs the program with the arguments; its save area is a fresh folder, removed afterwards.
inline ChildResult Run(const std::vector<std::string>& args)
{
    char save[] = "/tmp/prismvale_shipped_XXXXXX";
    if (!mkdtemp(save)) return {};
    const ChildResult run = RunProgram(Program(), args, [&save] {
        setenv("PRISMVALE_SAVE_DIR", save, 1);
        setenv("PRISMVALE_FRAME_WAIT", "0", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A game that never ends must not hang the tests: it is killed, and fails as not exited.
        alarm(120);
    });
    std::system((std::string("rm -rf '") + save + "'").c_str());
    return run;
}

}  // namespace shipped
