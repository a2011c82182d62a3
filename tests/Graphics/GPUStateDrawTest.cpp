// GPU states as they reach a real device: a quad drawn on the headless backend after the state
// manager has applied them, checked on one pixel against a CPU reference.
#include "runner/Graphics/Graphics_View.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace gfxtest;

namespace {

// Bytes run red, green, blue, alpha. Divided by 255 the source is 0.8, 0.4, 0.2 with alpha 0.6,
// and no two channels of a colour are equal, so a swapped channel or a colour factor used in place
// of an alpha one changes the result.
const uint8_t kSource[4] = {204, 102, 51, 153};
const uint8_t kDest[4] = {51, 128, 230, 77};
// Opaque green in the layout Channel() reads: red in the lowest byte, alpha in the highest.
const uint32_t kGreen = 0xFF00FF00u;

class GPUStateDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallDevice(GfxBackend::Headless);
        // A fatal failure in SetUp skips the test body but TearDown still runs, so
        // ResetGraphicsState has to cope with a null device.
        ASSERT_TRUE(GR_D3D_Device);
        target = MakeTarget(GR_D3D_Device.Get(), 4, 4, true);
        program = std::make_unique<ColorProgram>(GR_D3D_Device.Get());
    }
    void TearDown() override
    {
        // The program and the target were made from the device, so they are let go before
        // ResetGraphicsState drops it.
        program.reset();
        target = {};
        ResetGraphicsState();
    }

    // Clears the target, sends the states the test set, draws a full quad and reads one pixel.
    uint32_t DrawQuad(const uint8_t clear[4], float clearDepth, uint8_t clearStencil, float z, uint32_t colour)
    {
        // Binding, viewport and clears come first; then the cached states are flushed to the
        // manager and applied, and the draw follows. The clear colours go in as floats, so byte 51
        // becomes 0.2.
        GfxContext* context = GR_D3D_Context.Get();
        BindTarget(context, target);
        Graphics_SetViewport(0, 0, int(target.width), int(target.height));
        const float rgba[4] = {clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, clear[3] / 255.0f};
        context->ClearRenderTargetView(target.view.Get(), rgba);
        context->ClearDepthStencilView(target.depthView.Get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, clearDepth,
                                       clearStencil);
        StateManager_ReleaseAll();  // every object made again from what the states say
        GPUState_FlushDirty();
        // False leaves the engine's own material constants unsent; the quad is drawn with the
        // ColorProgram bound on the next line.
        StateManager_Apply(false);
        program->Bind(context);
        gfxtest::Draw(GR_D3D_Device.Get(), context, Quad(-1, -1, 1, 1, z, colour));
        // The target is four pixels wide, so index 5 is the second pixel of the second row, away
        // from the edges.
        return ReadBack(GR_D3D_Device.Get(), context, target.texture.Get())[5];
    }

    Target target;
    std::unique_ptr<ColorProgram> program;
};

uint8_t Channel(uint32_t colour, int c) { return uint8_t(colour >> (8 * c)); }

// The engine's blend factor numbers, on a CPU.
float Factor(int f, int c, const float s[4], const float d[4])
{
    // The result is the weight for channel c. Cases 5 to 8 ignore c and use alpha, so for c = 3
    // factors 3 and 5 give the same value.
    switch (f) {
    case 1: return 0;
    case 2: return 1;
    case 3: return s[c];
    case 4: return 1 - s[c];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[c];
    case 10: return 1 - d[c];
    }
    // A number the switch doesn't list gives -1, which no real weight can be; the cases below stay
    // within 1 to 10.
    return -1;
}

TEST_F(GPUStateDraw, BlendingMatchesTheReference)
{
    struct Case {
        const char* name;
        // With a mode of 0 or more, the factors beside it are what the mode is expected to set and
        // feed the reference alone.
        int blendMode;            // GPUState_SetBlendMode, or -1: the factors below
        int src, dest, srcAlpha, destAlpha;
        uint32_t writeMask;
    };
    // Normal red is 0.8 * 0.6 + 0.2 * 0.4 = 0.56, byte 143. Additive blue is 0.2 * 0.6 + 0.902,
    // which passes 1 and tests the clamp.
    const Case cases[] = {
        {"normal", 0, 5, 6, 5, 6, 15},
        {"additive", 1, 5, 2, 5, 2, 15},
        {"mode 2", 2, 5, 4, 5, 6, 15},  // the inverse source colour reaches alpha as inverse source alpha
        {"subtractive", 3, 1, 4, 1, 6, 15},
        {"separate alpha", -1, 9, 1, 2, 8, 15},
        {"red and alpha only", 0, 5, 6, 5, 6, 1 | 8},
        {"nothing written", 0, 5, 6, 5, 6, 0},
    };
    const uint32_t source = Rgba(kSource[0], kSource[1], kSource[2], kSource[3]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the factors and write mask of the case before, since the cache outlives each loop
        // pass.
        GPUState_InitDefaults();
        if (c.blendMode >= 0) {
            GPUState_SetBlendMode(c.blendMode);
        } else {
            GPUState_SetRenderState(GPU_RS_SRCBLEND, uint32_t(c.src));
            GPUState_SetRenderState(GPU_RS_DESTBLEND, uint32_t(c.dest));
            GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, uint32_t(c.srcAlpha));
            GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, uint32_t(c.destAlpha));
        }
        GPUState_SetRenderState(GPU_RS_COLORWRITEENABLE, c.writeMask);
        const uint32_t pixel = DrawQuad(kDest, 1, 0, 0, source);
        float s[4], d[4];
        for (int i = 0; i < 4; ++i) {
            s[i] = kSource[i] / 255.0f;
            d[i] = kDest[i] / 255.0f;
        }
        for (int ch = 0; ch < 4; ++ch) {
            uint8_t want = kDest[ch];
            // Bit ch of the mask enables channel ch, so 1 | 8 writes red and alpha while green and
            // blue must keep the cleared bytes.
            if (c.writeMask & (1u << ch)) {
                const int fs = ch == 3 ? c.srcAlpha : c.src, fd = ch == 3 ? c.destAlpha : c.dest;
                const float v = std::clamp(s[ch] * Factor(fs, ch, s, d) + d[ch] * Factor(fd, ch, s, d), 0.0f, 1.0f);
                want = uint8_t(std::lround(v * 255));
            }
            // One step of tolerance allows for the device rounding differently from lround.
            EXPECT_NEAR(Channel(pixel, ch), want, 1) << "channel " << ch;
        }
    }
}

// a is the incoming value and b the stored one; the order matters for 2, 4, 5 and 7.
bool Compare(int f, int a, int b)
{
    switch (f) {
    case 1: return false;
    case 2: return a < b;
    case 3: return a == b;
    case 4: return a <= b;
    case 5: return a > b;
    case 6: return a != b;
    case 7: return a >= b;
    default: return true;  // 8, and anything unknown
    }
}

TEST_F(GPUStateDraw, DepthComparisonsMatchTheReference)
{
    const uint8_t black[4] = {0, 0, 0, 255};
    // 9 lies past the last comparison and must behave like 8. Depths are quarters against a clear
    // of 0.5, or 2/4, and are exact in binary, so the equal case really is equal: comparison 2
    // passes at 1/4 and fails at 2/4.
    for (int f = 1; f <= 9; ++f)
        for (int quarter : {1, 2, 3}) {
            SCOPED_TRACE("comparison " + std::to_string(f) + " depth " + std::to_string(quarter) + "/4");
            GPUState_InitDefaults();
            // Without blending the pixel is the quad's colour or the cleared black, so it can be
            // compared exactly.
            GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
            GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 1);
            GPUState_SetRenderState(GPU_RS_ZFUNC, uint32_t(f));
            EXPECT_EQ(DrawQuad(black, 0.5f, 0, quarter / 4.0f, kGreen),
                      Compare(f, quarter, 2) ? kGreen : 0xFF000000u);
        }
}

// Stencil 5 is stored; one draw applies the operation, a second draw passes only where the
// stored value equals the expected one.
TEST_F(GPUStateDraw, StencilOperationsMatchTheReference)
{
    struct Case {
        int op;
        int expected;
    };
    // The stencil starts at 5 and the reference is 9: operation 3 stores 9, 6 inverts the bits to
    // 250, and the unknown 0 keeps 5.
    const Case cases[] = {{1, 5}, {2, 0}, {3, 9}, {4, 6}, {5, 4}, {6, 250}, {7, 6}, {8, 4}, {0, 5}};
    const uint8_t black[4] = {0, 0, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.op));
        GPUState_InitDefaults();
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
        GPUState_SetRenderState(GPU_RS_STENCILENABLE, 1);
        // Comparison 8 passes for any stored value, so the pass operation is the one that runs.
        GPUState_SetRenderState(GPU_RS_STENCILFUNC, 8);
        GPUState_SetRenderState(GPU_RS_STENCILPASS, uint32_t(c.op));
        GPUState_SetRenderState(GPU_RS_STENCILREF, 9);
        DrawQuad(black, 1, 5, 0, 0xFF0000FFu);

        // Second pass on the same stencil: keep it, test it for equality.
        GPUState_SetRenderState(GPU_RS_STENCILPASS, 1);
        GPUState_SetRenderState(GPU_RS_STENCILFUNC, 3);
        GPUState_SetRenderState(GPU_RS_STENCILREF, uint32_t(c.expected));
        // DrawQuad would clear the stencil again, so the second pass repeats just its state and
        // draw steps on the target and program still bound.
        GfxContext* context = GR_D3D_Context.Get();
        StateManager_ReleaseAll();
        GPUState_FlushDirty();
        StateManager_Apply(false);
        gfxtest::Draw(GR_D3D_Device.Get(), context, Quad(-1, -1, 1, 1, 0, kGreen));
        // Green means the stored value equalled the expected one; on a mismatch the first draw's
        // red would remain.
        EXPECT_EQ(ReadBack(GR_D3D_Device.Get(), context, target.texture.Get())[5], kGreen);
    }
}

}  // namespace
