// Makes a profile current: finishes an interrupted save, loads or creates its settings and its
// signed save, recomputes the unlocks, rebuilds the menus and records the choice in the list.
#include "game/data/SettingSlots.h"
#include "game/scripts/save/profiles.h"

using ksl::Value;

KSL_VAR(select_player)
KSL_VAR(Reset)

namespace {

// A ".temp" copy left by an interrupted save becomes the save; the save before it the backup.
void PromoteTemp(ksl::Frame& c, const Value& file)
{
    const Value temp = file + ".temp", backup = file + ".backup";
    if (!ksl::file_exists(c, temp)) return;
    if (ksl::file_exists(c, backup)) ksl::file_delete(c, backup);
    if (ksl::file_exists(c, file)) ksl::file_rename(c, file, backup);
    if (ksl::file_exists(c, temp)) ksl::file_rename(c, temp, file);
}
}  // namespace

// (name); run on the menu object.
KSL_SCRIPT_DECLARED(select_player)
{
    const Value name = c.arg(0);
    save::Controller(v::current_player) = name;
    ksl::ds_map_set(c, save::Controller(v::profile_map), "current_player", name);
    const Value file = save::SavePath(c, name);
    const Value old = save::Controller(v::player_data);
    if (!old.isUndefined() && ksl::ds_exists(c, old, save::kDsMap)) ksl::ds_map_destroy(c, old);

    PromoteTemp(c, file);
    file_restore(c, file);
    if (ksl::file_exists(c, file)) {
        load_settings(c);
    } else {
        create_savefile(c, file);
        save::Controller(v::user_settings) = ksl::CallNamed<"@@NewKSLArray@@">(c);
        load_settings(c);
        save_settings(c);
        get_set_setting(c, setting::tutorial, true);
    }
    save::SwapAndApplyPalette(c);
    save::CallGlobal(c, v::create_settings_menu);

    const Value data = verify_savefile(c);
    if (data.isUndefined()) {
        // The empty save just written and the data in memory agree, so later reads find a live map.
        create_savefile(c, file);
        save::Controller(v::player_data) = ksl::ds_map_create(c);
    } else {
        save::Controller(v::player_data) = data;
    }
    update_save_version(c);

    save::Controller(v::impossible) = false;
    if (static_cast<bool>(save::CallGlobal(c, v::check_impossible))) save::CallGlobal(c, v::enable_impossible);
    ksl::callMember(c, save::Controller(v::scaffolding), v::Reset);
    save::CallGlobal(c, v::create_game_mode_menu);
    save::ShowPage(c, page::main_menu);
    save_players(c);
    save::CallGlobal(c, v::create_main_menu);
    save::CallGlobal(c, v::create_settings_menu);
    return {};
}

KSL_GLOBAL_SCRIPT(select_player)
{
    // Unbound: it runs on its caller, the menu object whose page it sets.
    c.global()[v::select_player] = c.method(ksl_Script_select_player);
    return {};
}
