// Reading vector data blocks: every format version, masks, the box rules of file and data-file
// sprites, gradient images, and damaged blocks that must fail before anything is read past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <zlib.h>

#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Platform/MemoryManager.h"
#include "tests/Graphics/ImageFixtures.h"
#include "tests/Sprite/VectorSpriteFixture.h"

namespace spritetest {
namespace {

using VectorLoadTest = VectorDrawTest;

// A square with one fringe segment (version 5 on) and an outline with one (version 6 on).
VectorDesc FringedSquare(int32_t version)
{
    // Four corners, so 8 coordinates and two fill triangles; fill point indices run from 0 to 3.
    VectorSubshapeDesc s = VectorSquare(0, 0, 640, 0);
    s.lineStyle = 0;
    // Three outline points as x, y pairs, so the triangle below may use indices 0 to 2 only.
    s.linePoints = {0, 0, 640, 0, 640, 20};
    s.lineTriangles = {0, 1, 2};
    if (version >= 5) {
        // A segment is a pair of point indices, here 0 and 1. The offsets hold one x, y pair for
        // each of the four fill points, 8 values in all.
        s.fillFringeSegments = {0, 1};
        s.fillFringeOffsets = {-10, -10, 10, -10, 10, 10, -10, 10};
    }
    if (version >= 6) {
        // Same layout as the fill fringe, but over the three outline points, so 6 offset values.
        s.lineFringeSegments = {1, 2};
        s.lineFringeOffsets = {0, -5, 0, -5, 0, 5};
    }
    // One fill and one line colour make 0 the only style index that picks an entry in either list.
    VectorDesc v = OneObject(Shape({Solid(0xFF0000FF)}, {s}, {0xFF00FF00}));
    v.version = version;
    return v;
}

TEST_F(VectorLoadTest, EveryVersionReadsItsOwnCounts)
{
    struct Case {
        int32_t version;
        // Counted in point indices, two to a segment, so the one segment of FringedSquare reads
        // back as 2.
        size_t fillFringes, lineFringes;
    };
    for (const Case c : {Case{4, 0, 0}, Case{5, 2, 0}, Case{6, 2, 2}, Case{8, 2, 2}}) {
        SCOPED_TRACE(c.version);
        CSprite* s = Load(FringedSquare(c.version));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->vectorShapes.size(), 1u);
        // The fill and outline checks on this subshape are the same for all versions. A reader
        // that expected a fringe count in a version without one would lose its place and spoil
        // them.
        const VectorSubshape& u = s->vectorShapes[0]->groups[0].subshapes[0];
        EXPECT_EQ(u.fillPoints.size(), 8u);
        EXPECT_EQ(u.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(u.lineTriangles.size(), 3u);
        EXPECT_EQ(u.fillFringeSegments.size(), c.fillFringes);
        EXPECT_EQ(u.lineFringeSegments.size(), c.lineFringes);
        EXPECT_EQ(s->frameCount, 1);
        // Bounds are held in pixels once loaded: 640 / 20 = 32.
        EXPECT_EQ(s->vectorData->right, 32.0f);
    }
}

TEST_F(VectorLoadTest, FileSpritesTakeTheirBoxFromTheTimelineOrTheirSizeFromTheMasks)
{
    VectorDesc v = FringedSquare(8);
    // The block orders its bounds left, right, top, bottom in twentieths of a pixel, while bbox is
    // left, top, right, bottom in pixels. Fractions are dropped, so 20.5 becomes 20 and 40.9
    // becomes 40.
    v.bounds[0] = 20.5f * 20, v.bounds[1] = 40.9f * 20, v.bounds[2] = 3 * 20, v.bounds[3] = 30 * 20;
    CSprite* plain = Load(v, 7, 9);
    ASSERT_NE(plain, nullptr);
    // The width is the right edge, 40, and not the distance of 20 between the left and right
    // edges.
    EXPECT_EQ(plain->width, 40);
    EXPECT_EQ(plain->height, 30);
    EXPECT_EQ((std::vector<float>(plain->bbox, plain->bbox + 4)), (std::vector<float>{20, 3, 40, 30}));
    EXPECT_EQ(plain->xOrigin, 7);
    EXPECT_EQ(plain->yOrigin, 9);
    // With no masks in the block the sprite is not precise; the masked one below is.
    EXPECT_FALSE(plain->precise);
    EXPECT_EQ(plain->bboxMode, BBOX_MODE_AUTOMATIC);
    EXPECT_TRUE(plain->preload);

    // Each run byte b is (b & 0x7F) + 1 bytes of b >> 7.
    v.maskWidth = 4, v.maskHeight = 3;
    // One byte per pixel, row after row. As unbroken runs the first mask is 2 zeros, 5 ones, 4
    // zeros and 1 one, which the rule above writes as 0x01, 0x84, 0x03, 0x80; the second is 12
    // ones, 0x8B.
    v.masks = {{0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    CSprite* masked = Load(v, 1, 2);
    ASSERT_NE(masked, nullptr);
    // The masks now set the size, although the bounds still say 40 by 30. The box keeps following
    // the bounds, as the last check shows.
    EXPECT_EQ(masked->width, 4);
    EXPECT_EQ(masked->height, 3);
    EXPECT_TRUE(masked->precise);
    EXPECT_TRUE(masked->masksBuilt);
    ASSERT_EQ(masked->masks.size(), 2u);
    EXPECT_EQ(masked->masks[0].bytes, v.masks[0]);
    EXPECT_EQ(masked->masks[1].bytes, v.masks[1]);
    EXPECT_EQ(masked->bbox[2], 40.0f);
}

TEST_F(VectorLoadTest, RunsPastTheMaskAreCutAndShortOnesLeaveItEmpty)
{
    VectorDesc v = FringedSquare(8);
    v.maskWidth = 2, v.maskHeight = 2;
    // Four equal pixels pack into one run byte, which gives the loop a single place to overwrite.
    v.masks = {{0, 0, 0, 0}};
    const std::vector<uint8_t> good = datawriter::VectorBlock(v);
    // 0x89 stands for 10 ones, of which only 4 fit the 2 x 2 mask. 0x81 stands for 2 ones, and the
    // two pixels it does not reach stay 0.
    for (const auto& [run, expected] : {std::pair{uint8_t(0x80 | 9), std::vector<uint8_t>{1, 1, 1, 1}},
                                        std::pair{uint8_t(0x81), std::vector<uint8_t>{1, 1, 0, 0}}}) {
        std::vector<uint8_t> block = good;
        // The one run byte sits after the length word at the very end (padded to 4).
        block[block.size() - 4] = run;
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
        EXPECT_EQ(s->masks[0].bytes, expected);
    }
}

TEST_F(VectorLoadTest, DataFileSpritesKeepTheirBoxUnlessPrecise)
{
    VectorDesc v = FringedSquare(8);
    v.bounds[1] = 50 * 20;
    const std::vector<uint8_t> block = datawriter::VectorBlock(v);
    // The box and origin depend on precise: without it the values set below survive, and with it
    // the box comes from the timeline and the origin from the arguments.
    for (const bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        CSprite* s = Sprite_Get(Sprite_CreateEmpty());
        s->vectorFromData = true;
        s->precise = precise;
        // 5 differs from the timeline's right edge, 1000 / 20 = 50, so the check can tell which of
        // the two won.
        s->bbox[2] = 5;
        s->xOrigin = 3;
        // Manual mode and preload off are the opposite of what a file sprite gets, so a load that
        // applied the file rules here would show.
        s->bboxMode = BBOX_MODE_MANUAL;
        s->preload = false;
        ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 11, 12));
        EXPECT_EQ(s->bbox[2], precise ? 50.0f : 5.0f);
        EXPECT_EQ(s->xOrigin, precise ? 11 : 3);
        EXPECT_EQ(s->bboxMode, BBOX_MODE_MANUAL);
        EXPECT_FALSE(s->preload);
        // The size follows the block in both cases; only the box and origin are held back.
        EXPECT_EQ(s->width, 50);
    }
}

TEST_F(VectorLoadTest, AComputedBoxIsTheTimelineBoundsUnlessManual)
{
    VectorDesc v = FringedSquare(8);
    v.bounds[0] = 2.7f * 20, v.bounds[1] = 30.9f * 20, v.bounds[2] = 1.5f * 20, v.bounds[3] = 20.2f * 20;
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    // Automatic mode rebuilds the box from the bounds kept since the load; manual mode must leave
    // it as it is.
    for (const int32_t mode : {BBOX_MODE_AUTOMATIC, BBOX_MODE_MANUAL}) {
        s->bboxMode = mode;
        // 9 appears in none of the computed edges, so a value that was not written is easy to
        // spot.
        std::fill(std::begin(s->bbox), std::end(s->bbox), 9.0f);
        s->ComputeBoundingBox();
        // Fractions are dropped and not rounded: 2.7 gives 2, 1.5 gives 1, 30.9 gives 30 and 20.2
        // gives 20.
        const std::vector<float> expected = mode == BBOX_MODE_MANUAL ? std::vector<float>{9, 9, 9, 9}
                                                                     : std::vector<float>{2, 1, 30, 20};
        EXPECT_EQ(std::vector<float>(s->bbox, s->bbox + 4), expected) << mode;
    }
}

TEST_F(VectorLoadTest, GradientColourInterpolatesBetweenStops)
{
    VectorFillStyle g;
    g.type = VECTOR_FILL_GRADIENT;
    // With no style, or a style without stops, there is nothing to blend and the result is 0.
    EXPECT_EQ(CSprite::GradientColour(nullptr, 10), 0u);
    EXPECT_EQ(CSprite::GradientColour(&g, 10), 0u);
    // Ratios below 64 or above 192 take the nearer stop's colour unchanged. At 128 both stops
    // weigh half: 0xFF * 128 = 0x7F80, which keeps 0x7F, and the two alpha halves add up to 0xFE.
    g.stops = {{64, 0xFF0000FFu}, {192, 0xFFFF0000u}};
    struct Case {
        int32_t ratio;
        uint32_t colour;
    };
    // Halfway: t = 128; the upper channels drop each product's low byte, so alpha is 254.
    for (const Case c : {Case{-5, 0xFF0000FFu}, Case{0, 0xFF0000FFu}, Case{64, 0xFF0000FFu}, Case{128, 0xFE7F007Fu},
                         Case{192, 0xFFFF0000u}, Case{255, 0xFFFF0000u}, Case{300, 0xFFFF0000u}}) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(CSprite::GradientColour(&g, c.ratio), c.colour);
    }
    // Two stops at one ratio leave a span of zero, which must not be divided by; the first stop's
    // colour is returned.
    g.stops = {{10, 0x11223344u}, {10, 0x55667788u}};
    EXPECT_EQ(CSprite::GradientColour(&g, 10), 0x11223344u);
    // Ratios from a damaged block span the whole integer range without overflowing.
    g.stops = {{INT32_MIN, 0xFF0000FFu}, {INT32_MAX, 0xFFFF0000u}};
    // The span is 2^32 - 1, too wide for 32-bit signed arithmetic. Ratio 67 lies almost exactly
    // halfway, so t is 128 and the colour matches the halfway case above.
    EXPECT_EQ(CSprite::GradientColour(&g, 67), 0xFE7F007Fu);
}

TEST_F(VectorLoadTest, GradientImagesAreMadeByKind)
{
    VectorFillDesc linear;
    linear.type = 2;
    linear.kind = 0;
    linear.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    VectorFillDesc radial = linear;
    radial.kind = 1;
    VectorFillDesc odd = linear;
    // A kind that is neither linear nor radial: the block still loads, but this style gets no
    // page.
    odd.kind = 7;
    CSprite* s = Load(OneObject(Shape({linear, radial, odd}, {VectorSquare(0, 0, 640, 0)})));
    ASSERT_NE(s, nullptr);
    const std::vector<VectorFillStyle>& styles = s->vectorShapes[0]->groups[0].fillStyles;
    struct Case {
        int width, height;
    };
    // A linear gradient needs one row of 256 texels, one per ratio; a radial one gets a 64 x 64
    // image.
    for (const auto& [i, size] : {std::pair{0, Case{256, 1}}, std::pair{1, Case{64, 64}}}) {
        const TexturePage* page = TexturePage_Get(styles[size_t(i)].page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width, size.width);
        EXPECT_EQ(page->height, size.height);
        EXPECT_NE(styles[size_t(i)].texture, nullptr);
    }
    EXPECT_EQ(styles[2].page, -1);
}

TEST_F(VectorLoadTest, DirectAndPaletteImagesOfOlderBlocksBecomePages)
{
    VectorItemDesc direct;
    direct.type = 2, direct.id = 5, direct.kind = 6, direct.width = 2, direct.height = 1;
    // Two pixels of four bytes, the full 8 bytes that a 2 x 1 direct image needs.
    direct.data = {1, 2, 3, 4, 5, 6, 7, 8};
    VectorItemDesc palette;
    palette.type = 2, palette.id = 6, palette.kind = 5, palette.width = 3, palette.height = 2;
    palette.data = {0, 1, 0, 0, 1, 1, 0, 0};  // rows of 3 padded to 4
    // Two colours of four bytes, matching the indices 0 and 1 used in the rows.
    palette.palette = {9, 9, 9, 9, 8, 8, 8, 8};
    VectorItemDesc broken = direct;
    broken.id = 7, broken.data.resize(4);  // fewer bytes than pixels
    VectorDesc v = OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 640, 0)}));
    v.version = 6;
    // The three bitmaps go in front and push the shape from item 0 to item 3, so the object's
    // index has to move with it.
    v.items.insert(v.items.begin(), {direct, palette, broken});
    v.frames[0].objects[0].item = 3;
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    for (const auto& [i, w, h] : {std::tuple{0, 2, 1}, std::tuple{1, 3, 2}}) {
        const VectorItem& item = *s->vectorShapes[size_t(i)];
        ASSERT_GE(item.page, 0) << i;
        EXPECT_EQ(TexturePage_Get(item.page)->width, w);
        EXPECT_EQ(TexturePage_Get(item.page)->height, h);
    }
    // An image with too few bytes goes without a page, and the rest of the block still loads.
    EXPECT_EQ(s->vectorShapes[2]->page, -1);
}

// On the headless device, whose textures can be read back.
class VectorImageTest : public gfxtest::TextureDeviceTest {
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        Sprite_Init();
    }
    // The base fixture goes up first and comes down last, so the sprites and texture pages are
    // dealt with while what it set up is still there.
    void TearDown() override
    {
        Sprite_Init();
        TexturePage_FreeAll();
        TextureDeviceTest::TearDown();
    }
};

TEST_F(VectorImageTest, AJpegTakesItsAlphaPlaneOnlyAsFarAsItHasPixels)
{
    // Far more alpha bytes than the 2 x 2 pixels: only the first four are used.
    const std::vector<uint8_t> alpha(1 << 20, 0x40);
    // compressBound gives the worst-case size. packedSize goes into compress as the room available
    // and comes back as the length used, to which the buffer is then cut.
    std::vector<uint8_t> packed(compressBound(uLong(alpha.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size())), Z_OK);
    packed.resize(packedSize);
    VectorItemDesc jpeg;
    jpeg.type = 2, jpeg.id = 5, jpeg.kind = 2, jpeg.width = 2, jpeg.height = 2;
    // A JPEG has no alpha of its own, so the 0x40 found in the texels below can only come from the
    // separate plane.
    jpeg.data = imagetest::GreyJpeg(2, 2, 200);
    jpeg.alpha = packed;
    VectorDesc v = OneObject(Shape({Solid(0xFFFFFFFF)}, {VectorSquare(0, 0, 640, 0)}));
    v.version = 6;
    v.items.insert(v.items.begin(), jpeg);
    // The image took index 0, which moved the shape to 1.
    v.frames[0].objects[0].item = 1;
    const std::vector<uint8_t> block = datawriter::VectorBlock(v);
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
    const VectorItem& image = *s->vectorShapes[0];
    ASSERT_GE(image.page, 0);
    // The caller owns the copied texels and gives them back through MemoryManager::Free.
    uint32_t* texels = CopyD3DTexturePixels(image.texture, 0, 0, 2, 2);
    ASSERT_NE(texels, nullptr);
    // Alpha is the top byte of a texel.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texels[i] >> 24, 0x40u) << i;
    MemoryManager::Free(texels);
}

TEST_F(VectorImageTest, GradientImagesHoldTheGradientColours)
{
    VectorFillDesc linear;
    linear.type = 2;
    // The middle stop is off centre and half transparent, so a mix-up in position or alpha changes
    // the expected colours.
    linear.stops = {{0, 0xFF0000FFu}, {100, 0x80FF0000u}, {255, 0xFF00FF00u}};
    VectorFillDesc radial = linear;
    radial.kind = 1;
    const std::vector<uint8_t> block =
        datawriter::VectorBlock(OneObject(Shape({linear, radial}, {VectorSquare(0, 0, 640, 0)})));
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    ASSERT_TRUE(s->LoadVectorData(block.data(), block.size(), 0, 0));
    const std::vector<VectorFillStyle>& styles = s->vectorShapes[0]->groups[0].fillStyles;
    struct Case {
        size_t style;
        int x, y, ratio;
    };
    // Radial: the centre is ratio 0, and (0, 31) is 31 pixels out, ratio 255.
    for (const Case c : {Case{0, 0, 0, 0}, Case{0, 50, 0, 50}, Case{0, 100, 0, 100}, Case{0, 200, 0, 200},
                         Case{1, 31, 31, 0}, Case{1, 0, 31, 255}, Case{1, 0, 0, 360}}) {
        SCOPED_TRACE(c.x);
        uint32_t* texel = CopyD3DTexturePixels(styles[c.style].texture, c.x, c.y, 1, 1);
        ASSERT_NE(texel, nullptr);
        // In the linear image x is the ratio. In the radial one the corner (0, 0) is about 43.8
        // pixels from (31, 31), and 43.8 * 255 / 31 is about 360; past the last stop,
        // GradientColour returns that stop's colour.
        EXPECT_EQ(*texel, CSprite::GradientColour(&styles[c.style], c.ratio));
        MemoryManager::Free(texel);
    }
}

TEST_F(VectorLoadTest, BitmapFillsFindOnlyEarlierBitmaps)
{
    VectorItemDesc bitmap;
    // An entry index of -1 means the bitmap uses no page entry, which a file sprite does not have
    // anyway.
    bitmap.type = 2, bitmap.id = 40, bitmap.width = 1, bitmap.height = 1, bitmap.entryIndex = -1;
    VectorFillDesc fill;
    fill.type = 3;
    fill.bitmapId = 40;
    VectorFillDesc unknown = fill;
    unknown.bitmapId = 41;
    VectorDesc v = OneObject(Shape({fill, unknown}, {VectorSquare(0, 0, 640, 0)}));
    v.items.insert(v.items.begin(), bitmap);
    v.frames[0].objects[0].item = 1;
    // This bitmap has the id the second fill asks for, but it comes after the shape. The lookup
    // sees only the items read before it, so that fill stays at -1 and the load still succeeds.
    VectorItemDesc later = bitmap;
    later.id = 41;
    v.items.push_back(later);
    CSprite* s = Load(v);
    ASSERT_NE(s, nullptr);
    const std::vector<VectorFillStyle>& styles = s->vectorShapes[1]->groups[0].fillStyles;
    EXPECT_EQ(styles[0].bitmapItem, 0);
    EXPECT_EQ(styles[1].bitmapItem, -1);
}

// Each change makes an index or count the drawer would follow point outside the data.
TEST_F(VectorLoadTest, BadIndicesAndCountsFailTheLoad)
{
    // FringedSquare has one item, one fill, one line colour, four fill points and three outline
    // points. Most of the bad values are therefore the first one out of range, such as point 4 or
    // style 1, which catches a check that is off by one.
    const std::vector<std::pair<const char*, std::function<void(VectorDesc&)>>> cases = {
        {"fill style", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].fillStyle = 1; }},
        {"fill style below -1", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].fillStyle = -2; }},
        {"line style", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].lineStyle = 1; }},
        {"triangle point", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].fillTriangles[5] = 4; }},
        {"outline point", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].lineTriangles[0] = 3; }},
        {"fringe point", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].fillFringeSegments[1] = 4; }},
        {"fringe offset",
         [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].fillFringeOffsets.resize(2); }},
        {"outline fringe", [](VectorDesc& v) { v.items[0].groups[0].subshapes[0].lineFringeSegments[0] = 3; }},
        {"object item", [](VectorDesc& v) { v.frames[0].objects[0].item = 1; }},
        {"negative item", [](VectorDesc& v) { v.frames[0].objects[0].item = -1; }},
        {"gradient entry",
         [](VectorDesc& v) {
             // No subshape uses this added fill, so the entry index has to be checked while the
             // style is read and not when it is drawn.
             VectorFillDesc g;
             g.type = 2;
             g.entryIndex = 0;  // a file sprite has no entries
             v.items[0].groups[0].fills.push_back(g);
         }},
        {"bitmap entry",
         [](VectorDesc& v) {
             // Like the gradient, this bitmap is used by nothing and must still fail the load.
             VectorItemDesc b;
             b.type = 2;
             b.entryIndex = 2;
             v.items.push_back(b);
         }},
        {"mask size", [](VectorDesc& v) { v.maskWidth = -1; }},
        {"infinite bound", [](VectorDesc& v) { v.bounds[1] = -std::numeric_limits<float>::infinity(); }},
        {"bound no number", [](VectorDesc& v) { v.bounds[2] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        VectorDesc v = FringedSquare(8);
        // The unchanged description has to load first, so that the failure after the change can be
        // put down to that change alone.
        ASSERT_NE(Load(v), nullptr);
        change(v);
        EXPECT_EQ(Load(v), nullptr);
    }
}

TEST_F(VectorLoadTest, EveryCutAndEveryHugeCountFails)
{
    VectorDesc v = FringedSquare(8);
    // A mask puts run data at the end of the block, so the cuts and the overwritten words reach
    // the mask reader too.
    v.maskWidth = v.maskHeight = 2;
    v.masks = {{1, 0, 0, 1}};
    const std::vector<uint8_t> good = datawriter::VectorBlock(v);
    // One sprite takes all the loads, so they also run on top of what an earlier success or
    // failure left in it.
    CSprite* s = Sprite_Get(Sprite_CreateEmpty());
    ASSERT_TRUE(s->LoadVectorData(good.data(), good.size(), 0, 0));
    EXPECT_FALSE(s->LoadVectorData(nullptr, 0, 0, 0));
    // Cuts go in steps of one word, from an empty block to one that lacks only its last word,
    // which holds the mask's run byte.
    for (size_t cut = 0; cut < good.size(); cut += 4) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + ptrdiff_t(cut));
        EXPECT_FALSE(s->LoadVectorData(part.data(), part.size(), 0, 0)) << cut;
    }
    // Every word made huge or negative in turn: nothing may read or allocate past the block.
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        // The largest positive count, a negative just below the -1 that can stand for none, and
        // the first value that does not fit a 16-bit point index.
        for (const int32_t value : {0x7FFFFFFF, -2, 0x10000}) {
            std::vector<uint8_t> bad = good;
            std::memcpy(bad.data() + at, &value, 4);
            // The result is not checked, because some words may hold any value: a changed fill
            // colour still loads. What matters is that the call returns without touching memory
            // outside the block.
            s->LoadVectorData(bad.data(), bad.size(), 0, 0);
        }
    }
}

}  // namespace
}  // namespace spritetest
