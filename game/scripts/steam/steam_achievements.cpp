// The eighteen achievements: six checks listening on the event bus, each asking the gate to
// unlock what the event earns. Steam's record is the only memory, so a check may run again.
#include "game/data/GameStats.h"
#include "game/scripts/steam/steam.h"

using ksl::Value;

namespace {
constexpr int kMarathon = 0, kEndless = 1, kIntense = 2, kImpossible = 5;

struct Threshold {
    double at;
    const char* id;
};

void Unlock(ksl::Frame& c, const char* id) { steamgame::CallGlobal(c, v::steam_get_set_achievement, id); }

// Each threshold tested on its own, in order.
template <size_t N>
void UnlockReached(ksl::Frame& c, const Value& value, const Threshold (&thresholds)[N])
{
    for (const Threshold& t : thresholds)
        if (value >= Value(t.at)) Unlock(c, t.id);
}
}  // namespace

// (id): unlocked when Steam is up, its statistics are in, the overlay is on and the
// achievement is still locked.
KSL_SCRIPT(steam_get_set_achievement)
{
    const Value id = c.arg(0);
    auto enabled = steamgame::SteamObject(v::steam_enabled);
    enabled = Value(false);
    if (bool(ksl::steam_initialised(c)) && bool(ksl::steam_stats_ready(c)) && bool(ksl::steam_is_overlay_enabled(c)))
        enabled = Value(true);
    if (bool(Value(steamgame::SteamObject(v::steam_enabled))) && !bool(ksl::steam_get_achievement(c, id)))
        ksl::steam_set_achievement(c, id);
    return {};
}

// (mode, time, score)
KSL_SCRIPT(achievement_check_finish_marathon)
{
    const Value mode = c.arg(0), time = c.arg(1);
    if (mode == Value(kMarathon))
        Unlock(c, "FINISH_MARATHON");
    else if (mode == Value(kIntense))
        Unlock(c, "FINISH_INTENSE");
    else if (mode == Value(kImpossible))
        Unlock(c, "FINISH_IMPOSSIBLE");
    if (time < Value(240000)) Unlock(c, "UNDER_4");
    if (time < Value(300000)) Unlock(c, "UNDER_5");
    return {};
}

KSL_SCRIPT(achievement_check_time)
{
    if (!(Value(game::Controller(v::game_mode)) == Value(kEndless))) return {};
    static constexpr Threshold kPlayTime[] = {{1800000, "ENDLESS_30"}, {1200000, "ENDLESS_20"}, {600000, "ENDLESS_10"}};
    UnlockReached(c, Value(game::Controller(v::game_stats))[stats::play_time], kPlayTime);
    return {};
}

// (combo, points of the turn)
KSL_SCRIPT(achievement_check_combo)
{
    static constexpr Threshold kCombo[] = {{10, "COMBO_10"}, {5, "COMBO_5"}};
    UnlockReached(c, c.arg(0), kCombo);
    return {};
}

// (mode, score)
KSL_SCRIPT(achievement_check_scored)
{
    const Value mode = c.arg(0), score = c.arg(1);
    static constexpr Threshold kMarathonScore[] = {
        {2000000, "MARATHON_2_MILLION"}, {1000000, "MARATHON_1_MILLION"}, {500000, "MARATHON_HALF_MILLION"}};
    static constexpr Threshold kIntenseScore[] = {
        {4000000, "INTENSE_4_MILLION"}, {3000000, "INTENSE_3_MILLION"}, {2000000, "INTENSE_2_MILLION"}};
    if (mode == Value(kMarathon))
        UnlockReached(c, score, kMarathonScore);
    else if (mode == Value(kIntense))
        UnlockReached(c, score, kIntenseScore);
    return {};
}

// (blocks cleared)
KSL_SCRIPT(achievement_check_boardlock)
{
    if (c.arg(0) == Value(0)) Unlock(c, "BOARD_LOCK");
    return {};
}

KSL_SCRIPT(achievement_check_perfect_clear)
{
    Unlock(c, "PERFECT_CLEAR");
    return {};
}

KSL_GLOBAL_SCRIPT(steam_achievements)
{
    steamgame::Bind(c, v::steam_get_set_achievement, ksl_Script_steam_get_set_achievement);
    steamgame::Bind(c, v::achievement_check_finish_marathon, ksl_Script_achievement_check_finish_marathon);
    steamgame::Bind(c, v::achievement_check_time, ksl_Script_achievement_check_time);
    steamgame::Bind(c, v::achievement_check_combo, ksl_Script_achievement_check_combo);
    steamgame::Bind(c, v::achievement_check_scored, ksl_Script_achievement_check_scored);
    steamgame::Bind(c, v::achievement_check_boardlock, ksl_Script_achievement_check_boardlock);
    steamgame::Bind(c, v::achievement_check_perfect_clear, ksl_Script_achievement_check_perfect_clear);
    return {};
}
