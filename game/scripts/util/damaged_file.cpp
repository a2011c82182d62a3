#include "game/scripts/util/damaged_file.h"

#include "game/ksl/Buffers.h"

using ksl::Value;

std::optional<std::string> game::ReadFileText(ksl::Frame& c, const Value& path)
{
    if (!ksl::file_exists(c, path)) return std::nullopt;
    std::string text;
    // An empty file loads as no buffer.
    if (const Value buffer = ksl::buffer_load(c, path); buffer != Value(-1)) {
        if (const IBuffer* data = Buffer_Get(buffer.i32()); data && data->Data())
            text.assign(reinterpret_cast<const char*>(data->Data()), size_t(data->Size()));
        ksl::buffer_delete(c, buffer);
    }
    return text.substr(0, text.find('\0'));
}

void game::ReportFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead)
{
    ksl::show_debug_message(c, path + Value(": " + reason + "; " + instead));
}

namespace {
// "<path>.invalid", an older file of that name gone.
Value InvalidName(ksl::Frame& c, const Value& path)
{
    const Value invalid = path + ".invalid";
    if (ksl::file_exists(c, invalid)) ksl::file_delete(c, invalid);
    return invalid;
}
}  // namespace

Value game::MoveAsideFile(ksl::Frame& c, const Value& path)
{
    const Value invalid = InvalidName(c, path);
    ksl::file_rename(c, path, invalid);
    return invalid;
}

void game::SetAsideFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead)
{
    const Value invalid = MoveAsideFile(c, path);
    ReportFile(c, path, reason, "kept as " + ksl::string(c, invalid).str() + ", " + instead);
}

void game::CopyAsideFile(ksl::Frame& c, const Value& path, const std::string& reason, const std::string& instead)
{
    const Value invalid = InvalidName(c, path);
    ksl::file_copy(c, path, invalid);
    ReportFile(c, path, reason, "a copy kept as " + ksl::string(c, invalid).str() + ", " + instead);
}
