// A profile deleted: its files, then its list entry, then another profile selected (a new "P1"
// when none is left) and the profile-select page shown.
#include "game/scripts/save/profiles.h"

using ksl::Value;

KSL_VAR(delete_player_data)

// (name); run on the menu object.
KSL_SCRIPT(delete_player_data)
{
    const Value name = c.arg(0);
    delete_player_files(c, name);
    const Value list = save::PlayerList(c);
    const Value index = ksl::ds_list_find_index(c, list, name);
    if (!(index == Value(-1))) ksl::ds_list_delete(c, list, index);
    save_players(c);
    save::Controller(v::current_player) = Value();
    load_last_profile(c);
    load_settings(c);
    save_settings(c);
    save::SwapAndApplyPalette(c);
    save::CallGlobal(c, v::refresh_profile_menus);
    save::ShowPage(c, page::player_select);
    return {};
}

KSL_GLOBAL_SCRIPT(delete_player_data)
{
    // Unbound: it runs on its caller, the menu object whose page it sets.
    c.global()[v::delete_player_data] = c.method(ksl_Script_delete_player_data);
    return {};
}
