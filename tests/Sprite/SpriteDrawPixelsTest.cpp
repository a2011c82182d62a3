// The game's three sprite paths on the headless device: a writer-built page of three frames
// drawn through an orthographic camera into a 64 x 64 target, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_DrawEntries.h"
#include "tests/Graphics/PixelTarget.h"
#include "tests/Graphics/TextureFixture.h"
#include "tools/datawriter/Image.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

constexpr int kSide = 64;
// Read back as 0xAABBGGRR.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

class SpriteDrawPixels : public gfxtest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Sprite_Init();
        target = gfxtest::BindPixelTarget(kSide);
        ASSERT_GE(target, 0);
        Draw_SetAlpha(1);
        MakeSprite();
    }
    void TearDown() override
    {
        gfxtest::UnbindPixelTarget();
        Sprite_Init();
        TexturePage_FreeAll();
        TextureDeviceTest::TearDown();
    }

    // Frames of 8 x 8: red, green, white, packed on one written page.
    void MakeSprite()
    {
        const uint32_t colours[3] = {0xFF0000FFu, 0x00FF00FFu, 0xFFFFFFFFu};  // RGBA
        std::vector<datawriter::Image> frames;
        for (uint32_t c : colours) {
            datawriter::Image f(8, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) f.Set(x, y, c);
            frames.push_back(f);
        }
        datawriter::PackOptions options;
        options.pageWidth = options.pageHeight = 64;
        options.trim = false;
        const datawriter::PackedPages packed = datawriter::PackFrames(frames, options);
        const std::vector<uint8_t> png = datawriter::EncodePng(packed.pages[0]);
        // The page's texture takes its source, which must come from the engine's allocator.
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, png.data(), png.size());
        const int page = TexturePage_CreateFromImage(copy, png.size(), false);
        ASSERT_TRUE(TexturePage_Exists(page));
        sprite = Sprite_Get(Sprite_CreateEmpty());
        sprite->width = sprite->height = 8;
        sprite->frameCount = 3;
        for (const datawriter::TexturePageEntryDesc& e : packed.entries)
            sprite->ownedEntries.push_back(TexturePageEntry{e.x, e.y, e.width, e.height, e.xOffset, e.yOffset,
                                                            e.cropWidth, e.cropHeight, e.fullWidth, e.fullHeight,
                                                            int16_t(page)});
        for (const TexturePageEntry& e : sprite->ownedEntries) sprite->entries.push_back(&e);
        sprite->ComputeCullRadius();
    }

    uint32_t Pixel(int x, int y)
    {
        VertexBuilder_Flush();
        const std::vector<uint32_t> p = Read(TexturePage_GetGPUTexture(target), x, y, 1, 1);
        return p.empty() ? 0xDEADBEEF : p[0];
    }

    int target = -1;
    CSprite* sprite = nullptr;
};

bool NearRGB(uint32_t got, uint32_t want, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(got >> (8 * k) & 0xFF) - int(want >> (8 * k) & 0xFF)) > tolerance) return false;
    return true;
}

TEST_F(SpriteDrawPixels, TheGamesThreePathsPutTheirFramesWhereTheyBelong)
{
    // Frame 1 (green) at (4, 4).
    Draw_Sprite(nullptr, sprite->index, 1, 4, 4);
    // Frame 2 (white) at (40, 20), doubled, a quarter turn anticlockwise, tinted magenta at half
    // alpha: it covers x 40..56 and y 4..20.
    Draw_SpriteExt(nullptr, sprite->index, 2, 40, 20, 2, 2, 90, 0xFF00FF, 0.5f);
    // Frame 0 (red) stretched to 20 x 10 at (4, 40).
    sprite->DrawStretched(0, 4, 40, 20, 10, 0xFFFFFF, 1);
    struct Sample {
        int x, y;
        uint32_t colour;
    };
    const Sample samples[] = {
        {7, 7, kGreen},    {13, 7, kBlack},   {7, 13, kBlack},                     // plain
        {48, 12, 0xFF800080u}, {44, 6, 0xFF800080u}, {48, 24, kBlack}, {37, 12, kBlack}, {58, 12, kBlack},  // turned
        {14, 45, kRed},    {22, 48, kRed},    {26, 45, kBlack},  {14, 52, kBlack},  // stretched
    };
    for (const Sample& s : samples)
        EXPECT_TRUE(NearRGB(Pixel(s.x, s.y), s.colour, 3)) << s.x << "," << s.y << " " << std::hex << Pixel(s.x, s.y);
}

}  // namespace
