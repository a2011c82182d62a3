// The built-in programs on the headless device: one quad per case, pixels read back from the
// screen target and compared with what the programs are to compute.
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/StateManager.h"
#include "tests/Graphics/TextureFixture.h"

#include <cstdlib>
#include <functional>

namespace {

using gfxtest::Rgba;

// Position first, then the colour: three floats and a word make the 16 bytes that Quad16 passes as
// the stride, so the field order and the size are the vertex format itself.
struct V16 {
    float x, y, z;
    uint32_t colour;
};
// Here the texture coordinates lead, the colour sits at byte 8 and the position at byte 12.
// Changing the order would feed coordinates to the program as positions.
struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// Position, normal at byte 12, colour at byte 24 and texture coordinates at byte 28, 36 bytes in
// all. This is the only one of the three layouts with a normal, so the lighting cases use it.
struct V36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Each case sets its state, draws one quad through a Quad helper and reads one pixel back with
// Pixel. SetUp makes vertex positions clip coordinates and TearDown returns the global state,
// lights and ambient included, because they outlive a single test.
class BuiltinPrograms : public gfxtest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        float identity[16];
        Matrix_SetIdentity(identity);
        // With all three matrices at identity, x and y from -1 to 1 span the whole target and a
        // vertex's z arrives unchanged as the 0.5 that the fog cases reckon with.
        Matrix_SetAll(identity, identity, identity);
        // Without blending, the program's output replaces the pixel, alpha included, so an
        // expected alpha such as 128 can be read back directly.
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
        Graphics_Clear(Rgba(0, 0, 0, 0), 1.0f, 0, 3);
    }

    void TearDown() override
    {
        GPUState_InitDefaults();
        for (int i = 0; i < 8; ++i) StateManager_EnableLight(i, false);
        StateManager_SetAmbient(0);
        TextureDeviceTest::TearDown();
    }

    // A quad from x0 to x1 over the full height, corners in strip order.
    static void Corners(float x0, float x1, float out[4][2])
    {
        // Left bottom, left top, right bottom, right top: the strip forms its two triangles from
        // corners 0, 1, 2 and 1, 2, 3. In a different order they would not fill the rectangle.
        const float c[4][2] = {{x0, -1}, {x0, 1}, {x1, -1}, {x1, 1}};
        std::memcpy(out, c, sizeof c);
    }

    // The vertices are written into the builder's memory and must be complete before the flush.
    // Because the quad is flushed here, a case can change state afterwards and draw again without
    // touching the first quad.
    static void Quad16(uint32_t colour, float z = 0.5f, float x0 = -1, float x1 = 1)
    {
        float c[4][2];
        Corners(x0, x1, c);
        auto* v = static_cast<V16*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
        for (int i = 0; i < 4; ++i) v[i] = V16{c[i][0], c[i][1], z, colour};
        VertexBuilder_Flush();
    }

    static void Quad24(GPUTexture* t, uint32_t colour, float x0 = -1, float x1 = 1)
    {
        float c[4][2];
        Corners(x0, x1, c);
        auto* v = static_cast<V24*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, t, 24, 4));
        // The right-hand corners are those beyond x0, so u runs from 0 to 1 over the quad whatever
        // its width: from -1 to 0, the corner at x = 0 gets u = 1.
        for (int i = 0; i < 4; ++i) v[i] = V24{c[i][0] > x0 ? 1.0f : 0.0f, c[i][1] > 0 ? 1.0f : 0.0f, colour, c[i][0], c[i][1], 0.5f};
        VertexBuilder_Flush();
    }

    // The normal points along -z, so a light travelling along +z meets the face straight on and
    // one along -z contributes nothing.
    static void Quad36(uint32_t colour)
    {
        float c[4][2];
        Corners(-1, 1, c);
        auto* v = static_cast<V36*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, nullptr, 36, 4));
        for (int i = 0; i < 4; ++i) v[i] = V36{c[i][0], c[i][1], 0.5f, 0, 0, -1, colour, 0, 0};
        VertexBuilder_Flush();
    }

    // An empty read gives 0xDEADBEEF, a colour that no case in the table expects, so a failed
    // read-back shows up as a mismatch instead of an access past the vector's end.
    uint32_t Pixel(int x, int y)
    {
        const std::vector<uint32_t> p = Read(Texture_Screen(), x, y, 1, 1);
        return p.empty() ? 0xDEADBEEF : p[0];
    }
};

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 1)
{
    // Each byte is compared by itself. As whole numbers 0x0100 and 0x00FF differ by one, yet their
    // lowest channels are 0 and 255, which has to count as far apart.
    for (int k = 0; k < 4; ++k) {
        const int g = int(got >> (8 * k) & 0xFF), w = int(want >> (8 * k) & 0xFF);
        if (std::abs(g - w) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

// One row of the table: draw may leave any render state or light changed, as the loop resets them
// before the next row. The pixel at x = 10 lies in the left half of the target and x = 50 in the
// right.
struct PixelCase {
    const char* name;
    std::function<void(BuiltinPrograms*)> draw;
    int x, y;
    uint32_t want;
};

TEST_F(BuiltinPrograms, PixelTable)
{
    // All four texels are equal, so neither the filter nor the exact texture coordinates can
    // influence the expected colour.
    GPUTexture* green = FromPixels(2, 2, std::vector<uint32_t>(4, Rgba(100, 200, 40, 255)));
    // Render states are 32-bit words, so the two distances go in as the bit patterns of their
    // floats. The fog colour 0x0000FF is red, since red is the low byte.
    auto fogRange = [](float start, float end) {
        GPUState_SetRenderState(GPU_RS_FOGENABLE, 1);
        GPUState_SetRenderState(GPU_RS_FOGCOLOR, 0x0000FF);
        GPUState_SetRenderState(GPU_RS_FOGSTART, GPUState_FloatBits(start));
        GPUState_SetRenderState(GPU_RS_FOGEND, GPUState_FloatBits(end));
    };
    auto alphaTest = [](uint32_t ref) {
        GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 1);
        GPUState_SetRenderState(GPU_RS_ALPHATESTREF, ref);
    };
    const PixelCase cases[] = {
        {"untextured 16-byte", [](auto*) { Quad16(Rgba(200, 100, 50, 255)); }, 10, 10, Rgba(200, 100, 50, 255)},
        {"textured 24-byte", [&](auto*) { Quad24(green, 0xFFFFFFFF); }, 10, 10, Rgba(100, 200, 40, 255)},
        {"texel times colour", [&](auto*) { Quad24(green, Rgba(128, 128, 128, 128)); }, 10, 10,
         Rgba(50, 100, 20, 128)},
        // Positions come from bytes 12..23 of the 24-byte vertex: the left half only.
        {"24-byte left half drawn", [&](auto*) { Quad24(green, 0xFFFFFFFF, -1, 0); }, 10, 10,
         Rgba(100, 200, 40, 255)},
        {"24-byte right half untouched", [&](auto*) { Quad24(green, 0xFFFFFFFF, -1, 0); }, 50, 10, 0},
        {"alpha at the reference is discarded",
         [&](auto*) {
             alphaTest(128);
             Quad16(Rgba(9, 9, 9, 128));
         },
         10, 10, 0},
        {"alpha above the reference is drawn",
         [&](auto*) {
             alphaTest(128);
             Quad16(Rgba(9, 9, 9, 129));
         },
         10, 10, Rgba(9, 9, 9, 129)},
        // f = (0.5 - 0) / 2: a quarter of the way to red; alpha is not fogged.
        {"fog part way",
         [&](auto*) {
             fogRange(0, 2);
             Quad16(Rgba(0, 255, 0, 200));
         },
         10, 10, Rgba(64, 191, 0, 200)},
        {"fog factor clamped",
         [&](auto*) {
             // At depth 0.5 the unclamped factor would be (0.5 + 10) / 1 = 10.5. Held to 1 it
             // gives pure fog colour, while the alpha of 200 passes through.
             fogRange(-10, -9);
             Quad16(Rgba(0, 255, 0, 200));
         },
         10, 10, Rgba(255, 0, 0, 200)},
        {"fog on textured vertices",
         [&](auto*) {
             // Fog is applied after the texture: three quarters of the texel (100, 200, 40) plus a
             // quarter of red gives 138.75, 150 and 30.
             fogRange(0, 2);
             Quad24(green, 0xFFFFFFFF);
         },
         10, 10, Rgba(139, 150, 30, 255)},
        {"alpha test on textured vertices",
         [&](auto*) {
             alphaTest(128);
             // The test looks at the product of texel and vertex alpha: the texel's 255 leaves the
             // vertex's 100, which is below 128.
             Quad24(green, Rgba(255, 255, 255, 100));
         },
         10, 10, 0},
        // Fog and the alpha test each switch the program; the next draw must follow the state.
        {"fog turned off after a fogged draw",
         [&](auto*) {
             fogRange(-10, -9);
             Quad16(Rgba(0, 255, 0, 200));
             GPUState_SetRenderState(GPU_RS_FOGENABLE, 0);
             Quad16(Rgba(0, 255, 0, 200));
         },
         10, 10, Rgba(0, 255, 0, 200)},
        {"fog turned on after a plain draw",
         [&](auto*) {
             Quad24(green, 0xFFFFFFFF);
             fogRange(-10, -9);
             Quad24(green, 0xFFFFFFFF);
         },
         10, 10, Rgba(255, 0, 0, 255)},
        {"alpha test turned on after a plain draw",
         [&](auto*) {
             Quad16(Rgba(9, 9, 9, 255));
             alphaTest(128);
             // Alpha 100 fails against 128, so the pixel must still show the first quad's 9, 9, 9.
             Quad16(Rgba(200, 200, 200, 100));
         },
         10, 10, Rgba(9, 9, 9, 255)},
        {"unlit 36-byte", [](auto*) { Quad36(Rgba(200, 100, 50, 255)); }, 10, 10, Rgba(200, 100, 50, 255)},
        // min(light × colour + ambient, 1) with light 128/255 straight on and ambient 20/255.
        {"one directional light",
         [](auto*) {
             GPUState_SetLighting(true);
             StateManager_SetDirectionalLight(0, 0, 0, 1, 0x808080);
             StateManager_EnableLight(0, true);
             StateManager_SetAmbient(0x141414);
             // Red is 200 × 128 / 255 + 20 = 120, green 50 + 20 and blue 25 + 20. The alpha comes
             // from the vertex, not from the light.
             Quad36(Rgba(200, 100, 50, 255));
         },
         10, 10, Rgba(120, 70, 45, 255)},
        {"light saturates",
         [](auto*) {
             GPUState_SetLighting(true);
             StateManager_SetDirectionalLight(0, 0, 0, 1, 0xFFFFFF);
             StateManager_EnableLight(0, true);
             StateManager_SetAmbient(0x808080);
             // Ambient 128 is added to the fully lit colour: red reaches 328 and is cut to 255,
             // while green and blue stay at 228 and 178.
             Quad36(Rgba(200, 100, 50, 255));
         },
         10, 10, Rgba(255, 228, 178, 255)},
        {"light from behind leaves the ambient",
         [](auto*) {
             GPUState_SetLighting(true);
             // The light now travels the same way as the normal, so its share is held at zero
             // rather than subtracted. The result of 20 in each channel also shows that the
             // ambient is not multiplied by the vertex colour.
             StateManager_SetDirectionalLight(0, 0, 0, -1, 0xFFFFFF);
             StateManager_EnableLight(0, true);
             StateManager_SetAmbient(0x141414);
             Quad36(Rgba(200, 100, 50, 255));
         },
         10, 10, Rgba(20, 20, 20, 255)},
    };
    for (const PixelCase& c : cases) {
        // Every case starts from the same state and a cleared target, so the rows do not depend on
        // their order. Blending is switched off after the defaults so that the switch holds.
        GPUState_InitDefaults();
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
        for (int i = 0; i < 8; ++i) StateManager_EnableLight(i, false);
        StateManager_SetAmbient(0);
        Graphics_Clear(0, 1.0f, 0, 3);
        c.draw(this);
        // The tolerance of 2 leaves room for rounding in products such as 100 × 128 / 255 = 50.2.
        EXPECT_TRUE(Near(Pixel(c.x, c.y), c.want, 2)) << c.name;
    }
}

// Sampling held to level 1 of a 2 × 2 texture's chain reads the average of its four texels.
TEST_F(BuiltinPrograms, SamplingAReducedLevelShowsTheAverage)
{
    GPUTexture* t = FromPixels(2, 2, {Rgba(0, 0, 0, 255), Rgba(100, 0, 40, 255), Rgba(200, 60, 0, 255),
                                      Rgba(101, 200, 81, 255)});
    GPUState_SetSamplerState(0, GPU_SS_MIPENABLE, 1);
    // The quad enlarges the 2 × 2 texture, which would normally select level 0; the minimum level
    // forces the 1 × 1 level instead.
    GPUState_SetSamplerState(0, GPU_SS_MINMIP, GPUState_FloatBits(1.0f));
    Quad24(t, 0xFFFFFFFF);
    ASSERT_NE(t->resources, nullptr);
    EXPECT_EQ(t->resources->desc.mipLevels, 2u);
    // Red averages (0 + 100 + 200 + 101) / 4 = 100.25, green 65 and blue 30.25.
    EXPECT_TRUE(Near(Pixel(10, 10), Rgba(100, 65, 30, 255), 1));
}

TEST_F(BuiltinPrograms, ClearInsideASmallerViewportMatchesAFullClear)
{
    const uint32_t colour = Rgba(30, 60, 90, 120);
    GPUTexture* reference = Keep(CreateD3DTexture(kScreenWidth, kScreenHeight, 0, kCreate_RenderTarget, kTextureFormat_RGBA8));
    ASSERT_TRUE(PushRenderTargets());
    // The reference is the target only between the push and the pop, so the clears further down go
    // to the screen again.
    ASSERT_TRUE(SetRenderTarget(0, reference));
    Graphics_Clear(colour, 1.0f, 0, 1);
    PopRenderTargets();
    const uint32_t full = Read(reference, 5, 5, 1, 1).at(0);
    EXPECT_TRUE(Near(full, colour, 1));

    // Opaque black differs from the test colour in every channel, so a clear that spills out of
    // the viewport is seen.
    Graphics_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, 3);
    Graphics_SetViewport(8, 4, 16, 8);
    Graphics_Clear(colour, 1.0f, 0, 1);
    Graphics_SetViewport(0, 0, kScreenWidth, kScreenHeight);
    const std::vector<uint32_t> got = Read(Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
    ASSERT_EQ(got.size(), size_t(kScreenWidth * kScreenHeight));
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // The viewport's edges are half open: 8 + 16 = 24 and 4 + 8 = 12 are the first column
            // and row outside it.
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
            // This comparison is exact, against the value read from the full clear, so both ways
            // of clearing have to round alike.
            ASSERT_EQ(got[size_t(y) * kScreenWidth + x], inside ? full : Rgba(0, 0, 0, 255)) << x << "," << y;
        }
}

}  // namespace
