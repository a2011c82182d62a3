// A writer-built layered room run through the runner on the headless device: a background
// layer, a tilemap, instances showing their sprites, a view whose camera follows an instance,
// the application surface and a Draw GUI event. The frames shown match golden images.
#include <string>

#include "runner/Object/Instance.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Run/Run_DrawRoom.h"
#include "tests/TestSupport/GoldenImage.h"
#include "tests/Run/MainTestGame.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace maingame {
namespace {

constexpr int kWidth = 128, kHeight = 96, kTile = 16;

// Pixels 0xRRGGBBAA. An 8 × 8 sprite (yellow, origin at its centre) and a tile set of three
// 16 × 16 cells: the empty one, a blue one with a white top-left quarter and a grey one; tile
// k shows the cell tileIds[k] names.
void WriteAssets(datawriter::DataWriter& w, std::vector<uint32_t> tileIds = {0, 1, 2})
{
    using namespace datawriter;
    Image sprite(8, 8), tiles(3 * kTile, kTile);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sprite.Set(x, y, 0xFFFF00FFu);
    for (int y = 0; y < kTile; ++y)
        for (int x = kTile; x < 3 * kTile; ++x) {
            const bool corner = x < kTile + kTile / 2 && y < kTile / 2;
            tiles.Set(x, y, x < 2 * kTile ? (corner ? 0xFFFFFFFFu : 0x0040C0FFu) : 0x808080FFu);
        }
    PackOptions options;
    options.pageWidth = options.pageHeight = 64;
    options.keepWhole = {false, true};
    const PackedPages packed = PackFrames({sprite, tiles}, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);
    SpriteDesc spr;
    spr.name = "spr_dot";
    spr.width = spr.height = 8;
    spr.xOrigin = spr.yOrigin = 4;
    spr.bboxRight = spr.bboxBottom = 7;
    spr.frames = {entries[0]};
    WriteSprt(w, {spr}, true);
    BackgroundDesc tileset;
    tileset.name = "ts_floor";
    tileset.entry = entries[1];
    tileset.tileWidth = tileset.tileHeight = kTile;
    tileset.columns = 3;
    tileset.tileCount = 3;
    tileset.tileIds = std::move(tileIds);
    WriteBgnd(w, {tileset}, true);
    WriteTxtr(w, EncodePages(packed), true);
}

// A room of that size whose background layer "Back" (depth 200, no sprite, the colour given)
// lies under the tile layer "Floor" (depth 100, tile set 0, every cell empty), answered.
datawriter::RoomLayerDesc& LayeredRoom(datawriter::RoomDesc& r, int width, int height, uint32_t backColour)
{
    using namespace datawriter;
    r.width = width;
    r.height = height;
    r.format = 2;
    RoomLayerDesc back;
    back.name = "Back";
    back.id = 10;
    back.type = LAYER_BACKGROUND;
    back.depth = 200;
    back.background.colour = backColour;
    RoomLayerDesc floor;
    floor.name = "Floor";
    floor.id = 11;
    floor.type = LAYER_TILES;
    floor.depth = 100;
    floor.tileset = 0;
    floor.cellsWide = width / kTile;
    floor.cellsHigh = height / kTile;
    floor.cells.assign(size_t(floor.cellsWide * floor.cellsHigh), 0u);
    r.layers = {back, floor};
    return r.layers[1];
}

class MainLayeredRoom : public MainHeadlessGameTest {
protected:
    void SetUp() override
    {
        MainHeadlessGameTest::SetUp();
        extraChunks = [](datawriter::DataWriter& w) { WriteAssets(w); };
        adjustHeader = [](datawriter::GameHeaderDesc& h) {
            h.windowWidth = kWidth;
            h.windowHeight = kHeight;
        };
        adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
            using namespace datawriter;
            RoomDesc& r = rooms[0];
            RoomLayerDesc& floor = LayeredRoom(r, 256, 192, 0xFF402010u);
            // A checkerboard of the two tiles, every fourth one mirrored and flipped.
            for (int row = 0; row < floor.cellsHigh; ++row)
                for (int col = 0; col < floor.cellsWide; ++col) {
                    // Some cells empty, to show the background layer.
                    const uint32_t tile = row % 3 == 2 && col % 3 == 2 ? 0u : (row + col) % 2 ? 2u : 1u;
                    floor.cells[size_t(row * floor.cellsWide + col)] = col % 4 == 0 ? tile | (3u << 28) : tile;
                }
            r.flags = ROOM_FLAG_VIEWS_ENABLED;
            r.views.resize(8);
            RoomViewDesc& v = r.views[0];
            v.visible = 1;
            v.wview = v.wport = kWidth;
            v.hview = v.hport = kHeight;
            v.object = kChild;
        };
    }
};

TEST_F(MainLayeredRoom, TheFramesShownMatchTheGoldens)
{
    const std::string path = WriteGame("game.win", "MainTest", 2);
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        const int frame = g_game->frame;
        if (object == "ctrl" && event == "Create") {
            CreatePainter(c);
            // Two instances showing their sprite; the view follows the first.
            for (float x : {200.0f, 40.0f}) {
                CInstance* inst = g_InstanceMap->Find(int32_t(CreateChild(c)));
                inst->SetSpriteIndex(0);
                inst->SetPosition(x, 150.0f);
            }
        }
        if (object == "ctrl" && event == "Step" && frame == 2) {
            for (auto* node = Object_Get(kChild)->instances.First(); node; node = node->next)
                node->item->SetPosition(node->item->x - 100.0f, node->item->y - 100.0f);
        }
        if (object == "painter" && event == "DrawGUI") {
            Do(c, "draw_set_colour", 0x00FF00);
            Do(c, "draw_rectangle", 4, 4, 20, 12, 0);
            Do(c, "draw_set_colour", 0xFFFFFF);
        }
        if (object == "painter" && event == "DrawGUIEnd" && frame <= 2)
            CallByName(c, "screen_save", {ksl::Value("frame" + std::to_string(frame) + ".png")});
        if (object == "ctrl" && event == "Step" && frame == 3) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    for (int frame : {1, 2})
        goldentest::ExpectMatchesGolden(dir + "/save/frame" + std::to_string(frame) + ".png",
                                        "layered_room_" + std::to_string(frame) + ".png", kWidth, kHeight);
}

// One row of cells (row 2): the tile as it is, mirrored, flipped, both, rotated; then index 0,
// a tile whose animation entry is 0 and an index past the tile count. Everything else empty,
// over a background layer whose sprite does not exist: its colour at half alpha over the
// room's green.
TEST_F(MainLayeredRoom, LayerCasesDrawAsTheGoldenShows)
{
    // Tile 2's animation entry is 0.
    extraChunks = [](datawriter::DataWriter& w) { WriteAssets(w, {0, 1, 0}); };
    adjustRooms = [](std::vector<datawriter::RoomDesc>& rooms) {
        using namespace datawriter;
        RoomDesc& r = rooms[0];
        r.colour = 0x00FF00;
        RoomLayerDesc& floor = LayeredRoom(r, kWidth, kHeight, 0x80FF0000u);
        const uint32_t row[] = {1, 1 | TILE_MIRROR, 1 | TILE_FLIP, 1 | TILE_MIRROR | TILE_FLIP, 1 | TILE_ROTATE, 0, 2, 5};
        for (int col = 0; col < 8; ++col) floor.cells[size_t(2 * floor.cellsWide + col)] = row[col];
    };
    const std::string path = WriteGame("game.win", "MainTest", 2);
    game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
        if (object == "ctrl" && event == "Create") CreatePainter(c);
        if (object == "painter" && event == "DrawGUIEnd" && g_game->frame == 1)
            CallByName(c, "screen_save", {ksl::Value("cases.png")});
        if (object == "ctrl" && event == "Step" && g_game->frame == 2) GameEnd(c);
    };
    EXPECT_EQ(Run({"-game", path}), 0);
    const std::vector<uint32_t> pixels =
        goldentest::ExpectMatchesGolden(dir + "/save/cases.png", "layer_cases.png", kWidth, kHeight);
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    // Screenshot words are 0xAABBGGRR.
    auto at = [&](int x, int y) { return pixels[size_t(y * kWidth + x)]; };
    const uint32_t background = at(4, 4);
    EXPECT_TRUE(goldentest::Near(background, 0xFF807F00u)) << std::hex << background << ": half blue over green";
    const int top = 2 * kTile + 3, bottom = 3 * kTile - 4;
    struct Cell {
        int col;
        int whiteX, whiteY;
        const char* why;
    } cells[] = {
        {0, 3, top, "as it is: white top left"},
        {1, kTile - 4, top, "mirrored: top right"},
        {2, 3, bottom, "flipped: bottom left"},
        {3, kTile - 4, bottom, "both: bottom right"},
        {4, kTile - 4, top, "rotated a quarter turn: top right"},
    };
    for (const Cell& k : cells) {
        EXPECT_EQ(at(k.col * kTile + k.whiteX, k.whiteY), 0xFFFFFFFFu) << k.why;
        // The opposite corner is the cell's blue.
        EXPECT_EQ(at(k.col * kTile + kTile - 1 - k.whiteX, 2 * kTile + 3 * kTile - 1 - k.whiteY), 0xFFC04000u) << k.why;
    }
    for (int col : {5, 6, 7}) EXPECT_EQ(at(col * kTile + kTile / 2, 2 * kTile + kTile / 2), background) << col;
}

}  // namespace
}  // namespace maingame
