// prismvale-datatool lists every record of the asset chunks, and builds asset projects from
// JSON with images beside the project file.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/AssetGame.h"
#include "tests/tools/TempDir.h"

namespace {

class DataToolAssetTest : public ::testing::Test {
protected:
    static ChildResult Tool(const std::vector<std::string>& args) { return RunProgram(PRISMVALE_DATATOOL, args); }

    TempDir dir;
};

TEST_F(DataToolAssetTest, ListsEveryAssetRecord)
{
    dir.Write("assets.win", assetgame::Build(2, 17));
    const ChildResult listed = Tool({"list", dir.Path("assets.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    const std::string expected = R"(TPAG at 196, 144 bytes
  5 entries
  entry 0 @228: page 1, at 2,2 15x15, crop 1,1 15x15, full 16x16
  entry 1 @252: page 1, at 19,2 15x15, crop 1,1 15x15, full 16x16
  entry 2 @276: page 0, at 2,35 23x23, crop 1,1 23x23, full 24x24
  entry 3 @300: page 0, at 2,2 31x31, crop 1,1 31x31, full 32x32
  entry 4 @324: page 1, at 2,19 7x7, crop 1,1 7x7, full 8x8
SPRT at 348, 320 bytes
  3 sprites
  sprite 0 "spr_ball": 16x16, origin 8,8, box 0,0,15,15 (mode 0), collision 1, transparent 1, smooth 0, preload 1
    frames (2): @228 @252, masks 2 of 32 bytes
  sprite 1 "spr_panel": 16x16, origin 8,8, box 0,0,15,15 (mode 0), collision 1, transparent 1, smooth 0, preload 1
    extended version 3, kind 0, speed 30 (type 0)
    nine-slice 4,4,4,4, enabled 1, tile modes 0 1 0 1 0
    frames (1): @228, masks 1 of 32 bytes
  sprite 2: (none)
BGND at 676, 88 bytes
  1 tilesets
  tileset 0 "ts_ground": entry @300, transparent 0, smooth 0, preload 1
    tiles version 2, 16x16, border 0,0, 2 columns, 1 frames a tile, 4 tiles, ids 0 1 2 3
FONT at 772, 100 bytes
  1 fonts
  font 0 "fnt_text": "Text", size 12, bold 0, italic 0, first 65, last 66, charset 0, antialias 0, entry @276, scale 1,1, ascender 0
    glyph 65: at 0,0 12x24, shift 12, offset 0
    glyph 66: at 12,0 12x24, shift 12, offset 0, kerning 65:-1
EMBI at 880, 16 bytes
  version 1, 1 images
  image 0 "pt_shape_disk": entry @324
TGIN at 904, 80 bytes
  version 1
  group 0 "Default": textures (2) 0 1, sprites (2) 0 1, skeletal sprites (0), fonts (1) 0, tilesets (1) 0
FEDS at 992, 20 bytes
  1 effects
  effect 0 "_filter_tint": "{\"name\":\"_filter_tint\",\"type\":\"filter\",\"parameters\":[]}"
TAGS at 1020, 56 bytes
  version 1, 2 tags: "ball" "round"
  asset kind 1 index 0: "ball" "round"
  asset kind 7 index 0: "round"
LANG at 1084, 40 bytes
  2 languages, 1 entries: "greeting"
  language 0 "English" "GB": "Hello"
  language 1 "Deutsch" "DE": "Hallo"
ROOM at 1132, 1132 bytes
  1 rooms
  room 0 "rm_world": caption "", 640x480, speed 30, persistent 0, colour 0xC0C0C0, creation code -1
    format 2, flags 0x1
    background 0: visible 0, foreground 0, index -1, at 0,0, tiled 1,1, speed 0,0, stretch 0
    view 0: visible 1, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 1: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 2: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 3: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 4: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 5: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 6: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    view 7: visible 0, view 0,0 640x480, port 0,0 640x480, border 32,32, speed -1,-1, object -1
    6 layers
      layer 1 "Background": type 1, depth 100, at 0,0, speed 0,0, visible 1, effect (none) (enabled 1)
        background: visible 1, foreground 0, sprite 0, tiled 0,0, stretch 0, colour 0xFFFFFFFF, image 0, speed 1 (type 0)
      layer 2 "Instances": type 2, depth 0, at 0,0, speed 0,0, visible 1, effect (none) (enabled 1)
        instances (0):
      layer 3 "Assets": type 3, depth -10, at 0,0, speed 0,0, visible 1, effect (none) (enabled 1)
        sprite "graphic_1": index 0 at 10,10, scale 1,1, colour 0xFFFFFFFF, speed 1 (type 0), position 0, angle 0
      layer 4 "Tiles": type 4, depth 50, at 0,0, speed 0,0, visible 1, effect (none) (enabled 1)
        tilemap: tileset 0, 2x1 cells: 1 2
      layer 5 "Effect": type 6, depth -20, at 0,0, speed 0,0, visible 1, effect "_filter_tint" (enabled 1)
        parameter "g_Strength": type 0, "0.5"
        parameter "g_Tint": type 1, "#FF112233"
        parameter "g_Map": type 2, "map.png"
      layer 6 "Odd": type 5, depth 200, at 0,0, speed 0,0, visible 1, effect (none) (enabled 1)
)";
    EXPECT_NE(std::string::npos, listed.out.find(expected)) << listed.out;
    for (const char* page : {"  page 0: flags 0x0, mip levels 0, image @", "bytes, PNG 40x60\n", "  page 1: flags 0x0",
                             "bytes, PNG 40x28\n", "  string 34: \"Odd\"\n"})
        EXPECT_NE(std::string::npos, listed.out.find(page)) << page;
}

TEST_F(DataToolAssetTest, OlderFilesListInTheirOwnLayouts)
{
    dir.Write("old.win", assetgame::Build(1, 14));
    const ChildResult listed = Tool({"list", dir.Path("old.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    const char* lines[] = {
        "    extended version 1, kind 0\n    frames (0):, masks 1 of 32 bytes\n",
        "  tileset 0 \"ts_ground\": entry @",
        ", smooth 0, preload 1\nFONT at",
        "first 65, last 66, charset 0, antialias 0, entry @",
        ", scale 1,1\n    glyph 65:",
        "  page 0: flags 0x0, image @",
    };
    for (const char* line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << "\n" << listed.out;
}

}  // namespace
