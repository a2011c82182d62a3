// Room records of formats 2 and 3 read back from the bytes: the layer list at offset 88 with
// each layer type's data, the sequence block at 92, and the descriptions the writer refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/WrittenFile.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/RoomWriter.h"

using namespace datawriter;

namespace {

// Fields not set here keep the defaults of RoomLayerDesc, and the tests rely on two of them: a
// layer is visible and its effect enabled unless told otherwise.
RoomLayerDesc Layer(const std::string& name, int32_t id, int32_t type, int32_t depth)
{
    RoomLayerDesc l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

// The file holds a room chunk and no other content from the tests, so ids in a room need nothing
// behind them. An exception from WriteRoom passes through to the caller.
WrittenFile Written(const std::vector<RoomDesc>& rooms, int32_t version = 17)
{
    DataWriter w;
    WriteRoom(w, rooms, version);
    return {w.Finish()};
}

// The record of room slot i.
uint32_t Record(const WrittenFile& f, uint32_t i) { return f.Entry(f.Chunk("ROOM"), i); }

// One layer of each type the tests know, with values that differ from field to field so that
// swapped words show up. The tests find layers by position: the expected table follows this order,
// and the format 3 test changes layer 2, the assets.
RoomDesc LayeredRoom()
{
    RoomDesc r;
    r.name = "rm_layers";
    r.format = 2;
    r.views.resize(8);
    r.views[3].visible = 1;
    r.views[3].wview = 320;

    RoomLayerDesc bg = Layer("Background", 10, LAYER_BACKGROUND, 1000);
    // x and vspeed are the first and last of the four floats between depth and visibility, so
    // checking these two pins both ends of the group.
    bg.x = 1.5f;
    bg.vspeed = -2.0f;
    bg.visible = false;
    bg.effectType = "_filter_tint";
    bg.effectParams = {{EFFECT_PARAM_REAL, "g_Strength", "0.25"},
                       {EFFECT_PARAM_COLOUR, "g_Tint", "#FF112233"},
                       {EFFECT_PARAM_TEXTURE, "g_Map", "a.png.txt"}};
    // In written order: six integers, the colour, two floats and a last integer, which the test
    // reads at bytes 0 to 36 of the layer's data.
    bg.background = {1, 0, 4, 1, 0, 1, 0x80FFEEDDu, 2.0f, 0.5f, 1};

    RoomLayerDesc inst = Layer("Instances", 11, LAYER_INSTANCES, 0);
    inst.instances = {100001, 100002};

    RoomLayerDesc assets = Layer("Assets", 12, LAYER_ASSETS, -100);
    LayerTileDesc tile;
    tile.x = 32;
    tile.y = -8;
    tile.sprite = 3;
    tile.sourceX = 16;
    tile.xscale = 2.0f;
    tile.colour = 0x7F000000u;
    assets.tiles = {tile};
    LayerAssetDesc sprite;
    sprite.name = "graphic_1";
    sprite.index = 2;
    sprite.x = 5;
    sprite.position = 3.0f;
    sprite.angle = 90.0f;
    // Copied after the sprite is filled, so position, angle and x are shared, while name, index
    // and speed tell the two records apart.
    LayerAssetDesc sequence = sprite;
    sequence.name = "graphic_2";
    sequence.index = 0;
    sequence.speed = 0.5f;
    assets.sprites = {sprite};
    assets.sequences = {sequence};

    RoomLayerDesc tiles = Layer("Tiles", 13, LAYER_TILES, 200);
    tiles.tileset = 1;
    tiles.cellsWide = 3;
    tiles.cellsHigh = 2;
    // 3 * 2 = 6 cells, row by row. The last has a high bit set to show that the whole 32-bit word
    // is kept.
    tiles.cells = {1, 2, 3, 4, 5, 0x20000006u};

    RoomLayerDesc effect = Layer("Effect", 14, LAYER_EFFECT, 50);
    effect.effectType = "_filter_blur";
    effect.effectEnabled = false;

    // Type 5 gets no data of its own here; only the words common to all layers are checked for it.
    r.layers = {bg, inst, assets, tiles, effect, Layer("Odd", 15, 5, 60)};
    return r;
}

TEST(RoomWriterTest, Format2WritesEveryLayerTypeAtItsWords)
{
    const WrittenFile f = Written({LayeredRoom()});
    const uint32_t rec = Record(f, 0);
    // The format is the upper half of the word at 36, so the shift drops the lower half, which is
    // not checked here.
    EXPECT_EQ(2u, f.Word(rec + 36) >> 16);
    EXPECT_EQ(0u, f.Word(rec + 92));
    // The word at 44 is an offset to the view table, whose first word is the count.
    EXPECT_EQ(8u, f.Word(f.Word(rec + 44)));
    const uint32_t list = f.Word(rec + 88);
    ASSERT_EQ(6u, f.Word(list));

    struct Common {
        const char* name;
        int32_t id, type, depth;
        uint32_t visible, effectEnabled;
        const char* effect;
        uint32_t params;
    };
    const Common common[] = {
        {"Background", 10, 1, 1000, 0, 1, "_filter_tint", 3}, {"Instances", 11, 2, 0, 1, 1, nullptr, 0},
        {"Assets", 12, 3, -100, 1, 1, nullptr, 0},            {"Tiles", 13, 4, 200, 1, 1, nullptr, 0},
        {"Effect", 14, 6, 50, 1, 0, "_filter_blur", 0},       {"Odd", 15, 5, 60, 1, 1, nullptr, 0},
    };
    std::vector<uint32_t> data;
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(common[i].name);
        const uint32_t l = f.Entry(list, i);
        EXPECT_EQ(common[i].name, f.TextAt(l));
        EXPECT_EQ(common[i].id, f.Int(l + 4));
        EXPECT_EQ(common[i].type, f.Int(l + 8));
        EXPECT_EQ(common[i].depth, f.Int(l + 12));
        EXPECT_EQ(common[i].visible, f.Word(l + 32));
        EXPECT_EQ(common[i].effectEnabled, f.Word(l + 36));
        // A layer without an effect has 0 in place of the text reference. TextAt throws on 0, so
        // that case must be read as a plain word.
        if (common[i].effect)
            EXPECT_EQ(common[i].effect, f.TextAt(l + 40));
        else
            EXPECT_EQ(0u, f.Word(l + 40));
        EXPECT_EQ(common[i].params, f.Word(l + 44));
        // Type data follows 48 fixed bytes and 12 for each effect parameter: at l + 84 for the
        // background with its three, at l + 48 for the others.
        data.push_back(l + 48 + 12 * common[i].params);
    }

    const uint32_t bgAt = f.Entry(list, 0);
    EXPECT_EQ(1.5f, f.Float(bgAt + 16));
    EXPECT_EQ(-2.0f, f.Float(bgAt + 28));
    const struct {
        int32_t type;
        const char* name;
        const char* value;
    } params[] = {{0, "g_Strength", "0.25"}, {1, "g_Tint", "#FF112233"}, {2, "g_Map", "a.png.txt"}};
    // A parameter is three words: type, name reference and value reference. For k = 2 they lie at
    // 72, 76 and 80 from the layer's start.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(params[k].type, f.Int(bgAt + 48 + 12 * k));
        EXPECT_EQ(params[k].name, f.TextAt(bgAt + 52 + 12 * k));
        EXPECT_EQ(params[k].value, f.TextAt(bgAt + 56 + 12 * k));
    }
    const uint32_t b = data[0];
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ((std::vector<int32_t>{1, 0, 4, 1, 0, 1}[k]), f.Int(b + 4 * k));
    EXPECT_EQ(0x80FFEEDDu, f.Word(b + 24));
    EXPECT_EQ(2.0f, f.Float(b + 28));
    EXPECT_EQ(0.5f, f.Float(b + 32));
    EXPECT_EQ(1, f.Int(b + 36));

    EXPECT_EQ(2u, f.Word(data[1]));
    EXPECT_EQ(100001, f.Int(data[1] + 4));
    EXPECT_EQ(100002, f.Int(data[1] + 8));

    // Asset data starts with offsets to three tables, for tiles, sprites and sequences in that
    // order. Each table is a count followed by record offsets.
    const uint32_t tile = f.Entry(f.Word(data[2]), 0);
    EXPECT_EQ(32, f.Int(tile));
    EXPECT_EQ(-8, f.Int(tile + 4));
    EXPECT_EQ(3, f.Int(tile + 8));
    EXPECT_EQ(16, f.Int(tile + 12));
    EXPECT_EQ(2.0f, f.Float(tile + 36));
    EXPECT_EQ(0x7F000000u, f.Word(tile + 44));
    // k picks the table: 1 is sprites and 2 is sequences. Both use the same record layout, so one
    // set of offsets serves for both. The sprite never set its speed and must show the default
    // 1.0.
    for (uint32_t k : {1u, 2u}) {
        const uint32_t a = f.Entry(f.Word(data[2] + 4 * k), 0);
        EXPECT_EQ(k == 1 ? "graphic_1" : "graphic_2", f.TextAt(a));
        EXPECT_EQ(k == 1 ? 2 : 0, f.Int(a + 4));
        EXPECT_EQ(5, f.Int(a + 8));
        EXPECT_EQ(k == 1 ? 1.0f : 0.5f, f.Float(a + 28));
        EXPECT_EQ(3.0f, f.Float(a + 36));
        EXPECT_EQ(90.0f, f.Float(a + 40));
    }

    EXPECT_EQ(1, f.Int(data[3]));
    EXPECT_EQ(3, f.Int(data[3] + 4));
    EXPECT_EQ(2, f.Int(data[3] + 8));
    // Three words come before the cells, so cell 4 is at 12 + 16 = 28 and cell 5 at 32.
    EXPECT_EQ(5u, f.Word(data[3] + 12 + 4 * 4));
    EXPECT_EQ(0x20000006u, f.Word(data[3] + 12 + 5 * 4));
}

TEST(RoomWriterTest, Format3PointsAtTheSequenceBlockAndFormat1LeavesBothOffsetsZero)
{
    // Three rooms share one file, so the records also show that one room's offsets do not leak
    // into its neighbours. This one keeps the default format, 1.
    RoomDesc plain;
    RoomDesc seq = LayeredRoom();
    seq.format = 3;
    seq.sequenceData = {1, 2, 3, 4, 5};
    // Both lines are needed: the writer throws when a layer has sequences but is marked as having
    // no list.
    seq.layers[2].hasSequenceList = false;
    seq.layers[2].sequences.clear();
    RoomDesc empty;
    empty.format = 3;
    const WrittenFile f = Written({plain, seq, empty});

    EXPECT_EQ(1u, f.Word(Record(f, 0) + 36) >> 16);
    EXPECT_EQ(0u, f.Word(Record(f, 0) + 88));
    EXPECT_EQ(0u, f.Word(Record(f, 0) + 92));

    const uint32_t block = f.Word(Record(f, 1) + 92);
    ASSERT_NE(0u, block);
    EXPECT_EQ(0u, block % 4);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), std::vector<uint8_t>(&f.bytes[block], &f.bytes[block + 5]));
    // No sequence list: its word in the asset layer is 0.
    const uint32_t assets = f.Entry(f.Word(Record(f, 1) + 88), 2);
    // The asset layer has no effect parameters, so its data starts at 48, and 8 more reaches the
    // third table offset.
    EXPECT_EQ(0u, f.Word(assets + 48 + 8));

    // A layer list with no layers, and no sequence block.
    EXPECT_EQ(0u, f.Word(f.Word(Record(f, 2) + 88)));
    EXPECT_EQ(0u, f.Word(Record(f, 2) + 92));
}

TEST(RoomWriterTest, Format3WritesTheSequenceListAsCountAndIds)
{
    RoomDesc room;
    room.format = 3;
    // Ids are written as given, in order and without sorting; 41 names nothing in this file.
    room.sequences = {2, 0, 41};
    const WrittenFile f = Written({room});
    const uint32_t block = f.Word(Record(f, 0) + 92);
    ASSERT_NE(0u, block);
    EXPECT_EQ(3u, f.Word(block));
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 41}), (std::vector<uint32_t>{f.Word(block + 4), f.Word(block + 8), f.Word(block + 12)}));
}

TEST(RoomWriterTest, RefusesWhatNoFormatHolds)
{
    auto format = [](uint16_t n) {
        RoomDesc r;
        r.format = n;
        return r;
    };
    // Format 1 by default, which has no place for a layer list.
    RoomDesc layersOnPlain;
    layersOnPlain.layers = {Layer("a", 1, LAYER_INSTANCES, 0)};
    RoomDesc sequencesOnLayers = format(2);
    sequencesOnLayers.sequenceData = {1};
    RoomDesc listOnLayers = format(2);
    listOnLayers.sequences = {0};
    RoomDesc listAndBytes = format(3);
    listAndBytes.sequences = {0};
    listAndBytes.sequenceData = {1};
    RoomDesc shortTiles = format(2);
    shortTiles.layers = {Layer("t", 1, LAYER_TILES, 0)};
    shortTiles.layers[0].tileset = 0;
    // Two by two asks for four cells and only three are given, so the count cannot match.
    shortTiles.layers[0].cellsWide = 2;
    shortTiles.layers[0].cellsHigh = 2;
    shortTiles.layers[0].cells = {1, 2, 3};
    RoomDesc strayedSequences = format(2);
    strayedSequences.layers = {Layer("s", 1, LAYER_ASSETS, 0)};
    strayedSequences.layers[0].hasSequenceList = false;
    strayedSequences.layers[0].sequences.resize(1);

    // Each room breaks one rule only, so a missing exception points at that rule. The version 5
    // case has no layers at all: format 2 itself is refused there.
    const struct {
        const char* what;
        RoomDesc room;
        int32_t version;
    } cases[] = {
        {"format 0", format(0), 17},
        {"format 4", format(4), 17},
        {"layers before the physics words", format(2), 5},
        {"layers on format 1", layersOnPlain, 17},
        {"a sequence block on format 2", sequencesOnLayers, 17},
        {"a sequence list on format 2", listOnLayers, 17},
        {"a sequence list and a block", listAndBytes, 17},
        {"too few cells", shortTiles, 17},
        {"sequences without a list", strayedSequences, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new writer for each case, so nothing a refused call may have begun reaches the next
        // one.
        DataWriter w;
        EXPECT_THROW(WriteRoom(w, {c.room}, c.version), std::invalid_argument);
    }
}

}  // namespace
