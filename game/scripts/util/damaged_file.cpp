/*
 * Reads a game file as text and deals with one whose content turns out unusable. A bad file is
 * only logged, or renamed and logged, or copied and logged, and all three ways end in the same
 * line builder. The place shown in the log depends on where the file exists at that moment, so it
 * is worked out before the file is moved. Resolved paths serve the log only; the file calls get
 * the script's own path.
 */
#include "game/scripts/util/damaged_file.h"

#include <cstring>

#include "game/ksl/Formats.h"

using ksl::Value;

std::optional<std::string> game::ReadFileText(ksl::Frame& c, const Value& path)
{
    if (!ksl::file_exists(c, path)) return std::nullopt;
    // Read where buffer_load reads, but without its error line for an empty file: that is a
    // damaged file, which its reader reports once.
    size_t size = 0;
    char* bytes = LoadSave_ReadGameFile(path.text(), &size);
    // The file was found just above, so a failed read counts as empty text; nullopt is left to
    // mean missing.
    if (!bytes) return std::string();
    // The search stops at size, so a buffer without a zero byte is not read past its end.
    std::string text(bytes, strnlen(bytes, size));
    MEM_FREE(bytes);
    return text;
}

Value game::FileShown(ksl::Frame&, const Value& path)
{
    const char* name = path.text();
    char resolved[2048];
    if (!LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) LoadSave_ResolveBundlePath(resolved, sizeof resolved, name);
    else LoadSave_ResolveSavePath(resolved, sizeof resolved, name);
    // When nothing could be resolved, the script's own path still names the file in the log.
    return resolved[0] ? Value(std::string(resolved)) : path;
}

namespace {
void Report(ksl::Frame& c, const Value& shown, const std::string& reason, const std::string& instead, const char* what)
{
    std::string line = what ? std::string(what) + " " : std::string();
    line += shown.str() + ": " + reason;
    if (!instead.empty()) line += "; " + instead;
    ksl::show_debug_message(c, Value(line));
}

// "<path>.invalid", an older file of that name gone.
Value InvalidName(ksl::Frame& c, const Value& path)
{
    const Value invalid = path + ".invalid";
    // Deleted first so that the name is free for the rename or copy; only the latest bad content
    // is kept.
    if (ksl::file_exists(c, invalid)) ksl::file_delete(c, invalid);
    return invalid;
}

std::string KeptAs(const char* kept, const Value& where, const std::string& instead)
{
    return kept + where.str() + (instead.empty() ? "" : ", " + instead);
}
}  // namespace

void game::ReportFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead,
                      const char* what)
{
    Report(c, FileShown(c, path), reason, instead, what);
}

Value game::MoveAsideFile(ksl::Frame& c, const Value& path)
{
    const Value invalid = InvalidName(c, path);
    ksl::file_rename(c, path, invalid);
    return FileShown(c, invalid);
}

void game::SetAsideFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead,
                        const char* what)
{
    // Where the file lay, taken before it moves.
    const Value shown = FileShown(c, path);
    // The move runs while the arguments are built, so the file already has its new name when the
    // line is logged.
    Report(c, shown, reason, KeptAs("kept as ", MoveAsideFile(c, path), instead), what);
}

void game::CopyAsideFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead)
{
    const Value shown = FileShown(c, path);
    const Value invalid = InvalidName(c, path);
    ksl::file_copy(c, path, invalid);
    Report(c, shown, reason, KeptAs("a copy kept as ", FileShown(c, invalid), instead), nullptr);
}
