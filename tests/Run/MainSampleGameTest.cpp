// The program as the README's first command runs it: the sample game beside the runner, played
// to its end without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/TestSupport/ChildProcess.h"

namespace {

std::string BuildDir()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    self[length] = '\0';
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/'));
}

TEST(MainSampleGame, PlaysToItsEndAndExitsWithGameEndsCode)
{
    const std::string dir = BuildDir();
    const std::string program = dir + "/Prismvale";
    if (access(program.c_str(), X_OK) != 0 || access((dir + "/data.win").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the Prismvale target (which writes data.win) is not built";
    char save[] = "/tmp/prismvale_sample_XXXXXX";
    ASSERT_NE(mkdtemp(save), nullptr);
    const ChildResult run = RunInChild([&] {
        setenv("PRISMVALE_SAVE_DIR", save, 1);
        setenv("PRISMVALE_FRAME_WAIT", "0", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    });
    std::system((std::string("rm -rf '") + save + "'").c_str());
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    const char* const lines[] = {"director ready\n",
                                 "game start\n",
                                 "room start: stage 1\n",
                                 "emitter: spark 1 is instance",
                                 "the meadow is done after 30 frames\n",
                                 "room end: stage 1\n",
                                 "room start: stage 2\n",
                                 "the cave is done after 20 frames; 48 frames drawn\n",
                                 "room end: stage 2\n",
                                 "game end: 8 sparks made\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
        at = found + 1;
    }
}

}  // namespace
