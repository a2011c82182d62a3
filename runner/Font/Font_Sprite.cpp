// Sprite fonts: one glyph per frame of a sprite, mapped to the characters of a UTF-8 text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/Base/Utf8.h"
#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Sprite/Sprite.h"

// Three frames from code 65 give "ABC"; a missing sprite gives an empty text.
std::string FontSprite_ConsecutiveMap(int32_t sprite, int32_t first)
{
    const CSprite* s = Sprite_Get(sprite);
    std::string map;
    for (int32_t i = 0; s && i < s->frameCount; ++i) {
        char bytes[4];
        char* cursor = bytes;
        Utf8_WriteChar(&cursor, uint32_t(first + i));
        map.append(bytes, size_t(cursor - bytes));
    }
    return map;
}

CFontCL::CFontCL(int32_t sprite, const char* map, bool proportional, int32_t separation)
{
    Clear();
    CSprite* s = Sprite_Get(sprite);
    // Without a page entry for the first frame the font is marked invalid, and the table then
    // refuses it.
    if (!s || s->entries.empty() || !s->entries[0]) {
        valid = false;
        return;
    }
    fontName = s->name ? s->name : "";
    spriteIndex = sprite;
    std::vector<uint32_t> codes;
    for (const char* p = map ? map : ""; *p;) codes.push_back(Utf8_ReadChar(&p));
    const bool hasSpace = std::find(codes.begin(), codes.end(), 32u) != codes.end();
    // Characters beyond the last frame, and frames beyond the last character, get no glyph.
    const size_t mapped = std::min(codes.size(), size_t(std::max(0, s->frameCount)));
    const size_t count = mapped + (hasSpace ? 0 : 1);
    std::vector<uint8_t> records(count * sizeof(FontGlyph));
    auto* out = reinterpret_cast<FontGlyph*>(records.data());
    int16_t widest = -999;
    for (size_t i = 0; i < count; ++i) {
        // True only for the extra record added when the text has no space; otherwise the loop ends
        // before i reaches mapped.
        const bool appendedSpace = i == mapped;
        float left = 0, right = float(s->width);
        const TexturePageEntry* e = i < s->entries.size() ? s->entries[i] : nullptr;
        if (!appendedSpace && proportional && e) {
            // Proportional glyphs use the cropped width: offset 3, crop 10 and separation 2 give a
            // shift of 12 and an offset of -3.
            left = float(e->xOffset);
            right = float(e->xOffset + e->cropWidth);
        }
        FontGlyph& g = out[i];
        // The fourth field, a pixel width in TrueType records, holds the frame number here.
        g = FontGlyph{uint16_t(appendedSpace ? 32 : codes[i]), 0, 0, int16_t(i), int16_t(s->height),
                      int16_t(right - left + float(separation)), int16_t(-left), 0};
        if (!appendedSpace && g.code != 32) widest = std::max(widest, g.shift);
    }
    // The added space advances as far as the widest mapped glyph.
    if (!hasSpace) out[mapped].shift = widest;
    SetGlyphs(std::move(records));
    // Read after SetGlyphs, whose sort puts the lowest code at the front.
    first = glyphs.empty() ? 32 : int32_t(glyphs.front()->code);
    last = int32_t(glyphs.size()) + first;
}
