// Sprites added from files, copied, merged and saved while the game runs, on the headless device.
#include <png.h>

#include "runner/Graphics/Texture_GPU.h"
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Graphics/VertexBuilder_Flush.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "tests/Graphics/ImageFixtures.h"
#include "tests/Sprite/SpriteRuntimeFixture.h"

namespace {

using spritetest::SpriteRuntimeTest;
using spritetest::Value;

// Texels are 0xAABBGGRR, so red is the lowest byte and blue the third.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;


using SpriteAdd = SpriteRuntimeTest;

TEST_F(SpriteAdd, DecodesBySignatureWhateverTheExtension)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t texel;  // of pixel (0, 0); JPEG grey within one step
    };
    // The GIF's eight pixels use colour index 2, which reads back as green. The JPEG's grey 128 is
    // 0x80 in each colour byte.
    const Case cases[] = {
        {"png_named.jpg", pngtest::EncodeTexels(4, 2, std::vector<uint32_t>(8, kRed)), kRed},
        {"jpeg_named.png", imagetest::GreyJpeg(4, 2, 128), 0xFF808080u},
        {"gif_named.bin", imagetest::Gif(4, 2, 4, 2, std::vector<uint8_t>(8, 2), -1), kGreen},
    };
    for (const Case& c : cases) {
        Write(program + "/" + c.name, c.bytes);
        const int32_t s = Add(c.name);
        ASSERT_GE(s, 0) << c.name;
        EXPECT_EQ(Call("sprite_get_width", {s}).real(), 4) << c.name;
        EXPECT_EQ(Call("sprite_get_height", {s}).real(), 2) << c.name;
        EXPECT_EQ(Call("sprite_get_number", {s}).real(), 1) << c.name;
        EXPECT_EQ(Call("sprite_exists", {s}).real(), 1) << c.name;
        const uint32_t got = Texels(s, 0).at(0);
        // Compares byte by byte, k = 0 being red and k = 3 alpha. A tolerance on the whole word
        // would be useless, as one step of blue changes it by 0x10000.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(int(got >> (8 * k) & 255), int(c.texel >> (8 * k) & 255), 1) << c.name << " byte " << k;
    }
    // The JPEG and GIF must not leave a complaint from the PNG decoder in the log on their way to
    // the right one.
    EXPECT_EQ(log.text.find("Not a PNG"), std::string::npos) << log.text;
}

TEST_F(SpriteAdd, AStripSplitsIntoEqualFramesDroppingLeftoverColumns)
{
    // 100 columns over 3 frames give 100 / 3 = 33 columns a frame, and column 99 is dropped. A
    // texel's low byte is its column in the strip, so a frame's texels tell where they were cut
    // from.
    std::vector<uint32_t> texels(100 * 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 100; ++x) texels[size_t(y) * 100 + x] = 0xFF000000u | uint32_t(x);
    ProgramPng("strip.png", 100, 2, texels);
    const int32_t s = Add("strip.png", 3, false, 5, 1);
    ASSERT_GE(s, 0);
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 3);
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 33);
    EXPECT_EQ(Call("sprite_get_xoffset", {s}).real(), 5);
    EXPECT_EQ(Call("sprite_get_yoffset", {s}).real(), 1);
    for (int f = 0; f < 3; ++f) {
        // Frame f starts at strip column 33 * f, so frame 2 covers columns 66 to 98. Its 66 texels
        // are 33 columns by 2 rows, and index 32 is the end of the first row.
        const std::vector<uint32_t> frame = Texels(s, f);
        ASSERT_EQ(frame.size(), 66u);
        EXPECT_EQ(frame[0], 0xFF000000u | uint32_t(33 * f)) << "frame " << f;
        EXPECT_EQ(frame[32], 0xFF000000u | uint32_t(33 * f + 32)) << "frame " << f;
    }
    // More frames than columns cannot make frames narrower than a pixel.
    ProgramPng("two.png", 2, 1, {kRed, kGreen});
    // The frame count is cut to the 2 columns there are. Without that, 2 / 1000000000 would give
    // frames of width 0.
    const int32_t many = Add("two.png", 1000000000);
    ASSERT_GE(many, 0);
    EXPECT_EQ(Call("sprite_get_number", {many}).real(), 2);
    EXPECT_EQ(Call("sprite_get_width", {many}).real(), 1);
}

TEST_F(SpriteAdd, RemoveBackClearsThePixelsOfTheBottomLeftColourElseAlphaIsKept)
{
    // Bottom-left is blue; so is the top-right corner.
    ProgramPng("back.png", 3, 2, {kRed, 0x80808080u, kBlue, kBlue, kGreen, kGreen});
    // Texel i is at (i % 3, i / 3), so index 3 is the bottom-left pixel and index 2 the top-right
    // one. Without removal the half-transparent pixel 1 keeps its alpha of 0x80.
    const int32_t kept = Add("back.png");
    EXPECT_EQ(Texels(kept, 0), (std::vector<uint32_t>{kRed, 0x80808080u, kBlue, kBlue, kGreen, kGreen}));
    const int32_t removed = Add("back.png", 1, true);
    const std::vector<uint32_t> t = Texels(removed, 0);
    ASSERT_EQ(t.size(), 6u);
    for (size_t i : {size_t(2), size_t(3)}) EXPECT_EQ(t[i] >> 24, 0u) << "background pixel " << i;
    // Pixel 1 came in with alpha 0x80 and leaves with 255: removal replaces the file's alpha
    // instead of combining with it.
    for (size_t i : {size_t(0), size_t(1), size_t(4), size_t(5)}) EXPECT_EQ(t[i] >> 24, 255u) << "pixel " << i;
    // Clearing two corners does not shrink the box. Column 0 still has its red pixel in the top
    // row and column 2 its green one in the bottom row, so it runs from 0 to 2.
    EXPECT_EQ(Call("sprite_get_bbox_left", {removed}).real(), 0);
    EXPECT_EQ(Call("sprite_get_bbox_right", {removed}).real(), 2);
    EXPECT_EQ(Call("sprite_get_bbox_top", {removed}).real(), 0);
}

TEST_F(SpriteAdd, AFileThatIsMissingOrDoesNotDecodeLeavesNoSlot)
{
    // shape.qbs and ../outside.png hold good PNG data and exist on disk, so those two are refused
    // for their names and not for their contents. junk.png exists but has no image signature.
    Write(program + "/junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    ProgramPng("shape.qbs", 1, 1, {kRed});
    ProgramPng("../outside.png", 1, 1, {kRed});
    for (const char* name : {"missing.png", "junk.png", "shape.qbs", "../outside.png", ""}) {
        // A failed add must not leave an empty slot behind, because slots are not reused and later
        // sprites would get shifted indices.
        const int32_t before = Sprite_Count();
        EXPECT_EQ(Add(name), -1) << name;
        EXPECT_EQ(Sprite_Count(), before) << name;
    }
}

TEST_F(SpriteAdd, TheSaveAreaComesBeforeTheProgramFolder)
{
    // The two files share a name but differ in width, so a width of 2 shows that the save area's
    // copy was read.
    ProgramPng("both.png", 1, 1, {kRed});
    Write(save + "/both.png", pngtest::EncodeTexels(2, 1, {kGreen, kGreen}));
    const int32_t s = Add("both.png");
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 2);
}

TEST_F(SpriteAdd, SlotsAreNotReusedAfterADelete)
{
    ProgramPng("one.png", 1, 1, {kRed});
    const int32_t a = Add("one.png"), b = Add("one.png");
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Call("sprite_delete", {a}).real(), 1);
    EXPECT_EQ(Call("sprite_exists", {a}).real(), 0);
    // The second delete finds an emptied slot and answers -1, as a getter does for it.
    EXPECT_EQ(Call("sprite_delete", {a}).real(), -1);
    EXPECT_EQ(Call("sprite_get_width", {a}).real(), -1);
    // Taken after the delete, the count still includes the emptied slot. With a = 0 and b = 1 it
    // is 2, and the next sprite gets index 2, not 0. An old index kept by a game therefore cannot
    // come to mean another sprite.
    const int32_t count = Sprite_Count();
    const int32_t c = Add("one.png");
    EXPECT_EQ(c, count);
    EXPECT_STREQ(Call("sprite_get_name", {c}).text(), ("__newsprite" + std::to_string(c)).c_str());
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(c)).c_str()), c);
    // The deleted sprite's name must leave the lookup too, or it would lead to an empty slot.
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(a)).c_str()), -1);
}

TEST_F(SpriteAdd, ArgumentCountsOfNeitherLayoutAreRefused)
{
    // sprite_add accepts six or eight arguments, and sprite_create_from_surface is used with nine
    // elsewhere. Counts in between or beyond raise an error, while sprite_replace answers -1
    // without raising one.
    ProgramPng("one.png", 1, 1, {kRed});
    // The older eight-argument layout: precise, transparent, smooth, preload come apart.
    const int32_t s = int32_t(Call("sprite_add", {"one.png", 1, false, false, false, true, 0, 0}).real());
    EXPECT_GE(s, 0);
    EXPECT_EQ(Error("sprite_add", {"one.png", 1, false, false, 0}), "sprite_add() - wrong number of arguments");
    EXPECT_EQ(Error("sprite_create_from_surface", {0, 0, 0, 1, 1, false, false, 0, 0, 0}),
              "sprite_create_from_surface() - wrong number of arguments");
    // Eight arguments where the valid calls pass seven.
    EXPECT_EQ(Call("sprite_replace", {s, "one.png", 1, false, false, 0, 0, 0}).real(), -1);
    // The count is right here, but the index names no sprite.
    EXPECT_EQ(Call("sprite_replace", {s + 100, "one.png", 1, false, false, 0, 0}).real(), -1);
}

TEST_F(SpriteAdd, ReplaceReloadsInPlaceAndAMissingFileAnswersZero)
{
    ProgramPng("one.png", 1, 1, {kRed});
    ProgramPng("wide.png", 6, 1, std::vector<uint32_t>(6, kGreen));
    const int32_t s = Add("one.png");
    // Six columns over two frames give a width of 3. The index stays the same, so instances that
    // refer to the sprite see the new frames.
    EXPECT_EQ(Call("sprite_replace", {s, "wide.png", 2, false, false, 1, 0}).real(), 1);
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 3);
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 2);
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(s)).c_str()), s) << "the name still maps";
    // Zero tells a file that could not be loaded from the -1 for a bad index or argument count.
    // The slot survives the failure.
    EXPECT_EQ(Call("sprite_replace", {s, "missing.png", 1, false, false, 0, 0}).real(), 0);
    EXPECT_EQ(Call("sprite_exists", {s}).real(), 1);
}

TEST_F(SpriteAdd, OriginAndBoxChangesMarkTheCurrentRoomsInstancesOfTheSprite)
{
    ProgramPng("one.png", 4, 4, std::vector<uint32_t>(16, kRed));
    const int32_t s = Add("one.png"), other = Add("one.png");
    // Shown: an active and a deactivated instance; another sprite's instance stays as it is.
    CInstance* shown = new CInstance(0, 0, 1, -1, false);
    // Stands in the inactive list, which the marking has to walk as well as the active one.
    CInstance* asleep = new CInstance(0, 0, 2, -1, false);
    CInstance* elsewhere = new CInstance(0, 0, 3, -1, false);
    shown->spriteIndex = asleep->spriteIndex = s;
    // Shares the active list with shown but has another sprite, so marking the whole list would be
    // caught.
    elsewhere->spriteIndex = other;
    auto room = std::make_unique<CRoom>();
    // The lists are linked by hand: active holds shown and then elsewhere, inactive holds asleep
    // alone.
    room->activeInstances.head = shown;
    shown->roomNext = elsewhere;
    room->inactiveInstances.head = asleep;
    // The current room is a global, so it is kept and put back for the tests that follow.
    CRoom* const saved = g_CurrentRoom;
    g_CurrentRoom = room.get();
    struct Case {
        const char* name;
        std::vector<Value> args;
    };
    const Case cases[] = {
        {"sprite_set_offset", {s, 2, 2}},
        {"sprite_set_bbox_mode", {s, 2}},
        {"sprite_set_bbox", {s, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each setter, otherwise one set by the constructor or by the
        // case before would make the check pass by itself.
        for (CInstance* i : {shown, asleep, elsewhere}) i->instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        Call(c.name, c.args);
        EXPECT_TRUE(shown->instanceFlags & INSTANCE_BBOX_DIRTY) << c.name;
        EXPECT_TRUE(asleep->instanceFlags & INSTANCE_BBOX_DIRTY) << c.name;
        EXPECT_FALSE(elsewhere->instanceFlags & INSTANCE_BBOX_DIRTY) << c.name;
    }
    // The three calls must also have changed the sprite: origin 2, mode 2, and a right edge of 1
    // from the box (0, 0, 1, 1).
    EXPECT_EQ(Call("sprite_get_xoffset", {s}).real(), 2);
    EXPECT_EQ(Call("sprite_get_bbox_mode", {s}).real(), 2);
    EXPECT_EQ(Call("sprite_get_bbox_right", {s}).real(), 1);
    g_CurrentRoom = nullptr;
    Room_MarkSpriteInstancesDirty(s);  // no room: nothing to do
    g_CurrentRoom = saved;
    // The heads are cleared first, so the room no longer refers to the instances deleted below
    // when it is destroyed.
    room->activeInstances.head = nullptr;
    room->inactiveInstances.head = nullptr;
    for (CInstance* i : {shown, asleep, elsewhere}) delete i;
}

TEST_F(SpriteAdd, SettersOfMissingOrVectorSpritesAnswerAsTheirRowsSay)
{
    ProgramPng("one.png", 2, 2, std::vector<uint32_t>(4, kRed));
    // s is added before the count is read, and no sprite is added later, so this index stays
    // outside the table for the whole test.
    const int32_t s = Add("one.png"), missing = Sprite_Count() + 2;
    Call("sprite_set_speed", {s, 12, 1});
    EXPECT_EQ(Call("sprite_get_speed", {s}).real(), 12);
    EXPECT_EQ(Call("sprite_get_speed_type", {s}).real(), 1);
    // The log is emptied so that the comparison below covers this one call and would show a second
    // line.
    log.text.clear();
    EXPECT_EQ(Call("sprite_get_speed", {missing}).real(), -1);
    EXPECT_EQ(log.text, "Sprite id " + std::to_string(missing) + " not found\n");
    EXPECT_STREQ(Call("sprite_get_name", {missing}).text(), "<undefined>");
    for (const char* getter : {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset",
                               "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
                               "sprite_get_bbox_right", "sprite_get_bbox_top", "sprite_get_bbox_bottom"})
        EXPECT_EQ(Call(getter, {missing}).real(), -1) << getter;

    // The third argument is the box mode, read back as 2. The eighth, here 1, leaves the sprite
    // precise.
    Call("sprite_collision_mask", {s, false, 2, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(Call("sprite_get_bbox_mode", {s}).real(), 2);
    EXPECT_TRUE(Sprite_Get(s)->precise);
    // Only the kind is changed and no vector data is loaded. The built-ins below therefore have to
    // look at the kind before they touch frames.
    Sprite_Get(s)->kind = SPRITE_KIND_VECTOR;
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    const Case cases[] = {
        {"sprite_collision_mask", {s, false, 0, 0, 0, 1, 1, 0, 0},
         "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_duplicate", {s}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_save", {s, 0, "v.png"}, "sprite_save: not supported for vector sprites"},
        {"sprite_save_strip", {s, "v.png"}, "sprite_save_strip: not supported for vector sprites"},
        {"sprite_add_from_surface", {s, 0, 0, 0, 1, 1, false, false},
         "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_set_alpha_from_sprite", {s, s},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
    // sprite_duplicate tells skeleton sprites from vector ones by a message of its own.
    Sprite_Get(s)->kind = SPRITE_KIND_SKELETON;
    EXPECT_EQ(Error("sprite_duplicate", {s}), "sprite_duplicate: not supported for skeleton based sprites");
}

// A sprite whose frames live on a page, as the data file's do: entries it does not own.
class SpriteCopies : public SpriteRuntimeTest {
protected:
    // An 8 x 8 frame stored on a 4 x 4 page at half size, red on the left half, green right.
    int32_t PageSprite()
    {
        // Four rows of red, red, green, green. The columns differ, so a mirrored or shifted read
        // would show up in the copies.
        std::vector<uint32_t> page(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) page[size_t(y) * 4 + x] = x < 2 ? kRed : kGreen;
        const CBitmap32 bitmap(4, 4, page.data());
        pageId = TexturePage_CreateFromBitmap(&bitmap);
        // The source rectangle is 4 x 4, but crop and full size are 8 x 8, so a page texel covers
        // 8 / 4 = 2 pixels each way when drawn.
        entry = {0, 0, 4, 4, 0, 0, 8, 8, 8, 8, int16_t(pageId)};
        const int32_t s = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(s);
        sprite->width = sprite->height = 8;
        sprite->frameCount = 1;
        // The sprite points at the fixture's member and does not own it, so the entry has to
        // outlive the sprite.
        sprite->entries = {&entry};
        return s;
    }
    // Shared by the page sprites of one test: a second PageSprite call rewrites it, and an earlier
    // sprite still pointing here then shows the newer page.
    TexturePageEntry entry{};
    // Stays -1 until PageSprite has made a page.
    int pageId = -1;
};

TEST_F(SpriteCopies, SavingAPageSpriteFailsUntilItIsDuplicated)
{
    const int32_t s = PageSprite();
    log.text.clear();
    // A page sprite has texels on the page but no bitmap in memory, and saving needs the bitmap.
    // It logs the reason and writes no file.
    Call("sprite_save", {s, 0, "page.png"});
    EXPECT_EQ(log.text, "sprite_save() failed - no bitmap data available\n");
    EXPECT_FALSE(std::filesystem::exists(save + "/page.png"));

    // Duplicating gives the copy bitmaps of its own, which is why the same save works on it. The
    // copy comes after the original in the table.
    const int32_t copy = int32_t(Call("sprite_duplicate", {s}).real());
    ASSERT_GT(copy, s);
    log.text.clear();
    Call("sprite_save", {copy, 0, "copy.png"});
    EXPECT_EQ(log.text, "");
    int w = 0;
    const std::vector<uint32_t> saved = pngtest::DecodeFile(save + "/copy.png", &w);
    // The width is checked before the texels. At 4 x 4 the 16 texels are the page's rows; a save
    // at the drawn size of 8 x 8 would hold 64.
    ASSERT_EQ(w, 4) << "the frame as the page holds it";
    EXPECT_EQ(saved, (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen, kRed, kRed, kGreen,
                                            kGreen, kRed, kRed, kGreen, kGreen}));
}

TEST_F(SpriteCopies, ADuplicateOfAHalfSizePageKeepsTheFrameSizeAndItsEntriesLiveWithIt)
{
    const int32_t copy = int32_t(Call("sprite_duplicate", {PageSprite()}).real());
    const CSprite* c = Sprite_Get(copy);
    ASSERT_EQ(c->entries.size(), 1u);
    const TexturePageEntry* e = c->entries[0];
    // The stored width stays 4 while crop and full size stay 8, so the copy keeps the scale of 2
    // and still draws at 8 x 8. Taking the bitmap's size for all of them would halve the sprite on
    // screen.
    EXPECT_EQ(e->width, 4);
    EXPECT_EQ(e->cropWidth, 8);
    EXPECT_EQ(e->fullWidth, 8);
    EXPECT_EQ(e->cropHeight, 8);
    EXPECT_EQ(e->fullHeight, 8);
    EXPECT_NE(e->texture, entry.texture) << "a page of its own";
    EXPECT_EQ(Call("sprite_get_width", {copy}).real(), 8);
    EXPECT_TRUE(TextureEntry_IsValid(e));
    // The copy's entries go with it. From here on e may be handed to the validity check but must
    // not be read.
    Call("sprite_delete", {copy});
    EXPECT_FALSE(TextureEntry_IsValid(e)) << "a stale entry value takes the invalid path";
}

TEST_F(SpriteCopies, AssignAndMergeCheckTheirSpritesInOrder)
{
    const int32_t page = PageSprite();
    ProgramPng("one.png", 1, 1, {kRed});
    // Read while the table has n slots, this is n + 5. The two sprites added below bring the table
    // to n + 2, so the index stays unused.
    const int32_t a = Add("one.png"), missing = Sprite_Count() + 5;
    const int32_t vec = Add("one.png"), skel = Add("one.png");
    Sprite_Get(vec)->kind = SPRITE_KIND_VECTOR;
    Sprite_Get(skel)->kind = SPRITE_KIND_SKELETON;
    struct Case {
        int32_t dest, source;
        const char* assign;
        const char* merge;
    };
    // Most rows break two rules at once to show which is checked first. Existence comes before
    // kind, and vector before skeleton for both sprites: with a skeleton destination and a vector
    // source, the source's error wins. Within one kind the destination is named first. An empty
    // text stands for a call that raises no error, as when a page sprite is assigned to.
    const Case cases[] = {
        {missing, vec, "Cannot assign to or from non-existing sprite", "Cannot merge to or from non-existing sprite"},
        {vec, missing, "Cannot assign to or from non-existing sprite", "Cannot merge to or from non-existing sprite"},
        {vec, skel, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {skel, vec, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {skel, a, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {a, skel, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {page, a, "", "sprite_merge() requires the destination sprite to have been duplicated"},
    };
    for (const Case& c : cases) {
        // Merge first: a successful assign changes the destination.
        EXPECT_EQ(Error("sprite_merge", {c.dest, c.source}), c.merge) << c.dest << " <- " << c.source;
        EXPECT_EQ(Error("sprite_assign", {c.dest, c.source}), c.assign) << c.dest << " <- " << c.source;
    }
    // The earlier rows with a as destination were refused, so it still has its own frames and the
    // missing bitmaps are those of the source.
    EXPECT_EQ(Error("sprite_merge", {a, PageSprite()}),
              "sprite_merge() requires the source sprite to have been duplicated");
}

TEST_F(SpriteCopies, MergeAppendsResampledFramesAndAssignCopies)
{
    ProgramPng("small.png", 2, 1, {kRed, kGreen});
    ProgramPng("big.png", 8, 2, std::vector<uint32_t>(16, kBlue));
    // small is cut into two 1 x 1 frames, red and green, and big into two blue ones of 4 x 2.
    const int32_t small = Add("small.png", 2), big = Add("big.png", 2);
    Call("sprite_merge", {small, big});
    EXPECT_EQ(Call("sprite_get_number", {small}).real(), 4);
    // Frame 3 is the second one from big. It must fit small's 1 x 1 size, so a single texel
    // remains of its eight.
    EXPECT_EQ(Texels(small, 3), std::vector<uint32_t>{kBlue}) << "resampled to 1 x 1";
    // The source grows while it is being read. The four frames there at the start are appended
    // once, giving 8; a loop that followed the growing count would not end.
    Call("sprite_merge", {small, small});
    EXPECT_EQ(Call("sprite_get_number", {small}).real(), 8) << "merged with itself";

    // Assigning replaces the destination's frames instead of appending to them, so big ends with 8
    // and not 10. Frame 1 is small's original green one.
    Call("sprite_assign", {big, small});
    EXPECT_EQ(Call("sprite_get_number", {big}).real(), 8);
    EXPECT_EQ(Texels(big, 1), std::vector<uint32_t>{kGreen});
    // Freeing the destination's frames before copying would destroy the source here, as they are
    // the same sprite.
    Call("sprite_assign", {small, small});
    EXPECT_EQ(Call("sprite_get_number", {small}).real(), 8) << "assigned to itself";
    Call("sprite_delete", {small});
    // The built-in asks whether both sprites exist; Sprite_Assign itself needs just a destination
    // slot within the table.
    EXPECT_EQ(Error("sprite_assign", {small, big}), "Cannot assign to or from non-existing sprite");
    EXPECT_TRUE(Sprite_Assign(small, big)) << "below the built-in an emptied slot takes the copy";
    EXPECT_EQ(Call("sprite_get_number", {small}).real(), 8);
    // The count is the first index past the table, so there is no slot to fill.
    EXPECT_FALSE(Sprite_Assign(Sprite_Count(), big));
}

TEST_F(SpriteCopies, AlphaFromAnotherSpriteTakesTheSmallerOfItsAlphaAndTheGreyLevel)
{
    ProgramPng("colour.png", 2, 1, {kRed, 0x40FFFFFFu});
    ProgramPng("mask.png", 1, 1, {0xFF606060u});
    const int32_t s = Add("colour.png"), mask = Add("mask.png");
    // The mask is 1 x 1 and covers pixel 0 alone: both alphas are 0xFF there and the grey level is
    // 0x60, so the result is 0x60. Pixel 1 lies outside the mask and keeps its 0x40. Colours are
    // left as they were.
    Call("sprite_set_alpha_from_sprite", {s, mask});
    EXPECT_EQ(Texels(s, 0), (std::vector<uint32_t>{0x600000FFu, 0x40FFFFFFu})) << "only the common area";
    EXPECT_EQ(Error("sprite_set_alpha_from_sprite", {s, PageSprite()}),
              "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
}

TEST_F(SpriteCopies, SaveStripPutsTheFramesSideBySide)
{
    ProgramPng("pair.png", 2, 1, {kRed, kGreen});
    const int32_t s = Add("pair.png", 2);
    // The image was cut into two 1 x 1 frames on loading, so joining them must give back the
    // original 2 x 1 row.
    Call("sprite_save_strip", {s, "strip.png"});
    int w = 0;
    EXPECT_EQ(pngtest::DecodeFile(save + "/strip.png", &w), (std::vector<uint32_t>{kRed, kGreen}));
    log.text.clear();
    // Without bitmaps the strip is refused before a file is made.
    Call("sprite_save_strip", {PageSprite(), "none.png"});
    EXPECT_EQ(log.text, "sprite_save_strip() failed - Missing bitmap data\n");
    EXPECT_FALSE(std::filesystem::exists(save + "/none.png"));
}

TEST_F(SpriteCopies, PrefetchAndFlushMakeAndReleaseThePageTextures)
{
    const int32_t s = PageSprite();
    // This object stays valid throughout. Prefetch creates the resources inside it and flush
    // releases them, so the same pointer can be checked after every call.
    GPUTexture* texture = TexturePage_GetGPUTexture(pageId);
    ASSERT_TRUE(texture);
    EXPECT_EQ(Call("sprite_prefetch", {s}).real(), 0);
    EXPECT_TRUE(texture->resources);

    // A draw still in the batch is drawn before its texture goes.
    Sprite_Get(s)->DrawSimple(0, 0, 0);
    EXPECT_EQ(Call("sprite_flush", {s}).real(), 0);
    EXPECT_FALSE(texture->resources);
    // The draw was still waiting in the batch when sprite_flush was called. Red at (0, 0), the
    // left half of the frame, shows that the batch went out while the texture still had its
    // resources.
    EXPECT_EQ(Read(Texture_Screen(), 0, 0, 1, 1), std::vector<uint32_t>{kRed});

    EXPECT_EQ(Call("sprite_prefetch_multi", {Indices({s})}).real(), 0);
    EXPECT_TRUE(texture->resources);
    EXPECT_EQ(Call("sprite_flush_multi", {Indices({s})}).real(), 0);
    EXPECT_FALSE(texture->resources);
}

TEST_F(SpriteCopies, ResidencyOfWhatHasNoPagesIsLogged)
{
    const int32_t missing = Sprite_Count() + 3;
    struct Case {
        const char* name;
        Value arg;
        double answer;
        std::string line;
    };
    const std::string m = std::to_string(missing);
    // A single missing index is logged but still answers 0. The multi forms answer -1 when their
    // argument is not an array; a missing index inside an array is logged and answers 0 as well.
    const Case cases[] = {
        {"sprite_prefetch", missing, 0, "sprite_prefetch: Sprite id " + m + " not found\n"},
        {"sprite_flush", missing, 0, "sprite_flush: Sprite id " + m + " not found\n"},
        {"sprite_prefetch_multi", missing, -1, "sprite_prefetch_multi: parameter should be array of sprite indices\n"},
        {"sprite_flush_multi", "x", -1, "sprite_flush_multi: parameter should be array of sprite indices\n"},
        {"sprite_prefetch_multi", Indices({missing}), 0,
         "sprite_prefetch_multi: Sprite id " + m + " not found\n"},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the exact comparison also proves that one line and no more was
        // written.
        log.text.clear();
        EXPECT_EQ(Call(c.name, {c.arg}).real(), c.answer) << c.name;
        EXPECT_EQ(log.text, c.line) << c.name;
    }
    const int32_t vec = PageSprite();
    Sprite_Get(vec)->kind = SPRITE_KIND_VECTOR;
    log.text.clear();
    // A vector sprite answers -1, unlike the 0 for a missing index.
    EXPECT_EQ(Call("sprite_prefetch", {vec}).real(), -1);
    EXPECT_EQ(log.text, "sprite_prefetch: not supported for vector sprites (sprite id " + std::to_string(vec) + ")\n");
}

using SpriteSurfaces = SpriteRuntimeTest;

TEST_F(SpriteSurfaces, ARegionOfASurfaceBecomesAFrameWithThosePixels)
{
    // Every texel of the 8 x 8 surface tells where it is.
    const auto at = [](int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); };
    const int32_t surface = Make(8, 8);
    std::vector<uint32_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texels.push_back(at(x, y));
    // The texels are written straight into the surface's texture, so no drawing or blending can
    // change them.
    WriteD3DTexturePixels(texels.data(), Surface_GetGPUTexture(surface), 0, 0, 8, 8);

    // The region starts at (2, 3) and is 4 x 4, so it takes columns 2 to 5 and rows 3 to 6. Its
    // first texel is 0xFF000302.
    const int32_t s = int32_t(Call("sprite_create_from_surface", {surface, 2, 3, 4, 4, false, false, 1, 2}).real());
    ASSERT_GE(s, 0);
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 1);
    EXPECT_EQ(Call("sprite_get_width", {s}).real(), 4);
    EXPECT_EQ(Call("sprite_get_xoffset", {s}).real(), 1);
    EXPECT_STREQ(Call("sprite_get_name", {s}).text(), ("__newsprite" + std::to_string(s)).c_str());
    // Goes through a file to show that a sprite made from a surface has bitmaps, which saving
    // needs.
    Call("sprite_save", {s, 0, "grab.png"});
    std::vector<uint32_t> region;
    for (int y = 3; y < 7; ++y)
        for (int x = 2; x < 6; ++x) region.push_back(at(x, y));
    int w = 0;
    EXPECT_EQ(pngtest::DecodeFile(save + "/grab.png", &w), region);

    // Appended frames are resampled to the sprite's size (nearest neighbour).
    Call("sprite_add_from_surface", {s, surface, 0, 0, 8, 8, false, false});
    EXPECT_EQ(Call("sprite_get_number", {s}).real(), 2);
    // Going from 8 x 8 to 4 x 4, nearest neighbour keeps the texels at even columns and rows: (0,
    // 0), (2, 0), (4, 0), (6, 0), then row 2. Averaging would give in-between values.
    std::vector<uint32_t> halved;
    for (int y = 0; y < 8; y += 2)
        for (int x = 0; x < 8; x += 2) halved.push_back(at(x, y));
    EXPECT_EQ(Texels(s, 1), halved);

    // A missing surface leaves the new sprite empty.
    const int32_t empty =
        int32_t(Call("sprite_create_from_surface", {surface + 50, 0, 0, 4, 4, false, false, 0, 0}).real());
    // The slot is taken even though nothing could be read, so a caller has to look at the frame
    // count and not at the index to notice the failure.
    EXPECT_EQ(Call("sprite_exists", {empty}).real(), 1);
    EXPECT_EQ(Call("sprite_get_number", {empty}).real(), 0);
}

}  // namespace
