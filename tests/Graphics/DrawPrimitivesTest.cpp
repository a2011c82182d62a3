// The untextured primitives as the device receives them: shapes, vertex counts, offsets and
// colours.
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/GPUState.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Graphics/StateRecorder.h"

#include <algorithm>

namespace {

using gfxtest::DrawnCall;

// Draws shapes on the null device and checks the draw calls that come out. Each test draws, then
// calls Drawn(), which flushes the batch, decodes the captured calls and restarts the capture, so
// cases in one loop don't see each other's draws. Colour, alpha and circle precision are global
// drawing state, so they are set before each test. Topology numbers are Direct3D's: 1 points, 2
// separate lines, 3 a line strip, 4 separate triangles.
class DrawPrimitives : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        // The vertex counts expected of circles rest on this value, and the precision test leaves
        // another one behind.
        Draw_InitCirclePrecision();
    }
    void TearDown() override
    {
        // Pending vertices go out before the texture pages are freed and the base fixture takes
        // the device down.
        VertexBuilder_Flush();
        TexturePage_FreeAll();
        DrawCaptureTest::TearDown();
    }

    struct Box {
        float x1, y1, x2, y2;
    };
    static Box BoundsOf(const DrawnCall& call)
    {
        // Starts inside out, so the first vertex replaces all four bounds. A call without vertices
        // would return this inverted box.
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const auto& v : call.vertices) {
            b.x1 = std::min(b.x1, v.x), b.y1 = std::min(b.y1, v.y);
            b.x2 = std::max(b.x2, v.x), b.y2 = std::max(b.y2, v.y);
        }
        return b;
    }
};

TEST_F(DrawPrimitives, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour)
{
    // Values are held to 4 to 64 and rounded down to a multiple of four: 63 gives 60, while 3 and
    // -7 are raised to 4.
    const int cases[][2] = {{0, 4}, {3, 4}, {5, 4}, {63, 60}, {64, 64}, {65, 64}, {1000, 64}, {24, 24}, {-7, 4}};
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c[0]);
        EXPECT_EQ(Draw_GetCirclePrecision(), c[1]) << c[0];
    }
}

TEST_F(DrawPrimitives, RectangleOffsetsTheSecondCornerBeforeOrdering)
{
    struct Case {
        Box given, drawn;
    };
    // The second corner gets 1 added, then the corners are ordered, then a far edge on a whole
    // number gets 0.01 more. So 10 to 20 ends at 20 + 1 + 0.01 = 21.01. Given as 20 to 10, the 10
    // becomes 11 and the far edge is 20.01. 20.5 becomes 21.5, which is not whole and stays.
    const Case cases[] = {
        {{10, 10, 20, 20}, {10, 10, 21.01f, 21.01f}},
        {{20, 20, 10, 10}, {11, 11, 20.01f, 20.01f}},
        {{10.5f, 10, 20.5f, 20}, {10.5f, 10, 21.5f, 21.01f}},
    };
    for (const Case& c : cases) {
        Draw_Rectangle(c.given.x1, c.given.y1, c.given.x2, c.given.y2, false);
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(calls.size(), 1u);
        // A filled rectangle is a fan of five: three triangles.
        EXPECT_EQ(calls[0].topology, 4u);
        EXPECT_EQ(calls[0].vertices.size(), 9u);
        const Box b = BoundsOf(calls[0]);
        EXPECT_FLOAT_EQ(b.x1, c.drawn.x1);
        EXPECT_FLOAT_EQ(b.y1, c.drawn.y1);
        EXPECT_FLOAT_EQ(b.x2, c.drawn.x2);
        EXPECT_FLOAT_EQ(b.y2, c.drawn.y2);
    }
}

TEST_F(DrawPrimitives, OutlinesAndRoundShapesHaveTheirVertexCounts)
{
    struct Case {
        const char* what;
        void (*draw)();
        std::vector<std::pair<unsigned, size_t>> calls;  // topology, vertices
    };
    // Circles have 24 segments here: filled, 24 triangles of 3 vertices make 72; outlined, a strip
    // of 25 returns to its start. The outlined rectangle is a closed strip of 5 plus its 4 corners
    // as points. Zero-length shapes must send no call at all.
    const Case cases[] = {
        {"outlined rectangle", [] { Draw_Rectangle(0, 0, 10, 10, true); }, {{3, 5}, {1, 4}}},
        {"filled circle", [] { Draw_Circle(50, 50, 10, false); }, {{4, 72}}},
        {"outlined circle", [] { Draw_Circle(50, 50, 10, true); }, {{3, 25}}},
        {"outlined rounded rectangle", [] { Draw_RoundRect(0, 0, 40, 30, 10, 10, true); }, {{3, 30}}},
        {"filled triangle", [] { Draw_Triangle(0, 0, 10, 0, 0, 10, false); }, {{4, 3}}},
        {"outlined triangle", [] { Draw_Triangle(0, 0, 10, 0, 0, 10, true); }, {{3, 4}}},
        {"zero-length arrow", [] { Draw_Arrow(5, 5, 5, 5, 4); }, {}},
        {"zero-length wide line", [] { Draw_LineWidth(5, 5, 5, 5, 4); }, {}},
        {"arrow", [] { Draw_Arrow(0, 0, 10, 0, 4); }, {{2, 2}, {4, 3}}},
        {"point", [] { Draw_Point(1, 2); }, {{1, 1}}},
    };
    for (const Case& c : cases) {
        c.draw();
        const std::vector<DrawnCall> calls = Drawn();
        // Stops the test on a mismatch, because the loop below indexes the expected calls by the
        // drawn ones.
        ASSERT_EQ(calls.size(), c.calls.size()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].topology, c.calls[i].first) << c.what << " call " << i;
            EXPECT_EQ(calls[i].vertices.size(), c.calls[i].second) << c.what << " call " << i;
        }
    }
}

TEST_F(DrawPrimitives, OutlinedRectangleLightsItsCornerPixels)
{
    Draw_Rectangle(10, 10, 20, 20, true);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 2u);
    // The first call is the edge strip, the second the corner points. Points 0 and 2 are opposite
    // corners, the far one at 20 + 1 + 0.01.
    const auto& points = calls[1].vertices;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[0].x, 10);
    EXPECT_FLOAT_EQ(points[0].y, 10);
    EXPECT_FLOAT_EQ(points[2].x, 21.01f);
    EXPECT_FLOAT_EQ(points[2].y, 21.01f);
}

TEST_F(DrawPrimitives, RoundedRectangleCornerShrinksToTheRectangle)
{
    // Radius 100 on a 10 × 10 box: the corner ellipse is the whole box, so no vertex leaves it.
    Draw_RoundRect(0, 0, 9, 9, 100, 100, true);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u);
    const Box b = BoundsOf(calls[0]);
    EXPECT_GE(b.x1, 1.0f - 1e-4f);
    // The far edge is 9 + 1 + 0.01 = 10.01; the 1e-4 leaves room for float rounding on the curve.
    EXPECT_LE(b.x2, 10.01f + 1e-4f);
}

TEST_F(DrawPrimitives, ColoursCarryTheDrawAlpha)
{
    Draw_SetAlpha(0.5f);
    Draw_SetColour(0x123456);
    // 0.5 × 255 is 127.5, cut down to 127 (0x7F), not rounded up to 0x80.
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u);
    Draw_PointColour(0, 0, 0xABCDEF);
    Draw_Line(0, 0, 1, 1);
    const std::vector<DrawnCall> calls = Drawn();
    // Points and lines differ in topology, so they cannot share a batch and arrive as two calls in
    // drawing order.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].vertices[0].colour, 0x7FABCDEFu);
    EXPECT_EQ(calls[1].vertices[0].colour, 0x7F123456u);
    // A point given at 0 is sent at 1, one pixel further on.
    EXPECT_FLOAT_EQ(calls[0].vertices[0].x, 1.0f);
}

TEST_F(DrawPrimitives, HealthBarClampsAmountAndDirection)
{
    struct Case {
        float amount;
        int direction;
        bool showBack;
        size_t calls;
        Box bar;  // of the last call
    };
    // The bar's box is 100 × 10. Amount 120 counts as 100, and the unknown direction 7 acts as 0,
    // filling from the left: 50 + 1.01 = 51.01. Direction 1 fills from the right, starting at 50;
    // direction 2 fills from the top, 5 + 1.01 = 6.01. At amount 0 there is no bar, so the one
    // call with showBack is the full-size back.
    const Case cases[] = {
        {0, 0, false, 0, {}},
        {120, 0, false, 1, {0, 0, 101.01f, 11.01f}},
        {50, 7, false, 1, {0, 0, 51.01f, 11.01f}},
        {50, 1, false, 1, {50, 0, 101.01f, 11.01f}},
        {50, 2, false, 1, {0, 0, 101.01f, 6.01f}},
        {0, 0, true, 1, {0, 0, 101.01f, 11.01f}},
    };
    for (const Case& c : cases) {
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0x111111, 0x0000FF, 0x00FFFF, 0x00FF00, c.direction, c.showBack,
                       false);
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(calls.size(), c.calls) << c.amount << " " << c.direction;
        // With nothing drawn there is no last call to measure.
        if (calls.empty()) continue;
        const Box b = BoundsOf(calls.back());
        EXPECT_FLOAT_EQ(b.x1, c.bar.x1) << c.amount << " " << c.direction;
        EXPECT_FLOAT_EQ(b.x2, c.bar.x2) << c.amount << " " << c.direction;
        EXPECT_FLOAT_EQ(b.y2, c.bar.y2) << c.amount << " " << c.direction;
    }
}

TEST_F(DrawPrimitives, HealthBarColourRunsFromMinThroughMidToMax)
{
    struct Case {
        float amount;
        uint32_t colour;
    };
    // The middle colour is reached at 50, and each half blends on its own. At 1, green is 255 × 1
    // / 50 = 5.1, cut to 5, which gives 0xFF0005FF.
    for (const Case& c : {Case{100, 0xFF00FF00u}, Case{50, 0xFF00FFFFu}, Case{1, 0xFF0005FFu}}) {
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].vertices[0].colour, c.colour) << c.amount;
    }
}

TEST_F(DrawPrimitives, AStateChangedBetweenTwoShapesReachesOnlyTheSecondDraw)
{
    // Both shapes share a batch format, so only the state change can cut the batch; the first
    // must still be drawn with the state it was made under.
    struct Case {
        const char* name;
        void (*change)();
        void (*undo)();
        // Picks out the one mirrored state that the case changes.
        uint32_t (*read)(const StateMirror&);
    };
    const Case cases[] = {
        {"additive blend", [] { GPUState_SetBlendMode(1); }, [] { GPUState_SetBlendMode(0); },
         [](const StateMirror& m) { return m.destBlend; }},
        {"alpha test", [] { GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 1); },
         [] { GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 0); },
         [](const StateMirror& m) { return uint32_t(m.alphaTest); }},
        {"the other filter", [] { GPUState_SetTextureFilterAll(!GPUState_IsTextureFilterLinear()); },
         [] { GPUState_SetTextureFilterAll(!GPUState_IsTextureFilterLinear()); },
         [](const StateMirror& m) { return m.sampler[0].v[GPU_SS_MAGFILTER]; }},
    };
    for (const Case& c : cases) {
        // Sends leftovers before recording starts, since exactly two draws are expected below.
        VertexBuilder_Flush();
        gfxtest::StateRecorder recorder;
        recorder.Start();
        Draw_Rectangle(0, 0, 4, 4, false);
        c.change();
        Draw_Rectangle(8, 8, 12, 12, false);
        VertexBuilder_Flush();
        // Runs after the second flush, so that the second shape keeps the changed state, and
        // before the checks, so that a failed ASSERT cannot skip it. The filter case is a toggle
        // and needs exactly one undo for its one change.
        c.undo();
        ASSERT_EQ(recorder.atDraw.size(), 2u) << c.name;
        // Only a difference is asked for, because the filter case starts from whichever filter is
        // set.
        EXPECT_NE(c.read(recorder.atDraw[0]), c.read(recorder.atDraw[1])) << c.name;
    }
}

}  // namespace
