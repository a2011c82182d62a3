// Text on the headless device: a writer-built FONT over a written glyph page, drawn into a
// 64 x 64 target and read back whole. Lit pixels stay inside the measured box, and a quarter
// turn moves the block anticlockwise about its anchor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Font/FontFixture.h"
#include "tests/Graphics/PixelTarget.h"
#include "tests/Graphics/TextureFixture.h"
#include "tools/datawriter/Image.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

constexpr int kSide = 64;

struct Box {
    int left, top, right, bottom;  // inclusive
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class TextPixelsTest : public gfxtest::TextureDeviceTest, public fonttest::FontTableFixture {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        target = gfxtest::BindPixelTarget(kSide);
        ASSERT_GE(target, 0);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        MakeFont();
    }
    void TearDown() override
    {
        gfxtest::UnbindPixelTarget();
        Font_FreeAll();
        GR_Text_Shutdown();
        TexturePage_FreeAll();
        TextureDeviceTest::TearDown();
    }

    // Glyphs "a" (a solid 6 x 8 block) and "b" (its outline) on a written page, 8 apart.
    void MakeFont()
    {
        datawriter::Image sheet(32, 16);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) {
                sheet.Set(2 + x, 2 + y, 0xFFFFFFFFu);
                if (x == 0 || x == 5 || y == 0 || y == 7) sheet.Set(12 + x, 2 + y, 0xFFFFFFFFu);
            }
        const std::vector<uint8_t> png = datawriter::EncodePng(sheet);
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, png.data(), png.size());
        const int page = TexturePage_CreateFromImage(copy, png.size(), false);
        ASSERT_TRUE(TexturePage_Exists(page));
        UseFont({{'a', 2, 2, 6, 8, 8, 0, {}}, {'b', 12, 2, 6, 8, 8, 0, {}}});
        entry = TexturePageEntry{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(page)};
        Font_Get(0)->entry = &entry;
    }

    // Counts the lit pixels, and those outside the box.
    void Lit(const Box& box, int* inside, int* outside)
    {
        VertexBuilder_Flush();
        const std::vector<uint32_t> p = Read(TexturePage_GetGPUTexture(target), 0, 0, kSide, kSide);
        ASSERT_EQ(size_t(kSide * kSide), p.size());
        *inside = *outside = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if ((p[size_t(y * kSide + x)] & 0xFF) > 16) ++(box.Holds(x, y) ? *inside : *outside);
    }

    int target = -1;
    TexturePageEntry entry{};
};

TEST_F(TextPixelsTest, GlyphsLightOnlyTheMeasuredBox)
{
    const char* text = "ab\nba";
    const int w = GR_Text_Width(text, -1, -1), h = GR_Text_Height(text, -1, -1);
    ASSERT_EQ(16, w);
    ASSERT_EQ(16, h);
    GR_Text_Draw(10, 20, text, -1, -1);
    int inside = 0, outside = 0;
    Lit({10, 20, 10 + w - 1, 20 + h - 1}, &inside, &outside);
    EXPECT_EQ(0, outside);
    // Two solid blocks and two outlines.
    EXPECT_EQ(2 * 48 + 2 * 24, inside);
}

TEST_F(TextPixelsTest, AQuarterTurnMovesTheBlockAnticlockwise)
{
    const char* text = "ab\nba";
    GR_Text_DrawTransformed(32, 32, text, -1, -1, 1, 1, 90);
    int inside = 0, outside = 0;
    // The block's right now points up the screen and its bottom to the right.
    Lit({32, 32 - 16, 32 + 16 - 1, 32 - 1}, &inside, &outside);
    EXPECT_EQ(0, outside);
    EXPECT_EQ(2 * 48 + 2 * 24, inside);
}

}  // namespace
