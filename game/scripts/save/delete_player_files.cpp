// A profile's files: its save with the ".backup" and ".temp" copies, and its settings with
// the ".backup". A ".temp" left behind would be promoted for a new profile of the same
// file-safe name, which would then inherit the deleted one.
#include "game/scripts/save/save.h"
#include "game/scripts/save/settings.h"

using ksl::Value;

KSL_VAR(delete_player_files)

namespace {
void DeleteIfPresent(ksl::Frame& c, const Value& path)
{
    if (ksl::file_exists(c, path)) ksl::file_delete(c, path);
}
}  // namespace

// (name)
KSL_SCRIPT_DECLARED(delete_player_files)
{
    const Value saveFile = save::SavePath(c, c.arg(0));
    for (const char* suffix : {"", ".backup", ".temp"}) DeleteIfPresent(c, saveFile + suffix);
    const Value settings = save::ProfileSettingsPath(c, c.arg(0));
    for (const char* suffix : {"", ".backup"}) DeleteIfPresent(c, settings + suffix);
    save::CallGlobal(c, v::nintendo_save);
    return {};
}

KSL_GLOBAL_SCRIPT(delete_player_files)
{
    c.global()[v::delete_player_files] = c.method(ksl_Script_delete_player_files, c.self().get());
    return {};
}
