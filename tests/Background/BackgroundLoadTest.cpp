// The BGND reader through the chunk walk, the background table, the tileset built-ins and the
// rooms' views of backgrounds.
#include <gtest/gtest.h>

#include <tuple>

#include "runner/Background/Background.h"
#include "runner/Function/Function_Tileset.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/RoomWriter.h"

namespace {

using namespace datawriter;

// Field order matters, because the tests fill this by position: {2, -2, -2, 0} means major 2, both
// counts left as written and entry offset 0. The mark for "leave as written" is -2 because -1 is
// itself a value under test.
struct Options {
    uint32_t major = 2;
    // Patched into the first tileset after writing: tile count, frames per tile.
    int32_t tileCount = -2, framesPerTile = -2;
    uint32_t entryOffset = 1;  // 1: the written entry
    int32_t skyVersion = 1;
    // A word of the first tileset's record set after writing (-1: none).
    int32_t recordWord = -1;
    uint32_t recordValue = 0;
};

// Tileset 0 "ts_floor" (64 × 32 image, tiles), slot 1 empty, background 2 "bg_sky" (record
// version 1), and a room whose background slot 0 names tileset 0, stretched.
std::vector<uint8_t> Build(const Options& o)
{
    DataWriter w;
    GameHeaderDesc header;
    header.major = o.major;
    WriteGen8(w, header);
    TexturePageEntryDesc e;
    e.x = 64;
    e.y = 32;
    e.width = e.height = e.cropWidth = e.cropHeight = 32;
    e.xOffset = 3;
    e.fullWidth = 64;
    e.fullHeight = 32;
    // No page yet; the UV test assigns a real one after loading.
    e.page = -1;
    const std::vector<uint32_t> entries = WriteTpag(w, {e});
    BackgroundDesc floor;
    floor.name = "ts_floor";
    floor.entry = o.entryOffset == 1 ? entries[0] : o.entryOffset;
    floor.tileWidth = 8;
    floor.tileCount = 2;
    floor.framesPerTile = 2;
    floor.columns = 4;
    // Two tiles of two frames need these four ids, stored tile by tile: 5 and 6, then 7 and 8.
    floor.tileIds = {5, 6, 7, 8};
    BackgroundDesc gone;
    // Leaves a hole in the table, so that sky keeps index 2.
    gone.present = false;
    BackgroundDesc sky;
    sky.name = "bg_sky";
    sky.tileVersion = o.skyVersion;
    sky.tileCount = 3;
    WriteBgnd(w, {floor, gone, sky}, o.major >= 2);
    RoomDesc room;
    room.name = "rm_a";
    RoomBackgroundDesc slot;
    slot.index = 0;
    slot.stretch = 1;
    room.backgrounds = {slot};
    WriteRoom(w, {room}, header.bytecodeVersion);
    std::vector<uint8_t> bytes = w.Finish();
    // Damage goes into the finished bytes, so the writer still lays out a well-formed record and
    // the false values reach just the reader.
    if (o.tileCount != -2 || o.framesPerTile != -2 || o.recordWord >= 0) {
        const size_t chunk = FindChunk(bytes, "BGND");
        // The word at chunk + 12 is the offset of the first tileset's record; the word positions
        // used below count from there.
        const uint32_t record = WordAt(bytes, chunk + 12);
        if (o.recordWord >= 0) SetWordAt(bytes, record + uint32_t(o.recordWord), o.recordValue);
        if (o.framesPerTile != -2) SetWordAt(bytes, record + 44, uint32_t(o.framesPerTile));
        if (o.tileCount != -2) SetWordAt(bytes, record + 48, uint32_t(o.tileCount));
    }
    return bytes;
}

// Loads images made by Build through the real loader, with the tileset functions registered and
// texture entries looked up in the loaded game.
class BackgroundLoad : public LoadLogFixture {
protected:
    void SetUp() override
    {
        LoadLogFixture::SetUp();
        Tileset_AddRows();
        TextureEntry_SetLoadedSource(LoadGame_TexturePageEntryCount, LoadGame_TexturePageEntry);
    }
    void TearDown() override
    {
        // Backgrounds give up their textures while the pages still exist; the base fixture is torn
        // down last.
        Background_FreeTextures();
        TexturePage_FreeAll();
        LoadLogFixture::TearDown();
    }
    bool Load(const Options& o)
    {
        // Stored in the member so that the image outlives this call. A second load replaces it,
        // which is why the looping tests free the game between loads.
        bytes = Build(o);
        return LoadGame_FromMemory(bytes.data(), bytes.size());
    }
    static Value Call(const char* name, double index)
    {
        RValue arg = RValue_Real(index);
        Value result;
        CallBuiltinByName(name, &result.v, nullptr, nullptr, 1, &arg);
        return result;
    }
    static std::vector<double> Numbers(const Value& v)
    {
        std::vector<double> out;
        // Anything but an array gives an empty list, so a wrong result fails the comparison
        // instead of being dereferenced.
        if (RValue_GetKind(&v.v) != KIND_ARRAY || !v.v.pArray) return out;
        for (int32_t i = 0; i < v.v.pArray->length; ++i) out.push_back(RValue_ToReal(&v.v.pArray->items[i]));
        return out;
    }
    std::vector<uint8_t> bytes;
    LoadSandbox sandbox;
};

TEST_F(BackgroundLoad, NewerTilesetRecordsKeepTheirTileWords)
{
    ASSERT_TRUE(Load({})) << g_LoadFatal;
    ASSERT_EQ(Background_Count(), 3);
    const CBackground* floor = Background_Get(0);
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->width, 64);
    EXPECT_EQ(floor->height, 32);
    EXPECT_EQ(floor->tileWidth, 8);
    EXPECT_EQ(floor->columns, 4);
    EXPECT_EQ(floor->tileCount, 2);
    EXPECT_EQ(floor->framesPerTile, 2);
    ASSERT_TRUE(floor->tileIds);
    // Ids are indexed by tile * framesPerTile + frame: tile 1, frame 1 is entry 3, the last of 5,
    // 6, 7, 8.
    EXPECT_EQ(floor->tileIds[1 * 2 + 1], 8u);
    EXPECT_EQ(floor->textureId, -1);
    EXPECT_TRUE(floor->preload);

    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    // Index 3 is one past the three slots and answers like the hole at 1.
    EXPECT_STREQ(Background_GetName(3), "<undefined>");
    EXPECT_STREQ(Background_GetName(2), "bg_sky");
    EXPECT_EQ(Background_Find("bg_sky"), 2);
    EXPECT_EQ(Background_Find("bg_Sky"), -1);
}

TEST_F(BackgroundLoad, OldFilesAndOldRecordVersionsHaveNoTileFields)
{
    // Covers tileset 0 in a major 1 file, then bg_sky in a major 2 file with record versions 1 and
    // 0. Build gives both backgrounds nonzero tile counts, yet zeros are expected.
    struct Case {
        uint32_t major;
        int32_t skyVersion;
        int32_t index;
    } cases[] = {{1, 1, 0}, {2, 1, 2}, {2, 0, 2}};
    for (const Case& c : cases) {
        Options o;
        o.major = c.major;
        o.skyVersion = c.skyVersion;
        ASSERT_TRUE(Load(o)) << g_LoadFatal;
        const CBackground* b = Background_Get(c.index);
        ASSERT_TRUE(b) << c.major;
        for (int32_t v : {b->tileWidth, b->tileHeight, b->borderX, b->borderY, b->columns, b->framesPerTile,
                          b->tileCount})
            EXPECT_EQ(v, 0) << c.major << "/" << c.skyVersion;
        EXPECT_EQ(b->tileIds, nullptr);
        EXPECT_EQ(b->frameValue, 0u);
        // The next case loads another image, so this game has to go first.
        RunnerFreeGame();
    }
}

TEST_F(BackgroundLoad, DamagedRecordsFailTheLoad)
{
    // The numbers after the major version are tile count and frames per tile. The first case asks
    // for 0x10000000 * 2 = 536870912 ids, far more than the file holds. The second multiplies to
    // 2^60, whose low 32 bits are zero, so a 32-bit product would look like an empty table. The
    // last three cases overwrite a single word of the record, named by its byte position.
    struct Case {
        const char* what;
        Options o;
    } cases[] = {
        {"tile ids past the file", {2, 0x10000000, 2}},
        {"tile ids overflowing 32 bits", {2, 0x40000000, 0x40000000}},
        {"a negative tile count", {2, -1, 1}},
        {"a negative frame count", {2, 1, -1}},
        {"an entry outside the file", {2, -2, -2, 0x7FFFFFF0}},
        // Sides and borders beyond any texture overflow the tile steps.
        {"a border past any texture", {2, -2, -2, 1, 1, 32, 0x7FFFFFFF}},
        {"a negative border", {2, -2, -2, 1, 1, 36, 0xFFFFFFFF}},
        {"a tile wider than any texture", {2, -2, -2, 1, 1, 24, 16385}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(c.o)) << c.what;
        // Ties the failure to the background reader, not to some other chunk of the image.
        EXPECT_NE(log.text.find("BGND chunk"), std::string::npos) << c.what;
        // A failed load must leave no partly filled table behind.
        EXPECT_EQ(Background_Count(), 0) << c.what;
        // Without this the next case could pass on the message left by the previous one.
        log.text.clear();
        RunnerFreeGame();
    }
}

TEST_F(BackgroundLoad, TilesetBuiltinsAnswerTheEntryAndItsUVs)
{
    ASSERT_TRUE(Load({})) << g_LoadFatal;
    CBackground* floor = Background_Get(0);
    const int page = TexturePage_CreateTarget(256, 128, true, 6);
    // The loaded entry has no page, and UVs depend on the page's size, so it is pointed at the 256
    // × 128 target.
    floor->entry->texture = int16_t(page);
    const Value texture = Call("tileset_get_texture", 0);
    EXPECT_EQ(RValue_GetKind(&texture.v), uint32_t(KIND_PTR));
    // The texture value is the entry's own address, not a page number.
    EXPECT_EQ(texture.v.ptr, floor->entry);
    // The 32 × 32 area at (64, 32) gives 64/256, 32/128, 96/256 and 64/128 as its edges. Then come
    // the offsets 3 and 0, and the cropped share of the full size: 32/64 and 32/32.
    EXPECT_EQ(Numbers(Call("tileset_get_uvs", 0)), (std::vector<double>{0.25, 0.25, 0.375, 0.5, 3, 0, 0.5, 1}));

    // The hole, the index past the end and a negative index must raise the same error.
    for (double missing : {1.0, 3.0, -1.0})
        EXPECT_EQ(RaisedMessage([&] { Call("tileset_get_uvs", missing); }),
                  "Trying to get texture from non-existing background.")
            << missing;
    EXPECT_EQ(RaisedMessage([&] { Call("tileset_get_texture", 1); }),
              "Trying to get texture from non-existing background.");
}

TEST_F(BackgroundLoad, TilesetNamesAnswerUndefinedForMissingSlots)
{
    ASSERT_TRUE(Load({})) << g_LoadFatal;
    const std::pair<double, const char*> cases[] = {
        {0, "ts_floor"}, {2, "bg_sky"}, {1, "<undefined>"}, {3, "<undefined>"}, {-1, "<undefined>"}};
    for (const auto& [index, want] : cases) {
        const Value name = Call("tileset_get_name", index);
        EXPECT_STREQ(RValue_GetStringOrEmpty(&name.v), want) << index;
    }
}

TEST_F(BackgroundLoad, BitmapBackgroundsGetPagesAndOwnedEntries)
{
    // Entry offset 0 loads a background without a texture entry; unlike an offset outside the
    // file, it is accepted.
    ASSERT_TRUE(Load({2, -2, -2, 0})) << g_LoadFatal;
    CBackground* floor = Background_Get(0);
    ASSERT_EQ(floor->entry, nullptr);
    // With no entry the answer is the whole texture: edges 0 to 1, no offset and full shares.
    EXPECT_EQ(Numbers(Call("tileset_get_uvs", 0)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    // Odd, unequal sides make a swapped width and height show up in the checks below.
    floor->bitmap = std::make_unique<CBitmap32>(5, 3, 0x0000FF);
    Background_InitTextures();
    ASSERT_GE(floor->textureId, 0);
    ASSERT_TRUE(floor->entry);
    EXPECT_TRUE(floor->entryOwned);
    EXPECT_TRUE(TextureEntry_IsValid(floor->entry));
    EXPECT_EQ(floor->entry->cropWidth, 5);
    EXPECT_EQ(floor->entry->fullHeight, 3);
    EXPECT_EQ(floor->entry->texture, floor->textureId);
    // The address is kept from before the free so that the check afterwards can ask about that
    // same entry.
    const TexturePageEntry* owned = floor->entry;
    Background_FreeTextures();
    EXPECT_FALSE(TextureEntry_IsValid(owned));
}

TEST_F(BackgroundLoad, RoomsMeasureAndStretchTheirBackgrounds)
{
    ASSERT_TRUE(Load({1})) << g_LoadFatal;
    CRoom* room = Room_Get(0);
    ASSERT_TRUE(room);
    // 640 × 480 over 64 × 32.
    EXPECT_FLOAT_EQ(room->backgrounds[0]->xscale, 10.0f);
    // Height is stretched separately from width: 480 / 32 = 15.
    EXPECT_FLOAT_EQ(room->backgrounds[0]->yscale, 15.0f);
    // Slot 1 was not described in the room, so it keeps a scale of 1.
    EXPECT_FLOAT_EQ(room->backgrounds[1]->xscale, 1.0f);

    Variable_InitBuiltins();
    m_freeBuiltinVariables = true;
    // The background variables take their values from the current room, so it must be set before
    // they are read.
    g_CurrentRoom = room;
    for (auto [name, slot, want] : {std::tuple{"background_width", 0, 64.0}, std::tuple{"background_height", 0, 32.0},
                                    std::tuple{"background_width", 1, 0.0}}) {
        // The slot is passed as the array index: 0 gives the size of ts_floor, while 1 has no
        // background and reads as width 0.
        Value out;
        ASSERT_TRUE(Variable_GetBuiltin(nullptr, Variable_FindBuiltin(name), slot, &out.v)) << name;
        EXPECT_EQ(RValue_ToReal(&out.v), want) << name << slot;
    }
    // Keeps the global from pointing at this test's room once the game is torn down.
    g_CurrentRoom = nullptr;
}

}  // namespace
