// The hidden impossible mode: available after an intense best of 4,000,000, once recorded in
// the profile's setting 16, or to one profile name.
#include "game/data/SettingSlots.h"
#include "game/scripts/game/game.h"

using ksl::Value;

KSL_VAR(check_impossible)
KSL_VAR(enable_impossible)
KSL_VAR(check_unlock_impossible)
KSL_VAR(get_highscore)
KSL_VAR(save_settings)
KSL_VAR(create_notification)
KSL_VAR(create_game_mode_menu)
KSL_VAR(notification_impossible_unlock)
KSL_VAR(SetState)

namespace {
constexpr int kIntenseMode = 2;
constexpr double kUnlockScore = 4000000;

bool SettingOn() { return bool(Value(game::Controller(v::user_settings)[setting::impossible])); }
}  // namespace

KSL_SCRIPT(check_impossible)
{
    // get_highscore answers -1 without a list and undefined for an empty one: neither reaches.
    const Value best = game::CallGlobal(c, v::get_highscore, kIntenseMode);
    if (!best.isUndefined() && best >= Value(kUnlockScore)) return true;
    if (SettingOn()) return true;
    // Exactly this name, case and all.
    const Value player = game::Controller(v::current_player);
    return player.isString() && player.str() == "tulvenmarbock";
}

KSL_SCRIPT(enable_impossible)
{
    const Value scaffolding = game::Controller(v::scaffolding);
    ksl::callMember(c, scaffolding, v::SetState, "impossible", 3);
    if (!SettingOn()) {
        // The first time for this profile: announced, recorded, and marked new.
        game::CallGlobal(c, v::create_notification,
                         ksl::at(Value(game::Controller(v::localized)), v::notification_impossible_unlock));
        game::Controller(v::user_settings)[setting::impossible] = true;
        ksl::callMember(c, scaffolding, v::SetState, "impossible", 2);
        game::CallGlobal(c, v::save_settings);
    }
    game::Controller(v::impossible) = true;
    game::CallGlobal(c, v::create_game_mode_menu);
    return {};
}

KSL_SCRIPT(check_unlock_impossible)
{
    if (!SettingOn() && bool(game::CallGlobal(c, v::check_impossible))) game::CallGlobal(c, v::enable_impossible);
    return {};
}

KSL_GLOBAL_SCRIPT(impossible_scripts)
{
    c.global()[v::check_impossible] = c.method(ksl_Script_check_impossible, c.self().get());
    c.global()[v::enable_impossible] = c.method(ksl_Script_enable_impossible, c.self().get());
    c.global()[v::check_unlock_impossible] = c.method(ksl_Script_check_unlock_impossible, c.self().get());
    return {};
}
