// A game the data tool builds from a JSON project with a tile layer over a 2 x 2-tile tile set,
// played on the headless device: the screen read back shows mirrored, flipped and rotated
// cells, the animation frame, the masks, draw_tilemap at its own place and draw_tile with
// a negative frame; the tool's listing gives the cells as whole tile words.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Platform/Console.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Room/Room_Layer.h"
#include "tests/Run/MainTestGame.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/ProjectGame.h"
#include "tools/datawriter/Image.h"

namespace {

using projectgame::g_code;

// Tile image cells, 8 x 8 each: 0 magenta (unused), 1 blue with a white top-left quarter, 2 red,
// 3 green. Tile 1 shows cell 1, tile 2 cells 2 and 3 as its two frames; 3 tiles. A frame lasts
// 10 000 µs: at 60 steps a second the map's frame is 1.67 when the first frame is drawn.
//
// Layer "Tiles" at (8, 8), its map moved 4 to the right in Create, so its corner is at (12, 8):
// row 0: tile 1 as it is, mirrored, flipped, rotated; row 1: tile 2, empty, index 3 (the tile
// count: nothing) and tile 1 mirrored and flipped with bit 31 set.
constexpr char kProject[] = R"({
  "header": {"project_name": "TilemapGame", "major": 2, "game_speed": 60, "window_width": 64, "window_height": 48},
  "tilesets": [{"name": "ts_grid", "image": "tiles.png", "tile_width": 8, "tile_height": 8, "columns": 2,
                "frames_per_tile": 2, "frame_length": 10000, "tile_count": 3, "tile_ids": [0, 0, 1, 1, 2, 3]}],
  "objects": [{"name": "obj_ctrl", "events": [
    {"type": "Create", "code": {"compiled": "ksl_Object_obj_ctrl_Create_0"}},
    {"type": "Step", "code": {"compiled": "ksl_Object_obj_ctrl_Step_0"}},
    {"type": "Draw", "code": {"compiled": "ksl_Object_obj_ctrl_Draw_0"}},
    {"type": "Draw", "number": 73, "code": {"compiled": "ksl_Object_obj_ctrl_DrawEnd_0"}}]}],
  "rooms": [{"name": "rm_tiles", "width": 64, "height": 48, "colour": 0, "show_colour": true,
             "instances": [{"object": "obj_ctrl", "id": 100001}],
             "layers": [
               {"name": "Inst", "type": "instances", "depth": 0, "instances": [100001]},
               {"name": "Tiles", "type": "tiles", "depth": 100, "at": [8, 8], "tileset": "ts_grid", "size": [4, 2],
                "cells": [1, 268435457, 536870913, 1073741825, 2, 0, 3, 2952790017]}]}]
})";

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlue = 0xFFFF0000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u,
                   kBlack = 0xFF000000u;

struct GameState {
    int frame = 0;
    double map = -1;
    std::string logged;
    std::vector<std::vector<uint32_t>> seen;
};
GameState* g_run = nullptr;

struct Probe {
    int x, y;
    // Frame 1, frame 2 (the map's mask then clears the mirror bit, the global mask the rotation).
    uint32_t want[2];
    const char* what;
};

// The layer's map has its corner at (12, 8), draw_tilemap's copy at (8, 32).
const Probe kProbes[] = {
    {13, 9, {kWhite, kWhite}, "as it is: white top left"},
    {18, 14, {kBlue, kBlue}, "as it is: blue elsewhere"},
    {26, 9, {kWhite, kBlue}, "mirrored: white top right"},
    {21, 9, {kBlue, kWhite}, "mirrored: blue top left"},
    {29, 14, {kWhite, kWhite}, "flipped: white bottom left"},
    {42, 9, {kWhite, kBlue}, "rotated clockwise: white top right"},
    {37, 9, {kBlue, kWhite}, "not rotated once the global mask clears the bit"},
    {13, 17, {kGreen, kGreen}, "tile 2 at frame 1"},
    {21, 17, {kBlack, kBlack}, "empty"},
    {29, 17, {kBlack, kBlack}, "an index at the tile count draws nothing"},
    {42, 22, {kWhite, kBlue}, "mirrored, flipped and bit 31: white bottom right"},
    {37, 22, {kBlue, kWhite}, "flipped only once the mask clears the mirror bit"},
    {9, 33, {kWhite, kWhite}, "draw_tilemap: at its own corner, not the map's or the layer's"},
    {22, 33, {kWhite, kBlue}, "draw_tilemap: mirrored through the map's mask"},
    {38, 33, {kWhite, kBlue}, "draw_tilemap: rotated through the global mask"},
    {9, 41, {kGreen, kGreen}, "draw_tilemap: the map's frame"},
    {50, 10, {kGreen, kGreen}, "draw_tile at frame -1: the last frame"},
    {58, 10, {kRed, kRed}, "draw_tile at frame 0"},
    {58, 26, {kBlack, kBlack}, "draw_tile of an index at the tile count"},
};

void CtrlCreate(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Create_0"), self, other, 0, nullptr, 1);
    // The room then draws straight into the screen, which is what is read back.
    maingame::Do(c, "application_surface_enable", 0);
    g_run->map = maingame::CallByName(c, "layer_tilemap_get_id", {ksl::Value("Tiles")}).real();
    maingame::Do(c, "tilemap_x", g_run->map, 4);
}

void CtrlStep(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Step_0"), self, other, 0, nullptr, 1);
    if (++g_run->frame != 2) return;
    maingame::Do(c, "tilemap_set_mask", g_run->map, double(0x7FFFFFFF & ~TILE_MIRROR));
    maingame::Do(c, "tilemap_set_global_mask", double(0x7FFFFFFF & ~TILE_ROTATE));
}

void CtrlDraw(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_Draw_0"), self, other, 0, nullptr, 1);
    maingame::Do(c, "draw_tilemap", g_run->map, 8, 32);
    maingame::Do(c, "draw_tile", 0, 2, -1, 48, 8);
    maingame::Do(c, "draw_tile", 0, 2, 0, 56, 8);
    CaptureConsole capture;
    tagIConsole* const saved = g_ReleaseLog;
    g_ReleaseLog = &capture;
    maingame::Do(c, "draw_tile", 0, 3, 0, 56, 24);
    g_ReleaseLog = saved;
    g_run->logged += capture.text;
}

void CtrlDrawEnd(CInstance* self, CInstance* other)
{
    ksl::Frame c(g_code->Def("ksl_Object_obj_ctrl_DrawEnd_0"), self, other, 0, nullptr, 1);
    std::vector<uint32_t> pixels;
    for (const Probe& p : kProbes) pixels.push_back(Display_ReadPixel(p.x, p.y));
    g_run->seen.push_back(pixels);
    if (g_run->frame == 2) projectgame::GameEnd(c);
}

class TilemapGame : public projectgame::ProjectGameTest {
protected:
    TilemapGame() : ProjectGameTest("headless") {}

    void SetUp() override
    {
        ProjectGameTest::SetUp();
        // Pixels 0xRRGGBBAA.
        datawriter::Image tiles(16, 16);
        const uint32_t cells[4] = {0xFF00FFFFu, 0x0000FFFFu, 0xFF0000FFu, 0x00FF00FFu};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int cell = (y / 8) * 2 + x / 8;
                const bool quarter = cell == 1 && x % 8 < 4 && y % 8 < 4;
                tiles.Set(x, y, quarter ? 0xFFFFFFFFu : cells[cell]);
            }
        const std::vector<uint8_t> png = datawriter::EncodePng(tiles);
        WriteFile("tiles.png", std::string(png.begin(), png.end()));
        g_run = &run;
        code->Add("ksl_Object_obj_ctrl_Create_0", CtrlCreate);
        code->Add("ksl_Object_obj_ctrl_Step_0", CtrlStep);
        code->Add("ksl_Object_obj_ctrl_Draw_0", CtrlDraw);
        code->Add("ksl_Object_obj_ctrl_DrawEnd_0", CtrlDrawEnd);
    }
    void TearDown() override
    {
        g_run = nullptr;
        Tilemap_GlobalMask = 0x7FFFFFFF;
        ProjectGameTest::TearDown();
    }

    GameState run;
};

TEST_F(TilemapGame, TheTileLayerAndTheDrawBuiltInsShowTheExpectedPixels)
{
    ASSERT_EQ(Play(kProject), 0);
    ASSERT_GE(run.map, 0);
    ASSERT_EQ(run.seen.size(), 2u);
    for (size_t f = 0; f < 2; ++f)
        for (size_t i = 0; i < std::size(kProbes); ++i)
            EXPECT_EQ(run.seen[f][i], kProbes[i].want[f])
                << std::hex << "frame " << f + 1 << ", " << kProbes[i].what << " at " << std::dec << kProbes[i].x
                << "," << kProbes[i].y;
    EXPECT_EQ(run.logged, "draw_tile() - tile index outside tile set count\ndraw_tile() - tile index outside tile set count\n");

    const ChildResult listed = RunProgram(PRISMVALE_DATATOOL, {"list", dir + "/game.win"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("tilemap: tileset 0, 4x2 cells: 1 268435457 536870913 1073741825 2 0 3 2952790017\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("2 frames a tile, frame length 10000, 3 tiles"), std::string::npos) << listed.out;
}

}  // namespace
