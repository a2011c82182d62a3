// Tilemap cells and background elements as the layer drawing sends them to the null device: a
// written tile set on a packed page, the vertices of each drawn cell read back.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Background/Background.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Particle/Particle.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Room/RoomTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace roomtest;

using NullDevice = gfxtest::NullDrawDevice;

// Tile width and height in pixels, and so the distance between cells: cell n of a row drawn at 0
// starts at x = 4n.
constexpr int32_t kTile = 4;

// An 8 × 8 tile set of four 4 × 4 tiles in two columns. Tile 1 shows frame 1, tile 2 frame 0
// (nothing), tile 3 frame 3; the tile count is 4.
class RoomDrawTiles : public RoomGame {
protected:
    void SetUp() override
    {
        // The device comes up before the game and goes down after it, since texture pages are
        // created during the load and freed in TearDown.
        device.SetUp();
        RoomGame::SetUp();
        // Must be set before LoadTiles, because the loader creates the texture pages through these
        // hooks; UV later reads the page's size from them.
        LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
    }
    // The tile set (a background in games of the older format) and the room given.
    void LoadTiles(uint32_t major = 2, datawriter::RoomDesc room = {},
                   std::vector<datawriter::ObjectDesc> objects = {Obj("obj_any", {})})
    {
        datawriter::Image image(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) image.Set(x, y, 0xFF00FF00u);
        datawriter::PackOptions options;
        options.pageWidth = options.pageHeight = 32;
        options.keepWhole = {true};
        const datawriter::PackedPages packed = datawriter::PackFrames({image}, options);
        GameDesc g;
        g.header.major = major;
        g.header.lastInstanceId = 200010;
        g.objects = std::move(objects);
        room.name = "rm_tiles";
        g.rooms = {room};
        g.header.roomOrder = {0};
        datawriter::DataWriter w;
        datawriter::WriteGen8(w, g.header);
        // Written before the tile set, because the entry positions it returns go into tiles.entry
        // below.
        const std::vector<uint32_t> entries = datawriter::WriteTpag(w, packed.entries);
        datawriter::BackgroundDesc tiles;
        tiles.name = "ts_test";
        tiles.entry = entries[0];
        tiles.tileWidth = tiles.tileHeight = kTile;
        tiles.columns = 2;
        // Valid cell indexes are 0 to 3; index 4 is already out of range.
        tiles.tileCount = 4;
        // Maps a tile index to the frame shown. Index 2 maps to 0 and so draws nothing, although
        // the index itself is valid.
        tiles.tileIds = {0, 1, 0, 3};
        datawriter::WriteBgnd(w, {tiles}, major >= 2);
        datawriter::WriteObjt(w, g.objects, g.header.bytecodeVersion);
        datawriter::WriteRoom(w, g.rooms, g.header.bytecodeVersion);
        datawriter::WriteTxtr(w, datawriter::EncodePages(packed), major >= 2);
        // Stored outside this function, so the data stays alive after LoadTiles returns and the
        // game goes on using it.
        bytes = w.Finish();
        LoadGame_SetDescriptor(&descriptor);
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        // A 64 by 64 view at the origin covers the short rows the tests draw, so no cell is
        // dropped for being out of sight unless a test narrows the view.
        Graphics_SetView2D(0, 0, 64, 64, 0);
        // Drawn() hands over the recorded calls and empties the record, so this discards anything
        // sent during the load.
        device.Drawn();
    }
    void TearDown() override
    {
        RoomGame::TearDown();
        // The pages are freed once the game is gone but while the device is still up.
        TexturePage_FreeAll();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        device.TearDown();
    }

    // The cells drawn as one row at (0, 0): the vertices sent.
    std::vector<gfxtest::DrawnVertex> DrawRow(std::vector<uint32_t> cells)
    {
        LayerTilemapElement map;
        map.tileset = 0;
        map.width = int32_t(cells.size());
        map.height = 1;
        // The map only points into the parameter, which lives until this function returns, well
        // past the draw call.
        map.cells = cells.data();
        Room_DrawTilemap(&map, 0, 0, 0);
        std::vector<gfxtest::DrawnVertex> out;
        // Vertices of all calls are joined, so the counts the tests expect do not depend on how
        // cells are grouped into draw calls.
        for (const gfxtest::DrawnCall& call : device.Drawn())
            out.insert(out.end(), call.vertices.begin(), call.vertices.end());
        return out;
    }

    // Texture corner of frame 1 (column 1, row 0): right = false/true, bottom = false/true.
    float U(bool right) const { return UV(true, right); }
    float V(bool bottom) const { return UV(false, bottom); }
    float UV(bool horizontal, bool far) const
    {
        const CBackground* b = Background_Get(0);
        const TexturePage* page = TexturePage_Get(b->entry->texture);
        // Frame 1 starts one tile to the right of the tile set's place on the page. With an entry
        // at x = 2 its left edge is 2 + 4 = 6 and its right edge 2 + 8 = 10, each then scaled by
        // the page's inverse width.
        if (horizontal) return (float(b->entry->x) + float(kTile) * (far ? 2.0f : 1.0f)) * page->invWidth;
        return (float(b->entry->y) + (far ? float(kTile) : 0.0f)) * page->invHeight;
    }

    NullDevice device;
};

// The vertex at screen corner (x, y) of the cell whose left edge is at cellX.
const gfxtest::DrawnVertex* Corner(const std::vector<gfxtest::DrawnVertex>& v, float x, float y)
{
    // Exact comparison works because the cell corners are small whole numbers. A cell's two
    // triangles may share a corner; the first match is returned, and null if there is none.
    for (const gfxtest::DrawnVertex& p : v)
        if (p.x == x && p.y == y) return &p;
    return nullptr;
}

TEST_F(RoomDrawTiles, EmptyMissingAndOutOfRangeCellsDrawNothing)
{
    LoadTiles();
    // Index 0, a tile whose animation entry is 0, an index past the tile count, then tile 1.
    const std::vector<gfxtest::DrawnVertex> v = DrawRow({0, 2, 4, 0x7FFFF, 1});
    // Six vertices are two triangles, one cell. The row has five cells, and the one that draws is
    // the fifth, starting at x = 16, which the loop below checks.
    ASSERT_EQ(v.size(), 6u) << "only the last cell";
    for (const gfxtest::DrawnVertex& p : v) {
        EXPECT_GE(p.x, 4.0f * kTile);
        EXPECT_EQ(p.colour, 0xFFFFFFFFu);
    }
}

TEST_F(RoomDrawTiles, MirrorFlipAndRotateTurnTheTextureCorners)
{
    LoadTiles();
    // Where the top-left and top-right corners go fixes the whole orientation of a square, so two
    // corners per case are enough. For TILE_ROTATE the frame's bottom-left appears at the top-left
    // and its top-left at the top-right: one quarter turn clockwise.
    struct Case {
        uint32_t word;
        bool rightAtLeft, bottomAtTop;  // the texture corner shown at the cell's top-left
        bool rightAtTopRight, bottomAtTopRight;
        const char* what;
    } cases[] = {
        {1, false, false, true, false, "as it stands"},
        {1 | TILE_MIRROR, true, false, false, false, "mirrored"},
        {1 | TILE_FLIP, false, true, true, true, "flipped"},
        {1 | TILE_MIRROR | TILE_FLIP, true, true, false, true, "both axes reversed"},
        {1 | TILE_ROTATE, false, true, false, false, "a quarter turn clockwise"},
    };
    for (const Case& k : cases) {
        const std::vector<gfxtest::DrawnVertex> v = DrawRow({k.word});
        ASSERT_EQ(v.size(), 6u) << k.what;
        const gfxtest::DrawnVertex* topLeft = Corner(v, 0, 0);
        const gfxtest::DrawnVertex* topRight = Corner(v, kTile, 0);
        ASSERT_TRUE(topLeft && topRight) << k.what;
        EXPECT_FLOAT_EQ(topLeft->u, U(k.rightAtLeft)) << k.what;
        EXPECT_FLOAT_EQ(topLeft->v, V(k.bottomAtTop)) << k.what;
        EXPECT_FLOAT_EQ(topRight->u, U(k.rightAtTopRight)) << k.what;
        EXPECT_FLOAT_EQ(topRight->v, V(k.bottomAtTopRight)) << k.what;
    }
}

TEST_F(RoomDrawTiles, OnlyTheVisibleCellsAreSent)
{
    LoadTiles();
    // The second cell spans 4 to 8 and is cut by the view's edge at 6, yet is sent whole; the
    // third starts at 8. Two cells of six vertices make 12.
    Graphics_SetView2D(0, 0, 6, 6, 0);
    // The cells at 0 and 4 cover the view; those from 8 on lie beyond it.
    const std::vector<gfxtest::DrawnVertex> v = DrawRow({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(v.size(), 12u);
}

TEST_F(RoomDrawTiles, ABackgroundWithoutASpriteFillsTheTargetWithItsColour)
{
    LoadTiles();
    LayerBackground background;
    background.visible = 1;
    // No sprite is written into this game, so the index names none and the element falls back to a
    // plain colour.
    background.sprite = 999;
    background.blend = 0x0000FF;
    background.alpha = 0.5f;
    LayerBackgroundElement element;
    element.background = &background;
    CLayer layer;
    Room_DrawBackgroundElement(Graphics_GetVisibleRegion(), &layer, &element);
    const std::vector<gfxtest::DrawnCall> calls = device.Drawn();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].vertices.size(), 6u);
    for (const gfxtest::DrawnVertex& p : calls[0].vertices) {
        // Alpha 0.5 times 255 is 127.5, cut to 127 or 0x7F in the top byte; the blend colour fills
        // the lower three.
        EXPECT_EQ(p.colour, 0x7F0000FFu);
        // Every vertex lies on a corner of clip space, so the fill covers the target whatever the
        // view is.
        EXPECT_EQ(std::fabs(p.x), 1.0f) << "clip space";
        EXPECT_EQ(std::fabs(p.y), 1.0f);
    }
    background.visible = 0;
    Room_DrawBackgroundElement(Graphics_GetVisibleRegion(), &layer, &element);
    EXPECT_TRUE(device.Drawn().empty()) << "an invisible background draws nothing";
}

TEST_F(RoomDrawTiles, WithoutLayersAnInstanceDrawsBeforeATileOfItsDepth)
{
    datawriter::RoomDesc room;
    // The depth doubles as the x position and as the offset of the id, so the two tiles differ in
    // all three.
    for (int32_t depth : {0, 10}) {
        datawriter::RoomTileDesc t;
        t.background = 0;
        t.x = depth;
        t.width = t.height = kTile;
        t.depth = depth;
        t.id = 10000000 + depth;
        room.tiles.push_back(t);
    }
    room.instances = {At(0, 200001)};
    LoadTiles(1, room, {Obj("obj_drawn", {{EVENT_DRAW, 0, 5}}, 0)});
    Run_GameStart();
    ASSERT_NE(g_CurrentRoom, nullptr);
    ASSERT_EQ(g_CurrentRoom->tileCount, 2);
    // Puts the deeper tile first, the order in which the drawing below takes them.
    Room_SortTiles(g_CurrentRoom);
    // A value no correct run gives, so a hook that never runs fails the check.
    size_t before = 99;
    // Runs at the instance's Draw event and empties the record there. What was sent earlier is
    // counted in before, and what follows is left for the count after the pass.
    g_hook = [&](CInstance*, int32_t) {
        before = 0;
        for (const gfxtest::DrawnCall& call : device.Drawn()) before += call.vertices.size();
    };
    Room_DrawInstancesAndTiles(Graphics_GetVisibleRegion());
    size_t after = 0;
    for (const gfxtest::DrawnCall& call : device.Drawn()) after += call.vertices.size();
    EXPECT_EQ(before, 6u) << "the deeper tile, then the instance";
    EXPECT_EQ(after, 6u) << "then the tile of the instance's depth";
}

TEST_F(RoomDrawTiles, WithoutLayersAParticleSystemOfTheirDepthDrawsBetweenInstanceAndTile)
{
    datawriter::RoomDesc room;
    datawriter::RoomTileDesc t;
    t.background = 0;
    t.width = t.height = kTile;
    t.id = 10000000;
    room.tiles = {t};
    room.instances = {At(0, 200001)};
    LoadTiles(1, room, {Obj("obj_drawn", {{EVENT_DRAW, 0, 5}}, 0)});
    Run_GameStart();
    ASSERT_NE(g_CurrentRoom, nullptr);
    Room_SortTiles(g_CurrentRoom);
    Particle_ResetAll();
    Particle_CreateShapeTextures();
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, PT_SHAPE_DISK);
    // Depth 0 equals the instance's, so only the rule for ties decides the order.
    ParticleSystem_SetDepth(system, 0.0f);
    ParticleSystem_CreateParticles(system, 2, 2, type, 1);
    // Marks the particle's vertices, so they can be told from the tile's white ones.
    ParticleSystem_Get(system)->particles[0]->colour = 0xFF00FF;
    // Empties the record, so that drawing done during the setup does not count.
    device.Drawn();
    // Vertices sent so far: the instance draws first, at its Draw event.
    size_t atInstance = 99;
    g_hook = [&](CInstance*, int32_t) {
        atInstance = 0;
        for (const gfxtest::DrawnCall& call : device.Drawn()) atInstance += call.vertices.size();
    };
    Room_DrawInstancesAndTiles(Graphics_GetVisibleRegion());
    std::vector<uint32_t> colours;
    // The mask drops the alpha byte and leaves only the colour to compare.
    for (const gfxtest::DrawnCall& call : device.Drawn())
        for (const gfxtest::DrawnVertex& v : call.vertices) colours.push_back(v.colour & 0xFFFFFF);
    EXPECT_EQ(atInstance, 0u) << "the instance first";
    // Six vertices each. The first and last colours then show which quad came first.
    ASSERT_EQ(colours.size(), 12u) << "one particle quad and one tile quad";
    EXPECT_EQ(colours.front(), 0xFF00FFu) << "then the particle";
    EXPECT_EQ(colours.back(), 0xFFFFFFu) << "then the tile";
    // The hook refers to a local of this test, so it must not stay installed.
    g_hook = nullptr;
    // Particle resources go before the fixture's TearDown closes the device.
    Particle_Shutdown();
}

}  // namespace
