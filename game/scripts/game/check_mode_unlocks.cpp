#include "game/scripts/game/game.h"

KSL_VAR(check_mode_unlocks)
KSL_VAR(check_unlock_impossible)
KSL_VAR(create_game_mode_menu)
KSL_VAR(Update)

// The controller's "game_end" listener: the impossible mode first (its own unlock marks the
// entry new, so the entry's action does not notify twice), then every entry, then the mode page
// where one is showing.
KSL_SCRIPT(check_mode_unlocks)
{
    game::CallGlobal(c, v::check_unlock_impossible);
    ksl::callMember(c, game::Controller(v::scaffolding), v::Update);
    if (ksl::instance_exists(c, obj::menu_obj)) game::CallGlobal(c, v::create_game_mode_menu);
    return {};
}

KSL_GLOBAL_SCRIPT(check_mode_unlocks)
{
    c.global()[v::check_mode_unlocks] = c.method(ksl_Script_check_mode_unlocks, c.self().get());
    return {};
}
