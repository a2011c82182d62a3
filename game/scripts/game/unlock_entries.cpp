// The nine unlock entries of the controller's scaffolding manager: which modes and sound packs
// the player may choose, when one counts as new and which notification announces it.
#include "game/data/SettingSlots.h"
#include "game/scripts/game/game.h"

using ksl::Value;

KSL_VAR(create_notification)
KSL_VAR(Add)
KSL_VAR(new_mode_unlocked_notification)
KSL_VAR(notification_track_unlocked)
KSL_DECLARE_CONSTRUCTOR(ScaffoldEntry)
KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)

namespace {

// A statistic of the current profile; undefined (below every threshold) when it has none.
Value Stat(ksl::Frame& c, const char* key)
{
    return ksl::ds_map_find_value(c, game::Controller(v::player_data), key);
}
void Notify(ksl::Frame& c, const ksl::Var& text)
{
    const Value localized = game::Controller(v::localized);
    game::CallGlobal(c, v::create_notification, ksl::at(localized, text));
}
}  // namespace

#define PRISMVALE_STAT_CONDITION(name, key, test) \
    KSL_SCRIPT(unlock_##name) { return Stat(c, key) test ? 1 : 0; }
PRISMVALE_STAT_CONDITION(relaxed_unlocked, "games_played", > Value(0))
PRISMVALE_STAT_CONDITION(relaxed_seen, "games_played_relaxed", > Value(0))
PRISMVALE_STAT_CONDITION(rush_unlocked, "games_played", > Value(2))
PRISMVALE_STAT_CONDITION(rush_seen, "games_played_rush", > Value(0))
PRISMVALE_STAT_CONDITION(endless_unlocked, "completed_marathon", > Value(0))
PRISMVALE_STAT_CONDITION(endless_seen, "games_played_endless", > Value(0))
PRISMVALE_STAT_CONDITION(intense_unlocked, "completed_marathon", > Value(2))
PRISMVALE_STAT_CONDITION(intense_seen, "games_played_intense", > Value(0))
PRISMVALE_STAT_CONDITION(impossible_seen, "games_played_impossible", > Value(0))
PRISMVALE_STAT_CONDITION(summershower_unlocked, "scored", >= Value(1000000))
PRISMVALE_STAT_CONDITION(dissolve_unlocked, "scored", >= Value(2000000))
PRISMVALE_STAT_CONDITION(quasar_unlocked, "scored", >= Value(4000000))
#undef PRISMVALE_STAT_CONDITION

// The stored setting, unchanged.
KSL_SCRIPT(unlock_impossible_unlocked)
{
    return Value(game::Controller(v::user_settings))[setting::impossible];
}
KSL_SCRIPT(unlock_mode_notification)
{
    Notify(c, v::new_mode_unlocked_notification);
    return {};
}
KSL_SCRIPT(unlock_track_notification)
{
    Notify(c, v::notification_track_unlocked);
    return {};
}

// With game_obj as self: scaffolding becomes a new manager holding the nine entries in order.
// Each entry's Init runs as it is made, against whatever profile data the controller holds.
KSL_SCRIPT_DECLARED(add_unlock_entries)
{
    const Value manager = ScaffoldManager(c);
    c.self()[v::scaffolding] = manager;
    auto fn = [&](ScriptRoutine routine) { return c.method(routine); };
    const Value mode = fn(ksl_Script_unlock_mode_notification);
    const Value track = fn(ksl_Script_unlock_track_notification);
    const Value entries[] = {
        ScaffoldEntry(c, "marathon", 3),
        ScaffoldEntry(c, "relaxed", 1, fn(ksl_Script_unlock_relaxed_unlocked), mode, fn(ksl_Script_unlock_relaxed_seen)),
        ScaffoldEntry(c, "rush", 1, fn(ksl_Script_unlock_rush_unlocked), mode, fn(ksl_Script_unlock_rush_seen)),
        ScaffoldEntry(c, "endless", 1, fn(ksl_Script_unlock_endless_unlocked), mode, fn(ksl_Script_unlock_endless_seen)),
        ScaffoldEntry(c, "intense", 1, fn(ksl_Script_unlock_intense_unlocked), mode, fn(ksl_Script_unlock_intense_seen)),
        ScaffoldEntry(c, "impossible", 0, fn(ksl_Script_unlock_impossible_unlocked), mode,
                      fn(ksl_Script_unlock_impossible_seen)),
        ScaffoldEntry(c, "soundpack_summershower", 1, fn(ksl_Script_unlock_summershower_unlocked), track),
        ScaffoldEntry(c, "soundpack_dissolve", 1, fn(ksl_Script_unlock_dissolve_unlocked), track),
        ScaffoldEntry(c, "soundpack_quasar", 1, fn(ksl_Script_unlock_quasar_unlocked), track),
    };
    for (const Value& entry : entries) ksl::callMember(c, manager, v::Add, entry);
    return {};
}
