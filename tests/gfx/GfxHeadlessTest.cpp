// Rendering on the headless backend (Mesa's software renderer, no display, no GPU): pixels are
// read back through staging textures and compared with what the engine's conventions demand.
#include "tests/gfx/GfxTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace gfxtest;

namespace {

// Base for the tests below: it holds one headless device with its context and the two states that
// Begin sets. GoogleTest builds a fresh fixture for each TEST_F, so state left on the context by
// one test cannot reach the next.
class GfxHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateDevice(GfxBackend::Headless, &context);
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the bodies
        // use the device without checking it.
        ASSERT_TRUE(device);
        noCulling = NoCulling(device.Get());
        noDepth = NoDepth(device.Get());
    }

    // Binds the target, clears it and sets the noCulling and noDepth states. A test that needs
    // another rasterizer state, depth state or viewport must set it after this call. Blend state
    // and scissor rectangles are not set here, so a value from an earlier step of the same test
    // can still be in force.
    void Begin(const Target& t, const float clear[4])
    {
        BindTarget(context.Get(), t);
        context->ClearRenderTargetView(t.view.Get(), clear);
        // Targets made without depth have no depth view. Where there is one, it starts at 1, the
        // far end of the depth range, and stencil 0.
        if (t.depthView) context->ClearDepthStencilView(t.depthView.Get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1, 0);
        context->RSSetState(noCulling.Get());
        context->OMSetDepthStencilState(noDepth.Get(), 0);
    }

    GfxRef<GfxDevice> device;
    GfxRef<GfxContext> context;
    GfxRef<GfxRasterizerState> noCulling;
    GfxRef<GfxDepthStencilState> noDepth;
};

const float kBlack[4] = {0, 0, 0, 1};
// Pixels are compared as 32-bit values with red in the lowest byte and alpha in the highest:
// 0xFF0000FF is alpha 255, blue 0, green 0, red 255.
const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kOpaqueBlack = 0xFF000000u;

TEST_F(GfxHeadless, DrawsTriangleOnSoftwareRendererAndReadsItBack)
{
    GfxRef<GfxAdapter> adapter;
    ASSERT_EQ(device->GetAdapter(adapter.Put()), GFX_OK);
    GfxAdapterDesc desc;
    adapter->GetDesc(&desc);
    // llvmpipe is the name of Mesa's software rasterizer, so finding it in the adapter's
    // description shows that no GPU does the drawing.
    EXPECT_NE(std::string(desc.description).find("llvmpipe"), std::string::npos) << desc.description;

    Target t = MakeTarget(device.Get(), 64, 64);
    const float clear[4] = {0, 0, 1, 1};
    Begin(t, clear);
    ColorProgram program(device.Get());
    program.Bind(context.Get());
    // Covers the left half of the target below the diagonal from top-left to bottom-right.
    Draw(device.Get(), context.Get(), {{-1, 1, 0.5f, kRed}, {1, -1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}});
    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());

    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // The centre of such a pixel, for instance (0.5, 0.5), lies exactly on the triangle's
            // edge, where the rasterizer's tie-breaking rule decides the coverage.
            if (x == y) continue;  // the edge itself
            // Rows count down from the top, so x < y is the lower left half that the triangle
            // covers. Pixel 0,63 must be red and pixel 63,0 must keep the blue clear colour. An
            // image upside down would put red at 0,0 and fail.
            const uint32_t expected = x < y ? kRed : kBlue;
            ASSERT_EQ(pixels[y * 64 + x], expected) << "at " << x << "," << y;
        }
}

// One quad of full width, and the rows it must fill in a target 32 rows high. Both firstRow and
// lastRow belong to the filled range.
struct RowCase {
    const char* name;
    float top, bottom;  // clip-space y of the quad
    uint32_t firstRow, lastRow;
};

// Clip-space +1 is row 0 of every target: the top of the image, as in the engine's data.
TEST_F(GfxHeadless, ClipSpaceTopIsRowZero)
{
    // A clip-space y lands on row (1 - y) / 2 * 32. For the middle half, 0.5 gives 8 and -0.5
    // gives 24, so rows 8 to 23 are filled and row 24 is the first one left black.
    const RowCase cases[] = {
        {"top quarter", 1.0f, 0.5f, 0, 7},
        {"bottom quarter", -0.5f, -1.0f, 24, 31},
        {"middle half", 0.5f, -0.5f, 8, 23},
    };
    ColorProgram program(device.Get());
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Target t = MakeTarget(device.Get(), 16, 32);
        Begin(t, kBlack);
        program.Bind(context.Get());
        // Quad takes the lower left corner, then the upper right one, then depth and colour, hence
        // bottom before top.
        Draw(device.Get(), context.Get(), Quad(-1, c.bottom, 1, c.top, 0, kGreen));
        const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());
        // One column is enough because the quad spans the full width; index y * 16 + 3 is column 3
        // of a row of 16 pixels.
        for (uint32_t y = 0; y < 32; ++y)
            EXPECT_EQ(pixels[y * 16 + 3], y >= c.firstRow && y <= c.lastRow ? kGreen : kOpaqueBlack) << "row " << y;
    }
}

// Two quads covering the whole target, the viewport depth range they are drawn with, and the
// colour that must be left after both.
struct DepthCase {
    const char* name;
    float first, second;  // depth of the red quad drawn first and the green one drawn over it
    float minDepth, maxDepth;
    uint32_t expected;
};

// Clip-space depth runs 0..1 and maps onto the viewport's depth range; outside it is clipped.
TEST_F(GfxHeadless, DepthRunsZeroToOne)
{
    // The out-of-range cases tell clipping from clamping. A depth of -0.25 clamped to 0 would beat
    // the red 0.5 and leave green, but clipped it leaves red. In the last case the first quad, at
    // 2.0, is clipped, and the second maps to 0.5 + 0 * (1 - 0.5) = 0.5.
    const DepthCase cases[] = {
        {"nearer second wins", 0.75f, 0.25f, 0, 1, kGreen},
        {"farther second loses", 0.25f, 0.75f, 0, 1, kRed},
        {"zero is in range", 0.5f, 0.0f, 0, 1, kGreen},
        {"negative is clipped", 0.5f, -0.25f, 0, 1, kRed},
        {"beyond one is clipped", 1.5f, 0.5f, 0, 1, kGreen},
        // With the range 0.5..1, depth 0 lands at 0.5 and no longer beats the cleared 0.4.
        {"viewport depth range", 2.0f, 0.0f, 0.5f, 1, kOpaqueBlack},
    };
    GfxDepthStencilDesc dd;
    // Nothing but the comparison is set, so the cases rely on the description's defaults to test
    // depth and write it. Without the write, the red quad's 0.25 would not be stored and the
    // farther green quad would win.
    dd.depthFunc = GfxComparison::Less;
    GfxRef<GfxDepthStencilState> depthLess;
    ASSERT_EQ(device->CreateDepthStencilState(&dd, depthLess.Put()), GFX_OK);
    ColorProgram program(device.Get());
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        Target t = MakeTarget(device.Get(), 8, 8, true);
        Begin(t, kBlack);
        // 0.4 lies between the unmapped depth 0 and the mapped 0.5. If the viewport range were
        // ignored, 0 < 0.4 would pass and the pixel would turn green.
        const float clearDepth = c.minDepth > 0 ? 0.4f : 1.0f;
        context->ClearDepthStencilView(t.depthView.Get(), GFX_CLEAR_DEPTH, clearDepth, 0);
        GfxViewport vp;
        vp.width = vp.height = 8;
        vp.minDepth = c.minDepth;
        vp.maxDepth = c.maxDepth;
        context->RSSetViewports(1, &vp);
        // Replaces the noDepth state that Begin has just set, so it has to come after Begin.
        context->OMSetDepthStencilState(depthLess.Get(), 0);
        program.Bind(context.Get());
        Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, c.first, kRed));
        Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, c.second, kGreen));
        // Index 4 * 8 + 4 is pixel 4,4, well inside both quads when they are not clipped.
        EXPECT_EQ(ReadBack(device.Get(), context.Get(), t.texture.Get())[4 * 8 + 4], c.expected);
    }
}

// A cull mode, the choice of front winding and the triangle's own winding, with whether the
// triangle must appear.
struct CullCase {
    const char* name;
    GfxCull cull;
    bool frontCounterClockwise;
    bool clockwise;  // winding of the triangle as seen in the image
    bool drawn;
};

TEST_F(GfxHeadless, CullsByWindingAsSeenInTheImage)
{
    // With frontCounterClockwise false, a clockwise triangle is the front face; true swaps the
    // two. Back culling therefore keeps the clockwise triangle in the first case and removes the
    // same triangle in the sixth.
    const CullCase cases[] = {
        {"back culled, clockwise front", GfxCull::Back, false, true, true},
        {"back culled, counter-clockwise back", GfxCull::Back, false, false, false},
        {"front culled, clockwise front", GfxCull::Front, false, true, false},
        {"front culled, counter-clockwise back", GfxCull::Front, false, false, true},
        {"counter-clockwise front, back culled", GfxCull::Back, true, false, true},
        {"counter-clockwise front, clockwise culled", GfxCull::Back, true, true, false},
        {"no culling", GfxCull::None, false, false, true},
    };
    ColorProgram program(device.Get());
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfxRasterizerDesc rd;
        rd.cullMode = c.cull;
        rd.frontCounterClockwise = c.frontCounterClockwise;
        GfxRef<GfxRasterizerState> rs;
        ASSERT_EQ(device->CreateRasterizerState(&rd, rs.Put()), GFX_OK);
        Target t = MakeTarget(device.Get(), 8, 8);
        Begin(t, kBlack);
        // Has to follow Begin, which sets noCulling; in the other order no triangle would be
        // culled.
        context->RSSetState(rs.Get());
        program.Bind(context.Get());
        // Top-left, top-right, bottom-left runs clockwise on screen.
        const Vertex a{-1, 1, 0, kGreen}, b{1, 1, 0, kGreen}, d{-1, -1, 0, kGreen};
        // Swapping the last two vertices reverses the winding and leaves the covered area as it
        // was, so a difference in the result can come only from culling.
        if (c.clockwise)
            Draw(device.Get(), context.Get(), {a, b, d});
        else
            Draw(device.Get(), context.Get(), {a, d, b});
        // Pixel 1,1 lies in the upper left half, which the triangle covers with either winding.
        EXPECT_EQ(ReadBack(device.Get(), context.Get(), t.texture.Get())[1 * 8 + 1], c.drawn ? kGreen : kOpaqueBlack);
    }
}

// The rectangle is in target pixels counted from the top left. Left and top are included, right
// and bottom are not.
struct ScissorCase {
    const char* name;
    bool enabled;
    GfxRect rect;
};

TEST_F(GfxHeadless, ScissorKeepsDrawingInsideTheRectangle)
{
    // {5, 6, 8, 8} keeps columns 5 to 7 of rows 6 and 7, six pixels. In the third case left equals
    // right, so nothing may be drawn. The last case sets a rectangle of one pixel with the scissor
    // test off and expects the whole target to be filled.
    const ScissorCase cases[] = {
        {"top-left corner", true, {0, 0, 4, 2}},
        {"bottom-right block", true, {5, 6, 8, 8}},
        {"empty rectangle", true, {3, 3, 3, 3}},
        {"disabled", false, {0, 0, 1, 1}},
    };
    ColorProgram program(device.Get());
    for (const ScissorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument turns the scissor test on; setting a rectangle has no effect without
        // it.
        GfxRef<GfxRasterizerState> rs = NoCulling(device.Get(), c.enabled);
        Target t = MakeTarget(device.Get(), 8, 8);
        Begin(t, kBlack);
        context->RSSetState(rs.Get());
        context->RSSetScissorRects(1, &c.rect);
        program.Bind(context.Get());
        Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, kGreen));
        const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // The same half-open rule as the rectangle's own: x = 4 is already outside {0, 0,
                // 4, 2}.
                const bool inside = !c.enabled || (x >= c.rect.left && x < c.rect.right && y >= c.rect.top &&
                                                   y < c.rect.bottom);
                EXPECT_EQ(pixels[size_t(y) * 8 + size_t(x)], inside ? kGreen : kOpaqueBlack) << x << "," << y;
            }
    }
}

TEST_F(GfxHeadless, WireframeFillDrawsOnlyTheEdges)
{
    GfxRasterizerDesc rd;
    rd.cullMode = GfxCull::None;
    rd.fillMode = GfxFill::Wireframe;
    GfxRef<GfxRasterizerState> wire;
    ASSERT_EQ(device->CreateRasterizerState(&rd, wire.Put()), GFX_OK);
    Target t = MakeTarget(device.Get(), 16, 16);
    Begin(t, kBlack);
    context->RSSetState(wire.Get());
    ColorProgram program(device.Get());
    program.Bind(context.Get());
    // On 16 pixels, -0.5 to 0.5 spans 4 to 12: the top edge is at (1 - 0.5) / 2 * 16 = 4, hence
    // row 4 below. A solid fill would turn both probed pixels green.
    Draw(device.Get(), context.Get(), Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, kGreen));
    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());
    EXPECT_EQ(pixels[4 * 16 + 9], kGreen);  // on the top edge
    EXPECT_EQ(pixels[9 * 16 + 6], kOpaqueBlack);  // inside, off the diagonal
}

// Clearing a view reaches all of it whatever scissor, write mask or viewport is set.
TEST_F(GfxHeadless, ClearsIgnoreScissorWriteMaskAndViewport)
{
    Target t = MakeTarget(device.Get(), 8, 8, true);
    GfxRef<GfxRasterizerState> scissored = NoCulling(device.Get(), true);
    GfxBlendDesc bd;
    // A write mask of 0 lets no colour channel of a draw through.
    bd.renderTarget.renderTargetWriteMask = 0;
    GfxRef<GfxBlendState> noWrites;
    ASSERT_EQ(device->CreateBlendState(&bd, noWrites.Put()), GFX_OK);
    GfxDepthStencilDesc dd;
    dd.depthWriteMask = GfxDepthWriteMask::Zero;
    dd.depthFunc = GfxComparison::Less;
    GfxRef<GfxDepthStencilState> noDepthWrites;
    ASSERT_EQ(device->CreateDepthStencilState(&dd, noDepthWrites.Put()), GFX_OK);
    ColorProgram program(device.Get());

    Begin(t, kBlack);
    const GfxRect rect{0, 0, 1, 1};
    // These states come after Begin because it would replace the rasterizer and depth states. The
    // rectangle leaves one pixel open and the viewport below covers four, so a clear that obeyed
    // either would leave most of the 64 pixels black.
    context->RSSetScissorRects(1, &rect);
    context->RSSetState(scissored.Get());
    context->OMSetBlendState(noWrites.Get(), nullptr, 0xFFFFFFFFu);
    context->OMSetDepthStencilState(noDepthWrites.Get(), 0);
    GfxViewport small;
    small.width = small.height = 2;
    context->RSSetViewports(1, &small);
    program.Bind(context.Get());
    Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0.5f, kGreen));  // sets all that state on the GPU
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(t.view.Get(), red);
    context->ClearDepthStencilView(t.depthView.Get(), GFX_CLEAR_DEPTH, 0.25f, 0);
    // The state set before the clears still holds for the next draw.
    Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0.0f, kGreen));
    std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());
    // The last draw's depth 0 passes against 0.25, so inside the one-pixel scissor just the zero
    // write mask holds green back. Green at pixel 0,0 would mean that a clear had left colour
    // writes on.
    for (uint32_t p : pixels) ASSERT_EQ(p, kRed);

    // Depth cleared to 0.25 everywhere: with writes on, 0.5 fails and 0.125 passes.
    Begin(t, kBlack);
    // Needed again because Begin has cleared the depth to 1, against which 0.5 would pass.
    context->ClearDepthStencilView(t.depthView.Get(), GFX_CLEAR_DEPTH, 0.25f, 0);
    GfxRef<GfxDepthStencilState> less;
    // dd is reused and still holds the Less comparison; just the write mask changes.
    dd.depthWriteMask = GfxDepthWriteMask::All;
    ASSERT_EQ(device->CreateDepthStencilState(&dd, less.Put()), GFX_OK);
    context->OMSetDepthStencilState(less.Get(), 0);
    // Begin leaves the blend state alone. Without this reset the zero write mask would still apply
    // and the right half would stay black too.
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    program.Bind(context.Get());
    Draw(device.Get(), context.Get(), Quad(-1, -1, 0, 1, 0.5f, kGreen));
    Draw(device.Get(), context.Get(), Quad(0, -1, 1, 1, 0.125f, kGreen));
    pixels = ReadBack(device.Get(), context.Get(), t.texture.Get());
    EXPECT_EQ(pixels[3 * 8 + 1], kOpaqueBlack);
    EXPECT_EQ(pixels[3 * 8 + 6], kGreen);
}

// A depth view's first clear makes its framebuffer; the texture read just before (bound for
// reading, as the back buffer is after a present) must stay readable and copyable afterwards.
TEST_F(GfxHeadless, DepthViewsFirstClearLeavesTheLastReadTextureReadable)
{
    Target shown = MakeTarget(device.Get(), 8, 8);
    const float red[4] = {1, 0, 0, 1};
    context->ClearRenderTargetView(shown.view.Get(), red);
    // This read is part of the setup: it makes shown the last texture read before the new depth
    // view is cleared.
    ASSERT_EQ(ReadBack(device.Get(), context.Get(), shown.texture.Get())[0], kRed);

    Target fresh = MakeTarget(device.Get(), 4, 4, true);
    // The view's first use has to be this clear. Calling Begin instead would bind the target and
    // clear its colour first, which is another order of events.
    context->ClearDepthStencilView(fresh.depthView.Get(), GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1, 0);

    const std::vector<uint32_t> pixels = ReadBack(device.Get(), context.Get(), shown.texture.Get());
    for (uint32_t p : pixels) ASSERT_EQ(p, kRed);
    Target copy = MakeTarget(device.Get(), 8, 8);
    // Starts black so that red can only come from the copy. The null box below copies the whole
    // texture.
    context->ClearRenderTargetView(copy.view.Get(), kBlack);
    context->CopySubresourceRegion(copy.texture.Get(), 0, 0, 0, 0, shown.texture.Get(), 0, nullptr);
    for (uint32_t p : ReadBack(device.Get(), context.Get(), copy.texture.Get())) ASSERT_EQ(p, kRed);
}

TEST_F(GfxHeadless, PixelShaderOutputsReachEveryBoundTarget)
{
    // The two outputs carry different colours, so swapped targets, or one output sent to both,
    // would show. Locations 0 and 1 correspond to the order of the views array below.
    const char* ps =
        "#version 330 core\n"
        "in vec4 v_color;\n"
        "layout(location = 0) out vec4 o_first;\n"
        "layout(location = 1) out vec4 o_second;\n"
        "void main() { o_first = v_color; o_second = vec4(1.0) - v_color; }\n";
    ColorProgram program(device.Get(), kColorVertexSource, ps);
    Target first = MakeTarget(device.Get(), 4, 4), second = MakeTarget(device.Get(), 4, 4);
    Begin(first, kBlack);
    // Begin clears and binds just the first target, so the second is cleared by hand. Binding both
    // has to follow Begin.
    context->ClearRenderTargetView(second.view.Get(), kBlack);
    GfxRenderTargetView* views[] = {first.view.Get(), second.view.Get()};
    context->OMSetRenderTargets(2, views, nullptr);
    program.Bind(context.Get());
    Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0, 0xFF0000FFu));
    EXPECT_EQ(ReadBack(device.Get(), context.Get(), first.texture.Get())[5], kRed);
    // The second output is 1 minus each channel: red (1, 0, 0, 1) becomes (0, 1, 1, 0), which
    // packs to 0x00FFFF00 with alpha 0.
    EXPECT_EQ(ReadBack(device.Get(), context.Get(), second.texture.Get())[5], 0x00FFFF00u);
}

// Destroying another device leaves no context current (it made its own current to delete its
// objects): every object this device makes from then on must make its context current first.
TEST_F(GfxHeadless, ADeviceOutlivingAnotherStillMakesEveryKindOfObject)
{
    {
        // Lives only in this inner block. Locals are destroyed in reverse order, so the program's
        // references go first and the device's last, before anything below is made.
        GfxRef<GfxDevice> other = CreateDevice(GfxBackend::Headless);
        ASSERT_TRUE(other);
        ColorProgram onOther(other.Get());
    }
    ColorProgram program(device.Get());
    // The shaders and the input layout are the first objects made once the other device is gone;
    // the target and the draw follow.
    ASSERT_TRUE(program.vs && program.ps && program.layout);
    Target t = MakeTarget(device.Get(), 4, 4);
    Begin(t, kBlack);
    program.Bind(context.Get());
    Draw(device.Get(), context.Get(), Quad(-1, -1, 1, 1, 0.5f, kGreen));
    EXPECT_EQ(ReadBack(device.Get(), context.Get(), t.texture.Get())[5], kGreen);
}

}  // namespace
