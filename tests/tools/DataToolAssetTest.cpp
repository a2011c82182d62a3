// prismvale-datatool lists every record of the asset chunks, writes damaged copies, and builds
// asset projects from JSON with images beside the project file; such a file loads.
#include <gtest/gtest.h>


#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/Runner/Runner_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/ChildProcess.h"
#include "tests/tools/AssetGame.h"
#include "tests/tools/TempDir.h"
#include "tools/datawriter/Damage.h"
#include "tools/datawriter/Image.h"

using datawriter::EncodePng;
using datawriter::Image;

namespace {

// Runs the data tool as a child process and checks what it prints, the files it writes and the
// exit code. Test input is written into a temporary folder, either as a data file put together in
// this process or as a JSON project with images beside it. The listing tests compare the tool's
// text with expected text, and the damage test compares its files with copies computed here. The
// project tests use a derived fixture that supplies the images, and they load successful builds
// through the runner as well, so the tool's writer is checked by a second reader.
class DataToolAssetTest : public LoadLogFixture {
protected:
    LoadSandbox sandbox;
    // Starts the tool with these arguments, waits for its result and hands back the exit code with
    // the captured output and error text, which the tests print when a check fails.
    static ChildResult Tool(const std::vector<std::string>& args) { return RunProgram(PRISMVALE_DATATOOL, args); }

    // Googletest makes a new fixture object for each test, so no test sees files another one
    // wrote.
    TempDir dir;
};

// Lists a file built with the newer layouts (2 and 17) and expects one unbroken block of text from
// TPAG to ROOM, so the order of the chunks, the offsets and the indentation are all checked.
TEST_F(DataToolAssetTest, ListsEveryAssetRecord)
{
    dir.Write("assets.win", assetgame::Build(2, 17));
    const ChildResult listed = Tool({"list", dir.Path("assets.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // The offsets are absolute and count an 8-byte chunk header: TPAG at 196 with 144 bytes ends
    // at 196 + 8 + 144 = 348, where SPRT starts. Its first entry is at 204 + 4 for the count + 5 x
    // 4 for the offsets = 228, and the entries lie 24 bytes apart. Any change to the size of an
    // earlier record therefore moves every later number. A 16x16 mask takes 2 bytes a row, so 32
    // bytes.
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
    tiles version 2, 16x16, border 0,0, 2 columns, 1 frames a tile, frame length 0, 4 tiles, ids 0 1 2 3
FONT at 772, 100 bytes
  1 fonts
  font 0 "fnt_text": "Text", size 12, bold 0, italic 0, first 65, last 66, charset 0, antialias 0, entry @276, scale 1,1, ascender 0
    glyph 65: at 0,0 12x24, shift 12, offset 0
    glyph 66: at 12,0 12x24, shift 12, offset 0, kerning 65:-1
EMBI at 880, 16 bytes
  version 1, 1 images
  image 0 "pt_shape_disk": entry @324
TGIN at 904, 84 bytes
  version 1
  group 0 "Default": textures (2) 0 1, sprites (2) 0 1, skeletal sprites (0), fonts (1) 0, tilesets (1) 0
  group 1: (none)
FEDS at 996, 24 bytes
  2 effects
  effect 0 "_filter_tint": "{\"name\":\"_filter_tint\",\"type\":\"filter\",\"parameters\":[]}"
  effect 1: (none)
TAGS at 1028, 60 bytes
  version 1, 2 tags: "ball" "round"
  asset kind 1 index 0: "ball" "round"
  asset kind 7 index 0: "round"
  asset 2: (none)
LANG at 1096, 40 bytes
  2 languages, 1 entries: "greeting"
  language 0 "English" "GB": "Hello"
  language 1 "Deutsch" "DE": "Hallo"
ROOM at 1144, 1132 bytes
  1 rooms
  room 0 "rm_world": caption "", 640x480, speed 30, persistent 0, colour 0xC0C0C0, creation code -1
    physics: enabled 0, gravity 0,10, pixels to metres 0.1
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
    // The texture pages are matched in pieces that leave out the image's offset and byte count,
    // because those depend on how well the PNG encoder compresses.
    for (const char* page : {"  page 0: flags 0x0, mip levels 0, image @", "bytes, PNG 40x60\n", "  page 1: flags 0x0",
                             "bytes, PNG 40x28\n", "  string 34: \"Odd\"\n"})
        EXPECT_NE(std::string::npos, listed.out.find(page)) << page;
}

// The same assets built with 1 and 14 must be listed without the fields that the older layouts
// lack. Offsets are left out of the expected text here.
TEST_F(DataToolAssetTest, OlderFilesListInTheirOwnLayouts)
{
    dir.Write("old.win", assetgame::Build(1, 14));
    const ChildResult listed = Tool({"list", dir.Path("old.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err;
    // Some of these prove that a field is absent by spanning the place where it would stand: FONT
    // follows the tileset line directly, so there is no tile line; glyph 65 follows the scale, so
    // there is no ascender; the image follows the flags, so there are no mip levels.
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

// Computes the damaged copies in this process and expects the tool to write the same set under the
// same names.
TEST_F(DataToolAssetTest, WritesEveryDamagedCopy)
{
    // A small file: every copy is written out in full.
    datawriter::DataWriter w;
    datawriter::WriteGen8(w, {});
    datawriter::WriteEmbi(w, {{"pt_shape_disk", 0}});
    const std::vector<uint8_t> bytes = w.Finish();
    dir.Write("assets.win", bytes);
    // The copies go into the folder that already holds the input, which is why the file count
    // below is one more than the number of variants.
    const ChildResult damaged = Tool({"damage", dir.Path("assets.win"), dir.Path("")});
    ASSERT_EQ(0, damaged.exitCode) << damaged.err;
    const std::vector<datawriter::DamagedFile> variants = datawriter::DamageVariants(bytes);
    EXPECT_EQ(variants.size() + 1, dir.Files().size());
    // Only the first and last copies are compared byte by byte; the others are covered by the
    // count alone.
    for (const datawriter::DamagedFile& d : {variants.front(), variants.back()}) {
        std::ifstream in(dir.Path(d.name), std::ios::binary);
        EXPECT_EQ(d.bytes, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})) << d.name;
    }
    // An input that does not exist must give exit code 1, not an empty set of copies.
    EXPECT_EQ(1, Tool({"damage", dir.Path("none.win"), dir.Path("")}).exitCode);
}

// A strip of three 8 x 8 frames, a 16 x 8 glyph sheet and a 32 x 16 tileset image, beside the
// project file.
std::string AssetProject(const std::string& strip)
{
    // The strip's file name is spliced into the first sprite, so a test can point it at a bad
    // image. Other variations are made by searching this text and replacing a part of it, so the
    // spelling and spacing matter: a change to a piece such as "gap": 1} breaks the tests that
    // look for it. The header's major version 2 is needed by the nine-slice, and 100001 is the id
    // the room's single instance gets.
    return R"({
  "header": {"major": 2},
  "texture_pages": {"width": 64, "height": 64, "gap": 1},
  "sprites": [
    {"name": "spr_walk", "image": ")" + strip + R"(", "frames": 3, "origin": [4, 8], "collision": "precise"},
    {"name": "spr_panel", "generate": {"width": 12, "height": 12, "colour": "#336699"},
     "nine_slice": {"left": 3, "top": 3, "right": 3, "bottom": 3, "tile_modes": [0, 1, 0, 1, 0]}}
  ],
  "fonts": [{"name": "fnt_small", "image": "glyphs.png", "size": 8,
             "glyphs": [{"char": "A", "x": 0, "width": 8, "height": 8},
                        {"char": "B", "x": 8, "width": 8, "height": 8, "kerning": [[65, -1]]}]}],
  "tilesets": [{"name": "ts_ground", "image": "tiles.png", "tile_width": 16, "tile_height": 16}],
  "embedded_images": [{"name": "pt_shape_disk", "generate": {"width": 8, "height": 8, "shape": "disk"}}],
  "texture_groups": [{"name": "Default", "textures": [0], "sprites": ["spr_walk"], "fonts": ["fnt_small"]}],
  "effects": [{"name": "_filter_tint", "description": {"type": "filter"}}],
  "tags": [{"asset": "spr_walk", "tags": ["hero"]}, {"asset": "fnt_small", "tags": ["hero", "text"]}],
  "languages": {"entries": ["hi"], "languages": [{"name": "English", "region": "GB", "texts": ["Hello"]}]},
  "objects": [{"name": "obj_player", "sprite": "spr_walk", "mask": "spr_panel"}],
  "rooms": [{"name": "rm_main", "views_enabled": true,
             "views": [{"visible": true, "view": [0, 0, 320, 240], "port": [0, 0, 640, 480], "object": "obj_player"}],
             "backgrounds": [{"visible": true, "tileset": "ts_ground"}],
             "instances": [{"object": "obj_player", "x": 32, "y": 48}],
             "layers": [
               {"name": "Instances", "type": "instances", "depth": 0, "instances": [100001]},
               {"name": "Ground", "type": "tiles", "depth": 100, "tileset": "ts_ground", "size": [2, 1], "cells": [1, 2]},
               {"name": "Sky", "type": "background", "depth": 200, "background": {"sprite": "spr_panel"}},
               {"name": "Props", "type": "assets", "depth": -5, "sprites": [{"sprite": "spr_walk", "at": [8, 8]}]},
               {"name": "Tint", "type": "effect", "depth": -10,
                "effect": {"type": "_filter_tint", "parameters": [{"type": "colour", "name": "g_Tint", "value": "#FF112233"}]}}
             ]}]
})";
}

// Adds the three images that the project text names. The project file itself is left to each test,
// since the tests differ in it.
class DataToolProjectTest : public DataToolAssetTest {
protected:
    void SetUp() override
    {
        DataToolAssetTest::SetUp();
        // Every frame is a filled triangle: column x starts at row x % 8 and runs to the bottom,
        // so column 0 and row 7 are full and the frame's box comes out as 0,0,7,7. The
        // second-lowest colour byte holds x, which makes the three frames differ from one another.
        Image strip(24, 8);
        for (int32_t x = 0; x < 24; ++x)
            for (int32_t y = x % 8; y < 8; ++y) strip.Set(x, y, 0xFF000000u | uint32_t(x) << 8 | 0xFF);
        dir.Write("walk.png", EncodePng(strip));
        // Dots at the odd columns 1 to 13 of row 3 put visible pixels in both glyph cells: 1, 3, 5
        // and 7 for A, and 9, 11 and 13 for B.
        Image glyphs(16, 8);
        for (int32_t x = 1; x < 15; x += 2) glyphs.Set(x, 3, 0xFFFFFFFFu);
        dir.Write("glyphs.png", EncodePng(glyphs));
        // The top half of a 32x32 disk gives a 32x16 image, which is two tiles of 16x16.
        dir.Write("tiles.png", EncodePng(assetgame::Disk(32, 0x00FF00FFu).Crop(0, 0, 32, 16)));
    }
};

// Takes one project through the whole path: build, list, then load in this process. A listing that
// looks right is not enough if the runner refuses the file.
TEST_F(DataToolProjectTest, AnAssetProjectBuildsAndListsBack)
{
    dir.Write("game.json", AssetProject("walk.png"));
    const ChildResult built = Tool({"build", dir.Path("game.json"), dir.Path("game.win")});
    ASSERT_EQ(0, built.exitCode) << built.err;
    const ChildResult listed = Tool({"list", dir.Path("game.win")});
    ASSERT_EQ(0, listed.exitCode) << listed.err << listed.out;
    std::ifstream in(dir.Path("game.win"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal << log.text;
    EXPECT_EQ("", g_LoadFatal);
    // One entry for each separate image: three walk frames, the panel, the glyph sheet, the
    // tileset and the disk.
    EXPECT_EQ(3u + 1u + 1u + 1u + 1u, LoadGame_TexturePageEntryCount());
    // Each piece is searched for on its own, so their order is not checked. They show names turned
    // into indexes (the mask "spr_panel" becomes 1), defaults filled in (a glyph's shift equals
    // its width, 8) and repeats merged (the tag "hero" is used twice but stored once). An 8x8 mask
    // needs 1 byte a row, so 8 bytes.
    const char* lines[] = {
        "  sprite 0 \"spr_walk\": 8x8, origin 4,8, box 0,0,7,7 (mode 0), collision 1,",
        "    frames (3): @",
        ", masks 3 of 8 bytes\n",
        "  sprite 1 \"spr_panel\": 12x12,",
        "    extended version 3, kind 0, speed 30 (type 0)\n    nine-slice 3,3,3,3, enabled 1, tile modes 0 1 0 1 0\n",
        "  tileset 0 \"ts_ground\": entry @",
        "    tiles version 2, 16x16, border 0,0, 2 columns, 1 frames a tile, frame length 0, 2 tiles, ids 0 1\n",
        "  font 0 \"fnt_small\": \"fnt_small\", size 8, bold 0, italic 0, first 65, last 66,",
        "    glyph 66: at 8,0 8x8, shift 8, offset 0, kerning 65:-1\n",
        "  image 0 \"pt_shape_disk\": entry @",
        "  group 0 \"Default\": textures (1) 0, sprites (1) 0, skeletal sprites (0), fonts (1) 0, tilesets (0)\n",
        "  effect 0 \"_filter_tint\": \"{\\\"type\\\":\\\"filter\\\"}\"\n",
        "  version 1, 2 tags: \"hero\" \"text\"\n  asset kind 1 index 0: \"hero\"\n  asset kind 7 index 0: \"hero\" \"text\"\n",
        "  language 0 \"English\" \"GB\": \"Hello\"\n",
        "  object 0 \"obj_player\": sprite 0, visible 1, solid 0, depth 0, persistent 0, parent -1, mask 1\n",
        "    format 2, flags 0x1\n    background 0: visible 1, foreground 0, index 0,",
        "    view 0: visible 1, view 0,0 320x240, port 0,0 640x480, border 32,32, speed -1,-1, object 0\n",
        "    5 layers\n",
        "        instances (1): 100001\n",
        "        tilemap: tileset 0, 2x1 cells: 1 2\n",
        "        background: visible 1, foreground 0, sprite 1,",
        "        sprite \"graphic_1\": index 0 at 8,8,",
        "        parameter \"g_Tint\": type 1, \"#FF112233\"\n",
        "    instance 100001: object 0 at 32,48,",
        "  page 0: flags 0x0, mip levels 0, image @",
    };
    for (const char* line : lines) EXPECT_NE(std::string::npos, listed.out.find(line)) << line << "\n" << listed.out;
}

// Each page's encoding, for every page or by page number: built, listed with its format and
// size, and loaded.
TEST_F(DataToolProjectTest, PagesTakeTheEncodingTheProjectChooses)
{
    // The encoding is raw JSON, quotes included. A string applies to every page, while an array
    // gives one encoding per page number; the empty array shows that a page without an entry falls
    // back to PNG. Only the width, 64, is expected.
    const struct {
        const char* encoding;
        const char* listed;
    } cases[] = {
        {"\"png\"", "PNG 64x"}, {"\"fioq\"", "\"fioq\" 64x"}, {"\"2zoq\"", "\"2zoq\" 64x"},
        {"\"raw\"", "\"RAW \" 64x"}, {"[\"fioq\"]", "\"fioq\" 64x"}, {"[]", "PNG 64x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string project = AssetProject("walk.png");
        const std::string from = "\"gap\": 1}";
        // Reopens the texture_pages object at its last member, giving for example "gap": 1,
        // "encoding": "raw"}.
        project.replace(project.find(from), from.size(), std::string("\"gap\": 1, \"encoding\": ") + c.encoding + "}");
        dir.Write("game.json", project);
        const ChildResult built = Tool({"build", dir.Path("game.json"), dir.Path("game.win")});
        ASSERT_EQ(0, built.exitCode) << built.err;
        const ChildResult listed = Tool({"list", dir.Path("game.win")});
        ASSERT_EQ(0, listed.exitCode) << listed.err;
        // Cuts out the single line of page 0, so that a match elsewhere in the listing cannot
        // satisfy the check.
        const size_t page = listed.out.find("  page 0: ");
        ASSERT_NE(std::string::npos, page) << listed.out;
        const std::string line = listed.out.substr(page, listed.out.find('\n', page) - page);
        EXPECT_NE(std::string::npos, line.find(c.listed)) << line;
        std::ifstream in(dir.Path("game.win"), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << g_LoadFatal << log.text;
    }
}

TEST_F(DataToolProjectTest, ABadAssetNamesItsMemberAndWritesNothing)
{
    // Returns the good project with the first match of a piece replaced. Only the first match
    // counts, so a piece must carry enough context to hit the right place: "spr_walk" is followed
    // by "mask" to pick the object, and "ts_ground" by "size" to pick the tile layer. A piece that
    // is not found fails the test; EXPECT is used because ASSERT cannot return from a function
    // that yields a value.
    auto with = [](const std::string& from, const std::string& to) {
        std::string project = AssetProject("walk.png");
        const size_t at = project.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? project : project.replace(at, from.size(), to);
    };
    // Has a PNG's file name but not its contents, so the refusal must come from reading the bytes.
    dir.Write("notpng.png", std::string("GIF89a not a png"));
    // Each case breaks one thing and expects the path of the member at fault. Some rest on sums: a
    // strip 24 wide does not divide into 5 frames, a 2x1 layer needs two cells, and a glyph at 9
    // with width 8 ends at 17 on a sheet 16 wide.
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {AssetProject("missing.png"), "sprites[0].image: cannot open " + dir.Path("missing.png")},
        {AssetProject("notpng.png"), "sprites[0].image: not a PNG image"},
        {with("\"sprite\": \"spr_walk\", \"mask\"", "\"sprite\": \"spr_run\", \"mask\""),
         "objects[0].sprite: names no sprite ('spr_run')"},
        {with("\"frames\": 3", "\"frames\": 5"), "sprites[0].frames: must divide the image's width"},
        {with("\"origin\"", "\"orign\""), "sprites[0].orign: unknown field"},
        {with("\"type\": \"tiles\"", "\"type\": \"tilez\""), "rooms[0].layers[1].type: unknown layer type 'tilez'"},
        {with("\"cells\": [1, 2]", "\"cells\": [1]"), "rooms[0].layers[1].cells: must hold width x height cells"},
        {with("\"x\": 8, \"width\": 8", "\"x\": 9, \"width\": 8"), "fonts[0].glyphs[1]: lies outside the glyph image"},
        {with("{\"asset\": \"spr_walk\"", "{\"asset\": \"spr_none\""), "tags[0].asset: names no asset ('spr_none')"},
        {with("\"header\": {\"major\": 2}", "\"header\": {\"major\": 1}"), "sprites[1].nine_slice: needs header major version 2 or later"},
        {with("\"tileset\": \"ts_ground\", \"size\"", "\"tileset\": \"ts_grass\", \"size\""),
         "rooms[0].layers[1].tileset: names no tileset ('ts_grass')"},
        {with("\"gap\": 1}", "\"gap\": 1, \"encoding\": \"jpeg\"}"),
         "texture_pages.encoding: must be \"png\", \"fioq\", \"2zoq\" or \"raw\""},
        {with("\"gap\": 1}", "\"gap\": 1, \"encoding\": [\"png\", 7]}"),
         "texture_pages.encoding[1]: must be a string, not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        dir.Write("bad.json", c.json);
        const ChildResult r = Tool({"build", dir.Path("bad.json"), dir.Path("bad.win")});
        EXPECT_EQ(1, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(dir.Path("bad.json") + ": " + c.message)) << r.err;
        // Searching backwards from position 0 is a test for a prefix, so a leftover whose name
        // merely starts with bad.win fails too. The folder is shared by all cases, so one stray
        // file also fails the cases after it.
        for (const std::string& f : dir.Files()) EXPECT_NE(0u, f.rfind("bad.win", 0)) << f;
    }
}

}  // namespace
