// The player's import of a zipped sound pack: unpacked into the music folder, then the game
// starts over so that discovery lists it.
#include "game/scripts/music/music.h"

using ksl::Value;

KSL_VAR(import_soundpack)

KSL_SCRIPT(import_soundpack)
{
    const Value file = ksl::get_open_filename(c, "zip file|*.zip", "");
    if (file == Value("")) return {};
    const Value music = game::WorkingDirectory(c) + "data/music/";
    if (!ksl::directory_exists(c, music)) ksl::directory_create(c, music);
    const Value slashes = ksl::string_replace_all(c, file, "/", "\\");
    const Value name = ksl::string_delete(c, file, 1, ksl::string_last_pos(c, "\\", slashes));
    if (!music::SafeTrackName(c, ksl::string_replace(c, name, ".zip", ""))) return {};
    const Value destination = music + ksl::string_replace(c, name, ".zip", "/");
    if (!ksl::directory_exists(c, destination)) ksl::directory_create(c, destination);
    if (ksl::zip_unzip(c, file, destination).i32() != 0) ksl::game_restart(c);
    return {};
}

KSL_GLOBAL_SCRIPT(import_soundpack)
{
    c.global()[v::import_soundpack] = c.method(ksl_Script_import_soundpack, c.self().get());
    return {};
}
