// Stand-ins of the game controller: game_obj holding what the persistence scripts read (no
// profile, empty data and settings, mode 0 and its save names, a game's counters, the impossible
// mode locked) and the method UpdateGameModeNames, which the language change calls;
// get_game_mode_name; check_impossible and enable_impossible; and
// standin_game_obj_add_scaffolding, the part of its Create that registers the game's unlockable
// entries.
#include "game/scripts/save/save.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

// Sets up a controller instance in Create and, in a separate script, registers its unlockable
// entries with a new manager. The mode number in game_mode indexes the save names and, once
// UpdateGameModeNames has run, the localized names, so both lists must keep the same order. The
// unlock and seen conditions become methods handed to the entries, and they read player_data or
// user_settings from game_obj at the time they are called. Create does not set localized, which
// must exist before the mode names are updated or a notification is shown.
KSL_VAR(UpdateGameModeNames)
KSL_VAR(game_mode_names)
KSL_VAR(localized)
KSL_VAR(mode_marathon)
KSL_VAR(mode_endless)
KSL_VAR(mode_intense)
KSL_VAR(mode_relaxed)
KSL_VAR(mode_rush)
KSL_VAR(mode_impossible)

// The six localized mode names, in game_mode_save_names' order.
KSL_SCRIPT(standin_game_obj_UpdateGameModeNames)
{
    const Value localized = c.self()[v::localized];
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    int i = 0;
    // The position in this list is the mode number: mode 4 takes its text from mode_rush, just as
    // kSaveNames[4] is "rush". Moving one entry here without the other would show one mode's name
    // for another.
    for (const ksl::Var* mode : {&v::mode_marathon, &v::mode_endless, &v::mode_intense, &v::mode_relaxed,
                                 &v::mode_rush, &v::mode_impossible})
        names[i++] = ksl::at(localized, *mode);
    c.self()[v::game_mode_names] = names;
    return {};
}

namespace {
constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
constexpr int kGameStatCount = 6;
}  // namespace

KSL_OBJECT_EVENT(standin_game_obj, Create, 0)
{
    // Undefined stands for no chosen profile, and the empty map below makes Stat return undefined
    // for each key until statistics are put in.
    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    c.self()[v::user_settings] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::game_mode] = 0;
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) names[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = names;
    c.self()[v::game_stats] = ksl::array_create(c, kGameStatCount, 0);
    c.self()[v::impossible] = false;
    // Bound to this instance, so that c.self() in UpdateGameModeNames is the controller even when
    // another object makes the call.
    c.self()[v::UpdateGameModeNames] = c.method(ksl_Script_standin_game_obj_UpdateGameModeNames, c.self().get());
}

STANDIN_NOT_IMPLEMENTED(check_impossible)
STANDIN_NOT_IMPLEMENTED(enable_impossible)

// The save name of the current mode.
KSL_SCRIPT(standin_get_game_mode_name)
{
    // Enters game_obj so that self is the controller, and returns from the first instance; with no
    // instance the loop body never runs and the result is undefined.
    for (auto _ : ksl::With(c, obj::game_obj)) {
        const Value names = c.self()[v::game_mode_save_names];
        // The mode is not range-checked here, so it must be 0 to 5; mode 2 gives "intense".
        return names[Value(c.self()[v::game_mode]).i32()];
    }
    return {};
}

KSL_GLOBAL_SCRIPT(standin_game_core)
{
    // Assigned without a check, replacing whatever the global held, whereas the two bindings below
    // leave an existing global alone.
    c.global()[v::get_game_mode_name] = c.method(ksl_Script_standin_get_game_mode_name, c.self().get());
    STANDIN_BIND(check_impossible);
    STANDIN_BIND(enable_impossible);
    return {};
}

KSL_VAR(create_notification)
KSL_VAR(Add)
KSL_VAR(new_mode_unlocked_notification)
KSL_VAR(notification_track_unlocked)
KSL_DECLARE_CONSTRUCTOR(ScaffoldEntry)
KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)

namespace {
// A statistic of the current profile; undefined when the profile has none.
Value Stat(ksl::Frame& c, const char* key)
{
    return ksl::ds_map_find_value(c, ksl::at(Value(obj::game_obj), v::player_data), key);
}
// Takes the variable that names the text, not the text itself, so the wording is looked up in the
// current language at the moment of the call.
void Notify(ksl::Frame& c, const ksl::Var& text)
{
    const Value localized = ksl::at(Value(obj::game_obj), v::localized);
    ksl::call(c, c.global()[v::create_notification], ksl::at(localized, text));
}
}  // namespace

// The test is pasted behind the lookup, operator included: relaxed_unlocked becomes Stat(c,
// "games_played") > Value(0).
#define STANDIN_STAT_CONDITION(name, key, test) \
    KSL_SCRIPT(standin_game_obj_##name) { return Stat(c, key) test; }
// The mode thresholds are strict, so rush, with > 2, stays locked at 2 games played and opens at
// 3. The sound packs use >=, so a score of exactly 1000000 is enough for the first.
STANDIN_STAT_CONDITION(relaxed_unlocked, "games_played", > Value(0))
STANDIN_STAT_CONDITION(relaxed_seen, "games_played_relaxed", > Value(0))
STANDIN_STAT_CONDITION(rush_unlocked, "games_played", > Value(2))
STANDIN_STAT_CONDITION(rush_seen, "games_played_rush", > Value(0))
STANDIN_STAT_CONDITION(endless_unlocked, "completed_marathon", > Value(0))
STANDIN_STAT_CONDITION(endless_seen, "games_played_endless", > Value(0))
STANDIN_STAT_CONDITION(intense_unlocked, "completed_marathon", > Value(2))
STANDIN_STAT_CONDITION(intense_seen, "games_played_intense", > Value(0))
STANDIN_STAT_CONDITION(impossible_seen, "games_played_impossible", > Value(0))
STANDIN_STAT_CONDITION(summershower_unlocked, "scored", >= Value(1000000))
STANDIN_STAT_CONDITION(dissolve_unlocked, "scored", >= Value(2000000))
STANDIN_STAT_CONDITION(quasar_unlocked, "scored", >= Value(4000000))
#undef STANDIN_STAT_CONDITION

KSL_SCRIPT(standin_game_obj_impossible_unlocked)
{
    constexpr int kImpossibleSetting = 16;
    // Returns the setting itself rather than a comparison. Create leaves user_settings empty, so
    // it must be filled up to index 16 before this runs.
    return Value(ksl::at(Value(obj::game_obj), v::user_settings))[kImpossibleSetting];
}
KSL_SCRIPT(standin_game_obj_mode_unlocked_notification)
{
    Notify(c, v::new_mode_unlocked_notification);
    return {};
}
KSL_SCRIPT(standin_game_obj_track_unlocked_notification)
{
    Notify(c, v::notification_track_unlocked);
    return {};
}

// Run with game_obj as self: scaffolding becomes a new ScaffoldManager holding the game's nine
// entries, in registration order.
KSL_SCRIPT(standin_game_obj_add_scaffolding)
{
    const Value manager = ScaffoldManager(c);
    c.self()[v::scaffolding] = manager;
    // No self is passed along, which works because the conditions and notifications reach game_obj
    // by name.
    auto fn = [&](ScriptRoutine routine) { return c.method(routine); };
    const Value mode = fn(ksl_Script_standin_game_obj_mode_unlocked_notification);
    const Value track = fn(ksl_Script_standin_game_obj_track_unlocked_notification);
    // A braced list is evaluated left to right, so the entries are also constructed in this order.
    // Marathon gets no condition or notification, and the sound packs have no seen condition.
    const Value entries[] = {
        ScaffoldEntry(c, "marathon", 3),
        ScaffoldEntry(c, "relaxed", 1, fn(ksl_Script_standin_game_obj_relaxed_unlocked), mode,
                      fn(ksl_Script_standin_game_obj_relaxed_seen)),
        ScaffoldEntry(c, "rush", 1, fn(ksl_Script_standin_game_obj_rush_unlocked), mode,
                      fn(ksl_Script_standin_game_obj_rush_seen)),
        ScaffoldEntry(c, "endless", 1, fn(ksl_Script_standin_game_obj_endless_unlocked), mode,
                      fn(ksl_Script_standin_game_obj_endless_seen)),
        ScaffoldEntry(c, "intense", 1, fn(ksl_Script_standin_game_obj_intense_unlocked), mode,
                      fn(ksl_Script_standin_game_obj_intense_seen)),
        ScaffoldEntry(c, "impossible", 0, fn(ksl_Script_standin_game_obj_impossible_unlocked), mode,
                      fn(ksl_Script_standin_game_obj_impossible_seen)),
        ScaffoldEntry(c, "soundpack_summershower", 1, fn(ksl_Script_standin_game_obj_summershower_unlocked), track),
        ScaffoldEntry(c, "soundpack_dissolve", 1, fn(ksl_Script_standin_game_obj_dissolve_unlocked), track),
        ScaffoldEntry(c, "soundpack_quasar", 1, fn(ksl_Script_standin_game_obj_quasar_unlocked), track),
    };
    for (const Value& entry : entries) ksl::callMember(c, manager, v::Add, entry);
    return {};
}
