// Loads a profile's signed save, falling back to its backup. A file that fails its signature
// is kept as ".invalid" (an older one replaced) rather than deleted, and so is a backup that
// fails too, so a changed key or a damaged disk never wipes a profile: the next save would
// otherwise rotate the last good copy away.
#include "game/scripts/save/save.h"

using ksl::Value;

KSL_VAR(verify_savefile)

namespace {
// Moves a file that failed its signature aside, with one log line naming it.
void SetAside(ksl::Frame& c, const Value& path)
{
    const Value invalid = path + ".invalid";
    if (ksl::file_exists(c, invalid)) ksl::file_delete(c, invalid);
    ksl::file_rename(c, path, invalid);
    ksl::show_debug_message(c, "Save file " + path + " failed its signature check; kept as " + invalid);
}
}  // namespace

// (name): the current profile's when not given. The caller owns the map answered.
KSL_SCRIPT_DECLARED(verify_savefile)
{
    const Value name = c.argc() > 0 ? c.arg(0) : Value(save::Controller(v::current_player));
    const Value path = save::SavePath(c, name);
    file_restore(c, path);
    Value data = file_get_verified(c, path);
    if (!data.isUndefined()) return data;
    if (ksl::file_exists(c, path)) SetAside(c, path);
    if (!file_restore(c, path)) return {};
    data = file_get_verified(c, path);
    if (!data.isUndefined()) return data;
    // The copy in place is the backup's bytes, which are kept aside.
    ksl::file_delete(c, path);
    SetAside(c, path + ".backup");
    return {};
}

KSL_GLOBAL_SCRIPT(verify_savefile)
{
    c.global()[v::verify_savefile] = c.method(ksl_Script_verify_savefile, c.self().get());
    return {};
}
