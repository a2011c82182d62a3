// The built-in effects: the time factor, what each kind makes, and the two systems.
#include <cmath>

#include "runner/Code/FrameTimer.h"
#include "runner/Run/Run_Main.h"
#include "tests/Particle/ParticleTestUtil.h"

using particletest::ParticleTest;

namespace {

// The timer's target, the measured frame rate and the game format are globals that shape the
// effects, so they are pinned here to 60, 60 and newer. The two rates are saved first and restored
// afterwards.
class ParticleEffectTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_fps = g_Fps;
        m_target = g_GameTimer.Target();
        Console_SetNewFormatGame(true);
        GameTimer_Set(60);
        g_Fps = 60;
    }
    void TearDown() override
    {
        Console_SetNewFormatGame(false);
        GameTimer_Set(m_target);
        g_Fps = m_fps;
        ParticleTest::TearDown();
    }

    // Effects make their own types and hand out no ids, so a type is reached through a particle
    // that uses it.
    static const ParticleType& TypeOf(int32_t system, int32_t k)
    {
        return *ParticleType_Get(ParticleAt(system, k).type);
    }

private:
    int32_t m_fps = 0;
    double m_target = 0;
};

TEST_F(ParticleEffectTest, TheFactorFollowsTheStepRateAndTheMeasuredRate)
{
    // At target speeds of 25 and 30 the factor stays 1 whatever was measured. At 60, a measured 40
    // gives 30 / 40 = 0.75 and 30 gives 1, while 55 gives 0.5 and not 30 / 55.
    struct Case {
        double speed;
        int32_t fps;
        float factor;
    } cases[] = {{60, 55, 0.5f}, {60, 40, 0.75f}, {30, 30, 1}, {60, 30, 1}, {25, 60, 1}};
    for (const Case& c : cases) {
        GameTimer_Set(c.speed);
        g_Fps = c.fps;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor) << c.speed << " / " << c.fps;
    }
}

TEST_F(ParticleEffectTest, AMediumRingAtSixtyLivesLongerAndGrowsSlower)
{
    // A measured rate of 55 against a target of 60 gives a factor of 0.5.
    g_Fps = 55;
    for (int k = 0; k < 50; ++k) Effect_Create(true, 1, 10, 20, 1, 0x00FF00);
    const int32_t below = Effect_BelowSystem();
    ASSERT_EQ(ParticleSystem_CountParticles(below), 50);
    const ParticleType& ring = TypeOf(below, 0);
    EXPECT_EQ(ring.shape, PT_SHAPE_RING);
    EXPECT_EQ(ring.lifeMin, 26);
    EXPECT_EQ(ring.lifeMax, 30);
    EXPECT_FLOAT_EQ(ring.sizeIncrement, 0.125f);
    for (int k = 0; k < 50; ++k) {
        const Particle& p = ParticleAt(below, k);
        // The upper limit is exclusive: lives run from 26 to 29 although lifeMax is 30. Fifty
        // rings make a stray value likely to show.
        EXPECT_TRUE(p.life >= 26 && p.life < 30) << p.life;
        EXPECT_EQ(p.colour, 0x00FF00u);
    }
}

TEST_F(ParticleEffectTest, EachKindMakesItsParticles)
{
    // A spread of 0 means that the particles start exactly on the given point. Kind 12 makes
    // nothing and, as the log check below shows, does so silently.
    struct Case {
        int32_t kind, size;
        int32_t count;
        float spread;  // greatest distance from the point on either axis
    } cases[] = {
        {0, 1, 21, 0}, {3, 2, 250, 0}, {4, 0, 6, 5}, {5, 2, 16, 30}, {6, 0, 1, 0}, {9, 1, 1, 0}, {12, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Emptied before each case so that the count belongs to one effect.
        Effect_ClearAll();
        Effect_Create(false, c.kind, 100, 200, c.size, 0xFF);
        const int32_t above = Effect_AboveSystem();
        ASSERT_EQ(ParticleSystem_CountParticles(above), c.count) << "kind " << c.kind;
        for (int k = 0; k < c.count; ++k) {
            EXPECT_LE(std::fabs(ParticleAt(above, k).x - 100), c.spread) << "kind " << c.kind;
            EXPECT_LE(std::fabs(ParticleAt(above, k).y - 200), c.spread) << "kind " << c.kind;
        }
    }
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);
    EXPECT_EQ(log.text, "");
}

TEST_F(ParticleEffectTest, RainAndSnowNeedARoom)
{
    // Kinds 10 and 11 make no particles when there is no room.
    Effect_Create(true, 10, 0, 0, 1, 0xFF);
    Effect_Create(true, 11, 0, 0, 1, 0xFF);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_BelowSystem()), 0);
}

TEST_F(ParticleEffectTest, ClearingEmptiesBothSystemsAndKeepsThemAndTheTypes)
{
    Effect_Create(true, 3, 0, 0, 0, 0xFF);
    Effect_Create(false, 3, 0, 0, 0, 0xFF);
    const int32_t below = Effect_BelowSystem(), above = Effect_AboveSystem();
    EXPECT_EQ(ParticleSystem_Get(below)->depth, 50);
    EXPECT_EQ(ParticleSystem_Get(above)->depth, -15000);
    Effect_ClearAll();
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(above), 0);
    EXPECT_TRUE(ParticleSystem_Exists(below));
    EXPECT_TRUE(ParticleSystem_Exists(above));
    // The count is the same after a further effect, so the types are made once and reused, and
    // clearing removes particles without touching them.
    EXPECT_EQ(ParticleType_Count(), 35);
    Effect_Create(true, 3, 0, 0, 0, 0xFF);
    EXPECT_EQ(Effect_BelowSystem(), below) << "the same system again";
    EXPECT_EQ(ParticleType_Count(), 35);
}

TEST_F(ParticleEffectTest, OlderGamesDrawEffectsBehindAndInFrontOfEverything)
{
    // The format is switched before the first effect, so the systems get the older depths of
    // 100000 and -100000 in place of 50 and -15000.
    Console_SetNewFormatGame(false);
    Effect_Create(true, 1, 0, 0, 0, 0xFF);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 100000);
    // Starting at the greatest depth and asking for the next one below walks the systems from back
    // to front. -1e9 is the answer once nothing lies deeper down the list, so it marks the end of
    // the walk.
    EXPECT_EQ(ParticleSystem_DepthBelow(100000), -100000);
    EXPECT_EQ(ParticleSystem_DepthBelow(-100000), -1e9f);
}

}  // namespace
