// A new profile's name at the end of the list (no test for duplicates), and the list saved.
#include "game/scripts/save/save.h"

KSL_VAR(add_player_entry)

// (name)
KSL_SCRIPT_DECLARED(add_player_entry)
{
    ksl::ds_list_add(c, save::PlayerList(c), c.arg(0));
    save_players(c);
    return {};
}

KSL_GLOBAL_SCRIPT(add_player_entry)
{
    c.global()[v::add_player_entry] = c.method(ksl_Script_add_player_entry, c.self().get());
    return {};
}
