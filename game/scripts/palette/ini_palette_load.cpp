// A palette INI file as three lists of equal length, or undefined when there is no such file.
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(ini_palette_load)
KSL_VAR(names)
KSL_VAR(authors)
KSL_STRUCT(palette_ini_lists, v::palettes, v::names, v::authors)

KSL_SCRIPT_DECLARED(ini_palette_load)
{
    const Value path = c.arg(0);
    if (!ksl::file_exists(c, path)) return {};
    Value text = "";
    // An empty file loads as no buffer.
    if (const Value buffer = ksl::buffer_load(c, path); buffer != Value(-1)) {
        text = ksl::buffer_read(c, buffer, save::kBufferString);
        ksl::buffer_delete(c, buffer);
    }
    const palette::PaletteIni read = palette::ReadPaletteIni(text.text());
    // Each list made at its length at once.
    const int count = int(read.palettes.size());
    Value palettes = ksl::array_create(c, count), names = ksl::array_create(c, count), authors = ksl::array_create(c, count);
    for (size_t i = 0; i < read.palettes.size(); ++i) {
        Value colours = ksl::array_create(c, int(read.palettes[i].size()));
        for (size_t k = 0; k < read.palettes[i].size(); ++k) colours[int(k)] = Value::Int64(read.palettes[i][k]);
        palettes[int(i)] = colours;
        names[int(i)] = read.names[i];
        authors[int(i)] = read.authors[i];
    }
    return palette_ini_lists(c, palettes, names, authors);
}

KSL_GLOBAL_SCRIPT(ini_palette_load)
{
    c.global()[v::ini_palette_load] = c.method(ksl_Script_ini_palette_load, c.self().get());
    return {};
}
