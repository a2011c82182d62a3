/*
 * Turns font descriptions into records behind a slot table, each record holding a head, a glyph
 * offset table and then the glyphs themselves. The bytecode version changes the head, so its
 * length is measured against the DataFormat constants while writing and a mismatch throws. Glyph
 * offsets are written as zeros and patched as each glyph's place becomes known.
 */
#include "tools/datawriter/FontWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

namespace datawriter {

namespace {

void Short(DataWriter& w, int16_t v) { w.Bytes(&v, 2); }

void Record(DataWriter& w, const FontDesc& f, int32_t version)
{
    const uint32_t record = w.Here();
    w.StringRef(f.name);
    w.StringRef(f.displayName);
    // Both forms take four bytes, so the bold flag's place does not depend on the version. The
    // integer form rounds, so 12.5 is stored as 13.
    if (version >= int32_t(FONT_ASCENDER_SINCE))
        w.Float(f.size);
    else
        w.Int(int32_t(std::lround(f.size)));
    if (w.Here() - record != DataFormat::FONT_BOLD) throw std::logic_error("WriteFont: bold flag place");
    w.Word(f.bold);
    w.Word(f.italic);
    if (f.antialias < -1 || f.antialias > 254) throw std::invalid_argument("WriteFont: antialias level: " + f.name);
    // Three fields share this word: first 32, charset 0 and antialias 3 give 0x04000020. The range
    // check above keeps level + 1 within the top byte.
    w.Word(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialias + 1) << 24);
    w.Int(f.last);
    w.Word(f.entry);
    w.Float(f.scaleX);
    w.Float(f.scaleY);
    if (version >= int32_t(FONT_ASCENDER_SINCE)) w.Int(f.ascenderOffset);
    if (w.Here() - record != FontGlyphCountOffset(version)) throw std::logic_error("WriteFont: glyph count place");
    w.Word(uint32_t(f.glyphs.size()));
    const uint32_t table = w.Here();
    for (size_t i = 0; i < f.glyphs.size(); ++i) w.Word(0);
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        const GlyphDesc& g = f.glyphs[i];
        w.PatchWord(table + uint32_t(i) * 4, w.Here());
        // The code and six shorts take 14 bytes, which puts the kerning count at 14.
        static_assert(DataFormat::FONT_GLYPH_KERNING_COUNT == 14 && DataFormat::FONT_KERNING_BYTES == 4);
        const uint16_t code = g.code;
        w.Bytes(&code, 2);
        for (int16_t v : {g.x, g.y, g.width, g.height, g.shift, g.offset}) Short(w, v);
        auto pairs = g.kerning;
        std::sort(pairs.begin(), pairs.end());
        Short(w, int16_t(pairs.size()));
        for (const auto& [c, amount] : pairs) {
            Short(w, c);
            Short(w, amount);
        }
    }
}

}  // namespace

void WriteFont(DataWriter& w, const std::vector<FontDesc>& fonts, int32_t version)
{
    w.BeginChunk(DataFormat::CHUNK_FONT.text);
    SlotTable(w, fonts, [&](const auto& item) { Record(w, item, version); });
    w.EndChunk();
}

}  // namespace datawriter
