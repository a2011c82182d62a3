/*
 * Builds a whole data file in memory and returns its bytes. Disk draws the frames, PackFrames
 * places them on pages, and WriteTpag returns the values that the sprite, font, tileset and
 * embedded image records store. The entries must therefore be written before those chunks, while
 * the page pixels come last, from the same packing. Links such as a layer's sprite or tileset are
 * positions in the lists passed to the writers, so reordering a list changes what they point at.
 */
#pragma once
// One data file with every asset chunk the writer makes: two PNG pages and their entries,
// sprites (plain, extended with nine-slice data, an empty slot), a font, a tileset, an embedded
// image, a texture group, an effect description, tags, a language and a layered room with
// eight views. Major version 1 leaves out the sprite data only newer files hold.
#include <cstdint>
#include <vector>

#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"
#include "tools/datawriter/RoomWriter.h"
#include "tools/datawriter/SpriteWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace assetgame {

using namespace datawriter;

// The centre is pixel (size / 2, size / 2) and the comparison is strict, so for size 16 the disk
// covers 1 to 15 and row 0 and column 0 stay unset: (0 - 8)² = 64 is not below 64.
inline Image Disk(int32_t size, uint32_t colour)
{
    Image f(size, size);
    const int32_t r = size / 2;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            if ((x - r) * (x - r) + (y - r) * (y - r) < r * r) f.Set(x, y, colour);
    return f;
}

inline std::vector<uint8_t> Build(uint32_t major, uint8_t bytecode)
{
    // Sprites, tilesets and pages take this flag, while fonts and rooms go by the bytecode
    // version, so callers must pass a pair that belongs together, such as 2 with 17 or 1 with 14.
    const bool newFormat = major > 1;
    DataWriter w;
    GameHeaderDesc header;
    header.major = major;
    header.bytecodeVersion = bytecode;
    header.roomOrder = {0};
    WriteGen8(w, header);

    // Frames: two sprite frames, a glyph sheet, a tileset image, a particle disk.
    std::vector<Image> frames = {Disk(16, 0xFF0000FFu), Disk(16, 0x00FF00FFu), Disk(24, 0xFFFFFFFFu),
                                 Disk(32, 0x808080FFu), Disk(8, 0xFFFFFFFFu)};
    // The load test expects two pages from these sizes, so changing a frame or the page can break
    // its count.
    PackOptions options;
    options.pageWidth = 40;
    options.pageHeight = 64;
    const PackedPages packed = PackFrames(frames, options);
    const std::vector<uint32_t> entries = WriteTpag(w, packed.entries);

    SpriteDesc plain;
    plain.name = "spr_ball";
    plain.width = plain.height = 16;
    plain.bboxRight = plain.bboxBottom = 15;
    plain.collisionKind = 1;
    plain.xOrigin = plain.yOrigin = 8;
    plain.frames = {entries[0], entries[1]};
    plain.masks = {PackMask(frames[0]), PackMask(frames[1])};
    // The copy takes over size, origin, box and collision settings, so changes to the plain sprite
    // reach this one too.
    SpriteDesc panel = plain;
    panel.name = "spr_panel";
    panel.extended = true;
    panel.version = newFormat ? 3 : 1;
    panel.masks = {PackMask(frames[0])};
    // WriteSprt throws for an older extended record that has frames or nine-slice data, so the
    // frames copied from the plain sprite must be cleared there.
    if (newFormat) {
        panel.frames = {entries[0]};
        panel.nineSlice = NineSliceDesc{4, 4, 4, 4, true, {0, 1, 0, 1, 0}};
    } else {
        panel.frames.clear();
    }
    SpriteDesc gone;
    // An absent sprite still takes index 2, as a zero in the chunk's table.
    gone.present = false;
    WriteSprt(w, {plain, panel, gone}, newFormat);

    BackgroundDesc tileset;
    tileset.name = "ts_ground";
    tileset.entry = entries[3];
    tileset.columns = 2;
    tileset.tileCount = 4;
    tileset.tileIds = {0, 1, 2, 3};
    WriteBgnd(w, {tileset}, newFormat);

    FontDesc font;
    font.name = "fnt_text";
    font.displayName = "Text";
    font.entry = entries[2];
    font.first = 65;
    font.last = 66;
    // The two glyphs split the 24 pixel sheet into halves of 12, at x 0 and x 12.
    font.glyphs = {{65, 0, 0, 12, 24, 12, 0, {}}, {66, 12, 0, 12, 24, 12, 0, {{65, -1}}}};
    WriteFont(w, {font}, bytecode);

    WriteEmbi(w, {{"pt_shape_disk", entries[4]}});
    WriteTgin(w, {{"Default", {0, 1}, {0, 1}, {}, {0}, {0}}});
    WriteFeds(w, {{"_filter_tint", R"({"name":"_filter_tint","type":"filter","parameters":[]})"}});
    WriteTags(w, {{ASSET_SPRITE, 0, {"ball", "round"}}, {ASSET_FONT, 0, {"round"}}});
    WriteLang(w, {"greeting"}, {{"English", "GB", {"Hello"}}, {"Deutsch", "DE", {"Hallo"}}});

    RoomDesc room;
    room.name = "rm_world";
    room.flags = ROOM_FLAG_VIEWS_ENABLED;
    room.views.resize(8);
    room.views[0].visible = 1;
    room.backgrounds.resize(1);
    {
        room.format = 2;
        RoomLayerDesc bg;
        bg.name = "Background";
        bg.id = 1;
        bg.type = LAYER_BACKGROUND;
        bg.depth = 100;
        bg.background.sprite = 0;
        RoomLayerDesc inst;
        inst.name = "Instances";
        inst.id = 2;
        inst.depth = 0;
        RoomLayerDesc assets;
        assets.name = "Assets";
        assets.id = 3;
        assets.type = LAYER_ASSETS;
        assets.depth = -10;
        assets.sprites = {LayerAssetDesc{"graphic_1", 0, 10, 10}};
        RoomLayerDesc tiles;
        tiles.name = "Tiles";
        tiles.id = 4;
        tiles.type = LAYER_TILES;
        tiles.depth = 50;
        tiles.tileset = 0;
        tiles.cellsWide = 2;
        tiles.cellsHigh = 1;
        tiles.cells = {1, 2};
        RoomLayerDesc effect;
        effect.name = "Effect";
        effect.id = 5;
        effect.type = LAYER_EFFECT;
        effect.depth = -20;
        // Matches the name given to WriteFeds above.
        effect.effectType = "_filter_tint";
        effect.effectParams = {{EFFECT_PARAM_REAL, "g_Strength", "0.5"},
                               {EFFECT_PARAM_COLOUR, "g_Tint", "#FF112233"},
                               {EFFECT_PARAM_TEXTURE, "g_Map", "map.png"}};
        RoomLayerDesc odd;
        odd.name = "Odd";
        odd.id = 6;
        odd.type = 5;
        odd.depth = 200;
        room.layers = {bg, inst, assets, tiles, effect, odd};
    }
    WriteRoom(w, {room}, bytecode);

    WriteTxtr(w, EncodePages(packed), newFormat);
    return w.Finish();
}

}  // namespace assetgame
