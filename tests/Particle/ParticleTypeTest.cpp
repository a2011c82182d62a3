// The type table: slot reuse, the setters' fields and what clearing keeps.
#include "tests/Particle/ParticleTestUtil.h"

using particletest::ParticleTest;

namespace {

using ParticleTypeTest = ParticleTest;

// Checks the particle type table directly, without any room or layer. Types live in numbered slots
// that are reused after destruction, setters write straight into the slot, and Clear restores most
// defaults but leaves some fields alone. The last test goes through Effect_Create, which fills the
// same table with its own types on first use and must notice when they have been destroyed.
TEST_F(ParticleTypeTest, ANewTypeTakesTheLowestFreeSlot)
{
    const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{0, 1, 2}));
    ParticleType_Destroy(b);
    EXPECT_FALSE(ParticleType_Exists(b));
    EXPECT_EQ(ParticleType_Count(), 2);
    EXPECT_EQ(ParticleType_Create(), b);
    EXPECT_EQ(ParticleType_Create(), 3);
    // Slots 0 to 3 are in use, so these are below the table, just past its end and far outside.
    for (int32_t bad : {-1, 4, 100}) {
        EXPECT_FALSE(ParticleType_Exists(bad)) << bad;
        ParticleType_SetLife(bad, 5, 5);  // ignored, no crash
    }
}

TEST_F(ParticleTypeTest, SettersWriteTheirFields)
{
    const int32_t t = ParticleType_Create();
    // A reference into the table, so each setter's write shows here without fetching the type
    // again.
    const ParticleType& p = *ParticleType_Get(t);
    // Only the two ends are given; the middle value is their mean, (1 + 0) / 2 = 0.5.
    ParticleType_SetAlpha2(t, 1, 0);
    EXPECT_EQ((std::vector<float>{p.alpha[0], p.alpha[1], p.alpha[2]}), (std::vector<float>{1, 0.5f, 0}));
    ParticleType_SetSprite(t, 7, false, true, true);
    EXPECT_EQ(p.sprite, 7);
    ParticleType_SetShape(t, PT_SHAPE_STAR);
    EXPECT_EQ(p.sprite, -1) << "a shape drops the sprite";
    ParticleType_SetSprite(t, 3, true, false, false);
    EXPECT_EQ(p.shape, PT_SHAPE_STAR) << "a sprite keeps the shape";
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(p.colourMode, PT_COLOUR_RGB);
    EXPECT_EQ(p.colours[5], 6);
    // Words 0 and 1 are overwritten, while word 2 still holds the 3 from the RGB call above.
    ParticleType_SetColour2(t, 0x0000FF, 0x00FF00);
    EXPECT_EQ(p.colourMode, PT_COLOUR_TWO);
    EXPECT_EQ((std::vector<int32_t>{p.colours[0], p.colours[1], p.colours[2]}),
              (std::vector<int32_t>{0x0000FF, 0x00FF00, 3}))
        << "only the colours given are written";
}

TEST_F(ParticleTypeTest, ClearKeepsTheBlendAndTheLastThreeColourWords)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetBlend(t, true);
    ParticleType_SetColourHSV(t, 10, 20, 30, 40, 50, 60);
    ParticleType_SetLife(t, 5, 9);
    ParticleType_SetScale(t, 2, 3);
    ParticleType_SetGravity(t, 1, 90);
    ParticleType_SetAlpha1(t, 0.2f);
    ParticleType_SetSprite(t, 4, false, false, false);
    ParticleType_Clear(t);
    const ParticleType& p = *ParticleType_Get(t);
    EXPECT_TRUE(p.additive);
    // HSV filled all six words; Clear turns the first three white and leaves 40, 50 and 60.
    EXPECT_EQ((std::vector<int32_t>(p.colours, p.colours + 6)),
              (std::vector<int32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 40, 50, 60}));
    EXPECT_EQ(p.colourMode, PT_COLOUR_ONE);
    EXPECT_EQ(p.lifeMin, 100);
    EXPECT_EQ(p.lifeMax, 100);
    EXPECT_EQ(p.xScale, 1);
    EXPECT_EQ(p.yScale, 1);
    EXPECT_EQ(p.gravityAmount, 0);
    EXPECT_EQ(p.gravityDirection, 270);
    EXPECT_EQ(p.alpha[0], 1);
    EXPECT_EQ(p.sprite, -1);
    EXPECT_TRUE(p.animate);
}

TEST_F(ParticleTypeTest, DestroyingAllForgetsTheEffectTypes)
{
    Effect_Create(true, 1, 0, 0, 1, 0xFF);
    EXPECT_EQ(ParticleType_Count(), 35);
    ParticleType_DestroyAll();
    EXPECT_EQ(ParticleType_Count(), 0);
    // Ids remembered from before the DestroyAll would now name empty slots, so the effect types
    // have to be built a second time.
    Effect_Create(true, 1, 0, 0, 1, 0xFF);
    EXPECT_EQ(ParticleType_Count(), 35) << "made again";
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_BelowSystem()), 2);
    EXPECT_EQ(log.text, "") << "no effect type was missing";
}

}  // namespace
