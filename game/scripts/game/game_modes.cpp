// The current game mode: choosing it, and its save name, which keys the mode's statistics and
// high scores.
#include "game/data/MenuPages.h"
#include "game/scripts/game/game.h"

using ksl::Value;

KSL_VAR(set_game_mode)
KSL_VAR(get_game_mode_name)
KSL_VAR(page)

// (mode): the mode for every following game; the menu goes on to the music selection.
KSL_SCRIPT(set_game_mode)
{
    game::Controller(v::game_mode) = c.arg(0);
    ksl::at(Value(obj::menu_obj), v::page) = page::music_select;
    return {};
}

KSL_SCRIPT(get_game_mode_name)
{
    const Value names = game::Controller(v::game_mode_save_names);
    return names[Value(game::Controller(v::game_mode)).i32()];
}

KSL_GLOBAL_SCRIPT(game_modes)
{
    c.global()[v::set_game_mode] = c.method(ksl_Script_set_game_mode, c.self().get());
    c.global()[v::get_game_mode_name] = c.method(ksl_Script_get_game_mode_name, c.self().get());
    return {};
}
