#pragma once
// Player persistence: settings and their INI files, whole-file texts written through temporary
// and backup copies, HMAC-SHA1 signed profile saves, statistics and high scores, file-safe
// profile names. One script file per function group; each binds its functions as globals.
#include <string>

#include "game/data/Resources.h"
#include "game/ksl/ksl.h"
#include "game/scripts/util/controller.h"

// game_obj's variables these scripts read and write.
KSL_VAR(user_settings)
KSL_VAR(current_player)
KSL_VAR(player_data)
KSL_VAR(game_mode)
KSL_VAR(game_mode_save_names)
KSL_VAR(game_stats)
KSL_VAR(profile_map)
KSL_VAR(scaffolding)
KSL_VAR(impossible)

// Globals: the functions of other script files called through their global (tests rebind
// them) and the signing key.
KSL_VAR(nintendo_save)
KSL_VAR(get_game_mode_name)
KSL_VAR(hex_string_byte)
KSL_VAR(format_number_string)
KSL_VAR(format_time_string)
KSL_VAR(SaveSigningKey)

KSL_DECLARE_SCRIPT(save_file_buffer)
KSL_DECLARE_SCRIPT(load_file_buffer)
KSL_DECLARE_SCRIPT(file_save_and_backup)
KSL_DECLARE_SCRIPT(file_restore)
KSL_DECLARE_SCRIPT(format_player_name)
KSL_DECLARE_SCRIPT(sha1_string_utf8_hmac)
KSL_DECLARE_SCRIPT(save_score)
KSL_DECLARE_SCRIPT(file_get_verified)
KSL_DECLARE_SCRIPT(recalculate_clear_total)
KSL_DECLARE_SCRIPT(initialize_highscore_map)
KSL_DECLARE_SCRIPT(verify_savefile)
KSL_DECLARE_SCRIPT(create_savefile)
KSL_DECLARE_SCRIPT(update_save_version)
KSL_DECLARE_SCRIPT(load_settings)
KSL_DECLARE_SCRIPT(save_settings)
KSL_DECLARE_SCRIPT(get_set_setting)
KSL_DECLARE_SCRIPT(get_highscore)
KSL_DECLARE_SCRIPT(get_stat_string)
KSL_DECLARE_SCRIPT(load_players)
KSL_DECLARE_SCRIPT(save_players)
KSL_DECLARE_SCRIPT(load_last_profile)
KSL_DECLARE_SCRIPT(add_player_entry)
KSL_DECLARE_SCRIPT(select_player)
KSL_DECLARE_SCRIPT(delete_player_files)

namespace save {

// The engine's buffer kinds and value types these scripts use.
inline constexpr int kBufferFixed = 0;
inline constexpr int kBufferGrow = 1;
inline constexpr int kBufferU8 = 1;
inline constexpr int kBufferString = 11;  // text and a zero byte
inline constexpr int kBufferText = 13;    // text without terminator

using game::Controller;
using game::WorkingDirectory;

// The signed text of a JSON text: json "#" signature "#".
inline ksl::Value SignedText(ksl::Frame& c, const ksl::Value& json)
{
    const ksl::Value key = c.global()[v::SaveSigningKey];
    return json + "#" + sha1_string_utf8_hmac(c, key, json) + "#";
}

// The profiles' folder: working_directory "/profiles/".
inline ksl::Value ProfilesFolder(ksl::Frame& c) { return WorkingDirectory(c) + "/profiles/"; }

// The profile's save file: working_directory "/profiles/" file-safe name ".sav".
inline ksl::Value SavePath(ksl::Frame& c, const ksl::Value& name)
{
    return ProfilesFolder(c) + format_player_name(c, name) + ".sav";
}

// A profile name whose file-safe form is the stem (each letter standing for punctuation back to
// it); the stem of a file not named by format_player_name gives a name of another stem.
std::string NameOfFileStem(const std::string& stem);

// The data-structure kinds ds_exists takes.
inline constexpr int kDsMap = 1;
inline constexpr int kDsList = 2;

// The profile names of a profile-list map (profile_map's when not given), in list order.
inline ksl::Value PlayerList(ksl::Frame& c, const ksl::Value& map)
{
    return ksl::ds_map_find_value(c, map, "player_list");
}
inline ksl::Value PlayerList(ksl::Frame& c) { return PlayerList(c, Controller(v::profile_map)); }

// A neighbour's function, reached through its global (tests rebind it).
template <class... A>
ksl::Value CallGlobal(ksl::Frame& c, const ksl::Var& global, const A&... args)
{
    return ksl::call(c, c.global()[global], args...);
}

}  // namespace save
