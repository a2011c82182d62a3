// The board's Draw event on the headless Mesa device, with the cell and frame sprites the asset
// generator made (loaded at their indices), a board half full of blocks with a landing preview,
// the ripple on, live polygons and four pop-ups; beside it a plain loop of as many
// draw_sprite_ext calls of the cell sprite in the same run, and the Draw without the polygons and
// pop-ups. Goal: the Draw at most 1.5 times the loop. Each reports the sprites drawn and the
// batches (draw calls) per frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bench/game/BenchBoard.h"
#include "game/data/Resources.h"
#include "runner/IO/LoadSave.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/Sprite_Runtime.h"
#include "tests/TestSupport/ShippedProgram.h"

using ksl::Value;

// (count): the cell sprite count times, its five frames in turn, rows of 40 cells.
KSL_SCRIPT(boarddrawbench_sprite_loop)
{
    const int count = c.arg(0).i32();
    for (int i = 0; i < count; ++i)
        ksl::draw_sprite_ext(c, spr::menu_shapes_spr, i % 5, 8 * (i % 40), 4 * (i / 40), 1, 1, 0, 0xFFFFFF, 1);
    return {};
}

namespace {

// The sprite file of the generator's output as the next sprite, empty ones filling the indices
// before it; false when it does not land at its index.
bool AddSprite(int32_t index, const std::string& name, int frames)
{
    const std::string folder = shipped::BuildDir() + "/gameassets/";
    std::ifstream in(folder + "gameassets.json");
    const std::string fragment{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t entry = fragment.find("\"name\": \"" + name + "\"");
    const size_t origin = fragment.find("\"origin\": [", entry);
    if (entry == std::string::npos || origin == std::string::npos) return false;
    const char* at = fragment.c_str() + origin + 11;
    char* end = nullptr;
    const long ox = std::strtol(at, &end, 10), oy = std::strtol(end + 1, nullptr, 10);
    while (Sprite_Count() < index) Sprite_CreateEmpty();
    // Files are read from the program's folder.
    Runner_SetGameFile((folder + "data.win").c_str());
    const int32_t added = Sprite_Add((name + ".png").c_str(), frames, false, false, false, true, int32_t(ox), int32_t(oy));
    Runner_SetGameFile(nullptr);
    return added == index;
}

template <class Draw>
void DrawFrames(benchmark::State& state, uint64_t sprites, Draw draw)
{
    uint64_t batches = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = VertexBuilder_Stats().drawCalls;
        draw();
        VertexBuilder_Flush();
        batches += VertexBuilder_Stats().drawCalls - before;
        VertexBuilder_NextFrame();
        ++frames;
    }
    state.counters["batches/frame"] = double(batches) / double(frames);
    state.counters["sprites/frame"] = double(sprites);
}

// The sprites the board's Draw makes: per playable cell its mark, preview and block, then the
// frame and the next tetrad.
uint64_t BoardSprites(int32_t grid, int32_t future)
{
    uint64_t sprites = 1 + 4;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 8; ++x) {
            Value code, preview;
            DsGrid_Get(&code.v, grid, x, y);
            DsGrid_Get(&preview.v, future, x, y);
            if (code.real() == 5) continue;
            sprites += 1 + (preview.real() != 0 ? 1 : 0);
        }
    return sprites;
}

// Arg 0: the board's Draw; 1: the plain loop, as many sprites as the Draw makes; 2: the Draw
// with the polygons dead and no pop-ups, the board's sprites and the HUD alone.
void BM_BoardDraw(benchmark::State& state)
{
    gamebench::BenchBoard b(GfxBackend::Headless);
    if (!b.device.ok) return state.SkipWithError("no headless device");
    // The sprite table outlives each run of the benchmark: emptied, so the sprites land at their indices.
    Sprite_Init();
    if (!AddSprite(spr::menu_shapes_spr, "menu_shapes_spr", 5) || !AddSprite(spr::board_frame_spr, "board_frame_spr", 1))
        return state.SkipWithError("build the Prismvale target first (it makes the sprites)");
    Value settings = gamebench::EmptyArray();
    for (int i = 0; i < 23; ++i) settings[i] = 0;
    settings[1] = 0.5;   // preview opacity
    settings[7] = true;  // ripple
    gamebench::SetMember(b.controller, "user_settings", settings);
    const int32_t grid = gamebench::Member(b.object, "grid").i32(), future = gamebench::Member(b.object, "future_grid").i32();
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) {
            Value cell;
            DsGrid_Get(&cell.v, grid, x, y);
            const RValue block = RValue_Real(1 + (x + y) % 4);
            if (cell.real() == 0) DsGrid_Set(grid, x, y, &block);
        }
    const RValue preview = RValue_Real(2);
    for (int y = 16; y < 20; ++y) DsGrid_Set(future, 3, y, &preview);
    gamebench::SetMember(b.object, "combo_len", 4);
    if (state.range(0) == 2) {
        const Value pool = gamebench::Member(b.object, "bg_geometry");
        for (int i = 0; i < 20; ++i) gamebench::SetMember(Value(pool[i]).object(), "life", -1);
        gamebench::SetMember(b.object, "combo_len", 0);
    }
    const uint64_t sprites = BoardSprites(grid, future);
    if (state.range(0) != 1) return DrawFrames(state, sprites, [&] { b.Draw(); });
    Value count = double(sprites);
    RValue* args[] = {&count.v};
    DrawFrames(state, sprites, [&] {
        RValue result = RValue_Undefined();
        ksl_Script_boarddrawbench_sprite_loop(b.self, b.self, &result, 1, args);
        RValue_Free(&result);
    });
}
BENCHMARK(BM_BoardDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
