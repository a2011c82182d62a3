// A palette INI file as three lists of equal length, or undefined when there is no such file.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "game/ksl/ArrayOf.h"
#include "game/ksl/Buffers.h"
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(ini_palette_load)
KSL_VAR(names)
KSL_VAR(authors)
KSL_STRUCT(palette_ini_lists, v::palettes, v::names, v::authors)

namespace {

// The three lists as the reader goes: names and authors made as read, a section's colours once
// it is whole, and each list as one array at the end.
class Lists final : public palette::PaletteIniSink {
public:
    Value Make(ksl::Frame& c)
    {
        Close();
        const auto list = [](std::vector<Value>& values) { return ksl::ArrayOf(values.data(), int32_t(values.size())); };
        return palette_ini_lists(c, list(m_palettes), list(m_names), list(m_authors));
    }

private:
    void Close()
    {
        if (!m_open) return;
        m_palettes.push_back(ksl::ArrayOfInt64(m_colours, int32_t(m_count)));
        Take(m_names, m_name);
        Take(m_authors, m_author);
    }
    // The text read, or the shared empty one; a moved value is left undefined for the next
    // section.
    void Take(std::vector<Value>& list, Value& text)
    {
        if (text.isUndefined()) list.push_back(m_empty);
        else list.push_back(std::move(text));
    }
    void Section() override
    {
        Close();
        m_open = true;
        std::fill(std::begin(m_colours), std::end(m_colours), 0);
        m_count = 0;
    }
    // Made as read: the reader's text lives only for the call.
    void Name(std::string_view name) override { m_name = ksl::StringOf(name); }
    void Author(std::string_view author) override { m_author = ksl::StringOf(author); }
    // Colours up to the highest key read, the ones not read 0.
    void Colour(size_t key, int64_t colour) override
    {
        m_colours[key] = colour;
        if (m_count <= key) m_count = key + 1;
    }

    std::vector<Value> m_palettes = {}, m_names = {}, m_authors = {};
    bool m_open = false;
    // Sections without a name or author share one empty string. Name and author are undefined
    // until read, and again once their section is closed.
    const Value m_empty = Value("");
    Value m_name = {}, m_author = {};
    int64_t m_colours[palette::kColours] = {};
    size_t m_count = 0;
};

}  // namespace

KSL_SCRIPT_DECLARED(ini_palette_load)
{
    const Value path = c.arg(0);
    if (!ksl::file_exists(c, path)) return {};
    Lists lists;
    // An empty file loads as no buffer. The bytes are read where they were loaded, up to the
    // first zero byte as a string read of the buffer would give them.
    if (const Value buffer = ksl::buffer_load(c, path); buffer != Value(-1)) {
        if (const IBuffer* data = Buffer_Get(buffer.i32()); data && data->Data())
            palette::ReadPaletteIni({reinterpret_cast<const char*>(data->Data()), size_t(data->Size())}, lists);
        ksl::buffer_delete(c, buffer);
    }
    return lists.Make(c);
}

KSL_GLOBAL_SCRIPT(ini_palette_load)
{
    c.global()[v::ini_palette_load] = c.method(ksl_Script_ini_palette_load, c.self().get());
    return {};
}
