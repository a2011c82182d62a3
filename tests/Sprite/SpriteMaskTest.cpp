// Masks, boxes and lookups of sprites made in code.
#include <gtest/gtest.h>

#include <string>

#include "runner/Option/Option_Main.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite.h"
#include "tests/TestSupport/SpriteShapes.h"

namespace {

// Builds small sprites in memory and checks the masks, boxes, culling radius and lookups derived
// from them. Mask contents are compared as text: Frames turns strings into 5 x 5 bitmaps, the
// sprite computes its masks from them, and Text turns a mask back into a string laid out like the
// input. The sprite table and the option flags are global, so each test starts from a reset table
// with collision compatibility off, and the flags found at the start are put back afterwards.
class SpriteMaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ids and default names count up from this reset; DeletedSlotsStayEmpty relies on the
        // first sprite being 0.
        Sprite_Init();
        m_flags = g_Options.flags;
        // The compatibility bit changes the right and bottom edges of scaled boxes, so a value
        // left over from elsewhere would shift the expected numbers.
        g_Options.flags &= ~OPTION_COLLISION_COMPATIBILITY;
    }
    void TearDown() override
    {
        Sprite_Init();
        g_Options.flags = m_flags;
    }

    // A run-time sprite of 5 x 5 frames, each opaque where its text has '#'.
    static CSprite* Frames(std::vector<std::string> frames)
    {
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        s->width = s->height = 5;
        s->frameCount = int32_t(frames.size());
        for (const std::string& text : frames) {
            std::vector<uint32_t> pixels(25, 0);
            // Row by row: character 7 is the pixel at x = 2, y = 1. Each text needs at least 25
            // characters, as its length is not checked.
            for (size_t i = 0; i < 25; ++i)
                if (text[i] == '#') pixels[i] = 0xFFFFFFFFu;
            s->bitmaps.push_back(std::make_unique<CBitmap32>(5, 5, pixels.data()));
        }
        return s;
    }
    static std::string Text(const CollisionMask& m)
    {
        std::string t;
        // A mask holds one byte per pixel here, so a 5 x 5 mask gives 25 characters.
        for (uint8_t b : m.bytes) t += b ? '#' : '.';
        return t;
    }

private:
    uint64_t m_flags = 0;
};

TEST_F(SpriteMaskTest, FramesPickTheirMaskByWrappedIndex)
{
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->frameCount = 6;
    // Fewer masks than frames: the index wraps by the number of masks, so frame 5 takes mask 5 mod
    // 2 = 1, frame 4 takes mask 0 and frame -1 wraps to mask 1.
    s->masks.resize(2);
    s->masksBuilt = true;
    EXPECT_EQ(&s->masks[1], s->MaskFor(5));
    EXPECT_EQ(&s->masks[1], s->MaskFor(-1));
    EXPECT_EQ(&s->masks[0], s->MaskFor(4));
    // The flag decides, not the vector: the two masks are still there, yet the lookup gives null.
    s->masksBuilt = false;
    EXPECT_EQ(nullptr, s->MaskFor(0));
}

TEST_F(SpriteMaskTest, GeneratedShapesFillTheBox)
{
    const std::string full(25, '#');
    // Rectangles are left, top, right, bottom with both ends included, so {1, 1, 3, 2} fills
    // columns 1 to 3 of rows 1 and 2. The split literals show one row of five each.
    const struct {
        int32_t shape;
        SpriteRect rect;
        const char* mask;
    } cases[] = {
        {MASK_SHAPE_RECTANGLE, {1, 1, 3, 2}, "......###..###..........."},
        {MASK_SHAPE_ELLIPSE, {0, 0, 4, 4}, ".###.""#####""#####""#####"".###."},
        {MASK_SHAPE_DIAMOND, {0, 0, 4, 4}, "..#.."".###.""#####"".###.""..#.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // Each pixel is opaque, so a gap in the resulting mask can come from the shape alone.
        CSprite* s = Frames({full});
        s->SetCollisionMask(true, BBOX_MODE_MANUAL, c.rect, c.shape, 0);
        ASSERT_TRUE(s->masksBuilt);
        EXPECT_EQ(c.mask, Text(s->masks[0]));
    }
}

TEST_F(SpriteMaskTest, BoxModesOfTheCollisionMask)
{
    // Solid pixels at (1, 1), (2, 1) and (1, 2); the automatic box around them is therefore 1, 1,
    // 2, 2.
    CSprite* s = Frames({"......##...#............."});
    // A manual rectangle past the image is clamped to it.
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {-3, 2, 20, 30}, MASK_SHAPE_RECTANGLE, 0);
    EXPECT_EQ(std::vector<float>({0, 2, 4, 4}), std::vector<float>(s->bbox, s->bbox + 4));
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_SHAPE_PRECISE, 0);
    EXPECT_EQ(std::vector<float>({1, 1, 2, 2}), std::vector<float>(s->bbox, s->bbox + 4));
    EXPECT_EQ("......##...#.............", Text(s->masks[0]));
    // No alpha is above 255: no pixel, an empty box.
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_SHAPE_PRECISE, 255);
    EXPECT_EQ(std::vector<float>({0, 0, 0, 0}), std::vector<float>(s->bbox, s->bbox + 4));
    // The full mode ignores the pixels: the box spans 0 to 4 on both axes, although the solid ones
    // reach only from 1 to 2.
    s->SetCollisionMask(true, BBOX_MODE_FULL, {}, MASK_SHAPE_PRECISE, 0);
    EXPECT_EQ(std::vector<float>({0, 0, 4, 4}), std::vector<float>(s->bbox, s->bbox + 4));
}

TEST_F(SpriteMaskTest, WithoutSeparateMasksLaterFramesHoldTheFirstFramesPixels)
{
    const std::string first = "#........................", second = "........................#";
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        CSprite* s = Frames({first, second});
        s->SetCollisionMask(separate, BBOX_MODE_FULL, {}, MASK_SHAPE_PRECISE, 0);
        ASSERT_EQ(2u, s->masks.size());
        EXPECT_EQ(first, Text(s->masks[0]));
        // Without separate masks the second frame's mask is the union of both frames, while the
        // first mask stays as it was. The masks thus accumulate in frame order.
        EXPECT_EQ(separate ? second : "#.......................#", Text(s->masks[1]));
    }
}

TEST_F(SpriteMaskTest, DefaultMasksFollowTheFramesAlpha)
{
    CSprite* s = Frames({"#........................", "....#...................."});
    s->BuildDefaultMasks();
    ASSERT_TRUE(s->masksBuilt);
    EXPECT_EQ("#........................", Text(s->masks[0]));
    EXPECT_EQ("....#....................", Text(s->masks[1]));
    // Masks are already built at this point, so the second call must also withdraw them, not
    // merely skip the work.
    s->precise = false;
    s->BuildDefaultMasks();
    EXPECT_FALSE(s->masksBuilt);
}

TEST_F(SpriteMaskTest, ScaledBoxOfAMirroredInstance)
{
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->width = s->height = 8;
    s->bbox[0] = s->bbox[1] = 2;
    s->bbox[2] = s->bbox[3] = 5;
    // The box covers pixels 2 to 5, so its far edge is 5 + 1 = 6. Mirroring turns 2..6 into
    // -6..-2, with left and right swapped to stay in order.
    SpriteRect r = s->GetScaledBBox(-1, 1);
    EXPECT_EQ(-6, r.left);
    EXPECT_EQ(-2, r.right);
    EXPECT_EQ(2, r.top);
    EXPECT_EQ(6, r.bottom);
    // Compatibility takes 1 off the right and bottom edges after scaling: -2 becomes -3 and 6
    // becomes 5, while the left edge stays at -6.
    g_Options.flags |= OPTION_COLLISION_COMPATIBILITY;
    r = s->GetScaledBBox(-1, 1);
    EXPECT_EQ(-6, r.left);
    EXPECT_EQ(-3, r.right);
    EXPECT_EQ(5, r.bottom);
}

TEST_F(SpriteMaskTest, NineSliceBoxesStretchOnlyTheMiddle)
{
    // A 10 x 10 sprite with borders of 2; the source middle is 6 pixels wide.
    const struct {
        // The inclusive right edge gains 1 before mapping. In the first case 8 becomes 9, which
        // lies in the right border, and moves by the 10 pixels the middle gained to 19.
        float scale, left, right;       // image box edges (right inclusive)
        float outLeft, outRight;
    } cases[] = {
        {2, 1, 8, 1, 19},               // both edges in the borders: the middle grows by 10
        {2, 4, 5, 2 + 2 * 16.0f / 6, 2 + 4 * 16.0f / 6},
        {1, 1, 8, 1, 9},                // unscaled: unchanged
        {0.2f, 1, 8, 1, 2},             // narrower than the borders: clamped to the width
    };
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->width = s->height = 10;
    CNineSliceData* n = new CNineSliceData();
    n->left = n->top = n->right = n->bottom = 2;
    n->enabled = true;
    s->SetNineSlice(n);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        s->bbox[0] = s->bbox[1] = c.left;
        s->bbox[2] = s->bbox[3] = c.right;
        const SpriteRect r = s->GetScaledBBox(c.scale, c.scale);
        EXPECT_NEAR(c.outLeft, r.left, 1e-4);
        EXPECT_NEAR(c.outRight, r.right, 1e-4);
        EXPECT_NEAR(c.outLeft, r.top, 1e-4);
        EXPECT_NEAR(c.outRight, r.bottom, 1e-4);
    }
    // With slicing off the whole image scales evenly. The box still has the last case's right edge
    // of 8, giving (8 + 1) * 2 = 18.
    n->enabled = false;
    EXPECT_EQ(18, s->GetScaledBBox(2, 2).right);
    s->SetNineSlice(nullptr);
}

TEST_F(SpriteMaskTest, FrameLookupsWrap)
{
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->frameCount = 4;
    s->textures = {10, 11, 12, 13};
    // Negative frames count back from the end: -1 of 4 is frame 3, and 9 is frame 1.
    EXPECT_EQ(13, s->GetTexture(-1));
    EXPECT_EQ(11, s->GetTexture(9));
    s->kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(-1, s->GetTexture(0));
    EXPECT_FLOAT_EQ(3.5f, Sprite_WrapFrame(-0.5f, 4));
    EXPECT_FLOAT_EQ(1.25f, Sprite_WrapFrame(9.25f, 4));
    // A frame count of zero leaves the frame unchanged, since there is nothing to wrap by.
    EXPECT_FLOAT_EQ(9.25f, Sprite_WrapFrame(9.25f, 0));
}

TEST_F(SpriteMaskTest, CullRadiusReachesTheFarthestCorner)
{
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->width = s->height = 10;
    s->xOrigin = 20;
    s->ComputeCullRadius();
    // With the origin at (20, 0) the farthest corner is (0, 10), 20 across and 10 down. An origin
    // outside the image thus enlarges the radius.
    EXPECT_EQ(23, s->cullRadius);  // ceil(sqrt(500))
    s->xOrigin = 5;
    s->yOrigin = 5;
    s->ComputeCullRadius();
    EXPECT_EQ(8, s->cullRadius);  // ceil(sqrt(50))
}

TEST_F(SpriteMaskTest, DeletedSlotsStayEmpty)
{
    const int32_t first = Sprite_CreateEmpty(), second = Sprite_CreateEmpty();
    EXPECT_STREQ("__newsprite1", Sprite_GetName(second));
    EXPECT_EQ(second, Sprite_Find("__newsprite1"));
    EXPECT_TRUE(Sprite_Delete(first));
    EXPECT_FALSE(Sprite_Delete(first));
    EXPECT_FALSE(Sprite_Exists(first));
    EXPECT_STREQ("<undefined>", Sprite_GetName(first));
    EXPECT_EQ(-1, Sprite_Find("__newsprite0"));
    // The count includes the emptied slot, so it still bounds the ids in use; the live count
    // leaves it out. The next sprite gets id 2 instead of the free 0, which keeps an old id from
    // naming a new sprite.
    EXPECT_EQ(2, Sprite_Count());
    EXPECT_EQ(1, Sprite_CountLive());
    EXPECT_EQ(2, Sprite_CreateEmpty());
    EXPECT_STREQ("__newsprite2", Sprite_GetName(2));
}

TEST_F(SpriteMaskTest, ClearForgetsTheDataFilesMasks)
{
    // Static because the sprite keeps only a pointer to these bytes.
    static const uint8_t packed[2] = {0x80, 0x00};
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    s->width = 8;
    s->height = 2;
    s->frameCount = 1;
    s->fileMasks = packed;
    s->fileMaskCount = 1;
    s->Clear();
    // Resized as a replacement would, without masks of its own: nothing is unpacked.
    s->width = s->height = 64;
    s->frameCount = 1;
    // A pointer surviving Clear would have these two bytes unpacked as the mask of a 64 x 64
    // frame, reading far past their end.
    s->LoadFileMasks();
    EXPECT_FALSE(s->masksBuilt);
    EXPECT_EQ(nullptr, s->fileMasks);
    EXPECT_EQ(0, s->fileMaskCount);
}

}  // namespace
