// Loads a profile's signed save, falling back to its backup. A file that fails its signature
// is kept as ".invalid" (an older one replaced) rather than deleted, and so is a backup that
// fails too, so a changed key or a damaged disk never wipes a profile: the next save would
// otherwise rotate the last good copy away. Entries of the wrong kind are dropped with a log
// line, the rest of the data kept.
#include "game/scripts/save/file_checks.h"

using ksl::Value;

KSL_VAR(verify_savefile)

namespace {
Value ReadSave(ksl::Frame& c, const Value& path) { return file_get_verified(c, path); }
}  // namespace

// (name): the current profile's when not given. The caller owns the map answered.
KSL_SCRIPT_DECLARED(verify_savefile)
{
    const Value name = c.argc() > 0 ? c.arg(0) : Value(save::Controller(v::current_player));
    return save::ReadSignedWithBackup(c, "Save file", save::SavePath(c, name), ReadSave, save::CheckSaveData);
}

KSL_GLOBAL_SCRIPT(verify_savefile)
{
    c.global()[v::verify_savefile] = c.method(ksl_Script_verify_savefile, c.self().get());
    return {};
}
