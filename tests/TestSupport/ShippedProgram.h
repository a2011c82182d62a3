#pragma once
// The shipped programs run as child processes without a display, as the README's first command
// runs them: Prismvale (the game, its data.win and data folder beside it) and the sample game
// (sample/prismvale-sample with its own data.win).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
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

inline std::string Game() { return BuildDir() + "/Prismvale"; }
inline std::string Sample() { return BuildDir() + "/sample/prismvale-sample"; }

// Whether the program is built with the data.win its target writes beside it.
inline bool Built(const std::string& program)
{
    const std::string dir = program.substr(0, program.rfind('/'));
    return access(program.c_str(), X_OK) == 0 && access((dir + "/data.win").c_str(), R_OK) == 0;
}

// Runs the program with the arguments and then the environment's extra settings, from the
// folder when one is given; its save area is a fresh folder (removed afterwards) unless the
// settings name one.
inline ChildResult Run(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env = {},
                       const std::string& folder = "")
{
    char save[] = "/tmp/prismvale_shipped_XXXXXX";
    if (!mkdtemp(save)) return {};
    const ChildResult run = RunProgram(program, args, [&save, &env, &folder] {
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        setenv("PRISMVALE_SAVE_DIR", save, 1);
        setenv("PRISMVALE_FRAME_WAIT", "0", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        // A game that never ends must not hang the tests: it is killed, and fails as not exited.
        alarm(120);
    });
    std::system((std::string("rm -rf '") + save + "'").c_str());
    return run;
}

}  // namespace shipped
