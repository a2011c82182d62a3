// Loads a profile's signed save, falling back to its backup. A file that fails its signature
// is kept as ".invalid" (an older one replaced) rather than deleted, and so is a backup that
// fails too, so a changed key or a damaged disk never wipes a profile: the next save would
// otherwise rotate the last good copy away. Entries of the wrong kind are dropped with a log
// line, the rest of the data kept.
#include "game/scripts/save/signed_text.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(verify_savefile)

namespace save {
Value ReadSignedWithBackup(ksl::Frame& c, const char* what, const Value& path, SignedRead read, SignedCheck check)
{
    std::string problem;
    auto attempt = [&]() -> Value {
        const Value data = read(c, path);
        if (data.isUndefined()) {
            problem = "fails its signature check";
            return {};
        }
        if (!IsMap(c, data)) {
            problem = "is not a JSON object";
            return {};
        }
        const Checked checked = check(c, data);
        if (checked.usable) {
            if (!checked.dropped.empty()) game::ReportFile(c, path, checked.dropped, "the rest is kept", what);
            return data;
        }
        ksl::ds_map_destroy(c, data);
        problem = checked.dropped;
        return {};
    };
    file_restore(c, path);
    if (!ksl::file_exists(c, path)) return {};
    Value data = attempt();
    if (!data.isUndefined()) return data;
    game::SetAsideFile(c, path, problem, "", what);
    if (!bool(file_restore(c, path))) return {};
    data = attempt();
    if (!data.isUndefined()) return data;
    // The copy in place is the backup's bytes, which are kept aside.
    ksl::file_delete(c, path);
    game::SetAsideFile(c, path + ".backup", problem, "", what);
    return {};
}
}  // namespace save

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
