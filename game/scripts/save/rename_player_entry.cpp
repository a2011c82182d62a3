// A profile's new name: its data and settings written under the new file-safe name before the
// old files go (so a crash in between never leaves the profile only in memory), the list entry
// replaced in place, the new name selected.
#include "game/scripts/save/profiles.h"

using ksl::Value;

KSL_VAR(rename_player_entry)

// (old name, new name); run on the menu object.
KSL_SCRIPT(rename_player_entry)
{
    const Value oldName = c.arg(0), newName = c.arg(1);
    const Value list = save::PlayerList(c);
    select_player(c, oldName);
    if (oldName.isString() && newName.isString() && oldName.str() == newName.str()) return {};
    save::Controller(v::current_player) = newName;
    if (!(format_player_name(c, oldName) == format_player_name(c, newName))) {
        save_score(c);
        save_settings(c);
        delete_player_files(c, oldName);
    }
    const Value index = ksl::ds_list_find_index(c, list, oldName);
    if (index == Value(-1)) ksl::ds_list_add(c, list, newName);
    else ksl::ds_list_replace(c, list, index, newName);
    save_players(c);
    save::CallGlobal(c, v::refresh_profile_menus);
    select_player(c, newName);
    return {};
}

KSL_GLOBAL_SCRIPT(rename_player_entry)
{
    // Unbound: it runs on its caller, the menu object whose page it sets.
    c.global()[v::rename_player_entry] = c.method(ksl_Script_rename_player_entry);
    return {};
}
