// A written game with a sprite on a packed page and an object without a Draw event: the room's
// draw shows the instance's sprite frame where the instance stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "runner/Graphics/TexturePage.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Run/Run_Events.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Room/RoomTestUtil.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace roomtest;

using NullDevice = gfxtest::NullDrawDevice;

// Packs two frames into a texture page, writes them with an object and a room as a data file in
// memory, loads that and draws the room once, then compares the resulting quad with the loaded
// sprite's page entry. The hooks set in SetUp let the loader create texture pages from the file,
// so they must be in place before a load. The device is set up first and torn down last, so that
// it outlives the game and the pages.
class SpriteDrawGame : public RoomGame {
protected:
    void SetUp() override
    {
        device.SetUp();
        RoomGame::SetUp();
        LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
    }
    void TearDown() override
    {
        RoomGame::TearDown();
        TexturePage_FreeAll();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        device.TearDown();
    }

    NullDevice device;
};

TEST_F(SpriteDrawGame, AnInstanceWithoutADrawEventShowsItsSpriteFrame)
{
    // Two 8 x 8 frames, the second drawn; origin 2, 3.
    datawriter::Image red(8, 8), blue(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) red.Set(x, y, 0xFF0000FFu), blue.Set(x, y, 0x0000FFFFu);
    datawriter::PackOptions options;
    options.pageWidth = options.pageHeight = 32;
    const datawriter::PackedPages packed = datawriter::PackFrames({red, blue}, options);

    datawriter::SpriteDesc sprite;
    sprite.name = "spr_box";
    sprite.width = sprite.height = 8;
    // The box's right and bottom edges are inclusive, so 8 pixels end at 7.
    sprite.bboxRight = sprite.bboxBottom = 7;
    sprite.xOrigin = 2, sprite.yOrigin = 3;
    GameDesc g;
    g.objects = {Obj("obj_box", {})};
    g.objects[0].sprite = 0;
    datawriter::RoomDesc room;
    room.name = "rm_draw";
    room.instances = {At(0, 100001, 40, 50)};
    g.rooms = {room};
    g.header.lastInstanceId = 100001;
    g.header.roomOrder = {0};

    datawriter::DataWriter w;
    datawriter::WriteGen8(w, g.header);
    // This has to come before WriteSprt, because the sprite's frames refer to what writing the
    // page entries returns.
    sprite.frames = datawriter::WriteTpag(w, packed.entries);
    datawriter::WriteSprt(w, {sprite}, g.header.major >= 2);
    datawriter::WriteObjt(w, g.objects, g.header.bytecodeVersion);
    datawriter::WriteRoom(w, g.rooms, g.header.bytecodeVersion);
    datawriter::WriteTxtr(w, datawriter::EncodePages(packed), g.header.major >= 2);
    bytes = w.Finish();
    LoadGame_SetDescriptor(&descriptor);
    ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
    Run_GameStart();
    ASSERT_NE(g_CurrentRoom, nullptr);
    CInstance* inst = g_CurrentRoom->activeInstances.head;
    ASSERT_NE(inst, nullptr);
    // Frame 1 differs from the starting frame 0, and speed 0 keeps it from advancing.
    inst->imageIndex = 1;
    inst->imageSpeed = 0;

    Graphics_SetView2D(0, 0, float(room.width), float(room.height), 0);
    // Throws away what was captured during loading and start, so that the count below covers
    // DrawRoom alone.
    device.Drawn();
    // Straight into the back buffer: the application surface's own draw would follow.
    Display_Mapping().surfaceEnabled = false;
    DrawRoom();
    Display_Mapping().surfaceEnabled = true;
    const std::vector<gfxtest::DrawnCall> calls = device.Drawn();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<gfxtest::DrawnVertex>& v = calls[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    const TexturePageEntry* e = s->GetEntry(1);
    const TexturePage* page = TexturePage_Get(e->texture);
    // Finds the smallest value of one vertex field, chosen by member pointer, which gives the
    // quad's left or top edge whatever the order of its corners.
    auto low = [&](float gfxtest::DrawnVertex::*f) {
        return (*std::min_element(v.begin(), v.end(), [&](auto& a, auto& b) { return a.*f < b.*f; })).*f;
    };
    EXPECT_FLOAT_EQ(low(&gfxtest::DrawnVertex::u), float(e->x) * page->invWidth);
    EXPECT_FLOAT_EQ(low(&gfxtest::DrawnVertex::v), float(e->y) * page->invHeight);
    // The instance stands at 40 and the origin is 2, so the frame starts at 38, moved by whatever
    // offset the packer stored for trimmed edges. Vertically it is 50 - 3 = 47.
    EXPECT_FLOAT_EQ(low(&gfxtest::DrawnVertex::x), 40 - 2 + float(e->xOffset));
    EXPECT_FLOAT_EQ(low(&gfxtest::DrawnVertex::y), 50 - 3 + float(e->yOffset));
}

}  // namespace
