// Particles drawn on the null device: the built-in shape quads, the blend switching, the draw
// order, an embedded image standing in for a shape, and sprite frames.
#include <cmath>
#include <vector>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Particle/Particle_Draw.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Graphics/StateRecorder.h"
#include "tests/Particle/ParticleTestUtil.h"
#include "tests/Sprite/SpriteDrawFixture.h"

namespace {

using gfxtest::DrawnVertex;

// Draws into a captured null device, with one system and one disk type ready for use. Tests place
// particles through Add, draw the system and read the resulting vertices back.
class ParticleDrawTest : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Particle_ResetAll();
        Particle_CreateShapeTextures();
        GPUState_SetBlendMode(0);
        system = ParticleSystem_Create(-1, true);
        type = ParticleType_Create();
        ParticleType_SetShape(type, PT_SHAPE_DISK);
    }
    void TearDown() override
    {
        // Pending vertices are flushed while the textures they use still exist; the shape textures
        // and pages are freed further down.
        VertexBuilder_Flush();
        // The table may still hold a pointer to an entry on the finished test's stack, so it is
        // emptied here.
        EmbeddedImage_SetAll({});
        Particle_Shutdown();
        TexturePage_FreeAll();
        DrawCaptureTest::TearDown();
    }

    // A particle placed by hand: no random draws to follow.
    Particle& Add(float x, float y, uint32_t colour, float alpha, float size, float angle, int32_t ofType)
    {
        ParticleSystem_CreateParticles(system, 0, 0, ofType, 1);
        // New particles go to the end of the list, so the last index is the one just made. Its
        // life and age keep the values from creation.
        Particle& p = *ParticleSystem_Get(system)->particles[size_t(ParticleSystem_CountParticles(system) - 1)];
        p.x = x, p.y = y, p.colour = colour, p.alpha = alpha, p.size = size, p.angle = angle, p.phase = 0;
        return p;
    }

    // Joins the vertices of the captured calls in draw order. Tests call it once after each draw
    // and get that draw's vertices without the earlier ones.
    std::vector<DrawnVertex> Vertices()
    {
        std::vector<DrawnVertex> out;
        for (const gfxtest::DrawnCall& c : Drawn()) out.insert(out.end(), c.vertices.begin(), c.vertices.end());
        return out;
    }

    int32_t system = -1, type = -1;
};

TEST_F(ParticleDrawTest, AShapeParticleIsOneQuadAroundItsTruncatedCentre)
{
    // The position 10.7, 20.3 is cut to 10, 20. Half of the 64-pixel shape at size 0.5 is 16,
    // giving x from -6 to 26 and y from 4 to 36. At 90 degrees the top-left corner moves to the
    // bottom left, a counter-clockwise turn on a screen whose y grows downwards.
    struct Case {
        float angle;
        // Corners top-left, top-right, bottom-right, bottom-left.
        float x[4], y[4];
    } cases[] = {
        {0, {-6, 26, 26, -6}, {4, 4, 36, 36}},
        {90, {-6, -6, 26, 26}, {36, 4, 4, 36}},
    };
    for (const Case& c : cases) {
        ParticleSystem_ClearParticles(system);
        Add(10.7f, 20.3f, 0x112233, 0.5f, 0.5f, c.angle, type);
        ParticleSystem_Draw(system);
        const std::vector<DrawnVertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u) << c.angle;
        // The quad arrives as two triangles, corners 0-1-2 and 2-3-0, which share a diagonal.
        const int corner[6] = {0, 1, 2, 2, 3, 0};
        const float u[4] = {0, 1, 1, 0}, vv[4] = {0, 0, 1, 1};
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(v[size_t(k)].x, c.x[corner[k]], 1e-3f) << c.angle << " vertex " << k;
            EXPECT_NEAR(v[size_t(k)].y, c.y[corner[k]], 1e-3f) << c.angle << " vertex " << k;
            EXPECT_EQ(v[size_t(k)].u, u[corner[k]]);
            EXPECT_EQ(v[size_t(k)].v, vv[corner[k]]);
            // Alpha 0.5 times 255 is 127.5, and the fraction is dropped. The alpha sits in the top
            // byte above the unchanged colour.
            EXPECT_EQ(v[size_t(k)].colour, (127u << 24) | 0x112233u);
        }
    }
}

TEST_F(ParticleDrawTest, AdditiveTypesSwitchTheBlendAndNormalBlendingReturns)
{
    const int32_t additive = ParticleType_Create();
    ParticleType_SetBlend(additive, true);
    // The order is normal, additive, additive, normal, so three batches are expected rather than
    // four or two.
    Add(0, 0, 0xFFFFFF, 1, 1, 0, type);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, additive);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, additive);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, type);
    gfxtest::StateRecorder states;
    states.Start();
    ParticleSystem_Draw(system);
    // The last batch is still waiting in the vertex builder after the draw, so it must be flushed
    // before the recorded states are read.
    VertexBuilder_Flush();
    std::vector<uint32_t> dest;
    for (const StateMirror& m : states.atDraw) dest.push_back(m.destBlend);
    EXPECT_EQ(dest, (std::vector<uint32_t>{6, 2, 6})) << "the two additive particles share a batch";
    // The state has to be back at the normal value, or whatever is drawn next would be blended
    // additively.
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLEND), 6u);
}

TEST_F(ParticleDrawTest, OldToNewPutsTheNewestOnTop)
{
    // The colours serve as labels: 1 is the older particle and 2 the newer. Two quads give 12
    // vertices, and the last vertex tells which particle was drawn on top.
    Add(0, 0, 0x000001, 1, 1, 0, type);
    Add(0, 0, 0x000002, 1, 1, 0, type);
    for (bool oldToNew : {true, false}) {
        ParticleSystem_SetDrawOrder(system, oldToNew);
        ParticleSystem_Draw(system);
        const std::vector<DrawnVertex> v = Vertices();
        ASSERT_EQ(v.size(), 12u);
        EXPECT_EQ(v.back().colour & 0xFFFFFF, oldToNew ? 2u : 1u) << "drawn last: " << oldToNew;
    }
}

TEST_F(ParticleDrawTest, UndrawableParticlesArePassedOver)
{
    // Three particles must be skipped, for a destroyed type, a shape number that cannot be drawn
    // and a life of 0. The valid one comes last, so the loop has to carry on past them rather than
    // stop.
    const int32_t gone = ParticleType_Create(), badShape = ParticleType_Create();
    ParticleType_SetShape(badShape, 14);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, gone);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, badShape);
    Add(0, 0, 0xFFFFFF, 1, 1, 0, type).life = 0;
    Add(0, 0, 0x000007, 1, 1, 0, type);
    // The type is destroyed after its particle was made, so the system holds a particle whose type
    // no longer exists.
    ParticleType_Destroy(gone);
    ParticleSystem_Draw(system);
    const std::vector<DrawnVertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour & 0xFFFFFF, 7u);
}

TEST_F(ParticleDrawTest, AnEmbeddedImageReplacesItsShape)
{
    const std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    const int page = TexturePage_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
                                                pixels.size() * 4);
    TexturePageEntry entry{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(page)};
    // The name has text on both sides of "pt_shape_disk", so the lookup matches a part of the
    // name. The table keeps the pointer, so the entry must outlive the draw.
    EmbeddedImage_SetAll({{"my_pt_shape_disk_v2", &entry}});
    // The search runs after the images are set. Shapes without a match keep a null entry, as the
    // square shows.
    Particle_FindShapeImages();
    EXPECT_EQ(Particle_ShapeEntry(PT_SHAPE_DISK), &entry);
    EXPECT_EQ(Particle_ShapeEntry(PT_SHAPE_SQUARE), nullptr);
    Add(10.5f, 0, 0xFFFFFF, 1, 1, 0, type);
    ParticleSystem_Draw(system);
    const std::vector<DrawnVertex> v = Vertices();
    ASSERT_FALSE(v.empty());
    // 10.5 - 32 = -21.5, whereas a built-in shape would start from the truncated 10 and land at
    // -22.
    EXPECT_FLOAT_EQ(v[0].x, -21.5f) << "drawn from its centre, not the truncated one";
}

// Needs no fixture, because the shape images are computed into a plain 64 by 64 buffer. The buffer
// is reused, so an image must also overwrite what the one before it left behind.
TEST(ParticleShapes, EachShapeIsWhiteWithItsOwnAlpha)
{
    std::vector<uint32_t> pixels(64 * 64);
    struct Case {
        int32_t shape;
        int x, y;
        // Solid means an alpha above zero, not full opacity. Some points sit right at an edge: in
        // row 30 the square is clear at x = 2 and visible at x = 3.
        bool solid;
    } cases[] = {
        {PT_SHAPE_PIXEL, 32, 32, true},  {PT_SHAPE_PIXEL, 40, 40, false}, {PT_SHAPE_DISK, 32, 32, true},
        {PT_SHAPE_DISK, 1, 1, false},    {PT_SHAPE_SQUARE, 3, 30, true},  {PT_SHAPE_SQUARE, 2, 30, false},
        {PT_SHAPE_LINE, 30, 30, true},   {PT_SHAPE_LINE, 30, 20, false},  {PT_SHAPE_RING, 32, 32, false},
        {PT_SHAPE_CIRCLE, 32, 32, false}, {PT_SHAPE_SNOW, 32, 32, true},   {PT_SHAPE_STAR, 32, 32, true},
    };
    for (const Case& c : cases) {
        Particle_MakeShapeImage(c.shape, pixels.data());
        // Texels are stored row by row, so (3, 30) is at 30 * 64 + 3 = 1923. The colour must be
        // white even where alpha is 0; the shape is carried by alpha alone.
        const uint32_t texel = pixels[size_t(c.y * 64 + c.x)];
        EXPECT_EQ(texel & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ((texel >> 24) > 0, c.solid) << Particle_ShapeName(c.shape) << " at " << c.x << "," << c.y;
    }
    EXPECT_STREQ(Particle_ShapeName(PT_SHAPE_SNOW), "pt_shape_snow");
}

}  // namespace


namespace {

class ParticleSpriteDrawTest : public spritetest::SpriteDrawTest {
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        Particle_ResetAll();
        Particle_CreateShapeTextures();
        system = ParticleSystem_Create(-1, true);
        type = ParticleType_Create();
    }
    void TearDown() override
    {
        Particle_Shutdown();
        SpriteDrawTest::TearDown();
    }

    // Draws a single particle with the given age, life and offset and returns the sprite frame
    // that was shown. The fields are overwritten after creation so that nothing random affects the
    // choice of frame.
    int DrawnFrame(int age, int life, int frameOffset)
    {
        ParticleSystem_ClearParticles(system);
        ParticleSystem_CreateParticles(system, 50, 50, type, 1);
        Particle& p = *ParticleSystem_Get(system)->particles[0];
        p.age = age, p.life = life, p.frameOffset = frameOffset, p.phase = 0;
        ParticleSystem_Draw(system);
        return FrameDrawn(8);
    }

    int32_t system = -1, type = -1;
};

TEST_F(ParticleSpriteDrawTest, TheFrameFollowsAgeAndTheAnimationFlags)
{
    MakeSprite(4, 8, 8);
    const int32_t index = Sprite_Count() - 1;
    ASSERT_TRUE(Sprite_Exists(index));
    // With four frames, age 5 plus offset 1 is 6, which wraps to 2. Stretched over a life of 10, 5
    // * 4 / 10 is 2, plus 1 gives 3; age 9 gives 36 / 10, cut to 3, so the last frame lasts to the
    // end of the life.
    struct Case {
        bool animate, stretch;
        int age, life, offset;
        int frame;
    } cases[] = {
        {false, false, 5, 10, 1, 1},  // the offset only
        {true, false, 5, 10, 1, 2},   // age + offset, wrapped
        {true, true, 5, 10, 1, 3},    // age * frames / life + offset
        {true, true, 9, 10, 0, 3},
    };
    for (const Case& c : cases) {
        ParticleType_SetSprite(type, index, c.animate, c.stretch, false);
        EXPECT_EQ(DrawnFrame(c.age, c.life, c.offset), c.frame)
            << c.animate << c.stretch << " age " << c.age << " offset " << c.offset;
    }
    // No sprite has this index. The particle left by the last case is drawn again at 50, now as a
    // 64-pixel shape, so its left edge is at 50 - 32 = 18.
    ParticleType_SetSprite(type, index + 5, true, false, false);
    ParticleSystem_Draw(system);
    const std::vector<DrawnVertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u) << "a missing sprite draws the shape";
    EXPECT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[0].x, 50 - 32);
}

}  // namespace
