// Paths drawn on the null device: line strips sampled about every four pixels, and long paths
// split into strips the batch can hold.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Path/Motion.h"
#include "runner/Path/Path.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/TestSupport/PathTable.h"

namespace {

using gfxtest::DrawnCall;
constexpr unsigned kLineStrip = 3, kTriangleList = 4;

class PathDrawTest : public gfxtest::DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        Draw_SetColour(0x00FF00);
        Draw_SetAlpha(1);
    }
    void TearDown() override
    {
        VertexBuilder_Flush();
        Grid_FreeAll();
        TexturePage_FreeAll();
        DrawCaptureTest::TearDown();
    }
    PathTableScope table;
};

TEST_F(PathDrawTest, ClosedPathIsOneStripEndingShortOfTheStart)
{
    // A closed square of side 10: length 40, ten steps, eleven vertices.
    const int32_t p = AddStraightPath({{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 10, 100}}, true);
    Path_Get(p)->Draw(100, 50, false);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].topology, kLineStrip);
    ASSERT_EQ(calls[0].vertices.size(), 11u);
    EXPECT_FLOAT_EQ(calls[0].vertices[0].x, 100);
    EXPECT_FLOAT_EQ(calls[0].vertices[0].y, 50);
    EXPECT_NEAR(calls[0].vertices[1].x, 100 + 40.0f / 11, 1e-3);
    // The last vertex lies one step before the end, back on the left side.
    EXPECT_NEAR(calls[0].vertices[10].x, 100, 1e-3);
    EXPECT_NEAR(calls[0].vertices[10].y, 50 + 40.0f / 11, 1e-3);
    EXPECT_EQ(calls[0].vertices[0].colour & 0xFFFFFFu, 0x00FF00u);

    // Absolute: where the path lies; an open path has one vertex fewer.
    Path_Get(p)->SetClosed(false);
    Path_Get(p)->Draw(0, 0, true);
    const std::vector<DrawnCall> open = Drawn();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].vertices.size(), 8u);  // length 30
    EXPECT_FLOAT_EQ(open[0].vertices[0].x, 0);

    // Shorter than two pixels: nothing.
    const int32_t tiny = AddStraightPath({{0, 0, 100}, {1, 0, 100}});
    Path_Get(tiny)->Draw(0, 0, true);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(PathDrawTest, LongPathGoesAsJoinedStripsWithinTheBatchLimit)
{
    const int32_t p = AddStraightPath({{0, 0, 100}, {100000, 0, 100}});
    Path_Get(p)->Draw(0, 0, true);
    const std::vector<DrawnCall> calls = Drawn();
    ASSERT_GT(calls.size(), 1u);
    size_t total = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].topology, kLineStrip);
        EXPECT_LE(calls[i].vertices.size(), size_t(VertexBuilder_MaxBatchVerts()));
        if (i > 0) {
            EXPECT_EQ(calls[i].vertices.front().x, calls[i - 1].vertices.back().x) << "strips share a vertex";
        }
        total += calls[i].vertices.size();
    }
    EXPECT_EQ(total - (calls.size() - 1), 25000u) << "every sample drawn once";
    // The sample positions are sums of 1 / 25000 in single precision: short of the end.
    EXPECT_LT(calls.back().vertices.back().x, 99996);
    EXPECT_GT(calls.back().vertices.back().x, 99950);
}

TEST_F(PathDrawTest, GridCellsAreRedWhenBlockedAndGreenWhenFree)
{
    const int32_t g = Grid_Create(10, 20, 2, 1, 8, 8);
    Grid_AddCell(g, 1, 0);
    Grid_Draw(g);
    const std::vector<DrawnCall> calls = Drawn();
    // Both cells in one batch, each a fan of five corners: three triangles.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].topology, kTriangleList);
    ASSERT_EQ(calls[0].vertices.size(), 18u);
    const gfxtest::DrawnVertex& free = calls[0].vertices[0];
    const gfxtest::DrawnVertex& blocked = calls[0].vertices[9];
    EXPECT_EQ(free.colour & 0xFFFFFFu, 32768u);
    EXPECT_EQ(blocked.colour & 0xFFFFFFu, 255u);
    EXPECT_FLOAT_EQ(free.x, 10);
    EXPECT_FLOAT_EQ(blocked.x, 18);
    EXPECT_FLOAT_EQ(blocked.y, 20);
}

}  // namespace
