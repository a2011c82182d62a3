// Primitives and a page entry rendered on the headless device, read back pixel by pixel.
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Graphics/TextureFixture.h"
#include "tools/datawriter/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

class DrawPixels : public gfxtest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Graphics_SetView2D(0, 0, float(kScreenWidth), float(kScreenHeight), 0);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        VertexBuilder_Flush();
        TexturePage_FreeAll();
        TextureDeviceTest::TearDown();
    }

    uint32_t Pixel(int x, int y)
    {
        VertexBuilder_Flush();
        const std::vector<uint32_t> p = Read(Texture_Screen(), x, y, 1, 1);
        return p.empty() ? 0xDEADBEEF : p[0];
    }
    bool Lit(int x, int y) { return (Pixel(x, y) & 0xFFFFFF) != 0; }
};

bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int k = 0; k < 4; ++k)
        if (std::abs(int(got >> (8 * k) & 0xFF) - int(want >> (8 * k) & 0xFF)) > tolerance) return false;
    return true;
}

TEST_F(DrawPixels, FilledRectangleCoversBothEnds)
{
    Draw_Rectangle(10, 10, 20, 20, false);
    for (int at : {10, 15, 20}) {
        EXPECT_TRUE(Lit(at, 10)) << at;
        EXPECT_TRUE(Lit(9, at) || Lit(10, at)) << at;  // a line on a pixel boundary may take either side
        EXPECT_TRUE(Lit(at, 20)) << at;
    }
    for (int at : {9, 21}) {
        EXPECT_FALSE(Lit(at, 15)) << at;
        EXPECT_FALSE(Lit(15, at)) << at;
    }
}

TEST_F(DrawPixels, OutlinedRectangleLightsItsCorners)
{
    Draw_Rectangle(10, 10, 20, 20, true);
    // The edges run through both ends; the far corner (21, 21) comes from the corner points.
    for (int at : {10, 15, 20}) {
        EXPECT_TRUE(Lit(at, 10)) << at;
        EXPECT_TRUE(Lit(21, at)) << at;
        EXPECT_TRUE(Lit(at, 21)) << at;
        EXPECT_TRUE(Lit(9, at) || Lit(10, at)) << at;  // a line on a pixel boundary may take either side
    }
    EXPECT_TRUE(Lit(21, 21));
    EXPECT_FALSE(Lit(15, 15));
    EXPECT_FALSE(Lit(12, 12));
}

// Outlines and fans drawn together light exactly the pixels they light one batch each: overlapping
// at half alpha, a segment drawn twice or a run joined to the next shows.
TEST_F(DrawPixels, OutlinesAndFansJoinedInOneBatchLightWhatTheyLightAlone)
{
    Draw_SetAlpha(0.5f);
    auto shapes = [](bool apart) {
        const auto step = [apart] {
            if (apart) VertexBuilder_Flush();
        };
        Draw_Circle(20, 16, 10, true);
        step();
        Draw_Triangle(5, 5, 40, 8, 12, 28, true);
        step();
        Draw_Rectangle(30, 4, 60, 28, true);
        step();
        Draw_Circle(26, 14, 9, true);
        step();
        Draw_RoundRect(34, 6, 58, 26, 8, 8, false);
        step();
        Draw_RoundRect(44, 10, 62, 30, 6, 6, false);
        VertexBuilder_Flush();
    };
    shapes(true);
    const std::vector<uint32_t> apart = Read(Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    shapes(false);
    const std::vector<uint32_t> joined = Read(Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
    ASSERT_EQ(apart.size(), size_t(kScreenWidth * kScreenHeight));
    EXPECT_NE(std::count(apart.begin(), apart.end(), 0xFF000000u), long(apart.size())) << "something drawn";
    EXPECT_EQ(joined, apart);
}

// An untextured user primitive lights what the same one on an all-white page lights (the
// textured program's path), each kind overlapping itself at half alpha: in per-vertex colours,
// in one colour a primitive (a strip or fan is one; such batches need no colour varied across a
// primitive) and with a one-coloured pass joined to a varied one in the same batch.
TEST_F(DrawPixels, AnUntexturedUserPrimitiveLightsWhatOneOnAWhitePageLights)
{
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    const int page = TexturePage_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(white.data()), 64);
    ASSERT_TRUE(TexturePage_Exists(page));
    const float corners[][2] = {{3.5f, 2.25f}, {60.2f, 9.7f}, {12, 29.5f}, {44.6f, 1}, {31, 30.4f}, {3.5f, 2.25f}};
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    enum Colouring { kVaried, kOneEach, kMixed };
    for (const int kind : {1, 2, 3, 4, 5, 6}) {
        // Vertices a primitive of the kind takes in this test.
        const int size = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 6;
        for (const Colouring colouring : {kVaried, kOneEach, kMixed}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", colouring " << colouring);
            std::vector<uint32_t> pictures[2];
            for (const bool onPage : {true, false}) {
                Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
                for (int pass = 0; pass < 2; ++pass) {
                    const bool varied = colouring == kVaried || (colouring == kMixed && pass == 1);
                    Draw_PrimitiveBegin(kind, reinterpret_cast<const void*>(intptr_t(onPage ? page : -1)));
                    for (int i = 0; i < 6; ++i)
                        Draw_VertexColour(corners[i][0] + float(pass) * 2.5f, corners[i][1], colours[varied ? i : i / size],
                                          0.5f);
                    Draw_PrimitiveEnd();
                }
                VertexBuilder_Flush();
                pictures[onPage] = Read(Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
            }
            ASSERT_EQ(pictures[1].size(), size_t(kScreenWidth * kScreenHeight));
            EXPECT_NE(std::count(pictures[1].begin(), pictures[1].end(), 0xFF000000u), long(pictures[1].size()));
            EXPECT_EQ(pictures[0], pictures[1]);
        }
    }
}

// An untextured primitive at alpha 0 is left out only where drawing it would change nothing:
// each blend state's picture matches the same primitive drawn on an all-white page, which always
// goes to the device.
TEST_F(DrawPixels, AClearUntexturedPrimitiveIsLeftOutOnlyWhereItWouldChangeNothing)
{
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    const int page = TexturePage_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(white.data()), 64);
    ASSERT_TRUE(TexturePage_Exists(page));
    struct Case {
        const char* name;
        void (*state)();
        bool leftOut;
    };
    const Case cases[] = {
        {"normal", [] { GPUState_SetBlendMode(0); }, true},
        {"add", [] { GPUState_SetBlendMode(1); }, true},
        {"blending off", [] { GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0); }, false},
        {"source colour taken whole",
         [] {
             GPUState_SetRenderState(GPU_RS_SRCBLEND, 2);
             GPUState_SetRenderState(GPU_RS_DESTBLEND, 6);
         },
         false},
        {"destination alpha replaced", [] { GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, 1); }, false},
        {"depth written",
         [] {
             GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 1);
             GPUState_SetRenderState(GPU_RS_ZWRITEENABLE, 1);
         },
         false},
        {"stencil", [] { GPUState_SetRenderState(GPU_RS_STENCILENABLE, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pictures[2];
        uint64_t draws[2] = {};
        for (const bool onPage : {true, false}) {
            Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
            GPUState_Push();
            // The runner's start state: blending on, normal mode.
            GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
            GPUState_SetBlendMode(0);
            Draw_SetColour(0x3080C0);
            Draw_SetAlpha(0.6f);
            Draw_Rectangle(4, 4, 40, 24, false);
            Draw_SetAlpha(1);
            VertexBuilder_Flush();
            c.state();
            const uint64_t before = VertexBuilder_Stats().drawCalls;
            for (const int kind : {3, 6}) {
                Draw_PrimitiveBegin(kind, reinterpret_cast<const void*>(intptr_t(onPage ? page : -1)));
                for (auto [x, y] : {std::pair{2.5f, 3.0f}, {50, 6}, {30, 28}, {8, 20}})
                    Draw_VertexColour(x, y, 0xFFFF00, 0);
                Draw_PrimitiveEnd();
            }
            VertexBuilder_Flush();
            draws[onPage] = VertexBuilder_Stats().drawCalls - before;
            GPUState_Pop();
            pictures[onPage] = Read(Texture_Screen(), 0, 0, kScreenWidth, kScreenHeight);
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_GT(draws[1], 0u);
        EXPECT_EQ(draws[0] == 0, c.leftOut);
    }
}

TEST_F(DrawPixels, PointsLightOnePixelEach)
{
    // A point inside a pixel lights that pixel and no neighbour.
    Draw_Point(4.5f, 4.5f);
    Draw_PointColour(7.25f, 7.25f, 0x00FF00);
    EXPECT_TRUE(Lit(5, 5));
    EXPECT_EQ(Pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
    for (auto [x, y] : {std::pair{4, 5}, {6, 5}, {5, 4}, {5, 6}, {7, 8}, {9, 8}}) EXPECT_FALSE(Lit(x, y)) << x << "," << y;
}

TEST_F(DrawPixels, EntryOfAWrittenPngPageLandsWhereItIsPlaced)
{
    // An 8 × 8 page with a red 4 × 4 block at (2, 2); the entry is that block.
    datawriter::Image image(8, 8);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) image.Set(x, y, 0xFF0000FFu);
    const std::vector<uint8_t> png = datawriter::EncodePng(image);
    // The page's texture takes its source, which must come from the engine's allocator.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
    std::memcpy(copy, png.data(), png.size());
    const int page = TexturePage_CreateFromImage(copy, png.size(), false);
    ASSERT_TRUE(TexturePage_Exists(page));
    TexturePageEntry entry{2, 2, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
    ASSERT_TRUE(TexturePageEntry_DrawExt(&entry, 0, 0, 30, 8, 2, 2, 0, 0xFFFFFF, 1));
    const uint32_t red = 0xFF0000FFu;
    // Inside, red; on the border pixels the filter blends in the transparent texels around it.
    for (int at : {1, 3, 6}) EXPECT_TRUE(Near(Pixel(30 + at, 8 + at), red, 2)) << std::hex << Pixel(30 + at, 8 + at);
    for (int at : {0, 7}) EXPECT_NE(Pixel(30 + at, 8 + at) & 0xFF, 0u) << at;
    EXPECT_FALSE(Lit(29, 10));
    EXPECT_FALSE(Lit(38, 10));
    EXPECT_FALSE(Lit(33, 7));
    EXPECT_FALSE(Lit(33, 16));
}

}  // namespace
