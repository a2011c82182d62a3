// The board's Draw event in the shipped game on the headless Mesa device, with the game's own
// sprites, fonts and text library: a board added to the running room (so it and the text
// elements its pop-ups make live as the game's own do, through collections), half full of
// blocks with a landing preview, the ripple on, live polygons and four pop-ups; beside it a
// plain loop of as many draw_sprite_ext calls of the cell sprite in the same run, and the Draw
// without the polygons and pop-ups. Goal: the Draw at most 1.5 times the loop. Each frame ends
// with the device flushed, as a presented frame does: unflushed, the software rasteriser bins
// frame after frame into one scene until it fills, and the loop timed that instead of its
// drawing. Each reports the sprites drawn, the batches (draw calls) per frame and the CPU time of
// all the process's threads per frame (the rasteriser's included).
//
// Which figure to trust: with llvmpipe's own threads (the default, one per core), the next
// frame's first draw waits for the last frame's scene and every rasteriser thread wakes and
// meets the others twice a frame; on a busy machine the wall time then follows how soon the
// slowest thread gets a core, and the all-thread CPU time carries that hand-over work (about
// 300 us a frame for the loop). The main thread's CPU time leaves the pixels out. Run with
// LP_NUM_THREADS=0 and llvmpipe draws every frame on the calling thread at the flush: wall and
// CPU time are then one figure, all the work and no waiting. Arg 3 times the Draw and the loop
// frame by frame in turn and reports the median of the pairs' ratios (ratio), which a machine
// whose speed drifts during the run leaves steady; with llvmpipe's threads its pairs are not
// clean (a frame's rasterising goes on into the next), so run it with LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchLoad.h"
#include "bench/game/BenchBoard.h"
#include "bench/game/ShippedScene.h"
#include "game/data/Resources.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Room/Room_Class.h"
#include "runner/Support/DS_Direct.h"
#include "tests/game/util/GameEntries.h"

using ksl::Value;


namespace {

using gamebench::Member;
using gamebench::RunnerSession;
using gamebench::SetMember;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

gamebench::ShippedScene& SharedScene()
{
    return gamebench::ParkedSceneOf<gamebench::ShippedScene>(&s_game, &s_game, GameCode, RunnerSession::Device::Headless);
}

double ProcessCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Ends a frame as a presented one does; the batches it drew.
template <class Draw>
uint64_t Frame(Draw& draw)
{
    const uint64_t before = VertexBuilder_Stats().drawCalls;
    draw();
    VertexBuilder_Flush();
    const uint64_t batches = VertexBuilder_Stats().drawCalls - before;
    VertexBuilder_NextFrame();
    GR_D3D_Context->Flush();
    return batches;
}

template <class Draw>
void DrawFrames(benchmark::State& state, uint64_t sprites, Draw draw)
{
    uint64_t batches = 0, frames = 0;
    const double cpuBefore = ProcessCpuMicros();
    for (auto _ : state) {
        batches += Frame(draw);
        ++frames;
    }
    state.counters["cpu_us/frame"] = (ProcessCpuMicros() - cpuBefore) / double(frames);
    state.counters["batches/frame"] = double(batches) / double(frames);
    state.counters["sprites/frame"] = double(sprites);
    state.counters["load"] = LoadAverage();
}

// Each iteration a Draw frame and a loop frame, in alternating order, each timed alone.
template <class Draw, class Loop>
void PairedFrames(benchmark::State& state, uint64_t sprites, Draw draw, Loop loop)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& frame) {
        const Clock::time_point start = Clock::now();
        Frame(frame);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    std::vector<double> draws, loops, ratios;
    for (auto _ : state) {
        const bool drawFirst = draws.size() % 2 == 0;
        const double first = drawFirst ? timed(draw) : timed(loop);
        const double second = drawFirst ? timed(loop) : timed(draw);
        draws.push_back(drawFirst ? first : second);
        loops.push_back(drawFirst ? second : first);
        ratios.push_back(draws.back() / loops.back());
    }
    state.counters["draw_us"] = Median(draws);
    state.counters["loop_us"] = Median(loops);
    state.counters["ratio"] = Median(ratios);
    state.counters["sprites/frame"] = double(sprites);
    state.counters["load"] = LoadAverage();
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

// A new board in the running room, made by its Create, with blocks, a landing preview and, when
// lively, polygons and pop-ups.
CInstance* NewBoard(bool lively)
{
    CInstance* const board = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::board_obj);
    QBObjectBase* const object = reinterpret_cast<QBObjectBase*>(board);
    ksl_Object_board_obj_Create_0(board, board);
    const int32_t grid = Member(object, "grid").i32(), future = Member(object, "future_grid").i32();
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) {
            Value cell;
            DsGrid_Get(&cell.v, grid, x, y);
            const RValue block = RValue_Real(1 + (x + y) % 4);
            if (cell.real() == 0) DsGrid_Set(grid, x, y, &block);
        }
    const RValue preview = RValue_Real(2);
    for (int y = 16; y < 20; ++y) DsGrid_Set(future, 3, y, &preview);
    if (lively) {
        gamebench::LivenBoard(board);
        // The step counts the pop-ups; the draw only reads the count.
        SetMember(object, "combo_len", 4);
    }
    return board;
}

// The plain loop's frame: as many draw_sprite_ext calls of the cell sprite as the Draw makes.
class SpriteLoop {
public:
    SpriteLoop(CInstance* self, int32_t function, uint64_t sprites) : m_self(self), m_function(function), m_sprites(sprites) {}
    void operator()()
    {
        for (uint64_t i = 0; i < m_sprites; ++i) {
            m_args[1] = RValue_Real(double(i % 5));
            m_args[2] = RValue_Real(double(8 * (i % 40)));
            m_args[3] = RValue_Real(double(4 * (i / 40)));
            RValue result = RValue_Undefined();
            VM_CallBuiltinValues(m_self, m_self, &result, 9, m_function, m_args);
            RValue_Free(&result);
        }
    }

private:
    CInstance* m_self;
    int32_t m_function;
    uint64_t m_sprites;
    // (sprite, frame, x, y, xscale, yscale, angle, colour, alpha): the five frames in turn, rows of 40 cells.
    RValue m_args[9] = {RValue_Real(spr::menu_shapes_spr), {}, {}, {}, RValue_Real(1), RValue_Real(1), RValue_Real(0),
                        RValue_Real(0xFFFFFF), RValue_Real(1)};
};

// Arg 0: the board's Draw; 1: the plain loop, as many sprites as the Draw makes; 2: the Draw
// with no polygons and no pop-ups, the board's sprites and the HUD alone; 3: the Draw and the
// loop in turn, paired.
void BM_BoardDraw(benchmark::State& state)
{
    gamebench::ShippedScene& scene = SharedScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    QBObjectBase* const controller = reinterpret_cast<QBObjectBase*>(scene.controller);
    Value settings = Member(controller, "user_settings");
    settings[1] = 0.5;   // preview opacity
    settings[7] = true;  // ripple
    SetMember(controller, "user_settings", settings);
    const int64_t arg = state.range(0);
    CInstance* const board = NewBoard(arg == 0 || arg == 3);
    QBObjectBase* const object = reinterpret_cast<QBObjectBase*>(board);
    const uint64_t sprites = BoardSprites(Member(object, "grid").i32(), Member(object, "future_grid").i32());
    auto draw = [&] { ksl_Object_board_obj_Draw_0(board, board); };
    if (arg == 0 || arg == 2) return DrawFrames(state, sprites, draw);

    int32_t drawSprite = -1;
    if (!Function_FindByName("draw_sprite_ext", &drawSprite)) return state.SkipWithError("no draw_sprite_ext");
    SpriteLoop loop(scene.controller, drawSprite, sprites);
    if (arg == 3) return PairedFrames(state, sprites, draw, loop);
    DrawFrames(state, sprites, loop);
}
BENCHMARK(BM_BoardDraw)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
