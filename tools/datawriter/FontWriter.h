#pragma once
// The "FONT" chunk: a slot table of font records, each with its glyph records (16 bytes and
// the kerning pairs) right after it. Bytecode 17 and later adds the ascender word at 40, which
// moves the glyph count to 44; 16 and earlier store the size as an integer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct GlyphDesc {
    uint16_t code = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    // (preceding character, amount), written sorted by character.
    std::vector<std::pair<int16_t, int16_t>> kerning;
};

struct FontDesc {
    std::string name;
    std::string displayName;
    float size = 12.0f;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    // Stored as level + 1; -1 stores nothing.
    int32_t antialias = -1;
    int32_t last = 127;
    // TPAG entry offset of the glyph image, 0 for none.
    uint32_t entry = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0;
    std::vector<GlyphDesc> glyphs;
    bool present = true;
};

using DataFormat::FONT_ASCENDER_SINCE;
using DataFormat::FontGlyphCountOffset;

void WriteFont(DataWriter& w, const std::vector<FontDesc>& fonts, int32_t bytecodeVersion);

}  // namespace datawriter
