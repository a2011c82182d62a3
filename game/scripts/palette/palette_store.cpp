// The palette store: the built-in palettes of "data/palettes.ini", then the player's of
// "user_palettes.ini" (made with one default palette when missing), with every palette lacking
// six number colours dropped; only the player's palettes are written back.
#include <cstdio>
#include <string>

#include "game/scripts/palette/palette.h"
#include "game/scripts/util/damaged_file.h"

using ksl::Value;

KSL_VAR(load_palettes)
KSL_VAR(add_ini_to_palettes)
KSL_VAR(validate_palettes)
KSL_VAR(save_palettes)
KSL_VAR(rgb_to_bgr)
KSL_VAR(names)
KSL_VAR(authors)
KSL_DECLARE_SCRIPT(validate_palettes)
KSL_DECLARE_SCRIPT(add_ini_to_palettes)

namespace {

using palette::Controller;

constexpr const char* kDefaultColours[palette::kColours] = {"000000", "1d2b53", "ffffff", "ffec27", "29adff", "ff004d"};

Value BuiltinPath(ksl::Frame& c) { return game::WorkingDirectory(c) + "data/palettes.ini"; }
Value UserPath(ksl::Frame& c) { return game::WorkingDirectory(c) + "user_palettes.ini"; }

// The user file of a first start: one palette without name or author, no line feed at the end.
std::string DefaultText()
{
    std::string text = "[0]\nname=\"\"\nauthor=\"\"";
    for (int k = 0; k < palette::kColours; ++k) text += "\n" + std::to_string(k) + "=" + kDefaultColours[k];
    return text;
}

void Append(ksl::Frame& c, const ksl::Var& list, const Value& entry)
{
    Controller(list)[ksl::array_length(c, Controller(list)).i32()] = entry;
}


// The file's palettes added and the incomplete ones dropped, with a log line when any is. The
// player's file is rewritten whole at the next save, so its text is kept aside first.
void AddChecked(ksl::Frame& c, const Value& path, bool players)
{
    const int before = palette::PaletteCount(c);
    add_ini_to_palettes(c, path);
    const int read = palette::PaletteCount(c) - before;
    validate_palettes(c);
    const int dropped = before + read - palette::PaletteCount(c);
    if (dropped > 0) {
        const std::string reason = std::to_string(dropped) + " of its " + std::to_string(read) + " palettes lack six colours";
        if (!players) {
            game::ReportFile(c, path, reason, "they are left out");
            return;
        }
        game::CopyAsideFile(c, path, reason, "they are left out");
    } else if (read == 0 && !players && ksl::file_exists(c, path)) {
        game::ReportFile(c, path, "it holds no palette", "no built-in palette is offered");
    }
}

}  // namespace

// The user file is mended from its ".temp" or ".backup" copy first: a replacement cut short
// leaves only those, and a default written over them would lose the player's palettes at the
// next save.
KSL_SCRIPT(load_palettes)
{
    const Value user = UserPath(c);
    file_restore(c, user);
    if (!ksl::file_exists(c, user)) save_file_buffer(c, user, Value(DefaultText()));
    AddChecked(c, BuiltinPath(c), false);
    // Only built-ins that survived, so that no player palette is counted among them.
    Controller(v::builtin_palette_count) = ksl::array_length(c, Controller(v::palettes));
    AddChecked(c, user, true);
    if (ksl::array_length(c, Controller(v::palettes)) == Value(0)) {
        const palette::PaletteIni fallback = palette::ReadPaletteIni(DefaultText());
        Value colours = palette::NewArray(c);
        for (int k = 0; k < palette::kColours; ++k) colours[k] = Value::Int64(fallback.palettes[0][size_t(k)]);
        Append(c, v::palette_authors, "");
        Append(c, v::palette_names, "");
        Append(c, v::palettes, colours);
    }
    return {};
}

// (path): nothing when the file is missing.
KSL_SCRIPT_DECLARED(add_ini_to_palettes)
{
    const Value read = ini_palette_load(c, c.arg(0));
    if (read.isUndefined()) return {};
    const Value palettes = ksl::at(read, v::palettes), names = ksl::at(read, v::names),
                authors = ksl::at(read, v::authors);
    const int count = ksl::array_length(c, palettes).i32();
    for (int i = 0; i < count; ++i) {
        Append(c, v::palette_authors, authors[i]);
        Append(c, v::palette_names, names[i]);
        Append(c, v::palettes, array_clone(c, palettes[i]));
    }
    return {};
}

namespace {
// At least six entries, colours 0 to 5 numeric.
bool Usable(ksl::Frame& c, int p)
{
    const Value palettes = Controller(v::palettes);
    const Value colours = palettes[p];
    if (ksl::array_length(c, colours) < palette::kColours) return false;
    for (int k = 0; k < palette::kColours; ++k)
        if (!ksl::is_numeric(c, colours[k])) return false;
    return true;
}
}  // namespace

KSL_SCRIPT_DECLARED(validate_palettes)
{
    const int count = ksl::array_length(c, Controller(v::palettes)).i32();
    int p = 0;
    for (int n = 0; n < count; ++n) {
        if (Usable(c, p)) {
            ++p;
            continue;
        }
        for (const ksl::Var* list : {&v::palettes, &v::palette_authors, &v::palette_names})
            ksl::array_delete(c, Value(Controller(*list)), p, 1);
    }
    return {};
}

KSL_SCRIPT(save_palettes)
{
    const Value palettes = Controller(v::palettes), names = Controller(v::palette_names),
                authors = Controller(v::palette_authors);
    const int count = ksl::array_length(c, palettes).i32();
    std::string text;
    int n = 0;
    for (int p = Value(Controller(v::builtin_palette_count)).i32(); p < count; ++p, ++n) {
        text += "[" + std::to_string(n) + "]\nname=" + palette::QuotedIniValue(ksl::string(c, names[p]).str()) +
                "\nauthor=" + palette::QuotedIniValue(ksl::string(c, authors[p]).str()) + "\n";
        const Value colours = palettes[p];
        for (int k = 0; k < palette::kColours; ++k) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06llx",
                          static_cast<unsigned long long>(palette::RgbToBgr(colours[k].i64())));
            text += std::to_string(k) + "=" + digits + "\n";
        }
        text += "\n";
    }
    file_save_and_backup(c, UserPath(c), text);
    return {};
}

// (colour): a 64-bit integer; a number is truncated toward zero first.
KSL_SCRIPT(rgb_to_bgr) { return Value::Int64(palette::RgbToBgr(ksl::int64(c, c.arg(0)).i64())); }

KSL_GLOBAL_SCRIPT(palette_store)
{
    c.global()[v::load_palettes] = c.method(ksl_Script_load_palettes, c.self().get());
    c.global()[v::add_ini_to_palettes] = c.method(ksl_Script_add_ini_to_palettes, c.self().get());
    c.global()[v::validate_palettes] = c.method(ksl_Script_validate_palettes, c.self().get());
    c.global()[v::save_palettes] = c.method(ksl_Script_save_palettes, c.self().get());
    c.global()[v::rgb_to_bgr] = c.method(ksl_Script_rgb_to_bgr, c.self().get());
    return {};
}
