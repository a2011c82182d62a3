// The sample program (sample/prismvale-sample): the sample game beside the runner, played to its
// end without a display.
#include <gtest/gtest.h>

#include <string>

#include "tests/TestSupport/ShippedProgram.h"

namespace {

// Runs the built sample as a child process and checks its exit code and its output. The expected
// lines are searched for in order, each from just past the start of the previous match, so other
// output may stand between them but a swapped or missing line fails.
TEST(MainSampleGame, PlaysToItsEndAndExitsWithGameEndsCode)
{
    if (!shipped::Built(shipped::Sample())) GTEST_SKIP() << "the prismvale-sample target (which writes its data.win) is not built";
    const ChildResult run = shipped::Run(shipped::Sample(), {});
    // The exit code means something only if the process ended by itself, so this comes first.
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
