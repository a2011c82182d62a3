// Tile and sprite elements as the layer drawing sends them to the null device: a tile is culled by
// the box it is drawn in, layer offset included, and elements without their sprite draw nothing.
#include <gtest/gtest.h>

#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Runner/Runner_Load.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Room/RoomTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace roomtest;

// Sprite 0: one 8 x 8 frame on a packed page. Room format 2 with one asset layer (id 1) holding a
// tile of the whole frame and a sprite element; the view is 64 x 64 at the origin.
class LayerTileDraw : public RoomGame {
protected:
    void SetUp() override
    {
        device.SetUp();
        RoomGame::SetUp();
        // The hooks must be in place before the load below, since that is when the texture pages
        // are made.
        LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
        datawriter::Image image(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) image.Set(x, y, 0xFF0000FFu);
        datawriter::PackOptions options;
        options.pageWidth = options.pageHeight = 32;
        // Packing comes before the writing because it yields both the frame entries and the page
        // image, which go into separate chunks.
        const datawriter::PackedPages packed = datawriter::PackFrames({image}, options);
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0};
        g.objects = {Obj("obj_any", {})};
        datawriter::RoomLayerDesc assets = Layer("Assets", 1, datawriter::LAYER_ASSETS, 0);
        datawriter::LayerTileDesc tile;
        tile.sprite = 0;
        tile.width = tile.height = 8;
        assets.tiles = {tile};
        datawriter::LayerAssetDesc sprite;
        // The tile and this element share sprite 0, so one packed frame serves both.
        sprite.name = "spr_red";
        sprite.index = 0;
        assets.sprites = {sprite};
        datawriter::RoomDesc room;
        room.name = "rm_tiles";
        room.format = 2;
        room.layers = {assets};
        g.rooms = {room};
        datawriter::SpriteDesc red;
        red.name = "spr_red";
        red.width = red.height = 8;
        // The box edges are inclusive: 0 to 7 covers all 8 pixels.
        red.bboxRight = red.bboxBottom = 7;
        datawriter::DataWriter w;
        datawriter::WriteGen8(w, g.header);
        // The frame entries are written before the sprites, because the sprite record needs the
        // frame references this call returns.
        red.frames = datawriter::WriteTpag(w, packed.entries);
        datawriter::WriteSprt(w, {red}, true);
        datawriter::WriteObjt(w, g.objects, g.header.bytecodeVersion);
        datawriter::WriteRoom(w, g.rooms, g.header.bytecodeVersion);
        datawriter::WriteTxtr(w, datawriter::EncodePages(packed), true);
        bytes = w.Finish();
        LoadGame_SetDescriptor(&descriptor);
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        layer = Layer_FindById(g_CurrentRoom, 1);
        ASSERT_NE(layer, nullptr);
        // Keeps direct pointers to the two elements, so the tests can change their fields without
        // going through the built-ins.
        for (LayerElement* e = layer->first; e; e = e->next) {
            if (e->kind == LAYER_ELEMENT_TILE) this->tile = static_cast<LayerTileElement*>(e);
            if (e->kind == LAYER_ELEMENT_SPRITE) this->sprite = static_cast<LayerSpriteElement*>(e);
        }
        ASSERT_TRUE(this->tile && this->sprite);
        Graphics_SetView2D(0, 0, 64, 64, 0);
        // The result is dropped on purpose: whatever was drawn during the start is taken out, and
        // the first Draw counts only its own vertices.
        device.Drawn();
    }
    void TearDown() override
    {
        // The game goes first, then the pages and their hooks, and the device last, so nothing is
        // torn down while something above it still uses it.
        RoomGame::TearDown();
        TexturePage_FreeAll();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        device.TearDown();
    }

    // The vertices the layers sent, and the smallest x among them.
    size_t Draw(float* left = nullptr)
    {
        Room_DrawLayers(Graphics_GetVisibleRegion());
        size_t count = 0;
        for (const gfxtest::DrawnCall& call : device.Drawn())
            for (const gfxtest::DrawnVertex& v : call.vertices) {
                // The first vertex sets the value whatever the caller passed in, and later ones
                // can only lower it. If nothing is drawn, the caller's value stays.
                if (left && (count == 0 || v.x < *left)) *left = v.x;
                ++count;
            }
        return count;
    }

    gfxtest::NullDrawDevice device;
    CLayer* layer = nullptr;
    LayerTileElement* tile = nullptr;
    LayerSpriteElement* sprite = nullptr;
};

TEST_F(LayerTileDraw, ATileIsCulledByTheBoxItIsDrawnIn)
{
    // No sprite has this number, so the sprite element draws nothing and every vertex counted is
    // the tile's.
    sprite->sprite = 999;
    // The tile is 8 wide and the view runs from 0 to 64. -36 + 32 = -4 gives a box from -4 to 4,
    // partly in view; 40 + 32 = 72 lies past the right edge. Culling by the tile's own x would get
    // both rows wrong.
    const struct {
        float tileX, offset;
        bool drawn;
        const char* what;
    } cases[] = {
        {0, 0, true, "inside the view"},
        {-36, 32, true, "moved into the view by its layer"},
        {40, 32, false, "moved out of the view by its layer"},
        {-36, 0, false, "left of the view"},
    };
    for (const auto& c : cases) {
        tile->x = c.tileX;
        layer->x = c.offset;
        float left = 0;
        // A tile is two triangles, so 6 vertices when drawn and 0 when culled.
        EXPECT_EQ(Draw(&left), c.drawn ? 6u : 0u) << c.what;
        if (c.drawn) {
            EXPECT_FLOAT_EQ(left, c.tileX + c.offset) << c.what;
        }
    }
}

TEST_F(LayerTileDraw, ElementsWithoutTheirSpriteDrawNothing)
{
    // 6 vertices for each element. This first draw shows that both work, so the 0 below comes from
    // the missing sprites.
    EXPECT_EQ(Draw(), 12u) << "the tile and the sprite element";
    tile->tileset = 999;
    sprite->sprite = 999;
    EXPECT_EQ(Draw(), 0u);
    EXPECT_EQ(layer->elementCount, 2) << "both stay on their layer";
}

}  // namespace
