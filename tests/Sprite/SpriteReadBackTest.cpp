// A data-file sprite's automatic box comes from its frames read back from the texture page.
#include <gtest/gtest.h>

#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/TextureFixture.h"

namespace {

using SpriteReadBack = gfxtest::TextureDeviceTest;

TEST_F(SpriteReadBack, AutomaticBoxOfAFileSpriteReadsItsFramesFromThePage)
{
    // A 8 x 4 page: frame 0's trimmed 3 x 2 pixels at (0, 0), frame 1's 2 x 2 at (4, 0).
    std::vector<uint32_t> page(32, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) page[size_t(y) * 8 + size_t(x)] = 0xFF0000FFu;
        for (int x = 4; x < 6; ++x) page[size_t(y) * 8 + size_t(x)] = 0xFF00FF00u;
    }
    const CBitmap32 bitmap(8, 4, page.data());
    const int id = TexturePage_CreateFromBitmap(&bitmap);
    ASSERT_GE(id, 0);
    // In 8 x 8 frames: frame 0 sits at (2, 1), frame 1 at (5, 4).
    const TexturePageEntry entries[2] = {{0, 0, 3, 2, 2, 1, 3, 2, 8, 8, int16_t(id)},
                                         {4, 0, 2, 2, 5, 4, 2, 2, 8, 8, int16_t(id)}};
    Sprite_Init();
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->width = s->height = 8;
    s->frameCount = 2;
    s->entries = {&entries[0], &entries[1]};
    ASSERT_FALSE(s->OwnsEntries());
    s->ComputeBoundingBox();
    ASSERT_EQ(2u, s->bitmaps.size());
    EXPECT_EQ(std::vector<float>({2, 1, 6, 5}), std::vector<float>(s->bbox, s->bbox + 4));
    // A full box is the image.
    s->SetBBoxMode(BBOX_MODE_FULL);
    EXPECT_EQ(std::vector<float>({0, 0, 7, 7}), std::vector<float>(s->bbox, s->bbox + 4));
    Sprite_Init();
    TexturePage_Free(id);
}

}  // namespace
