/*
 * Checks the random generator against fixed outputs and tests the integer and real draws built on
 * it. The generator is one state shared by the whole process, so each test sets a seed first and
 * then relies on the exact number of draws that follow. The start-up state is the exception and
 * needs a fresh process.
 */
#include "runner/Base/Common.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Advances the shared generator by count outputs.
std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(Random_Next());
    return out;
}

// Expected outputs come from a separate reimplementation of the seeding and WELL512a
// steps, not from this code.
struct SeedCase {
    uint32_t seed;
    uint32_t first[5];
};
const SeedCase kSeedCases[] = {
    {0u, {0xCF0C5FECu, 0xE6E40FCEu, 0x4D8D590Eu, 0xEE447205u, 0x8CA676E8u}},
    {1u, {0xAE0B7C02u, 0x97CDD7C5u, 0x851854DDu, 0xD219384Bu, 0xD9BDBD54u}},
    {12345u, {0x9F2E1BC8u, 0xEA6D9B00u, 0x3610B680u, 0x57740F7Fu, 0x855F164Bu}},
    {0xFFFFFFFFu, {0x012963B2u, 0xD56008E0u, 0xA3ED13C4u, 0xC68D1B96u, 0x0DF8CFA6u}},
};

}  // namespace

TEST(Random, FirstOutputsPerSeed)
{
    for (const SeedCase& c : kSeedCases) {
        EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
        EXPECT_EQ(Random_GetSeed(), c.seed);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Random_Next(), c.first[i]) << "seed " << c.seed << " output " << i;
    }
}

TEST(Random, IndexWrapsAroundTheState)
{
    Random_SetSeed(7);
    uint32_t last = 0;
    // WELL512a keeps 16 words of state, so 40 draws take the index around it twice and into a
    // third pass.
    for (int i = 0; i < 40; ++i) last = Random_Next();
    EXPECT_EQ(last, 0x57225D33u);
}

TEST(Random, SameSeedRepeatsTheSequence)
{
    Random_SetSeed(424242);
    const std::vector<uint32_t> first = Draw(64);
    // One more draw moves the state on, so the repeat below can only come from setting the seed
    // again.
    Random_Next();
    Random_SetSeed(424242);
    EXPECT_EQ(Draw(64), first);
}

// The start-up state is only observable in a process that has not drawn yet, so the check
// runs in a freshly started copy of the test program.
TEST(RandomDeathTest, StartUpStateEqualsSeedZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child compares its first 20 draws with those after seeding with 0 and reports the result
    // through its exit code.
    EXPECT_EXIT(
        {
            const uint32_t seedAtStart = Random_GetSeed();
            const std::vector<uint32_t> atStart = Draw(20);
            Random_SetSeed(0);
            const bool same = seedAtStart == 0 && Draw(20) == atStart && atStart[0] == 0xCF0C5FECu;
            std::_Exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Random, IntStaysWithinMagnitude)
{
    const struct {
        int n;
        int64_t maxExclusive;
    } cases[] = {{-6, 6}, {6, 6}, {1, 1}, {-1, 1}, {INT_MAX, INT_MAX}, {INT_MIN, 2147483648LL}};
    Random_SetSeed(99);
    for (const auto& c : cases) {
        for (int i = 0; i < 2000; ++i) {
            const int v = Random_Int(c.n);
            ASSERT_GE(v, 0) << "n " << c.n;
            ASSERT_LT(v, c.maxExclusive) << "n " << c.n;
        }
    }
}

TEST(Random, IntOfMinusSixReachesEveryValue)
{
    Random_SetSeed(5);
    bool seen[6] = {};
    // A negative argument works by its magnitude, so -6 draws from 0 to 5. The seed is fixed, so
    // the outcome is the same on each run.
    for (int i = 0; i < 600; ++i) seen[Random_Int(-6)] = true;
    for (int v = 0; v < 6; ++v) EXPECT_TRUE(seen[v]) << v;
}

TEST(Random, IntIsOutputModuloMagnitude)
{
    Random_SetSeed(12345);
    // These are the first two outputs listed for seed 12345, so each call must use up exactly one.
    EXPECT_EQ(Random_Int(1000), static_cast<int>(0x9F2E1BC8u % 1000));
    EXPECT_EQ(Random_Int(-1000), static_cast<int>(0xEA6D9B00u % 1000));
}

TEST(Random, IntOfZeroAnswersZeroAndDrawsNothing)
{
    Random_SetSeed(12345);
    EXPECT_EQ(Random_Int(0), 0);
    // The first output of the seed is still to come, which proves that the call above drew
    // nothing.
    EXPECT_EQ(Random_Next(), 0x9F2E1BC8u);
}

TEST(Random, RealIsOutputOverTwoToThe32)
{
    Random_SetSeed(12345);
    // The largest output, 0xFFFFFFFF, divided by 2 to the 32 is still below 1, so the upper limit
    // itself is not reached.
    EXPECT_DOUBLE_EQ(Random_Real(1.0), 0x9F2E1BC8u / 4294967296.0);
    EXPECT_DOUBLE_EQ(Random_Real(10.0), 0xEA6D9B00u / 4294967296.0 * 10.0);
    for (int i = 0; i < 1000; ++i) {
        const double r = Random_Real(3.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 3.0);
    }
}
