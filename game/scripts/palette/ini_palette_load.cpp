// A palette INI file as three lists of equal length, or undefined when there is no such file.
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(ini_palette_load)
KSL_VAR(names)
KSL_VAR(authors)
KSL_STRUCT(palette_ini_lists, v::palettes, v::names, v::authors)

namespace {

// The three lists made as the reader goes, with no C++ lists in between; a section's
// entries are written once it is whole.
class Lists final : public palette::PaletteIniSink {
public:
    explicit Lists(ksl::Frame& c)
        : palettes(ksl::array_create(c, 0)), names(ksl::array_create(c, 0)), authors(ksl::array_create(c, 0)), m_c(c)
    {
    }
    Value palettes, names, authors;

    void Close()
    {
        if (m_index < 0) return;
        Value colours = ksl::array_create(m_c, int(m_count));
        for (size_t k = 0; k < m_count; ++k) colours[int(k)] = Value::Int64(m_colours[k]);
        palettes[m_index] = colours;
        names[m_index] = m_name;
        authors[m_index] = m_author;
    }

private:
    void Section() override
    {
        Close();
        ++m_index;
        m_name.clear();
        m_author.clear();
        m_count = 0;
    }
    void Name(std::string_view name) override { m_name = name; }
    void Author(std::string_view author) override { m_author = author; }
    // Colours up to the highest key read, the ones not read 0.
    void Colour(size_t key, int64_t colour) override
    {
        for (; m_count < key + 1; ++m_count) m_colours[m_count] = 0;
        m_colours[key] = colour;
    }

    ksl::Frame& m_c;
    int m_index = -1;
    std::string m_name = {}, m_author = {};
    int64_t m_colours[palette::kColours] = {};
    size_t m_count = 0;
};

}  // namespace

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
    Lists lists(c);
    palette::ReadPaletteIni(text.text(), lists);
    lists.Close();
    return palette_ini_lists(c, lists.palettes, lists.names, lists.authors);
}

KSL_GLOBAL_SCRIPT(ini_palette_load)
{
    c.global()[v::ini_palette_load] = c.method(ksl_Script_ini_palette_load, c.self().get());
    return {};
}
