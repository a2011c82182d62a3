// Audio on and nothing to play on: the program probes the sound library without its noise on
// standard error and says in one line that the game runs without sound.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/TestSupport/ShippedProgram.h"

namespace {

TEST(NoSoundOutput, TheProbeIsQuietAndOneLineSaysSo)
{
    if (!shipped::Built(shipped::Sample())) GTEST_SKIP() << "the sample program is not built";
    // A card no machine has: ALSA complains about it wherever the test runs.
    const ChildResult run =
        shipped::Run(shipped::Sample(), {"-headless"}, {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "hw:99"}});
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("ALSA"), std::string::npos) << run.err;
    std::istringstream lines(run.out + run.err);
    int said = 0;
    for (std::string line; std::getline(lines, line);) said += line.find("runs without sound") != std::string::npos;
    EXPECT_EQ(said, 1) << run.out << run.err;
}

}  // namespace
