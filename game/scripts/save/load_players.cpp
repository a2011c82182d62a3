// The profile list "profiles/profiles.json": reading it (a damaged list falls back to its
// backup, else to an empty list, and is kept as ".invalid"), writing it, and selecting the
// last used profile when the title page is left.
#include "game/scripts/save/profiles.h"

using ksl::Value;

KSL_VAR(load_players)
KSL_VAR(save_players)
KSL_VAR(load_last_profile)

namespace {
constexpr char kDefaultPlayer[] = "P1";

Value ListFile(ksl::Frame& c)
{
    const Value folder = save::ProfilesFolder(c);
    if (!ksl::directory_exists(c, folder)) ksl::directory_create(c, folder);
    return folder + "profiles.json";
}

// The list the file holds: a map with "player_list"; undefined (nothing left over) otherwise.
Value ReadList(ksl::Frame& c, const Value& path)
{
    const Value text = load_file_buffer(c, path);
    if (!text.isString()) return {};
    const Value map = ksl::json_decode(c, text);
    if (!ksl::ds_exists(c, map, save::kDsMap)) return {};
    if (ksl::ds_map_exists(c, map, "player_list")) return map;
    ksl::ds_map_destroy(c, map);
    return {};
}

Value EmptyList(ksl::Frame& c)
{
    const Value map = ksl::ds_map_create(c);
    ksl::ds_map_add_list(c, map, "player_list", ksl::ds_list_create(c));
    return map;
}
}  // namespace

KSL_SCRIPT_DECLARED(load_players)
{
    const Value path = ListFile(c);
    file_restore(c, path);
    if (!ksl::file_exists(c, path)) return EmptyList(c);
    Value list = ReadList(c, path);
    if (!list.isUndefined()) return list;

    const Value invalid = path + ".invalid", backup = path + ".backup";
    if (ksl::file_exists(c, invalid)) ksl::file_delete(c, invalid);
    ksl::file_rename(c, path, invalid);
    if (ksl::file_exists(c, backup)) {
        list = ReadList(c, backup);
        if (!list.isUndefined()) {
            ksl::file_copy(c, backup, path);
            return list;
        }
    }
    return EmptyList(c);
}

KSL_SCRIPT_DECLARED(save_players)
{
    file_save_and_backup(c, ListFile(c), ksl::json_encode(c, save::Controller(v::profile_map)));
    return {};
}

// Run on the menu object.
KSL_SCRIPT_DECLARED(load_last_profile)
{
    if (Value(save::Controller(v::current_player)).isUndefined()) {
        const Value map = save::Controller(v::profile_map), list = save::PlayerList(c);
        if (ksl::ds_map_exists(c, map, "current_player"))
            save::Controller(v::current_player) = ksl::ds_map_find_value(c, map, "current_player");
        const Value current = save::Controller(v::current_player);
        if (!(ksl::ds_list_size(c, list) > Value(0))) {
            add_player_entry(c, kDefaultPlayer);
            select_player(c, kDefaultPlayer);
        } else if (current.isUndefined() || ksl::ds_list_find_index(c, list, current) == Value(-1)) {
            select_player(c, ksl::ds_list_find_value(c, list, 0));
        } else {
            select_player(c, current);
        }
    }
    save::CallGlobal(c, v::refresh_profile_menus);
    save::CallGlobal(c, v::create_main_menu);
    return {};
}

KSL_GLOBAL_SCRIPT(load_players)
{
    c.global()[v::load_players] = c.method(ksl_Script_load_players, c.self().get());
    c.global()[v::save_players] = c.method(ksl_Script_save_players, c.self().get());
    // Unbound: it runs on its caller, the menu object whose page it sets.
    c.global()[v::load_last_profile] = c.method(ksl_Script_load_last_profile);
    return {};
}
