// Drawing vector frames on the null device: the vertices written (positions, colours, texture
// coordinates, fringes), the stencil states clip masks are drawn with, limits and tiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Shader.h"
#include "tests/Graphics/StateRecorder.h"
#include "tests/Sprite/VectorSpriteFixture.h"

namespace spritetest {
namespace {

using VectorFrameDrawTest = VectorDrawTest;

// 32 x 32 pixels at the origin, with a fringe along its top edge pointing up.
VectorDesc TopFringedSquare(uint32_t colour)
{
    // 640 units are 32 pixels, at 20 twips to a pixel.
    VectorSubshapeDesc s = VectorSquare(0, 0, 640, 0);
    // One segment runs along the top edge, from point 0 to point 1. There is one x, y offset for
    // each of the four points; the top two move 20 twips, one pixel, upwards.
    s.fillFringeSegments = {0, 1};
    s.fillFringeOffsets = {0, -20, 0, -20, 0, 20, 0, 20};
    return OneObject(Shape({Solid(colour)}, {s}));
}

TEST_F(VectorFrameDrawTest, FrameMinusOneDrawsTheLastFrame)
{
    // Item 0 has two squares and would give 12 vertices, starting with red. The 6 green ones
    // checked below can come only from the second frame.
    VectorDesc v = OneObject(Shape({Solid(0xFF0000FF), Solid(0xFF00FF00)},
                                   {VectorSquare(0, 0, 640, 0), VectorSquare(0, 0, 640, 1)}));
    // Frame 1 shows a second item whose square is green.
    v.items.push_back(Shape({Solid(0xFF00FF00)}, {VectorSquare(0, 0, 640, 0)}));
    v.frames.push_back(v.frames[0]);
    v.frames[1].objects[0].item = 1;
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    s->DrawVector(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnVertex> drawn = Vertices();
    ASSERT_EQ(drawn.size(), 6u);
    // A full channel comes out as 0xFE because fill and blend colour are multiplied and shifted:
    // 255 * 255 >> 8 = 254.
    EXPECT_EQ(drawn[0].colour, 0xFE00FE00u);
}

TEST_F(VectorFrameDrawTest, FringesOnlyWhenSwitchedOnAndCollapseAtLevelZero)
{
    CSprite* s = Load(TopFringedSquare(0xFF0000FF));
    ASSERT_NE(s, nullptr);
    s->DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Vertices().size(), 6u);

    Sprite_SetVectorAAEnabled(true);
    s->DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    std::vector<DrawnVertex> drawn = Vertices();
    // The fringe's six vertices come before the six of the fill, so indices 0 to 5 below belong to
    // the fringe.
    ASSERT_EQ(drawn.size(), 12u);
    // Inner, inner, outer, outer, inner, outer: the outer points lie above the top edge and fade out.
    EXPECT_LT(drawn[2].y, 10.0f);
    EXPECT_EQ(drawn[0].colour, 0xFE0000FEu);
    EXPECT_EQ(drawn[2].colour, 0x000000FEu);

    // Level 0 scales the offsets to nothing. The fringe is still written, 12 vertices in all, but
    // its outer points fall on the inner ones along the top edge at y = 10.
    Sprite_SetVectorAALevel(0);
    s->DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    drawn = Vertices();
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_FLOAT_EQ(drawn[2].x, drawn[0].x);
    EXPECT_FLOAT_EQ(drawn[2].y, drawn[0].y);
    EXPECT_FLOAT_EQ(drawn[5].y, 10.0f);
}

// The fringe's outer colour has no blend alpha but takes every one of the object's additions.
TEST_F(VectorFrameDrawTest, FringeOuterColourTakesEveryAddition)
{
    VectorDesc v = TopFringedSquare(0xFF808080);
    const int32_t add[4] = {10, 20, 30, 40};
    std::copy(std::begin(add), std::end(add), v.frames[0].objects[0].add);
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    Sprite_SetVectorAAEnabled(true);
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnVertex> drawn = Vertices();
    ASSERT_EQ(drawn.size(), 12u);
    // A colour channel is 0x80 * 255 >> 8 = 127 before the additions: red 127 + 10 = 0x89, green
    // 127 + 20 = 0x93, blue 127 + 30 = 0x9D. Alpha is 254 + 40, clamped to 255.
    EXPECT_EQ(drawn[0].colour, 0xFF9D9389u);
    // The outer alpha starts from 0, so the addition of 40 is what remains: 0x28. The colours
    // equal the inner ones, and the fringe fades in alpha alone.
    EXPECT_EQ(drawn[2].colour, 0x289D9389u);
}

TEST_F(VectorFrameDrawTest, PlacesThroughOriginScaleAngleAndObjectMatrix)
{
    struct Case {
        float xorigin, xscale, angle;
        float objectTx;  // twips
        float x1, y1;    // where the square's corner (32, 0) lands
    };
    // Drawn at (10, 10), the corner lands at 10 + 32 = 42. An origin of 16 gives 26, and a scale
    // of 2 gives 10 + 64 = 74. Turning by 90 degrees goes anticlockwise on a screen with y
    // pointing down, so the corner moves up to 10 - 32 = -22. An object offset of 200 twips adds
    // 10 pixels.
    for (const Case c : {Case{0, 1, 0, 0, 42, 10}, Case{16, 1, 0, 0, 26, 10}, Case{0, 2, 0, 0, 74, 10},
                         Case{0, 1, 90, 0, 10, -22}, Case{0, 1, 0, 200, 52, 10}}) {
        SCOPED_TRACE(c.xorigin + c.xscale + c.angle);
        VectorDesc v = OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 640, 0)}));
        // Element 2 of the object's matrix is its x translation, in twips like the shape's points.
        v.frames[0].objects[0].matrix[2] = c.objectTx;
        CSprite* s = Load(v);
        ASSERT_NE(s, nullptr);
        s->DrawVector(0, c.xorigin, 0, 10, 10, c.xscale, 1, c.angle, 0xFFFFFF, 1);
        const std::vector<DrawnVertex> drawn = Vertices();
        ASSERT_EQ(drawn.size(), 6u);
        // Vertex 1 is the square's top-right corner. The tolerance allows for the sine and cosine
        // of the turned case.
        EXPECT_NEAR(drawn[1].x, c.x1, 1e-3);
        EXPECT_NEAR(drawn[1].y, c.y1, 1e-3);
    }
}

TEST_F(VectorFrameDrawTest, SolidAndTexturedColours)
{
    struct Case {
        const char* name;
        uint32_t fill;        // 0: a gradient fill
        uint32_t drawColour;  // 0xBBGGRR
        float alpha;
        int32_t multiply[4], add[4];
        uint32_t expected;
    };
    // Solid fills work out as fill * blend >> 8, times the multiplier >> 8, plus the addition,
    // clamped to 0..255; 0x33 gives 51 * 255 >> 8 = 50 = 0x32. Textured fills leave out the fill
    // colour, which comes from the texture, so full alpha stays 255: with a multiplier of 128 it
    // is 255 * 128 >> 8 = 0x7F. The rows with huge terms would overflow 32-bit arithmetic, and
    // must clamp by their true sign.
    const Case cases[] = {
        {"plain", 0xFF336699, 0xFFFFFF, 1, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFE326598},
        {"blend keeps red only", 0xFF0000FF, 0x0000FF, 1, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFE0000FE},
        {"blend colour", 0xFFFFFFFF, 0x800000, 1, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFE7F0000},
        {"alpha", 0xFFFFFFFF, 0xFFFFFF, 0.5f, {256, 256, 256, 256}, {0, 0, 0, 0}, 0x7EFEFEFE},
        {"multipliers", 0xFFFFFFFF, 0xFFFFFF, 1, {128, 512, 0, 256}, {0, 0, 0, 0}, 0xFE00FF7F},
        {"additions clamp", 0x80808080, 0xFFFFFF, 1, {256, 256, 256, 256}, {300, -300, 10, 0}, 0x7F8900FF},
        {"textured", 0, 0x808080, 1, {256, 512, 256, 128}, {0, 0, 5, 0}, 0x7F85FF80},
        {"huge terms", 0xFFFFFFFF, 0xFFFFFF, 1, {INT32_MAX, INT32_MIN, 1 << 29, 256}, {INT32_MAX, 0, INT32_MIN, 0},
         0xFE0000FF},
        {"huge textured", 0, 0xFFFFFF, 1, {INT32_MAX, INT32_MIN, 256, 256}, {INT32_MAX, INT32_MAX, 0, 0}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorFillDesc fill = Solid(c.fill);
        // A gradient with a single white stop takes the textured path, so the vertex colour shows
        // the draw colour and the object's terms without the fill.
        if (c.fill == 0) {
            fill.type = 2;
            fill.stops = {{0, 0xFFFFFFFFu}};
        }
        VectorDesc v = OneObject(Shape({fill}, {VectorSquare(0, 0, 640, 0)}));
        std::copy(std::begin(c.multiply), std::end(c.multiply), v.frames[0].objects[0].multiply);
        std::copy(std::begin(c.add), std::end(c.add), v.frames[0].objects[0].add);
        CSprite* s = Load(v);
        ASSERT_NE(s, nullptr);
        s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, c.drawColour, c.alpha);
        const std::vector<DrawnVertex> drawn = Vertices();
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_EQ(drawn[0].colour, c.expected) << std::hex << drawn[0].colour;
    }
}

TEST_F(VectorFrameDrawTest, GradientCoordinatesComeFromTheGradientSquare)
{
    VectorFillDesc g;
    g.type = 2;
    g.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    // The square's left edge lies on the left edge of the gradient square, which spans -16384 to
    // 16384 both ways, and its right edge on the centre.
    VectorDesc v = OneObject(Shape({g}, {VectorSquare(-16384, 0, 16384, 0)}));
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnVertex> drawn = Vertices();
    ASSERT_EQ(drawn.size(), 6u);
    // Points (-16384, 0), (0, 0), (0, 16384): u = x / 32768 + 0.5.
    EXPECT_FLOAT_EQ(drawn[0].u, 0.0f);
    EXPECT_FLOAT_EQ(drawn[1].u, 0.5f);
    EXPECT_FLOAT_EQ(drawn[2].v, 1.0f);
    EXPECT_FLOAT_EQ(drawn[0].v, 0.5f);
}

// Entry 0 is a 64 x 1 strip at x = 32 on the fixture's 128-wide page; entry 1 names no page.
TEST_F(VectorFrameDrawTest, EntryImagesPlaceTheGradientAndAMissingPageEndsTheGroup)
{
    VectorFillDesc onEntry;
    onEntry.type = 2;
    onEntry.entryIndex = 0;
    VectorFillDesc missing = onEntry;
    missing.entryIndex = 1;
    // Three styles, one square for each, drawn in order. The one without a page stands in the
    // middle, so the green square after it tells whether the group went on.
    VectorItemDesc item = Shape({onEntry, missing, Solid(0xFF00FF00)},
                                {VectorSquare(-16384, 0, 32768, 0), VectorSquare(0, 0, 640, 1),
                                 VectorSquare(0, 0, 640, 2)});
    // A second group still draws after the first one ends.
    item.groups.push_back(item.groups[0]);
    item.groups[1].subshapes = {VectorSquare(0, 0, 640, 2)};
    const std::vector<uint8_t> block = datawriter::VectorBlock(OneObject(item));
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->ownedEntries = {TexturePageEntry{32, 0, 64, 1, 0, 0, 64, 1, 64, 1, int16_t(page)},
                       TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 999}};
    // The pointers are taken once ownedEntries has its final size; growing the vector later would
    // move the entries and leave them dangling.
    for (const TexturePageEntry& e : s->ownedEntries) s->entries.push_back(&e);
    ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(calls[0].vertices[0].u, 32.0f / 128);
    // The right corner has gradient coordinate 1 and lands 63 texels into the strip, not 64, at 95
    // / 128. That keeps it off whatever follows the strip on the page.
    EXPECT_FLOAT_EQ(calls[0].vertices[1].u, 32.0f / 128 + 63.0f / 128);
    // The green square of the first group is never reached; the second group's is drawn.
    EXPECT_EQ(calls[1].vertices.size(), 6u);
    EXPECT_EQ(calls[1].vertices[0].colour, 0xFE00FE00u);
}

// Under a user shader solid fills are textured vertices on the first entry's page at that
// entry's place; without an entry they stay untextured.
TEST_F(VectorFrameDrawTest, AUserShaderTexturesSolidFillsWhenThereIsAPage)
{
    const std::vector<uint8_t> block =
        datawriter::VectorBlock(OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 640, 0)})));
    CShader shader;
    Shader_SetPending(&shader);
    // Put back even when an assertion leaves the test early.
    struct Reset {
        ~Reset() { Shader_SetPending(nullptr); }
    } reset;
    // The second pass has no entry and so no page to point the vertices at.
    for (const bool withEntry : {true, false}) {
        SCOPED_TRACE(withEntry);
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        if (withEntry) {
            s->ownedEntries = {TexturePageEntry{32, 16, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)}};
            s->entries = {&s->ownedEntries[0]};
        }
        ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
        s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        // The vertices wait in the batch until it is flushed, and before that there is no draw to
        // count.
        VertexBuilder_Flush();
        ASSERT_EQ(capture.Draws().size(), 1u);
        // The textured layout is eight bytes longer, the size of two float coordinates.
        EXPECT_EQ(capture.Draws()[0].stride, withEntry ? 24u : 16u);
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(calls[0].vertices.size(), 6u);
        EXPECT_FLOAT_EQ(calls[0].vertices[2].x, 32.0f);
        if (!withEntry) continue;
        // Vertex 2 is the square's bottom-right corner, yet it gets the entry's top-left place, 32
        // / 128 and 16 / 32: the coordinates do not follow the shape.
        EXPECT_FLOAT_EQ(calls[0].vertices[2].u, 32.0f / 128);
        EXPECT_FLOAT_EQ(calls[0].vertices[2].v, 16.0f / 32);
    }
}

TEST_F(VectorFrameDrawTest, BitmapKindsZeroAndTwoRepeatOthersClamp)
{
    gfxtest::StateRecorder states;
    for (const int32_t kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        VectorItemDesc bitmap;
        bitmap.type = 2, bitmap.id = 9, bitmap.kind = 6, bitmap.width = 1, bitmap.height = 1;
        bitmap.data = {255, 255, 255, 255};
        VectorFillDesc fill;
        fill.type = 3, fill.kind = kind, fill.bitmapId = 9;
        VectorDesc v = OneObject(Shape({fill}, {VectorSquare(0, 0, 640, 0)}));
        v.version = 6;
        // Putting the bitmap first moves the shape to index 1, so the frame's object must be
        // pointed there. The fill finds its bitmap by id 9 and not by position.
        v.items.insert(v.items.begin(), bitmap);
        v.frames[0].objects[0].item = 1;
        CSprite* s = Load(v);
        ASSERT_NE(s, nullptr);
        // Drops what loading may have drawn, so the recorder sees one draw.
        Drawn();
        states.Start();
        s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        // Drawn sends the batch out, and the sampler states are recorded at that moment, not when
        // DrawVector is called.
        const std::vector<DrawnCall> calls = Drawn();
        ASSERT_EQ(states.atDraw.size(), 1u);
        const uint32_t expected = kind == 0 || kind == 2 ? 0 : 1;
        EXPECT_EQ(states.atDraw[0].sampler[0].v[GPU_SS_ADDRESSU], expected);
        EXPECT_EQ(states.atDraw[0].sampler[0].v[GPU_SS_ADDRESSV], expected);
        // The style matrix maps twips to texels of the 1 x 1 image.
        EXPECT_FLOAT_EQ(calls[0].vertices[1].u, 640.0f);
        // The repeat mode must not leak into later drawing, so the sampler is back at its default
        // once the frame is done.
        EXPECT_EQ(GPUState_GetSamplerState(0, GPU_SS_ADDRESSU), g_GPUSamplerStateDefaults[GPU_SS_ADDRESSU]);
    }
}

// Objects: mask (depth 1, clip 5), depths 2 and 5 inside it, depth 6 after it; then a second
// mask left open at the end of the frame.
TEST_F(VectorFrameDrawTest, ClipMasksCountInTheStencilAndAreClearedAfterUse)
{
    VectorDesc v = OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 640, 0)}));
    v.frames[0].objects.resize(6);
    // Pairs of depth and clip depth, where a clip depth of 0 means an ordinary object. The first
    // mask reaches up to and including depth 5. The second reaches to 9, past the last object, so
    // no later depth closes it.
    const int32_t depths[6][2] = {{1, 5}, {2, 0}, {5, 0}, {6, 0}, {7, 9}, {8, 0}};
    for (int i = 0; i < 6; ++i) {
        v.frames[0].objects[size_t(i)].depth = depths[i][0];
        v.frames[0].objects[size_t(i)].clipDepth = depths[i][1];
    }
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    // An unusual reference value, so that failing to restore the caller's value would be noticed.
    GPUState_SetRenderState(GPU_RS_STENCILREF, 42);
    struct Reset {
        ~Reset() { GPUState_SetRenderState(GPU_RS_STENCILREF, g_GPURenderStateDefaults[GPU_RS_STENCILREF]); }
    } reset;
    const int kStates[] = {GPU_RS_STENCILREF, GPU_RS_STENCILENABLE, GPU_RS_STENCILFUNC,
                           GPU_RS_STENCILPASS, GPU_RS_COLORWRITEENABLE, GPU_RS_ZWRITEENABLE};
    uint32_t before[6];
    for (int i = 0; i < 6; ++i) before[i] = GPUState_GetRenderState(kStates[i]);
    Drawn();
    gfxtest::StateRecorder states;
    states.Start();
    s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<DrawnCall> calls = Drawn();
    states.Stop();

    struct Expect {
        size_t vertices;
        bool stencil;
        uint32_t func, pass, ref, colourWrite;
    };
    // The two squares at depths 2 and 5 share their states and go out as one draw of 12 vertices.
    // Marking keeps the reference it finds: 42 for the first mask, but 0 for the second, because
    // the unmasked draw before it set 0. Objects inside a mask are drawn with reference 1, the
    // number of open masks.
    const Expect expected[] = {
        {6, true, 8, 7, 42, 0},    // mask marked
        {12, true, 3, 1, 1, 15},   // depths 2 and 5 inside it
        {6, true, 8, 8, 1, 0},     // mask unmarked before depth 6
        {6, false, 3, 1, 0, 15},   // depth 6 unmasked
        {6, true, 8, 7, 0, 0},     // second mask marked
        {6, true, 3, 1, 1, 15},    // depth 8 inside it
        {6, true, 8, 8, 1, 0},     // still open at the end: unmarked
    };
    ASSERT_EQ(calls.size(), std::size(expected));
    ASSERT_EQ(states.atDraw.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const StateMirror& m = states.atDraw[i];
        EXPECT_EQ(calls[i].vertices.size(), expected[i].vertices);
        EXPECT_EQ(m.stencilEnable, expected[i].stencil);
        // With the stencil off, its other states have no effect and are not compared.
        if (!expected[i].stencil) continue;
        EXPECT_EQ(m.stencilFunc, expected[i].func);
        EXPECT_EQ(m.stencilPass, expected[i].pass);
        EXPECT_EQ(m.stencilRef, expected[i].ref);
        EXPECT_EQ(m.writeMask, expected[i].colourWrite);
        // A mask must leave neither colour nor depth behind. Objects inside it write depth if that
        // was on before the frame.
        EXPECT_EQ(m.depthWrite, expected[i].colourWrite != 0 && before[5] != 0);
    }
    // Drawing masks has to hand back the six states exactly as the caller had them, the reference
    // of 42 included.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GPUState_GetRenderState(kStates[i]), before[i]) << kStates[i];
}

TEST_F(VectorFrameDrawTest, OversizedSubshapesAreSkippedWithTheirMessage)
{
    struct Case {
        const char* name;
        int fillPoints, fringeOffsets;
        const char* message;
    };
    // 65537 points are one more than a 16-bit index can address. The two cases go over the limit
    // separately, one in points and one in fringe offsets.
    for (const Case c : {Case{"points", 65537, 0, "SWF subshape has too many verts!!\n"},
                         Case{"fringe offsets", 4, 65537, "SWF subshape has too many aa verts!!\n"}}) {
        SCOPED_TRACE(c.name);
        VectorSubshapeDesc big = VectorSquare(0, 0, 640, 0);
        // Points and offsets are stored flat as x, y pairs, hence twice the count.
        big.fillPoints.resize(size_t(c.fillPoints) * 2);
        big.fillFringeOffsets.resize(size_t(c.fringeOffsets) * 2);
        if (c.fringeOffsets) big.fillFringeSegments = {0, 1};
        VectorDesc v = OneObject(Shape({Solid(0xFF0000FF)}, {big, VectorSquare(0, 0, 640, 0)}));
        CSprite* s = Load(v);
        ASSERT_NE(s, nullptr);
        Sprite_SetVectorAAEnabled(true);
        log.text.clear();
        s->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        // The ordinary square after the oversized one still draws its 6 vertices: one subshape is
        // skipped, not the whole shape.
        EXPECT_EQ(Vertices().size(), 6u);
        EXPECT_EQ(log.text, c.message);
    }
}

TEST_F(VectorFrameDrawTest, NoBatchPassesTheBuilderLimit)
{
    // 6000 triangles and 3000 fringe segments over 4 points.
    VectorSubshapeDesc s = VectorSquare(0, 0, 640, 0);
    s.fillFringeOffsets.assign(8, 1.0f);
    // The square starts with 2 triangles and gets 2999 pairs more, which makes 6000.
    for (int i = 0; i < 2999; ++i) s.fillTriangles.insert(s.fillTriangles.end(), {0, 1, 2, 0, 2, 3});
    for (int i = 0; i < 3000; ++i) s.fillFringeSegments.insert(s.fillFringeSegments.end(), {0, 1});
    CSprite* sprite = Load(OneObject(Shape({Solid(0xFF0000FF)}, {s})));
    ASSERT_NE(sprite, nullptr);
    Sprite_SetVectorAAEnabled(true);
    sprite->DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    size_t total = 0;
    for (const DrawnCall& c : Drawn()) {
        // 18000 vertices of fill and 18000 of fringe make 36000, so at least three draws are
        // needed. The total below shows that splitting neither loses nor repeats vertices.
        EXPECT_LE(c.vertices.size(), 16384u);
        total += c.vertices.size();
    }
    EXPECT_EQ(total, 6000u * 3 + 3000u * 6);
}

TEST_F(VectorFrameDrawTest, TilingStartsBeforeTheRegionAndCoversIt)
{
    // 1280 twips are 64 pixels, the same as the sprite's width, so neighbouring tiles touch.
    CSprite* s = Load(OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 1280, 0)}), 64));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->width, 64);
    s->DrawVectorTiled(0, 10, 0, 1, 1, true, false, 0, 0, 200, 100, 0xFFFFFF, 1);
    std::vector<float> lefts;
    const std::vector<DrawnVertex> drawn = Vertices();
    // A tile has six vertices and the first is its top-left corner, so one x is taken from each
    // six.
    for (size_t i = 0; i < drawn.size(); i += 6) lefts.push_back(drawn[i].x);
    // Tiles are 64 apart and one has its edge at 10. The row starts at 10 - 64 = -54 to cover the
    // region's left edge at 0, and ends with a tile at 202, just past the right edge at 200.
    EXPECT_EQ(lefts, (std::vector<float>{-54, 10, 74, 138, 202}));

    // A width of 0 would make the step between tiles 0 and the row endless, so nothing may be
    // drawn.
    s->width = 0;
    s->DrawVectorTiled(0, 10, 0, 1, 1, true, false, 0, 0, 200, 100, 0xFFFFFF, 1);
    EXPECT_TRUE(Vertices().empty());
}

}  // namespace
}  // namespace spritetest
