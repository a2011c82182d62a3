// The game controller without its start-up, for tests of the scripts that only read and write
// its variables: no profile, empty data and settings, mode 0 and its save names, a game's
// counters, the impossible mode locked, the method UpdateGameModeNames, rumble on, and every
// frame's delta_t.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(current_player)
KSL_VAR(player_data)
KSL_VAR(user_settings)
KSL_VAR(game_mode)
KSL_VAR(game_mode_save_names)
KSL_VAR(game_stats)
KSL_VAR(impossible)
KSL_VAR(UpdateGameModeNames)
KSL_VAR(delta_t)
KSL_DECLARE_SCRIPT(UpdateGameModeNames)

KSL_OBJECT_EVENT(light_game_obj, Create, 0)
{
    constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
    constexpr int kGameStatCount = 8;
    constexpr int kRumbleSetting = 13;
    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    Value settings = ksl::CallNamed<"@@NewKSLArray@@">(c);
    settings[kRumbleSetting] = true;
    c.self()[v::user_settings] = settings;
    c.self()[v::delta_t] = 1 / 60.0;
    c.self()[v::game_mode] = 0;
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) names[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = names;
    c.self()[v::game_stats] = ksl::array_create(c, kGameStatCount, 0);
    c.self()[v::impossible] = false;
    c.self()[v::UpdateGameModeNames] = c.method(ksl_Script_UpdateGameModeNames, c.self().get());
}

KSL_OBJECT_EVENT(light_game_obj, Step, 1)
{
    c.self()[v::delta_t] = game::BuiltinVariable(c, "delta_time").real() / 1000000;
}
