#include "tests/game/game/ClearingGame.h"

#include <cstdio>

#include "game/scripts/game/game.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_VAR(Flash)
KSL_VAR(col)
KSL_VAR(alpha)
KSL_VAR(game_stats)
KSL_VAR(song_section)

namespace {
// One entry a call, in call order, such as "set_rumble(-0.4, 0.2, 2, 0.5)".
std::vector<std::string> g_log;
bool g_pause = false;

// Numbers of the three kinds listed print alike, so a 3 is "3" whether the game passed an integer
// or a real. Ten significant digits hide rounding noise: 0.30000000000000004 becomes "0.3".
std::string Text(const Value& value)
{
    if (value.kind() == KIND_NUMBER || value.kind() == KIND_INT32 || value.kind() == KIND_INT64) {
        char out[32];
        std::snprintf(out, sizeof out, "%.10g", value.real());
        return out;
    }
    if (value.kind() == KIND_BOOL) return value.real() != 0 ? "true" : "false";
    return value.str();
}

Value Log(const char* name, ksl::Frame& c)
{
    std::string line = std::string(name) + "(";
    for (int i = 0; i < c.argc(); ++i) line += (i ? ", " : "") + Text(c.arg(i));
    g_log.push_back(line + ")");
    return {};
}
}  // namespace

#define CLEARTEST_LOGGER(name) \
    KSL_SCRIPT(cleartest_##name) { return Log(#name, c); }
CLEARTEST_LOGGER(pause_gameplay)
CLEARTEST_LOGGER(update_timer)
CLEARTEST_LOGGER(clear_particle_burst)
CLEARTEST_LOGGER(combo_particle_burst)
CLEARTEST_LOGGER(spawn_background_geometry)
CLEARTEST_LOGGER(play_clear_audio)
CLEARTEST_LOGGER(play_combo_audio)
CLEARTEST_LOGGER(set_rumble)
CLEARTEST_LOGGER(notify)
CLEARTEST_LOGGER(increment_stat)
CLEARTEST_LOGGER(update_stat)
CLEARTEST_LOGGER(record_score)
CLEARTEST_LOGGER(play_move_audio)
CLEARTEST_LOGGER(play_drop_audio)
CLEARTEST_LOGGER(movement_particle_burst)
CLEARTEST_LOGGER(create_notification)
#undef CLEARTEST_LOGGER

KSL_SCRIPT(cleartest_check_for_pause_gameplay) { return g_pause ? 1 : 0; }

// Raises the section as the song does, up to 2.
KSL_SCRIPT(cleartest_advance_song_section)
{
    // Logged before the limit is looked at, so a call made at section 2 still shows up although it
    // changes nothing.
    Log("advance_song_section", c);
    // This refers to the variable of the audio object itself; the assignment below writes the new
    // section into it.
    ksl::MemberRef section = ksl::at(Value(obj::audio_obj), v::song_section);
    if (section.real() < 2) section = section.real() + 1;
    return {};
}

// The board's draw reads its colour and opacity.
KSL_CONSTRUCTOR(cleartest_FrameColor)
{
    c.self()[v::col] = 0xFFFFFF;
    c.self()[v::alpha] = 0.75;
    return {};
}
KSL_METHOD(cleartest_FrameColor, Flash) { return Log("Flash", c); }
// The board's step updates it every frame.
KSL_METHOD(cleartest_FrameColor, Update) { return {}; }

namespace gametest {

void ClearingGame::SetUp()
{
    GameHarness::SetUp();
    // The bloom without the shaders the small file lacks.
    Substitute(obj::bloom_obj, "light_bloom_obj");
    Rebind("draw_bloom");
    // Log and flag outlive a single test, so what the last one left has to go before any object is
    // placed.
    g_log.clear();
    g_pause = false;
    // The controller comes before the board, which lays itself out for the controller's screen.
    PlaceLightController();
    Place(obj::event_manager_obj);
    Place(obj::board_obj);
    Place(obj::audio_obj);
    Place(obj::bloom_obj);
}

// To be called at the start of a test's frame, before blocks are set. State 10 is the one a line
// check starts from; the counters at 0 make the results of one pass readable as they are.
void ClearingGame::Prepare(ksl::Frame& c)
{
    const struct {
        const char* name;
        double value;
    } counters[] = {{"state", 10},      {"combo", 0},       {"turn_scored", 0}, {"turn_cleared", 0},
                    {"level", 0},       {"start_level", 0}, {"drop_timer", 0},  {"game_mode", 0}};
    for (const auto& k : counters) Set(game(), k.name, k.value);
    Set(game(), "score_log", ksl::ds_list_create(c));
    Set(game(), "score_recorded", false);
    // The position is held in built-in variables, which are set through their own call on the
    // instance and not with Set. The burst positions that tests expect are worked out from 100 and
    // 200.
    for (auto _ : ksl::With(c, board()))
        for (const auto& [name, at] : {std::pair{"x", 100}, {"y", 200}}) {
            Value position = at;
            Variable_SetBuiltin(c.selfInstance(), Variable_FindBuiltin(name), ARRAY_NO_INDEX, &position.v);
        }
    Set(board(), "frame_color", FlashLogger(c));
    // A song loaded, at its first section.
    Set(Value(obj::audio_obj), "song_section", 0);

    LogNeighbours(c, logEvents);
}

// Puts a logging method into the global variable that bears each script's name, so that calls
// through it land in the log. With events false, notify and the two stat scripts keep what they
// were bound to, for tests that need them to work.
void LogNeighbours(ksl::Frame& c, bool events)
{
    const auto bind = [&](const char* name, ScriptRoutine routine) {
        ksl::MemberRef(c.global().get(), Variable_GetSlotForName(name)) = c.method(routine);
    };
    bind("check_for_pause_gameplay", ksl_Script_cleartest_check_for_pause_gameplay);
    bind("advance_song_section", ksl_Script_cleartest_advance_song_section);
#define CLEARTEST_BIND(name) bind(#name, ksl_Script_cleartest_##name);
    CLEARTEST_BIND(pause_gameplay)
    CLEARTEST_BIND(update_timer)
    CLEARTEST_BIND(clear_particle_burst)
    CLEARTEST_BIND(combo_particle_burst)
    CLEARTEST_BIND(spawn_background_geometry)
    CLEARTEST_BIND(play_clear_audio)
    CLEARTEST_BIND(play_combo_audio)
    CLEARTEST_BIND(set_rumble)
    CLEARTEST_BIND(record_score)
    CLEARTEST_BIND(play_move_audio)
    CLEARTEST_BIND(play_drop_audio)
    CLEARTEST_BIND(movement_particle_burst)
    CLEARTEST_BIND(create_notification)
    if (events) {
        CLEARTEST_BIND(notify)
        CLEARTEST_BIND(increment_stat)
        CLEARTEST_BIND(update_stat)
    }
#undef CLEARTEST_BIND
}

Value FlashLogger(ksl::Frame& c) { return cleartest_FrameColor(c); }

// Reads rows such as "5:..1", which puts colour 1 at column 2 of row 5. The row number and the
// colon are required; the rows may come in any order. A '.' leaves the cell as it is, while a '0'
// empties it.
void ClearingGame::SetBlocks(ksl::Frame& c, std::initializer_list<const char*> rows)
{
    const Value grid = Get(board(), "grid");
    for (const char* row : rows) {
        const std::string text = row;
        const size_t colon = text.find(':');
        const int y = std::stoi(text.substr(0, colon));
        for (size_t x = 0; x + colon + 1 < text.size(); ++x) {
            const char cell = text[colon + 1 + x];
            if (cell >= '0' && cell <= '9') ksl::ds_grid_set(c, grid, int(x), y, cell - '0');
        }
    }
    // The whole grid is copied, so the two start the pass equal and anything a test wrote to
    // grid_copy earlier is lost.
    ksl::ds_grid_copy(c, Get(board(), "grid_copy"), grid);
}

std::string ClearingGame::Rows(ksl::Frame&, const char* grid) { return BoardText(grid); }

// Writes row 28 first and row 0 last, so the text stands the way the board does, eight characters
// a row. It takes the name of one of the board's grids and needs no frame.
std::string BoardText(const char* grid)
{
    const int index = ksl::MemberRef(obj::board_obj, Variable_GetSlotForName(grid)).i32();
    std::string out;
    for (int y = 28; y >= 0; --y) {
        for (int x = 0; x < 8; ++x) {
            Value cell;
            DsGrid_Get(&cell.v, index, x, y);
            const int v = cell.i32();
            // A cell has one character, so this suits values from 0 to 9; a mark of 100 has to be
            // read from the grid directly.
            out += v == 0 ? '.' : v == 5 ? '#' : char('0' + v);
        }
        out += '\n';
    }
    return out;
}

void ClearingGame::Pass(ksl::Frame& c)
{
    for (auto _ : ksl::With(c, game())) game_state_check_lines(c);
}

std::vector<std::string> ClearingGame::Calls(std::initializer_list<const char*> names) const { return LoggedCalls(names); }

// An empty list of names selects the whole log. The text before the bracket must equal the name in
// full, so asking for "notify" does not bring in a longer name that begins with it.
std::vector<std::string> LoggedCalls(std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const std::string& line : g_log) {
        bool wanted = names.size() == 0;
        for (const char* name : names) wanted = wanted || line.compare(0, line.find('('), name) == 0;
        if (wanted) out.push_back(line);
    }
    return out;
}

void ClearingGame::ClearCalls() { g_log.clear(); }
void ClearLoggedCalls() { g_log.clear(); }
void ClearingGame::SetPause(bool pause) { g_pause = pause; }

Value ClearingGame::GameStat(int slot) const { return Value(Get(game(), "game_stats"))[slot]; }

// Writes into the controller's own array, so the game code sees the new value on its next read.
void ClearingGame::SetGameStat(int slot, double value) const
{
    ksl::at(game(), v::game_stats)[slot] = value;
}

}  // namespace gametest
