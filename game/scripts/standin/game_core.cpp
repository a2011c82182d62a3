// Stand-in of the game core's controller: game_obj holding what the persistence scripts read
// (no profile, empty data and settings, mode 0 and its save names, a game's counters), and
// get_game_mode_name.
#include "game/scripts/save/save.h"

using ksl::Value;

namespace {
constexpr const char* kSaveNames[] = {"marathon", "endless", "intense", "relaxed", "rush", "impossible"};
constexpr int kGameStatCount = 6;
}  // namespace

KSL_OBJECT_EVENT(standin_game_obj, Create, 0)
{
    c.self()[v::current_player] = Value();
    c.self()[v::player_data] = ksl::ds_map_create(c);
    c.self()[v::user_settings] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    c.self()[v::game_mode] = 0;
    Value names = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kSaveNames)); ++i) names[i] = kSaveNames[i];
    c.self()[v::game_mode_save_names] = names;
    c.self()[v::game_stats] = ksl::array_create(c, kGameStatCount, 0);
}

// The save name of the current mode.
KSL_SCRIPT(standin_get_game_mode_name)
{
    for (auto _ : ksl::With(c, obj::game_obj)) {
        const Value names = c.self()[v::game_mode_save_names];
        return names[Value(c.self()[v::game_mode]).i32()];
    }
    return {};
}

KSL_GLOBAL_SCRIPT(standin_game_core)
{
    c.global()[v::get_game_mode_name] = c.method(ksl_Script_standin_get_game_mode_name, c.self().get());
    return {};
}
