// The tilemap built-ins over a loaded room: cells read and written with their range and tile-count
// checks, maps without cells, resizing, points to cells through the layer offset, finding,
// making and destroying maps, masks, and the animation step's frame.
#include <cmath>

#include "runner/Background/Background.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_LayerAnimation.h"
#include "tests/Room/LayerElementTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"

namespace layerelementtest {
namespace {

// Each test builds a small two-room game in memory, loads and starts it, then calls the tilemap
// built-ins by name and compares their results with exact values, log lines or error texts.
// StartTiles has to run first in a test, because it sets the entered room and the id of its map,
// which the calls then pass as an argument. Cells are changed and read back through the built-ins
// themselves, so a setter is judged by what the matching getter returns. Real gives a number,
// Logged the text written during one call, and Error the text of a raised error. The global tile
// mask is process-wide state, so TearDown puts it back before the next test.
constexpr int32_t kTileW = 16, kTileH = 8, kTileCount = 4;

// Tile set 0: 16 x 8 tiles, 4 of them, 4 frames each of 100 000 µs. Rooms 0 "rm" (entered) and
// 1 "rm_other" alike: layer "Tiles" (id 1, depth 10) with a 3 x 2 map of cells 1..6 at layer
// offset (32, 16); "Deco" (id 2) whose first element named "Deco" is a sprite; "Inst" (id 3).
class LayerTilemapBuiltins : public LayerElementGame {
protected:
    // Fills the descriptors, writes them as chunks into one data image, loads that image and
    // starts the game, which enters room 0. A failed ASSERT in here leaves this helper but not the
    // calling test, which would then go on with map still at -1.
    void StartTiles()
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0, 1};
        g.objects = {Obj("a", {}, 0)};
        SpriteDesc sprite = SquareSprite();
        g.sprites = {sprite};
        RoomLayerDesc tiles = Layer("Tiles", 1, LAYER_TILES, 10);
        tiles.x = 32;
        tiles.y = 16;
        tiles.tileset = 0;
        tiles.cellsWide = 3;
        tiles.cellsHigh = 2;
        // Cells are stored row by row, so cell (2, 1) is entry 1 * 3 + 2 = 5, which holds 6. Words
        // 4 to 6 are past the last tile index, 3, and still load and read back: the tile-count
        // check applies to words being set.
        tiles.cells = {1, 2, 3, 4, 5, 6};
        RoomLayerDesc deco = Layer("Deco", 2, LAYER_ASSETS, 20);
        LayerAssetDesc element;
        // The sprite takes the name a map on this layer would get from room data. A lookup of
        // "Deco" therefore meets an element of the wrong type.
        element.name = "Deco";
        element.index = 0;
        deco.sprites = {element};
        RoomDesc r;
        r.name = "rm";
        r.format = 2;
        r.layers = {tiles, deco, Layer("Inst", 3, LAYER_INSTANCES, 0)};
        // Both rooms are copies of one descriptor, so their layer ids and cells agree. A test that
        // reads room 1 tells it from room 0 by changing one and checking the other.
        g.rooms = {r, r};
        g.rooms[1].name = "rm_other";
        BackgroundDesc tileset;
        tileset.name = "ts_test";
        tileset.tileWidth = kTileW;
        tileset.tileHeight = kTileH;
        tileset.columns = 4;
        tileset.framesPerTile = 4;
        tileset.tileCount = kTileCount;
        tileset.frameValue = 100000;
        // One entry for each tile in each frame: 4 tiles times 4 frames gives 16.
        tileset.tileIds.assign(kTileCount * 4, 0);
        DataWriter w;
        WriteGen8(w, g.header);
        WriteSprt(w, g.sprites, true);
        WriteBgnd(w, {tileset}, true);
        WriteObjt(w, g.objects, g.header.bytecodeVersion);
        WriteRoom(w, g.rooms, g.header.bytecodeVersion);
        // The image is kept in a fixture member, so it outlives this helper. Maps of rooms that
        // are not entered still read their cells from the game data later on.
        bytes = w.Finish();
        LoadGame_SetDescriptor(&descriptor);
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        room = g_CurrentRoom;
        map = ElementOf(1, LAYER_ELEMENT_TILEMAP);
        ASSERT_GE(map, 0);
    }
    void TearDown() override
    {
        // A test may leave a narrow mask behind. With 0x3, for example, index 4 would be checked
        // as 0 in the next test and pass the tile-count check.
        Tilemap_GlobalMask = 0x7FFFFFFF;
        LayerElementGame::TearDown();
    }

    // The log written by the call, emptied first.
    std::string Logged(const char* name, std::vector<ksl::Value> args)
    {
        log.text.clear();
        Call(name, std::move(args));
        return log.text;
    }

    // Element id of the map on layer "Tiles" in the entered room; -1 until StartTiles has found
    // it.
    int32_t map = -1;
};

TEST_F(LayerTilemapBuiltins, CellsOutsideTheMapAreSilentAndWordsKeepAll32Bits)
{
    StartTiles();
    EXPECT_EQ(Real("tilemap_get", {map, 2, 1}), 6);
    // One step past each edge of the 3 x 2 map: column 3, row 2, column -1 and row -1.
    const struct {
        int x, y;
    } outside[] = {{3, 0}, {0, 2}, {-1, 0}, {0, -1}};
    for (const auto& c : outside) {
        log.text.clear();
        EXPECT_EQ(Real("tilemap_get", {map, c.x, c.y}), -1) << c.x << "," << c.y;
        // The word comes before the cell in tilemap_set, while tilemap_get takes the cell straight
        // after the map.
        const ksl::Value set = Call("tilemap_set", {map, 1, c.x, c.y});
        // The kind is checked apart from the value, because converting the result to bool would
        // not show which kind was returned.
        EXPECT_EQ(RValue_GetKind(&set.v), uint32_t(KIND_BOOL));
        EXPECT_FALSE(bool(set)) << c.x << "," << c.y;
        EXPECT_EQ(log.text, "") << "silent";
    }
    // Bit 31 and the flags with tile 1: unsigned from tilemap_get, signed from the tile words.
    const uint32_t word = 0x80000000u | TILE_MIRROR | TILE_ROTATE | 1;
    // The same 32 bits given as a positive and as a negative number. For 0x80000001 alone these
    // would be 2147483649 and -2147483647; both must store one and the same word, and reading it
    // back gives the positive form.
    for (double given : {double(word), double(int32_t(word))}) {
        EXPECT_TRUE(bool(Call("tilemap_set", {map, given, 0, 0}))) << given;
        EXPECT_EQ(Real("tilemap_get", {map, 0, 0}), double(word)) << given;
        // The index is taken out of the word without bit 31 and the flags, leaving 1.
        EXPECT_EQ(Real("tile_get_index", {Real("tilemap_get", {map, 0, 0})}), 1);
        // Setting the index the word already has changes no bits, so the result differs from the
        // input only in being read as signed.
        EXPECT_EQ(Real("tile_set_index", {Real("tilemap_get", {map, 0, 0}), 1}), double(int32_t(word)));
    }
}

// The tile-count check sees the index after the map's mask and the global mask have been applied,
// but the cell receives the word as it was given. Each case sets both masks again, so none depends
// on the one before it.
TEST_F(LayerTilemapBuiltins, AWordIsCheckedThroughTheMasksAndStoredAsGiven)
{
    StartTiles();
    // With 4 tiles the valid indices are 0 to 3. Word 5 (binary 101) fails unmasked, but clearing
    // the 4 bit with either mask leaves 1, which passes. Index bits end at bit 18, so 0x7FFFF is
    // the highest index and bit 19 does not count towards it.
    struct Case {
        uint32_t mask, global, word;
        bool stored;
        const char* what;
    } cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, kTileCount - 1, true, "the last tile"},
        {0x7FFFFFFF, 0x7FFFFFFF, kTileCount, false, "index equal to the tile count"},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFF, false, "the highest index"},
        {0x7FFFFFFF, 0x7FFFFFFF, TILE_FLIP | 0x80000 | 1, true, "bit 19 is no index bit"},
        {0x7FFFFFFF & ~uint32_t(kTileCount), 0x7FFFFFFF, kTileCount | 1, true, "the map's mask clears the bit"},
        {0x7FFFFFFF, 0x3, kTileCount | 1, true, "the global mask clears the bit"},
        {0x7FFFFFFF, 0x7FFFFFFF, 0, true, "empty"},
    };
    for (const Case& c : cases) {
        Call("tilemap_set_mask", {map, double(c.mask)});
        Call("tilemap_set_global_mask", {double(c.global)});
        log.text.clear();
        EXPECT_EQ(bool(Call("tilemap_set", {map, double(c.word), 1, 1})), c.stored) << c.what;
        // A refused word leaves one log line, an accepted one leaves none. The text is compared
        // whole, including its line break.
        EXPECT_EQ(log.text, c.stored ? "" : "tilemap_set() - tile index outside tile set size\n") << c.what;
        if (c.stored) {
            // Reading back 5 and not 1 proves that the masks take part in the check alone and
            // change neither the stored nor the returned word.
            EXPECT_EQ(Real("tilemap_get", {map, 1, 1}), double(c.word)) << c.what << ": unmasked";
        }
    }
    // The last case put both masks back to 0x7FFFFFFF, which is what the two getters should now
    // report.
    EXPECT_EQ(Real("tilemap_get_mask", {map}), 0x7FFFFFFF);
    EXPECT_EQ(Real("tilemap_get_global_mask", {1, 2}), 0x7FFFFFFF) << "takes no count check";
    // -1 has all 32 bits set, so it comes back as 2^32 - 1.
    Call("tilemap_set_mask", {map, -1});
    EXPECT_EQ(Real("tilemap_get_mask", {map}), 4294967295.0) << "read as unsigned";
    // Without its tile set a map takes any index.
    Call("tilemap_tileset", {map, 999});
    // This is the index refused in the table above. Tile set 999 does not exist, so there is no
    // tile count to compare it with.
    EXPECT_TRUE(bool(Call("tilemap_set", {map, 0x7FFFF, 1, 1})));
    EXPECT_EQ(Real("tilemap_get", {map, 1, 1}), 0x7FFFF);
}

// A map can exist with no cells at all. Reading, clearing, drawing and the pixel calls then raise
// an error, while tilemap_set just logs; giving the map a width makes it usable.
TEST_F(LayerTilemapBuiltins, AMapWithoutCellsAndItsResizing)
{
    StartTiles();
    // The arguments are layer, x, y, tile set, width and height, so this map is 0 by 0.
    const double id = Real("layer_tilemap_create", {"Inst", 1, 2, 0, 0, 0});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Error("tilemap_get", {id, 0, 0}), "tilemap_get() - tilemap element corrupted");
    EXPECT_EQ(Logged("tilemap_set", {id, 1, 0, 0}), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    EXPECT_EQ(Error("tilemap_clear", {id, 1}), "tilemap_clear() - tilemap element corrupted");
    EXPECT_EQ(Error("draw_tilemap", {id, 0, 0}), "draw_tilemap() - tilemap element corrupted");
    EXPECT_EQ(Error("tilemap_get_at_pixel", {id, 0, 0}), "tilemap_get_at_pixel() - tilemap element corrupted");
    EXPECT_EQ(Error("tilemap_set_at_pixel", {id, 1, 0, 0}), "tilemap_set_at_pixel() - tilemap element corrupted\n");
    // The setter answers -1 although it succeeds, so the outcome has to be read from the getters:
    // 3 wide and, with the height raised, 1 high.
    EXPECT_EQ(Real("tilemap_set_width", {id, 3}), -1);
    EXPECT_EQ(Real("tilemap_get_width", {id}), 3);
    EXPECT_EQ(Real("tilemap_get_height", {id}), 1) << "a height below 1 is raised to 1";
    EXPECT_TRUE(bool(Call("tilemap_set", {id, 2, 2, 0})));
    EXPECT_EQ(Real("tilemap_get", {id, 2, 0}), 2);

    // A negative size makes no cells; sizes past the cap are refused and change nothing.
    const double negative = Real("layer_tilemap_create", {"Inst", 0, 0, 0, -3, 5});
    EXPECT_EQ(Real("tilemap_get_width", {negative}), 0);
    EXPECT_EQ(Error("tilemap_get", {negative, 0, 0}), "tilemap_get() - tilemap element corrupted");
    // The element count is taken before the refused creation to show that it leaves no half-made
    // element on the layer.
    const int32_t before = Layer_FindByName(room, "Inst")->elementCount;
    // 2^15 by 2^14 is 2^29 cells. Neither side is extreme by itself; the product is what gets
    // refused.
    EXPECT_EQ(Error("layer_tilemap_create", {"Inst", 0, 0, 0, 1 << 15, 1 << 14}),
              "layer_tilemap_create() - tilemap size too large");
    EXPECT_EQ(Layer_FindByName(room, "Inst")->elementCount, before);
    // A width of 16384 at height 1 is accepted and sets up the next call, where 16384 * 16385 =
    // 268451840 cells are too many.
    Call("tilemap_set_width", {id, 1 << 14});
    EXPECT_EQ(Error("tilemap_set_height", {id, (1 << 14) + 1}), "tilemap_set_height() - tilemap size too large");
    EXPECT_EQ(Real("tilemap_get_height", {id}), 1);
    // The limit also holds when the other side is 1: here 2^28 + 1 cells are refused.
    EXPECT_EQ(Error("tilemap_set_width", {id, (1 << 28) + 1}), "tilemap_set_width() - tilemap size too large");
    EXPECT_EQ(Real("tilemap_get_width", {id}), 1 << 14);
    // This word was set when the map was 3 wide. It has to survive both the accepted widening and
    // the two refused sizes.
    EXPECT_EQ(Real("tilemap_get", {id, 2, 0}), 2) << "the cells kept";
}

// The steps run on one map, each starting from the cells the last one left. Cells stay at their
// column and row, whatever falls outside the new size is lost, and new cells are 0.
TEST_F(LayerTilemapBuiltins, ResizingKeepsTheTopLeftCells)
{
    StartTiles();
    // Cells 1 2 3 / 4 5 6.
    auto cells = [&] {
        std::string out;
        // The size is read again on each use, so the listing shows the map's present shape, row
        // after row.
        const int w = int(Real("tilemap_get_width", {map})), h = int(Real("tilemap_get_height", {map}));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out += (out.empty() ? "" : ",") + std::to_string(int(Real("tilemap_get", {map, x, y})));
        return out;
    };
    // Height 1 drops 4, 5 and 6, and growing to 3 rows brings zeros, not the old words. Width 2
    // then cuts every row separately, giving 1,2 / 0,0 / 0,0. Width 0 is raised to 1, which leaves
    // 1 / 0 / 0.
    const struct {
        const char* setter;
        int size;
        const char* after;
    } steps[] = {
        {"tilemap_set_height", 1, "1,2,3"},
        {"tilemap_set_height", 3, "1,2,3,0,0,0,0,0,0"},
        {"tilemap_set_width", 2, "1,2,0,0,0,0"},
        {"tilemap_set_width", 0, "1,0,0"},
    };
    for (const auto& s : steps) {
        Call(s.setter, {map, s.size});
        EXPECT_EQ(cells(), s.after) << s.setter << "(" << s.size << ")";
    }
}

TEST_F(LayerTilemapBuiltins, PointsMapToCellsThroughTheLayerOffset)
{
    StartTiles();
    // The map's corner lies at the layer's offset (32, 16); it covers 48 x 16.
    const struct {
        double x, y;
        double column, row, word;
    } cases[] = {
        {32, 16, 0, 0, 1},
        {47.9, 23.9, 0, 0, 1},
        {48, 24, 1, 1, 5},
        {79.9, 31.9, 2, 1, 6},
        {80, 16, -1, -1, -1},  // the right edge
        {32, 32, -1, -1, -1},  // the bottom edge
        {31.9, 16, -1, -1, -1},
        {32, 15.9, -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, c.x, c.y}), c.column) << c.x << "," << c.y;
        EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {map, c.x, c.y}), c.row) << c.x << "," << c.y;
        EXPECT_EQ(Real("tilemap_get_at_pixel", {map, c.x, c.y}), c.word) << c.x << "," << c.y;
    }
    Call("layer_x", {"Tiles", 48});
    // (64 - 48) / 16 = 1, where the old offset gave (64 - 32) / 16 = 2.
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, 64, 16}), 1) << "column 2 before, 16 pixels further left now";
    Call("tilemap_x", {map, 8});
    EXPECT_EQ(Real("tilemap_get_x", {map}), 8);
    // The two offsets add up: 64 - 48 - 8 = 8, which is still inside the first 16-pixel column.
    EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {map, 64, 16}), 0) << "the map's own x adds to the offset";

    // With the layer at 48 and the map at 8 the corner is now at (56, 16), so this point hits cell
    // (0, 0). As in tilemap_set, the word comes before the position.
    EXPECT_TRUE(bool(Call("tilemap_set_at_pixel", {map, 3, 56, 16})));
    EXPECT_EQ(Real("tilemap_get", {map, 0, 0}), 3);
    EXPECT_EQ(Logged("tilemap_set_at_pixel", {map, kTileCount, 56, 16}),
              "tilemap_set_at_pixel() - tile index outside tile set count\n");
    // Unlike a tile index that is too high, a point off the map is checked here just for its false
    // result; cell (0, 0) must keep its 3 through both refusals.
    EXPECT_FALSE(bool(Call("tilemap_set_at_pixel", {map, 1, 0, 0}))) << "outside";
    EXPECT_EQ(Real("tilemap_get", {map, 0, 0}), 3);

    // An unknown tile set index is accepted and reported back as given. It matters once a call
    // needs the tile size.
    Call("tilemap_tileset", {map, 999});
    EXPECT_EQ(Real("tilemap_get_tileset", {map}), 999);
    const struct {
        const char* name;
        std::vector<ksl::Value> args;
        const char* error;
    } missing[] = {
        {"tilemap_get_at_pixel", {map, 0, 0}, "tilemap_get_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_x_at_pixel", {map, 0, 0},
         "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_cell_y_at_pixel", {map, 0, 0},
         "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"},
        {"tilemap_set_at_pixel", {map, 1, 0, 0}, "tilemap_set_at_pixel() - could not find tileset for this map\n"},
        {"tilemap_get_tile_width", {map}, "tilemap_get_tile_width() - could not find tileset for this map"},
        {"tilemap_get_tile_height", {map}, "tilemap_get_tile_height() - could not find tileset for this map"},
    };
    // Point (0, 0) is off the map, yet the calls raise the tile set error and do not answer -1:
    // without a tile size there is no cell range to test against.
    for (const auto& m : missing) EXPECT_EQ(Error(m.name, m.args), m.error) << m.name;
    Call("tilemap_tileset", {map, 0});
    EXPECT_EQ(Real("tilemap_get_tile_width", {map}), kTileW);
    EXPECT_EQ(Real("tilemap_get_tile_height", {map}), kTileH);
}

// Follows a map from lookup through creation to destruction. The destroy call answers -1 whether
// or not it removed something, so its effect is checked through the exists call and the element
// lookups.
TEST_F(LayerTilemapBuiltins, FindingMakingAndDestroyingMaps)
{
    StartTiles();
    EXPECT_EQ(Real("layer_tilemap_get_id", {"Tiles"}), map) << "room data names the map after its layer";
    EXPECT_EQ(Real("layer_tilemap_get_id", {1}), map) << "by layer id";
    EXPECT_EQ(Real("layer_tilemap_get_id", {"Deco"}), -1) << "the first element so named is a sprite";
    EXPECT_EQ(Logged("layer_tilemap_get_id", {"Nowhere"}), "layer_tilemap_get_id() - specified tilemap not found\n");
    EXPECT_EQ(Real("layer_tilemap_exists", {"Tiles", map}), 1);
    EXPECT_EQ(Real("layer_tilemap_exists", {"Deco", map}), 0) << "another layer";
    EXPECT_EQ(Real("layer_tilemap_exists", {"Deco", ElementOf(2, LAYER_ELEMENT_SPRITE)}), 0) << "not a tilemap";
    EXPECT_EQ(Logged("layer_tilemap_exists", {"Nowhere", map}), "layer_tilemap_exists() - specified tilemap not found\n");
    // Called a second time for its result, because Logged returns the text and drops the value.
    EXPECT_EQ(Real("layer_tilemap_exists", {"Nowhere", map}), 0);
    EXPECT_EQ(Error("layer_tilemap_create", {"Nowhere", 0, 0, 0, 1, 1}),
              "layer_tilemap_create() - could not find specified layer in current room\n");

    // A second map on a layer that already has one, with fractional coordinates that must come
    // back unrounded.
    const double made = Real("layer_tilemap_create", {"Tiles", 1.5, 2.5, 0, 4, 2});
    EXPECT_EQ(Real("layer_tilemap_get_id", {"Tiles"}), map) << "a made map has no name";
    EXPECT_EQ(Real("layer_tilemap_exists", {"Tiles", made}), 1);
    const struct {
        const char* getter;
        double value;
    } fields[] = {
        {"tilemap_get_x", 1.5}, {"tilemap_get_y", 2.5},   {"tilemap_get_tileset", 0},
        {"tilemap_get_width", 4}, {"tilemap_get_height", 2}, {"tilemap_get_frame", 0},
        {"tilemap_get_mask", 0x7FFFFFFF}, {"tilemap_get", 0},
    };
    for (const auto& f : fields) {
        std::vector<ksl::Value> args = {made};
        // tilemap_get needs a cell as well; (3, 1) is the last one of a 4 x 2 map, so a correct
        // answer there shows that the cells reach the far corner.
        if (std::string(f.getter) == "tilemap_get") args = {made, 3, 1};
        EXPECT_EQ(Real(f.getter, args), f.value) << f.getter;
    }
    EXPECT_EQ(Real("tilemap_clear", {made, 0x20000002}), -1);
    EXPECT_EQ(Real("tilemap_get", {made, 3, 1}), 0x20000002) << "every cell";
    EXPECT_EQ(Real("layer_tilemap_destroy", {made}), -1);
    EXPECT_EQ(Real("layer_tilemap_exists", {"Tiles", made}), 0);
    // A sprite's id is a valid element id, so it tests the type check and not merely the lookup.
    EXPECT_EQ(Real("layer_tilemap_destroy", {ElementOf(2, LAYER_ELEMENT_SPRITE)}), -1);
    EXPECT_GE(ElementOf(2, LAYER_ELEMENT_SPRITE), 0) << "only tilemaps are destroyed";

    // In a room not entered the map's cells lie in the game data and are never freed.
    Layer_SetTargetRoomIndex(1);
    const double other = Real("layer_tilemap_get_id", {"Tiles"});
    ASSERT_GE(other, 0);
    EXPECT_EQ(Real("tilemap_get", {other, 1, 0}), 2);
    Call("layer_tilemap_destroy", {other});
    // The lookup by name fails afterwards, so the map was removed from the room although its cells
    // were not freed.
    EXPECT_EQ(Real("layer_tilemap_get_id", {"Tiles"}), -1);
    // -1 turns the lookups back to the entered room. Its map must be untouched by what happened in
    // room 1.
    Layer_SetTargetRoomIndex(-1);
    EXPECT_EQ(Real("tilemap_get", {map, 1, 0}), 2) << "the entered room's copy";
}

TEST_F(LayerTilemapBuiltins, MissingMapsAnswerTheirDefaultsAndLogWhereTheyShould)
{
    StartTiles();
    // An existing element of another type has to be treated like an id that does not exist.
    const int32_t sprite = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // An empty text means the built-in stays silent about a missing map. For draw_tile the first
    // argument is a tile set index and not a map id: 999 is a missing tile set, and 0 exists but
    // has no tile 4.
    const struct {
        const char* name;
        std::vector<ksl::Value> args;
        const char* logged;
    } cases[] = {
        {"tilemap_get_tileset", {sprite}, ""},
        {"tilemap_get_x", {12345}, ""},
        {"tilemap_get_width", {12345}, ""},
        {"tilemap_get_tile_width", {12345}, ""},
        {"tilemap_set_width", {12345, 3}, ""},
        {"tilemap_clear", {12345, 0}, ""},
        {"tilemap_get_frame", {12345}, "tilemap_get_frame() - couldn't find specified tilemap\n"},
        {"tilemap_get_mask", {sprite}, "tilemap_get_mask() - couldn't find specified tilemap\n"},
        {"tilemap_set_mask", {12345, 1}, "tilemap_set_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get", {12345, 0, 0}, "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_get_at_pixel", {12345, 0, 0}, "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_x_at_pixel", {12345, 0, 0},
         "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_y_at_pixel", {12345, 0, 0},
         "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n"},
        {"draw_tilemap", {12345, 0, 0}, "draw_tilemap() - couldn't find specified tilemap\n"},
        {"draw_tile", {999, 1, 0, 0, 0}, "draw_tile() - couldn't find specified tilemap\n"},
        {"draw_tile", {0, kTileCount, 0, 0, 0}, "draw_tile() - tile index outside tile set count\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logged(c.name, c.args), c.logged) << c.name;
        // The call is made again for its value. That is harmless because none of these calls finds
        // anything to change.
        EXPECT_EQ(Real(c.name, c.args), -1) << c.name;
    }
    // These two are checked for their log line alone, outside the table that also expects -1.
    EXPECT_EQ(Logged("tilemap_set", {12345, 1, 0, 0}), "tilemap_set() - couldn't find specified tilemap\n");
    EXPECT_EQ(Logged("tilemap_set_at_pixel", {sprite, 1, 0, 0}),
              "tilemap_set_at_pixel() - couldn't find specified tilemap\n");
}

TEST_F(LayerTilemapBuiltins, EveryBuiltInChecksItsArgumentCount)
{
    StartTiles();
    // The count is the exact number of arguments a built-in takes. tilemap_get_global_mask is
    // absent because it accepts any number, as shown with two in the mask test. Texts are compared
    // exactly, so the line break ending the tilemap_set message is part of the expectation.
    const struct {
        const char* name;
        int count;
        const char* error;
    } cases[] = {
        {"layer_tilemap_get_id", 1, "layer_tilemap_get_id() - wrong number of arguments"},
        {"layer_tilemap_exists", 2, "layer_tilemap_exists() - wrong number of arguments"},
        {"layer_tilemap_create", 6, "layer_tilemap_create() - wrong number of arguments"},
        {"layer_tilemap_destroy", 1, "layer_tilemap_destroy() - wrong number of arguments"},
        {"tilemap_tileset", 2, "tilemap_tileset() - wrong number of arguments"},
        {"tilemap_x", 2, "tilemap_x() - wrong number of arguments"},
        {"tilemap_y", 2, "tilemap_y() - wrong number of arguments"},
        {"tilemap_set", 4, "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set_at_pixel", 4, "tilemap_set_at_pixel() - wrong number of arguments"},
        {"tilemap_get_tileset", 1, "tilemap_get_tileset() - wrong number of arguments"},
        {"tilemap_get_tile_width", 1, "tilemap_get_tile_width() - wrong number of arguments"},
        {"tilemap_get_tile_height", 1, "tilemap_get_tile_height() - wrong number of arguments"},
        {"tilemap_get_width", 1, "tilemap_get_width() - wrong number of arguments"},
        {"tilemap_get_height", 1, "tilemap_get_height() - wrong number of arguments"},
        {"tilemap_set_width", 2, "tilemap_set_width() - wrong number of arguments"},
        {"tilemap_set_height", 2, "tilemap_set_height() - wrong number of arguments"},
        {"tilemap_get_x", 1, "tilemap_get_x() - wrong number of arguments"},
        {"tilemap_get_y", 1, "tilemap_get_y() - wrong number of arguments"},
        {"tilemap_get", 3, "tilemap_get() - wrong number of arguments"},
        {"tilemap_get_at_pixel", 3, "tilemap_get_at_pixel() - wrong number of arguments"},
        {"tilemap_get_cell_x_at_pixel", 3, "tilemap_get_cell_x_at_pixel() - wrong number of arguments"},
        {"tilemap_get_cell_y_at_pixel", 3, "tilemap_get_cell_y_at_pixel() - wrong number of arguments"},
        {"tilemap_clear", 2, "tilemap_clear() - wrong number of arguments"},
        {"draw_tilemap", 3, "draw_tilemap() - wrong number of arguments"},
        {"draw_tile", 5, "draw_tile() - wrong number of arguments"},
        {"tilemap_set_global_mask", 1, "tilemap_set_global_mask() - wrong number of arguments"},
        {"tilemap_set_mask", 2, "tilemap_set_mask() - wrong number of arguments"},
        {"tilemap_get_mask", 1, "tilemap_get_mask() - wrong number of arguments"},
        {"tilemap_get_frame", 1, "tilemap_get_frame() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        // One argument too many: the map's id first, so that a missing count check would
        // reach the map.
        std::vector<ksl::Value> args(size_t(c.count + 1), ksl::Value(0.0));
        args[0] = ksl::Value(double(map));
        EXPECT_EQ(Error(c.name, args), c.error) << c.name;
    }
}

TEST_F(LayerTilemapBuiltins, TheStepAdvancesTheFrameByTheTileSetsFrameLength)
{
    StartTiles();
    // The frame advance is divided by the game speed, so the speed must be fixed before the first
    // step.
    GameTimer_Set(60);
    // 1 000 000 / 100 000 / 60: a sixth of a frame a step, wrapped below 4.
    float expected = 0.0f;
    for (int step = 1; step <= 30; ++step) {
        Room_UpdateLayerAnimations(room);
        // The sum is rounded to float after each step, as the runner's own value is read. Adding
        // up in double would drift away from it and could wrap on a different step near 4, which
        // is reached around step 24.
        expected = float(std::fmod(double(expected) + 1000000.0 / 100000.0 / 60.0, 4.0));
        ASSERT_FLOAT_EQ(float(Real("tilemap_get_frame", {map})), expected) << step;
        ASSERT_LT(Real("tilemap_get_frame", {map}), 4.0) << step;
    }
    EXPECT_NEAR(expected, 1.0f, 1e-4f) << "5 frames on, once round";

    // The loaded tile set itself, so changes to its fields take effect on the next step.
    CBackground* tileset = Background_Get(0);
    const struct {
        uint64_t frameLength;
        int32_t framesPerTile;
        const char* what;
    } guards[] = {
        {0, 4, "a frame length of 0"},
        {100000, 0, "no frames per tile"},
    };
    // Both values would break the arithmetic: a length of 0 is a division by zero and 0 frames a
    // remainder by zero. The frame has to become 0 instead.
    for (const auto& g : guards) {
        const uint64_t length = tileset->frameValue;
        const int32_t frames = tileset->framesPerTile;
        tileset->frameValue = g.frameLength;
        tileset->framesPerTile = g.framesPerTile;
        Room_UpdateLayerAnimations(room);
        EXPECT_EQ(Real("tilemap_get_frame", {map}), 0) << g.what;
        tileset->frameValue = length;
        tileset->framesPerTile = frames;
        // One normal step with the old values makes the frame positive again. Without it the next
        // case would find a 0 left over from this one and prove nothing.
        Room_UpdateLayerAnimations(room);
        ASSERT_GT(Real("tilemap_get_frame", {map}), 0);
    }
    // A map without its tile set stays where it is.
    Call("tilemap_tileset", {map, 999});
    // The last normal step left this above 0, so an unchanged value can be told from a reset to 0.
    const double before = Real("tilemap_get_frame", {map});
    Room_UpdateLayerAnimations(room);
    EXPECT_EQ(Real("tilemap_get_frame", {map}), before);
}

}  // namespace
}  // namespace layerelementtest
