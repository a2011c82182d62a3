// One pass of the line check over a full board (169 blocks, 224 cells searched): one with no
// group, which ends the turn, and one with twelve lines of three, which removes 36 blocks and
// hands back to settling. The neighbours it calls (pause check, timer, particle bursts, sounds,
// rumble, events, statistics) are stubs that do nothing, so the time is the pass's own. Goal:
// at most 20 us a pass. The twelve-group pass restores its board each time (one grid copy).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/game/GameBench.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(game_state_check_lines)

namespace {

// Rows from the top; "#" wall. Colour = the parity of both diagonal coordinates, so no three of
// a colour line up and no square is whole; the second board has twelve lines of three set in.
constexpr const char* kNoGroup[29] = {
    "###4####", "###32###", "##414###", "##3232##", "#41414##", "#323232#", "4141414#", "32323232",
    "1414141#", "23232323", "4141414#", "32323232", "1414141#", "23232323", "4141414#", "32323232",
    "1414141#", "23232323", "4141414#", "32323232", "1414141#", "23232323", "4141414#", "#232323#",
    "#41414##", "##2323##", "##414###", "###23###", "###4####"};
constexpr const char* kTwelveGroups[29] = {
    "###4####", "###32###", "##414###", "##3232##", "#41414##", "#323232#", "4141414#", "32324232",
    "1414141#", "24232323", "4141412#", "32323232", "1414341#", "23232323", "3141414#", "32323232",
    "1412142#", "23232323", "4141414#", "32123232", "1414141#", "13232343", "1141414#", "#132323#",
    "#41434##", "##2323##", "##114###", "###13###", "###1####"};

void SetMember(QBObjectBase* object, const char* name, const Value& value)
{
    ksl::MemberRef(object, Variable_GetSlotForName(name)) = value;
}

Value NewArray(int length, double fill)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, length);
    for (int i = 0; i < length; ++i) a->items[i] = RValue_Real(fill);
    RValue cell;
    cell.kind = KIND_ARRAY;
    cell.flags = 0;
    cell.pArray = a;
    return Value::Adopt(cell);
}

int32_t GridOf(const char* const (&rows)[29])
{
    const int32_t grid = DsGrid_Create(8, 29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 8; ++x) {
            const char cell = rows[28 - y][x];
            const RValue value = RValue_Real(cell == '#' ? 5 : cell - '0');
            DsGrid_Set(grid, x, y, &value);
        }
    return grid;
}

// The controller, board, audio and bloom as the pass reads them.
struct Board {
    gamebench::LoadedGame game;
    QBObjectBase* controller = game.room->Controller();
    int32_t grid = -1, copy = -1, start = -1;

    explicit Board(const char* const (&rows)[29])
    {
        // The particles are placed from the board's built-in x and y.
        Variable_InitBuiltins();
        for (const char* name : {"check_for_pause_gameplay", "pause_gameplay", "update_timer", "clear_particle_burst",
                                 "combo_particle_burst", "spawn_background_geometry", "play_clear_audio",
                                 "play_combo_audio", "advance_song_section", "set_rumble", "notify", "increment_stat",
                                 "update_stat", "record_score"})
            SetMember(g_GlobalObject, name, gamebench::Stub());
        for (const char* name : {"combo", "turn_scored", "turn_cleared", "level", "start_level", "game_mode",
                                 "drop_timer", "state"})
            SetMember(controller, name, 0);
        SetMember(controller, "game_stats", NewArray(8, 0));
        SetMember(controller, "score_log", DsList_Create());
        Value names = NewArray(6, 0);
        for (int i = 0; i < 6; ++i) names[i] = "marathon";
        SetMember(controller, "game_mode_save_names", names);

        auto* board = reinterpret_cast<QBObjectBase*>(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::board_obj));
        start = GridOf(rows);
        grid = DsGrid_Create(8, 29);
        copy = DsGrid_Create(8, 29);
        SetMember(board, "grid", grid);
        SetMember(board, "grid_copy", copy);
        SetMember(board, "automata_grid", DsGrid_Create(8, 29));
        SetMember(board, "board_width", 8);
        SetMember(board, "board_height", 29);
        Value frameColor;
        QBObjectBase* colour = VM_NewStruct(&frameColor.v);
        SetMember(colour, "Flash", gamebench::Stub());
        SetMember(board, "frame_color", frameColor);
        SetMember(reinterpret_cast<QBObjectBase*>(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::audio_obj)),
                  "song_section", 0);
        SetMember(reinterpret_cast<QBObjectBase*>(Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, obj::bloom_obj)),
                  "bloom_intensity", 0);
    }
    void Restore() { CopyGrid(grid, start); }
    static void CopyGrid(int32_t to, int32_t from)
    {
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 8; ++x) {
                Value cell;
                DsGrid_Get(&cell.v, from, x, y);
                DsGrid_Set(to, x, y, &cell.v);
            }
    }
    double Pass()
    {
        auto* self = reinterpret_cast<CInstance*>(controller);
        Value result;
        ksl_Script_game_state_check_lines(self, self, &result.v, 0, nullptr);
        return ksl::MemberRef(controller, Variable_GetSlotForName("turn_cleared")).real();
    }
};

void BM_CheckLinesNoGroup(benchmark::State& state)
{
    Board board(kNoGroup);
    board.Restore();
    for (auto _ : state) board.Pass();
    if (board.Pass() != 0) state.SkipWithError("the board has a group");
}
BENCHMARK(BM_CheckLinesNoGroup);

void BM_CheckLinesTwelveGroups(benchmark::State& state)
{
    Board board(kTwelveGroups);
    for (auto _ : state) {
        board.Restore();
        benchmark::DoNotOptimize(board.Pass());
        SetMember(board.controller, "turn_cleared", 0);
    }
    board.Restore();
    if (board.Pass() != 36) state.SkipWithError("not twelve groups of three");
}
BENCHMARK(BM_CheckLinesTwelveGroups);

}  // namespace
