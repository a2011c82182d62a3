// Runs that repeat, asked for through the environment: the seed randomize takes, a clock that
// moves by whole frames, and a frame limit that ends the game as game_end does.
#include <vector>

#include "game/scripts/util/controller.h"
#include "tests/TestSupport/Xvfb.h"
#include "tests/game/GameHarness.h"

namespace gametest {
namespace {

using DeterministicRun = GameHarness;

TEST_F(DeterministicRun, SeedFixedStepAndFrameLimitComeFromTheEnvironment)
{
    xvfbtest::EnvValue seed("PRISMVALE_SEED", "4242"), fixed("PRISMVALE_FIXED_STEP", "1"), limit("PRISMVALE_MAX_FRAMES", "5");
    // Frames of a real clock would move it; the fixed step alone must.
    frameMicros = 3333;
    std::vector<double> deltas, times, seeds;
    EXPECT_EQ(Run(100,
                  [&](ksl::Frame& c, int) {
                      deltas.push_back(game::BuiltinVariable(c, "delta_time").real());
                      times.push_back(game::BuiltinVariable(c, "current_time").real());
                      seeds.push_back(ksl::randomize(c).real());
                  }),
              0);
    ASSERT_EQ(deltas.size(), 5u) << "the game ends after the fifth frame";
    for (size_t k = 0; k < deltas.size(); ++k) {
        EXPECT_EQ(deltas[k], 16666) << "1000000 / 60, frame " << k + 1;
        EXPECT_EQ(seeds[k], 4242);
        if (k > 0) { EXPECT_EQ(times[k] - times[k - 1], 16) << "1000 / 60 ms floored, frame " << k + 1; }
    }
}

TEST_F(DeterministicRun, WithoutTheSettingsTheClockAndSeedAreTheRunners)
{
    frameMicros = 20000;
    std::vector<double> deltas, seeds;
    EXPECT_EQ(Run(3,
                  [&](ksl::Frame& c, int) {
                      deltas.push_back(game::BuiltinVariable(c, "delta_time").real());
                      seeds.push_back(ksl::randomize(c).real());
                  }),
              0);
    ASSERT_EQ(deltas.size(), 3u);
    EXPECT_EQ(deltas[1], 20000);
    EXPECT_NE(seeds[0], 4242);
}

}  // namespace
}  // namespace gametest
