/*
 * Holds what fonts share whatever their source: resetting, the sorted glyph list, lookups by code,
 * measuring, and placing glyphs on a page when they are asked for. The glyph pointers lead either
 * into the loaded file image or into ownedGlyphs. IndexGlyphs must run after the list changes,
 * since lowIndex and fallbackIndex hold positions in it. FindIndex looks for the exact code and
 * FindOrFallback adds the substitute glyph; GetGlyph and the width methods build on the latter.
 */
#include <algorithm>
#include <cstring>

#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/TexturePage.h"

CFontCL::CFontCL() { Clear(); }

CFontCL::~CFontCL() { Clear(); }

void CFontCL::Clear()
{
    fontName.clear();
    // The face is closed before fontData is cleared, because FreeType reads a memory face straight
    // from that buffer.
    FontFreeType_CloseFace(&face);
    glyphs.clear();
    // With the list now empty, this sets the lookup positions to -1 so that none refers to a
    // removed glyph.
    IndexGlyphs();
    ownedGlyphs.clear();
    fontData.clear();
    glyphCells.clear();
    pagePixels.clear();
    pageCache.Free();
    if (ownPage >= 0) TexturePage_Free(ownPage);
    // Needs the entry still alive, so it comes before the reset that destroys it.
    if (ownedEntry) TextureEntry_Unregister(ownedEntry.get());
    ownedEntry.reset();
    entry = nullptr;
    pageWidth = pageHeight = 0;
    scaleX = scaleY = 1.0f;
    size = 12.0f;
    ascenderOffset = 0;
    charset = 0;
    antialias = 0;
    bold = italic = false;
    first = 32;
    last = 128;
    texelPad = 0;
    valid = true;
    spriteIndex = -1;
    ownPage = -1;
    lineHeight = 0;
}

void CFontCL::SetGlyphs(std::vector<uint8_t> records)
{
    ownedGlyphs = std::move(records);
    glyphs.clear();
    lineHeight = 0;
    // Records vary in length because kerning pairs follow the glyph, so each step advances by the
    // record's own Bytes(). The pointers stay good only while ownedGlyphs is left unchanged.
    for (size_t at = 0; at < ownedGlyphs.size();) {
        auto* g = reinterpret_cast<FontGlyph*>(ownedGlyphs.data() + at);
        glyphs.push_back(g);
        lineHeight = std::max<int32_t>(lineHeight, g->height);
        at += g->Bytes();
    }
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
    IndexGlyphs();
}

void CFontCL::IndexGlyphs()
{
    std::fill(std::begin(lowIndex), std::end(lowIndex), -1);
    // Runs backwards so that, among glyphs with the same code, the earliest is written last and
    // wins, as it does in the binary search.
    for (size_t i = glyphs.size(); i-- > 0;)
        if (glyphs[i]->code < 256) lowIndex[glyphs[i]->code] = int32_t(i);
    // Cleared first, because FindIndex would otherwise hand back the old position as its shortcut.
    fallbackIndex = -1;
    fallbackIndex = FindIndex(FONT_FALLBACK_CHARACTER);
}

int32_t CFontCL::FindIndex(uint32_t code) const
{
    if (code < 256) return lowIndex[code];
    if (code == FONT_FALLBACK_CHARACTER && fallbackIndex >= 0) return fallbackIndex;
    const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                                     [](const FontGlyph* g, uint32_t c) { return g->code < c; });
    return it != glyphs.end() && (*it)->code == code ? int32_t(it - glyphs.begin()) : -1;
}

int32_t CFontCL::FindOrFallback(uint32_t code) const
{
    const int32_t index = FindIndex(code);
    return index >= 0 || code == FONT_FALLBACK_CHARACTER ? index : fallbackIndex;
}

FontGlyph* CFontCL::GetGlyph(uint32_t code)
{
    const int32_t index = FindOrFallback(code);
    if (index < 0) return nullptr;
    // Cells exist only for TrueType fonts; other fonts skip placement.
    if (!glyphCells.empty()) PlaceOnPage(index);
    return glyphs[size_t(index)];
}

void CFontCL::PlaceOnPage(int32_t index)
{
    FontGlyph* g = glyphs[size_t(index)];
    const uint32_t frame = Graphics_FrameCounter();
    GlyphCell*& cell = glyphCells[size_t(index)];
    // Coordinates of -1, -1 mark a glyph that is not on the page yet. The space record of a
    // TrueType font is made at 0, 0, so it takes no cell and its pointer stays null.
    if (g->x == -1 && g->y == -1) {
        GlyphCell* placed = pageCache.Place(g, frame, antialias);
        if (!placed) return;
        cell = placed;
    }
    if (cell) cell->lastUse = frame;
}

const FontKerning* CFontCL::FindKerning(uint32_t previous, const FontGlyph* glyph) const
{
    if (!glyph || glyph->kerningCount <= 0) return nullptr;
    const FontKerning* begin = glyph->Kerning();
    const FontKerning* end = begin + glyph->kerningCount;
    // Needs the pairs in ascending character order. The stored 16-bit value is signed, so it is
    // widened as unsigned: -3 compares as 0xFFFD.
    const FontKerning* it = std::lower_bound(begin, end, previous, [](const FontKerning& k, uint32_t c) {
        return uint32_t(uint16_t(k.character)) < c;
    });
    return it != end && uint32_t(uint16_t(it->character)) == previous ? it : nullptr;
}

int32_t CFontCL::CharWidth(uint32_t code)
{
    // Measuring never rasterises: the advance is read without placing the glyph.
    const int32_t index = FindOrFallback(code);
    return index >= 0 ? glyphs[size_t(index)]->shift : 0;
}

int32_t CFontCL::LineHeight() const { return int32_t(float(lineHeight) * scaleY); }

int32_t CFontCL::StringWidth(const uint32_t* codes)
{
    int32_t w = 0;
    for (; codes && *codes; ++codes) {
        const int32_t at = FindOrFallback(*codes);
        // The sum is cut to a whole number after each glyph, not once at the end. Two glyphs of
        // shift 5 at scale 1.5 give 7, then 14, not 15.
        if (at >= 0) w = int32_t(float(glyphs[size_t(at)]->shift) * scaleX + float(w));
    }
    return w;
}

int32_t CFontCL::PageId() const
{
    if (entry) return entry->texture;
    return ownPage;
}
