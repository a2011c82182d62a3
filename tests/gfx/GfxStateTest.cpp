// Blend factors, comparisons and stencil operations on the headless backend, each checked on
// single pixels against a CPU reference.
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace gfxtest;

namespace {

// Shares one 4 by 4 target with depth and stencil among all draws of a test. A case calls Begin,
// sets the states it examines, draws, and reads one pixel back.
class GfxStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateDevice(GfxBackend::Headless, &context);
        ASSERT_TRUE(device);
        target = MakeTarget(device.Get(), 4, 4, true);
        noCulling = NoCulling(device.Get());
        program = std::make_unique<ColorProgram>(device.Get());
    }

    // Puts the shared context into a known state before each case. It switches blending off, so a
    // blend state must be set after this call. The depth-stencil state is not touched here, so
    // every case has to set its own or it would inherit the previous one.
    void Begin(const float clear[4], float depth, uint8_t stencil)
    {
        BindTarget(context.Get(), target);
        context->ClearRenderTargetView(target.view.Get(), clear);
        context->ClearDepthStencilView(target.depthView.Get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, depth, stencil);
        context->RSSetState(noCulling.Get());
        context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
        program->Bind(context.Get());
    }

    GfxRef<GfxDepthStencilState> DepthStencil(const GfxDepthStencilDesc& d)
    {
        GfxRef<GfxDepthStencilState> s;
        EXPECT_EQ(device->CreateDepthStencilState(&d, s.Put()), GFX_OK);
        return s;
    }

    // Index 5 is column 1 of row 1 in the 4 by 4 image, an inner pixel away from the edges.
    uint32_t Pixel() { return ReadBack(device.Get(), context.Get(), target.texture.Get())[5]; }

    GfxRef<GfxDevice> device;
    GfxRef<GfxContext> context;
    Target target;
    GfxRef<GfxRasterizerState> noCulling;
    std::unique_ptr<ColorProgram> program;
};

// Channel 0 is the lowest byte, red, and channel 3 the highest, alpha; the narrowing cast drops
// everything above the wanted byte.
uint8_t Channel(uint32_t color, int c)
{
    return uint8_t(color >> (8 * c));
}

const float kBlack[4] = {0, 0, 0, 1};
const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// --- Blending -------------------------------------------------------------------------------

struct BlendCase {
    GfxBlend src, dest, srcAlpha, destAlpha;
    uint8_t writeMask;
};

// As fractions the source is 0.8, 0.4, 0.2 and alpha 0.6. Values differ between channels and
// between the two colours, so taking a factor from the wrong place changes the result.
const uint8_t kSource[4] = {204, 102, 51, 153};
const uint8_t kDest[4] = {51, 128, 230, 77};
const float kFactor[4] = {0.25f, 0.5f, 0.75f, 0.4f};

// The factor for channel c (3 = alpha) of the source or destination term.
float Factor(GfxBlend f, int c, const float s[4], const float d[4])
{
    switch (f) {
    case GfxBlend::Zero: return 0;
    case GfxBlend::One: return 1;
    case GfxBlend::SrcColor: return s[c];
    case GfxBlend::InvSrcColor: return 1 - s[c];
    case GfxBlend::SrcAlpha: return s[3];
    case GfxBlend::InvSrcAlpha: return 1 - s[3];
    case GfxBlend::DestAlpha: return d[3];
    case GfxBlend::InvDestAlpha: return 1 - d[3];
    case GfxBlend::DestColor: return d[c];
    case GfxBlend::InvDestColor: return 1 - d[c];
    // With these colours the limit is min(0.6, 1 - 0.302) = 0.6 for red, green and blue, while
    // alpha itself uses 1.
    case GfxBlend::SrcAlphaSat: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case GfxBlend::BlendFactor: return kFactor[c];
    case GfxBlend::InvBlendFactor: return 1 - kFactor[c];
    }
    // Reached only by a value outside the listed factors; a negative result cannot be mistaken for
    // a real factor.
    return -1;
}

// Computes the expected byte for one channel by the blend equation. For normal blending, red is
// 0.8 x 0.6 + 0.2 x 0.4 = 0.56, which becomes 143. A channel that the write mask excludes keeps
// the destination byte.
uint8_t Reference(const BlendCase& b, int c)
{
    if (!(b.writeMask & (1 << c))) return kDest[c];
    float s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = kSource[i] / 255.0f;
        d[i] = kDest[i] / 255.0f;
    }
    const GfxBlend fs = c == 3 ? b.srcAlpha : b.src, fd = c == 3 ? b.destAlpha : b.dest;
    // The clamp matters when both factors are one: blue would reach 0.2 + 0.902 = 1.102, and an
    // 8-bit target stores that as 255.
    const float v = std::clamp(s[c] * Factor(fs, c, s, d) + d[c] * Factor(fd, c, s, d), 0.0f, 1.0f);
    return uint8_t(std::lround(v * 255));
}

std::string Describe(const BlendCase& b)
{
    return "src " + std::to_string(unsigned(b.src)) + " dest " + std::to_string(unsigned(b.dest)) + " srcAlpha " +
           std::to_string(unsigned(b.srcAlpha)) + " destAlpha " + std::to_string(unsigned(b.destAlpha)) + " mask " +
           std::to_string(b.writeMask);
}

TEST_F(GfxStates, EveryBlendFactorAndWriteMaskMatchesTheReference)
{
    const GfxBlend colorFactors[] = {
        GfxBlend::Zero,        GfxBlend::One,          GfxBlend::SrcColor,     GfxBlend::InvSrcColor,
        GfxBlend::SrcAlpha,    GfxBlend::InvSrcAlpha,  GfxBlend::DestAlpha,    GfxBlend::InvDestAlpha,
        GfxBlend::DestColor,   GfxBlend::InvDestColor, GfxBlend::SrcAlphaSat,  GfxBlend::BlendFactor,
        GfxBlend::InvBlendFactor,
    };
    std::vector<BlendCase> cases;
    // Each factor is tried in one position at a time while the others stay at one or zero, so a
    // failure points to a single factor. Nine factors give four cases and the four colour factors
    // two, 44 in all before the fixed lists below.
    for (GfxBlend f : colorFactors) {
        cases.push_back({f, GfxBlend::Zero, GfxBlend::One, GfxBlend::Zero, GFX_COLOR_WRITE_ALL});
        cases.push_back({GfxBlend::One, f, GfxBlend::One, GfxBlend::Zero, GFX_COLOR_WRITE_ALL});
        // Direct3D 11 does not accept colour factors in the alpha terms, so these four are tried
        // only in the colour terms.
        const bool alphaFactor = f != GfxBlend::SrcColor && f != GfxBlend::InvSrcColor && f != GfxBlend::DestColor &&
                                 f != GfxBlend::InvDestColor;
        if (!alphaFactor) continue;
        cases.push_back({GfxBlend::One, GfxBlend::Zero, f, GfxBlend::Zero, GFX_COLOR_WRITE_ALL});
        cases.push_back({GfxBlend::One, GfxBlend::Zero, GfxBlend::One, f, GFX_COLOR_WRITE_ALL});
    }
    // The engine's blend modes: normal, additive, subtractive, and the fourth pair.
    cases.push_back({GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, 15});
    cases.push_back({GfxBlend::SrcAlpha, GfxBlend::One, GfxBlend::SrcAlpha, GfxBlend::One, 15});
    // The source adds nothing and only darkens: red becomes 0.2 x (1 - 0.8) = 0.04, or 10.
    cases.push_back({GfxBlend::Zero, GfxBlend::InvSrcColor, GfxBlend::Zero, GfxBlend::InvSrcAlpha, 15});
    cases.push_back({GfxBlend::SrcAlpha, GfxBlend::InvSrcColor, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, 15});
    // Covers each channel alone, no channel at all, and red with blue.
    for (uint8_t mask : {1, 2, 4, 8, 0, 5})
        cases.push_back({GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, GfxBlend::SrcAlpha, GfxBlend::InvSrcAlpha, mask});

    GfxRef<GfxDepthStencilState> noDepth = NoDepth(device.Get());
    const uint32_t source = Rgba(kSource[0], kSource[1], kSource[2], kSource[3]);
    const float dest[4] = {kDest[0] / 255.0f, kDest[1] / 255.0f, kDest[2] / 255.0f, kDest[3] / 255.0f};
    for (const BlendCase& b : cases) {
        SCOPED_TRACE(Describe(b));
        GfxBlendDesc d;
        d.renderTarget = {true, b.src, b.dest, GfxBlendOp::Add, b.srcAlpha, b.destAlpha, GfxBlendOp::Add, b.writeMask};
        GfxRef<GfxBlendState> state;
        ASSERT_EQ(device->CreateBlendState(&d, state.Put()), GFX_OK);
        // Clearing to the destination colour supplies the second operand of the blend. This has to
        // come before the blend state is set, because Begin resets that.
        Begin(dest, 1, 0);
        context->OMSetDepthStencilState(noDepth.Get(), 0);
        context->OMSetBlendState(state.Get(), kFactor, 0xFFFFFFFFu);
        Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, source));
        const uint32_t pixel = Pixel();
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Channel(pixel, c), Reference(b, c), 1) << "channel " << c;
    }
}

// --- Comparisons ----------------------------------------------------------------------------

const GfxComparison kComparisons[] = {
    GfxComparison::Never,   GfxComparison::Less,     GfxComparison::Equal,        GfxComparison::LessEqual,
    GfxComparison::Greater, GfxComparison::NotEqual, GfxComparison::GreaterEqual, GfxComparison::Always,
};

// The incoming value or reference is on the left and the stored value on the right. Swapping them
// would exchange the less and greater results.
bool Compare(GfxComparison f, int a, int b)
{
    switch (f) {
    case GfxComparison::Never: return false;
    case GfxComparison::Less: return a < b;
    case GfxComparison::Equal: return a == b;
    case GfxComparison::LessEqual: return a <= b;
    case GfxComparison::Greater: return a > b;
    case GfxComparison::NotEqual: return a != b;
    case GfxComparison::GreaterEqual: return a >= b;
    case GfxComparison::Always: return true;
    }
    return false;
}

// The incoming depth is compared with the stored one (cleared to 0.5).
TEST_F(GfxStates, EveryDepthComparisonMatchesTheReference)
{
    // One, two and three quarters lie below, at and above the stored two quarters, and all three
    // are exact as floats.
    for (GfxComparison f : kComparisons)
        for (int quarter : {1, 2, 3}) {
            SCOPED_TRACE("comparison " + std::to_string(unsigned(f)) + " depth " + std::to_string(quarter) + "/4");
            GfxDepthStencilDesc d;
            d.depthFunc = f;
            GfxRef<GfxDepthStencilState> state = DepthStencil(d);
            Begin(kBlack, 0.5f, 0);
            context->OMSetDepthStencilState(state.Get(), 0);
            Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, quarter / 4.0f, kGreen));
            EXPECT_EQ(Pixel(), Compare(f, quarter, 2) ? kGreen : 0xFF000000u);
        }
}

// The reference, masked, is compared with the stored value, masked (stored 5 here).
TEST_F(GfxStates, EveryStencilComparisonMatchesTheReference)
{
    struct Ref {
        uint32_t ref;
        uint8_t readMask;
    };
    // With stored 5, the first three lie below, at and above it. Under mask 0x0F, 0x35 becomes 5
    // and equals the stored value; under 0xF0 it becomes 48 against 0.
    const Ref refs[] = {{3, 0xFF}, {5, 0xFF}, {7, 0xFF}, {0x35, 0x0F}, {0x35, 0xF0}};
    for (GfxComparison f : kComparisons)
        for (const Ref& r : refs) {
            SCOPED_TRACE("comparison " + std::to_string(unsigned(f)) + " ref " + std::to_string(r.ref) + " mask " +
                         std::to_string(r.readMask));
            GfxDepthStencilDesc d;
            d.depthEnable = false;
            d.stencilEnable = true;
            d.stencilReadMask = r.readMask;
            // Both faces get the same comparison, so the quad's winding has no influence on this
            // test.
            d.frontFace.stencilFunc = d.backFace.stencilFunc = f;
            GfxRef<GfxDepthStencilState> state = DepthStencil(d);
            Begin(kBlack, 1, 5);
            context->OMSetDepthStencilState(state.Get(), r.ref);
            Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, kGreen));
            EXPECT_EQ(Pixel(), Compare(f, int(r.ref & r.readMask), int(5 & r.readMask)) ? kGreen : 0xFF000000u);
        }
}

// --- Stencil operations -----------------------------------------------------------------------

enum class Slot { Pass, Fail, DepthFail, BackFacePass };

struct StencilOpCase {
    const char* name;
    GfxStencilOp op;
    Slot slot;
    uint8_t stored;
    uint32_t ref;
    uint8_t writeMask;
    uint8_t expected;
};

TEST_F(GfxStates, EveryStencilOperationMatchesTheReference)
{
    // The write mask row keeps the high bits of 0xF0 and takes the low ones from 0x05, giving
    // 0xF5. Inverting 5 in eight bits gives 250. The rows starting from 255 and 0 separate the
    // saturating operations from the wrapping ones.
    const StencilOpCase cases[] = {
        {"keep", GfxStencilOp::Keep, Slot::Pass, 5, 9, 0xFF, 5},
        {"zero", GfxStencilOp::Zero, Slot::Pass, 5, 9, 0xFF, 0},
        {"replace", GfxStencilOp::Replace, Slot::Pass, 5, 9, 0xFF, 9},
        {"increment saturates", GfxStencilOp::IncrSat, Slot::Pass, 255, 0, 0xFF, 255},
        {"increment", GfxStencilOp::IncrSat, Slot::Pass, 5, 0, 0xFF, 6},
        {"decrement saturates", GfxStencilOp::DecrSat, Slot::Pass, 0, 0, 0xFF, 0},
        {"decrement", GfxStencilOp::DecrSat, Slot::Pass, 5, 0, 0xFF, 4},
        {"invert", GfxStencilOp::Invert, Slot::Pass, 5, 0, 0xFF, 250},
        {"increment wraps", GfxStencilOp::Incr, Slot::Pass, 255, 0, 0xFF, 0},
        {"decrement wraps", GfxStencilOp::Decr, Slot::Pass, 0, 0, 0xFF, 255},
        {"replace through write mask", GfxStencilOp::Replace, Slot::Pass, 0xF0, 0x05, 0x0F, 0xF5},
        {"on stencil failure", GfxStencilOp::Replace, Slot::Fail, 5, 9, 0xFF, 9},
        {"on depth failure", GfxStencilOp::Invert, Slot::DepthFail, 5, 0, 0xFF, 250},
        {"back face uses its own operation", GfxStencilOp::Zero, Slot::BackFacePass, 5, 0, 0xFF, 0},
    };
    // The stencil value is not read directly. This state lets a second, green quad through only
    // where the stored value equals the reference, which turns the stencil result into a colour.
    GfxDepthStencilDesc probeDesc;
    probeDesc.depthEnable = false;
    probeDesc.stencilEnable = true;
    probeDesc.frontFace.stencilFunc = probeDesc.backFace.stencilFunc = GfxComparison::Equal;
    GfxRef<GfxDepthStencilState> probe = DepthStencil(probeDesc);
    for (const StencilOpCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfxDepthStencilDesc d;
        // Depth testing is on only for the depth failure case, where the comparison Never makes
        // every pixel fail after it has passed the stencil test.
        d.depthEnable = c.slot == Slot::DepthFail;
        d.depthFunc = GfxComparison::Never;
        d.stencilEnable = true;
        d.stencilWriteMask = c.writeMask;
        // Only the face under test gets the operation; the other one stays at its defaults, so
        // using the wrong face leaves a value the probe does not accept.
        GfxDepthStencilOpDesc& face = c.slot == Slot::BackFacePass ? d.backFace : d.frontFace;
        face.stencilFunc = c.slot == Slot::Fail ? GfxComparison::Never : GfxComparison::Always;
        (c.slot == Slot::Fail        ? face.stencilFailOp
         : c.slot == Slot::DepthFail ? face.stencilDepthFailOp
                                     : face.stencilPassOp) = c.op;
        GfxRef<GfxDepthStencilState> state = DepthStencil(d);
        Begin(kBlack, 1, c.stored);
        context->OMSetDepthStencilState(state.Get(), c.ref);
        // Clockwise on screen is the front face; the back-face case draws it the other way round.
        std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0, kRed);
        if (c.slot == Slot::BackFacePass) {
            // Exchanging the last two corners of each of the two triangles reverses their winding
            // without moving the quad.
            std::swap(quad[1], quad[2]);
            std::swap(quad[4], quad[5]);
        }
        Draw(device.Get(), context.Get(), quad);
        // If the stored value is not the expected one, the probe quad is rejected. The pixel then
        // stays red where the first quad passed, or black where it failed its stencil or depth
        // test.
        context->OMSetDepthStencilState(probe.Get(), c.expected);
        Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, kGreen));
        EXPECT_EQ(Pixel(), kGreen);
    }
}

}  // namespace
