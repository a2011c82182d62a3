// Play time, and how far the running game has gone towards its mode's goal: the progress and
// its three intensity levels, which the board's effects grow with.
#include <algorithm>
#include <cmath>

#include "game/data/GameStats.h"
#include "game/scripts/game/flow.h"

using ksl::Value;
using game::CallGlobal;

KSL_VAR(update_timer)
KSL_VAR(get_game_progress)
KSL_VAR(get_game_intensity)
KSL_VAR(game_stats)
KSL_VAR(increment_stat)
KSL_VAR(get_game_mode_name)

namespace {
constexpr int kRushMode = 4;
constexpr double kRushGoalMs = 120000;
// Blocks cleared to the goal, by mode; the modes not listed (and rush's fallback) use 450.
constexpr double kClearGoal = 450, kLongClearGoal = 900;
constexpr int kLongModes[] = {1, 3};
constexpr int kTopIntensity = 2;
}  // namespace

// Adds the time since the last call to the game's play time and to the profile's play-time
// totals. Called once by each play step that does not pause.
KSL_SCRIPT(update_timer)
{
    const Value elapsed = flow::CurrentTime(c) - Value(game::Controller(v::last_time));
    game::Controller(v::game_stats)[stats::play_time] += elapsed;
    CallGlobal(c, v::increment_stat, "time_played", elapsed);
    CallGlobal(c, v::increment_stat, Value("time_played_") + CallGlobal(c, v::get_game_mode_name), elapsed);
    game::Controller(v::last_time) = flow::CurrentTime(c);
    return {};
}

KSL_SCRIPT(get_game_progress)
{
    const Value mode = game::Controller(v::game_mode);
    const Value stats = game::Controller(v::game_stats);
    if (mode == Value(kRushMode)) return stats[stats::play_time] / Value(kRushGoalMs);
    for (const int longMode : kLongModes)
        if (mode == Value(longMode)) return stats[stats::cleared] / Value(kLongClearGoal);
    return stats[stats::cleared] / Value(kClearGoal);
}

KSL_SCRIPT(get_game_intensity)
{
    const double levels = std::floor(3 * get_game_progress(c).real());
    return std::clamp(levels, 0.0, double(kTopIntensity));
}

KSL_GLOBAL_SCRIPT(play_timer)
{
    c.global()[v::update_timer] = c.method(ksl_Script_update_timer, c.self().get());
    c.global()[v::get_game_progress] = c.method(ksl_Script_get_game_progress, c.self().get());
    c.global()[v::get_game_intensity] = c.method(ksl_Script_get_game_intensity, c.self().get());
    return {};
}
