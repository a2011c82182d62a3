// Particles drawn with a sprite on the null device: which particles match, each one's quad and
// colour, and requests kept within the vertex builder's batch limit.
#include <gtest/gtest.h>

#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Physics/PhysicsParticles.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Physics/PhysicsTestGame.h"

using namespace phystest;

namespace {

struct NullDevice : gfxtest::DrawCaptureTest {
    void TestBody() override {}
    using DrawCaptureTest::Drawn;
    using DrawCaptureTest::SetUp;
    using DrawCaptureTest::TearDown;
};

class PhysicsParticleDraw : public PhysicsGame {
protected:
    void SetUp() override
    {
        device.SetUp();
        PhysicsGame::SetUp();
    }
    void TearDown() override
    {
        PhysicsGame::TearDown();
        TexturePage_FreeAll();
        device.TearDown();
    }

    // An 8 x 4 sprite with its origin at (2, 1), after the game has started.
    void StartWithSprite()
    {
        Start({});
        World()->SetGravity(0.0f, 0.0f);
        sprite = Sprite_CreateEmpty();
        const std::vector<uint32_t> texels(8 * 4, 0xFFFFFFFFu);
        ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(texels.data(), 8, 4, 1, false, false, false, 2, 1, true));
        device.Drawn();
    }
    static double Create(double x, double y, uint32_t flags, int32_t category, int32_t colour, double alpha)
    {
        return Number("physics_particle_create", {N(flags), N(x), N(y), N(0), N(0), N(colour), N(alpha), N(category)});
    }
    size_t Quads()
    {
        size_t vertices = 0;
        for (const gfxtest::DrawnCall& c : device.Drawn()) vertices += c.vertices.size();
        EXPECT_EQ(vertices % 6, 0u);
        return vertices / 6;
    }

    NullDevice device;
    int32_t sprite = -1;
};

TEST_F(PhysicsParticleDraw, TypeMaskAndCategoryChooseTheParticles)
{
    StartWithSprite();
    Create(10, 10, 0, 1, 0, 1);
    Create(20, 10, 0x20, 1, 0, 1);
    Create(30, 10, 0x40, 2, 0, 1);
    Create(40, 10, 0, 2, 0, 1);
    struct Case {
        uint32_t mask;
        int32_t category;
        size_t quads;
    };
    const Case cases[] = {{0, 0, 2}, {0x20, 0, 3}, {0x60, 0, 4}, {0x60, 2, 2}, {0, 1, 1}, {0, 3, 0}};
    for (const Case& c : cases) {
        Call("physics_particle_draw", {N(c.mask), N(c.category), N(sprite), N(0)});
        EXPECT_EQ(Quads(), c.quads) << c.mask << " " << c.category;
        Call("physics_particle_draw_ext", {N(c.mask), N(c.category), N(sprite), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
        EXPECT_EQ(Quads(), c.quads) << "ext " << c.mask << " " << c.category;
    }
    Call("physics_particle_draw", {N(0), N(0), N(sprite + 1), N(0)});
    EXPECT_EQ(Quads(), 0u) << "no such sprite";
}

TEST_F(PhysicsParticleDraw, EachParticleIsTheFramesQuadAtItsPositionInItsColour)
{
    StartWithSprite();
    Create(100, 50, 0, 0, 0x3366CC, 0.5);
    const TexturePageEntry* e = Sprite_Get(sprite)->GetEntry(0);
    const float left = 100.0f + float(e->xOffset - 2), top = 50.0f + float(e->yOffset - 1);
    const float w = float(e->cropWidth), h = float(e->cropHeight);
    // Frame -1 is the last (and only) frame.
    Call("physics_particle_draw", {N(0), N(0), N(sprite), N(-1)});
    std::vector<gfxtest::DrawnCall> calls = device.Drawn();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 6u);
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (int k = 0; k < 6; ++k) {
        const gfxtest::DrawnVertex& v = calls[0].vertices[size_t(k)];
        EXPECT_NEAR(v.x, left + corners[k][0] * w, 1e-3f) << k;
        EXPECT_NEAR(v.y, top + corners[k][1] * h, 1e-3f) << k;
        // Red 0xCC, green 0x66, blue 0x33, alpha byte 127.
        EXPECT_EQ(v.colour, 0x7F3366CCu) << k;
    }

    // The extended form: scaled about the particle, turned 90 degrees, in the colour given.
    Call("physics_particle_draw_ext", {N(0), N(0), N(sprite), N(0), N(2), N(3), N(90), N(0x0000FF), N(2)});
    calls = device.Drawn();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 6u);
    const float dx = float(e->xOffset - 2) * 2, dy = float(e->yOffset - 1) * 3;
    // A turn by +90 degrees: (dx, dy) goes to (dy, -dx).
    EXPECT_NEAR(calls[0].vertices[0].x, 100.0f + dy, 1e-3f);
    EXPECT_NEAR(calls[0].vertices[0].y, 50.0f - dx, 1e-3f);
    EXPECT_EQ(calls[0].vertices[0].colour, 0xFF0000FFu) << "alpha clamped to 255";
}

TEST_F(PhysicsParticleDraw, RequestsStayWithinTheBuildersBatchForBothForms)
{
    StartWithSprite();
    // More than the 2730 quads one request can hold.
    for (int32_t k = 0; k < 3000; ++k) Create(float(k % 100) * 20, float(k / 100) * 20, 0, 0, 0xFFFFFF, 1);
    for (bool ext : {false, true}) {
        SCOPED_TRACE(ext);
        const uint64_t before = VertexBuilder_Stats().allocCalls;
        if (ext) Call("physics_particle_draw_ext", {N(0), N(0), N(sprite), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
        else Call("physics_particle_draw", {N(0), N(0), N(sprite), N(0)});
        EXPECT_EQ(VertexBuilder_Stats().allocCalls - before, 2u) << "16380 vertices, then 1620";
        EXPECT_EQ(Quads(), 3000u);
    }
}

// The same drawing on the headless Mesa device, read back: each particle's pixels show its colour
// over the sprite's white texels, and the space between stays clear.
struct MesaDevice : gfxtest::TextureDeviceTest {
    void TestBody() override {}
    using TextureDeviceTest::kScreenHeight;
    using TextureDeviceTest::kScreenWidth;
    using TextureDeviceTest::Read;
    using TextureDeviceTest::SetUp;
    using TextureDeviceTest::TearDown;
};

class PhysicsParticlePixels : public PhysicsGame {
protected:
    // The device comes after the game has started, which leaves its own target bound.
    void StartOnDevice()
    {
        Start({});
        device.SetUp();
        onDevice = true;
    }
    void TearDown() override
    {
        PhysicsGame::TearDown();
        VertexBuilder_Flush();
        TexturePage_FreeAll();
        // The device was set up inside the game, so the log it puts back is the game's, gone now.
        auto* log = g_ReleaseLog;
        if (onDevice) device.TearDown();
        g_ReleaseLog = log;
    }
    uint32_t Pixel(int x, int y)
    {
        VertexBuilder_Flush();
        const std::vector<uint32_t> p = device.Read(Texture_Screen(), x, y, 1, 1);
        return p.empty() ? 0xDEADBEEF : p[0] & 0xFFFFFF;
    }

    MesaDevice device;
    bool onDevice = false;
};

TEST_F(PhysicsParticlePixels, EachParticleShowsTheSpriteInItsColour)
{
    StartOnDevice();
    const int32_t sprite = Sprite_CreateEmpty();
    const std::vector<uint32_t> texels(4 * 4, 0xFFFFFFFFu);
    ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(texels.data(), 4, 4, 1, false, false, false, 2, 2, true));
    const std::pair<int, int> at[] = {{10, 10}, {40, 20}};
    const int32_t colours[] = {0x0000FF, 0x00FF00};
    for (int k = 0; k < 2; ++k)
        Number("physics_particle_create",
               {N(0), N(at[k].first), N(at[k].second), N(0), N(0), N(colours[k]), N(1), N(0)});
    Graphics_SetView2D(0, 0, float(MesaDevice::kScreenWidth), float(MesaDevice::kScreenHeight), 0);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    PhysicsWorld_DrawParticles(World(), 0, 0, Sprite_Get(sprite), 0);
    // Red and green in the read-back words (red in the low byte).
    EXPECT_EQ(Pixel(10, 10), 0x0000FFu);
    EXPECT_EQ(Pixel(8, 8), 0x0000FFu) << "the sprite's top-left corner, at the origin's offset";
    EXPECT_EQ(Pixel(40, 20), 0x00FF00u);
    EXPECT_EQ(Pixel(25, 15), 0u);
    EXPECT_EQ(Pixel(13, 10), 0u) << "4 pixels wide from x = 8";
}

}  // namespace
