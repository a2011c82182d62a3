// The game controller without its start-up, for tests of the scripts that only read and write
// its variables: no profile, empty data and settings, mode 0 and its save names, a game's
// counters, the impossible mode locked, and the method UpdateGameModeNames.
#include "game/data/Resources.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(current_player)
KSL_VAR(player_data)
KSL_VAR(user_settings)
KSL_VAR(game_mode)
KSL_VAR(game_mode_save_names)
KSL_VAR(game_stats)
KSL_VAR(impossible)
KSL_VAR(UpdateGameModeNames)
KSL_DECLARE_SCRIPT(UpdateGameModeNames)

KSL_OBJECT_EVENT(light_game_obj, Create, 0)
{
    constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
    constexpr int kGameStatCount = 8;
    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    c.self()[v::user_settings] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::game_mode] = 0;
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) names[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = names;
    c.self()[v::game_stats] = ksl::array_create(c, kGameStatCount, 0);
    c.self()[v::impossible] = false;
    c.self()[v::UpdateGameModeNames] = c.method(ksl_Script_UpdateGameModeNames, c.self().get());
}
