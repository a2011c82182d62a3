// The profile list "profiles/profiles.json": reading it (a damaged list falls back to its
// backup, else is rebuilt from the profiles' save files found, and is kept as ".invalid"),
// writing it, and selecting the last used profile when the title page is left.
#include <set>
#include <string>

#include "game/scripts/save/file_checks.h"
#include "game/scripts/save/profiles.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_players)
KSL_VAR(save_players)
KSL_VAR(load_last_profile)

namespace {
constexpr char kDefaultPlayer[] = "P1";
constexpr char kWhat[] = "Profile list";

Value ListFile(ksl::Frame& c)
{
    const Value folder = save::ProfilesFolder(c);
    if (!ksl::directory_exists(c, folder)) ksl::directory_create(c, folder);
    return folder + "profiles.json";
}

Value EmptyList(ksl::Frame& c)
{
    const Value map = ksl::ds_map_create(c);
    ksl::ds_map_add_list(c, map, "player_list", ksl::ds_list_create(c));
    return map;
}

// The stems of the folder's files that end in the suffix.
void StemsOf(ksl::Frame& c, const Value& folder, const std::string& suffix, std::set<std::string>& stems)
{
    for (Value name = ksl::file_find_first(c, folder + "*" + suffix, 0); !(name == Value(""));
         name = ksl::file_find_next(c)) {
        const std::string file = name.str();
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            stems.insert(file.substr(0, file.size() - suffix.size()));
    }
    ksl::file_find_close(c);
}

// A list of the profiles whose save files (or their backups) lie in the folder, in the order
// of their file names.
Value RebuildList(ksl::Frame& c, int* found)
{
    const Value folder = save::ProfilesFolder(c);
    std::set<std::string> stems;
    for (const char* suffix : {".sav", ".sav.backup", ".sav.temp"}) StemsOf(c, folder, suffix, stems);
    const Value map = EmptyList(c), list = save::PlayerList(c, map);
    *found = 0;
    for (const std::string& stem : stems) {
        const Value name = save::NameOfFileStem(stem);
        if (!(format_player_name(c, name) == Value(stem))) continue;
        ksl::ds_list_add(c, list, name);
        ++*found;
    }
    return map;
}
}  // namespace

KSL_SCRIPT_DECLARED(load_players)
{
    const Value path = ListFile(c), backup = path + ".backup";
    file_restore(c, path);
    std::string problem;
    Value list;
    if (ksl::file_exists(c, path)) {
        list = save::ReadProfileList(c, load_file_buffer(c, path), &problem);
        if (!list.isUndefined()) {
            if (!problem.empty()) game::ReportFile(c, path, problem, "the rest is kept", kWhat);
            return list;
        }
        problem += "; kept as " + game::MoveAsideFile(c, path).str();
        if (ksl::file_exists(c, backup)) {
            std::string backupProblem;
            list = save::ReadProfileList(c, load_file_buffer(c, backup), &backupProblem);
            if (!list.isUndefined()) {
                ksl::file_copy(c, backup, path);
                game::ReportFile(c, path, problem, "read from its backup", kWhat);
                return list;
            }
            problem += "; its backup " + backupProblem;
        }
    }
    // No usable list: the profiles are where their saves are, so none of them is lost.
    int found = 0;
    list = RebuildList(c, &found);
    if (!problem.empty() || found)
        game::ReportFile(c, path, problem.empty() ? "missing" : problem,
                         "rebuilt from " + std::to_string(found) + " profile saves found", kWhat);
    return list;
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
        const Value map = save::Controller(v::profile_map), list = save::PlayerList(c, map);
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
