// The FONT chunk: a slot table of font records whose glyph records are used in place. Every
// offset and count is checked against the file image before the font is made from it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Base/GameHeader.h"

using namespace DataFormat;

namespace {

// Glyphs are read in place.
static_assert(sizeof(FontGlyph) == FONT_GLYPH_BYTES && offsetof(FontGlyph, kerningCount) == FONT_GLYPH_KERNING_COUNT &&
              sizeof(FontKerning) == FONT_KERNING_BYTES);

// Returns false so that a failed check can report and leave in one statement.
bool Damaged(uint32_t font, const char* what)
{
    LoadGame_Fail("FONT chunk: %s of font %u lies outside the data file\n", what, font);
    return false;
}

// Subtracts instead of adding, so a huge offset or length cannot wrap round. With a 100-byte file,
// 8 bytes at 96 fail because only 4 remain.
bool Fits(size_t fileSize, uint64_t at, uint64_t bytes) { return at <= fileSize && bytes <= fileSize - at; }

bool TextFits(const uint8_t* file, size_t fileSize, uint32_t at)
{
    // Offset 0 stands for no text. Any other text must have its terminator before the end of the
    // file, because it is later read in place as a C string.
    return at == 0 || (at < fileSize && std::memchr(file + at, 0, fileSize - at));
}

// The record, its names, its page entry and each glyph with its pairs lie inside the image.
bool CheckRecord(const uint8_t* file, size_t fileSize, uint32_t index, uint32_t at, int32_t version)
{
    // The glyph count's place depends on the format version. It is the last fixed field, hence the
    // 4 bytes added to the size checked below.
    const size_t countAt = FontGlyphCountOffset(version);
    if (at % 4 != 0 || !Fits(fileSize, at, countAt + 4)) return Damaged(index, "the record");
    const uint8_t* r = file + at;
    if (!TextFits(file, fileSize, ReadU32(r + FONT_NAME)) || !TextFits(file, fileSize, ReadU32(r + FONT_DISPLAY_NAME)))
        return Damaged(index, "a name");
    const uint32_t entryAt = ReadU32(r + FONT_ENTRY);
    // The entry is used in place through a cast pointer, so its alignment matters as much as its
    // bounds.
    if (entryAt != 0 && (entryAt % alignof(TexturePageEntry) != 0 ||
                         !Fits(fileSize, entryAt, DataFormat::TEXTURE_ENTRY_BYTES)))
        return Damaged(index, "the page entry");
    const uint32_t count = ReadU32(r + countAt);
    // Worked out in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
    if (!Fits(fileSize, uint64_t(at) + countAt + 4, uint64_t(count) * 4)) return Damaged(index, "the glyph list");
    for (uint32_t g = 0; g < count; ++g) {
        const uint32_t glyphAt = ReadU32(r + countAt + 4 + size_t(g) * 4);
        // The fixed part must fit before kerningCount can be read from it; only then can the full
        // length, pairs included, be tested.
        if (glyphAt % alignof(FontGlyph) != 0 || !Fits(fileSize, glyphAt, sizeof(FontGlyph)))
            return Damaged(index, "a glyph");
        const auto* glyph = reinterpret_cast<const FontGlyph*>(file + glyphAt);
        if (glyph->kerningCount < 0 || !Fits(fileSize, glyphAt, glyph->Bytes()))
            return Damaged(index, "a glyph's kerning");
    }
    return true;
}

}  // namespace

// Does no bounds checks of its own, so CheckRecord must have passed for this record. The glyph and
// entry pointers lead into the file image, which must therefore outlive the font.
void CFontCL::LoadFromRecord(const uint8_t* file, const uint8_t* record, int32_t version)
{
    // Also supplies the defaults for charset and antialias, which stay as they are when their
    // packed bytes below are zero.
    Clear();
    const uint32_t entryAt = ReadU32(record + FONT_ENTRY);
    entry = entryAt ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(file) + entryAt) : nullptr;
    // Older versions store the size as a whole number, newer ones as a float whose sign is
    // dropped: -12.0 is read as 12.0.
    if (version < int32_t(FONT_ASCENDER_SINCE))
        size = float(int32_t(ReadU32(record + FONT_SIZE)));
    else
        size = std::fabs(ReadF32(record + FONT_SIZE));
    ascenderOffset = version >= int32_t(FONT_ASCENDER_SINCE) ? int32_t(ReadU32(record + FONT_ASCENDER)) : 0;
    bold = ReadU32(record + FONT_BOLD) != 0;
    italic = ReadU32(record + FONT_ITALIC) != 0;
    // Three values share this word: the first code in the low 16 bits, the charset in the next 8,
    // and antialias plus one in the top 8. For example 0x04010020 gives first 32, charset 1 and
    // antialias 3.
    const uint32_t range = ReadU32(record + FONT_RANGE);
    first = int32_t(range & 0xFFFF);
    if ((range >> 16) & 0xFF) charset = int32_t((range >> 16) & 0xFF);
    if (range >> 24) antialias = int32_t(range >> 24) - 1;
    last = int32_t(ReadU32(record + FONT_LAST));
    if (entry) {
        pageWidth = entry->width;
        pageHeight = entry->height;
    }
    scaleX = ReadF32(record + FONT_SCALE_X);
    scaleY = ReadF32(record + FONT_SCALE_Y);
    const size_t countAt = FontGlyphCountOffset(version);
    const uint32_t count = ReadU32(record + countAt);
    glyphs.reserve(count);
    for (uint32_t g = 0; g < count; ++g) {
        auto* glyph = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(file) + ReadU32(record + countAt + 4 + g * 4));
        glyphs.push_back(glyph);
        lineHeight = std::max<int32_t>(lineHeight, glyph->height);
    }
    // Lookups search by code; a writer that kept another order still finds its glyphs.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
    // Must follow the sort, because the index stores positions in the sorted list.
    IndexGlyphs();
    const uint32_t display = ReadU32(record + FONT_DISPLAY_NAME);
    if (display) fontName = reinterpret_cast<const char*>(file + display);
}

// Works in two passes. All records are checked before the table is reset, so a damaged chunk
// leaves the previous fonts in place.
bool Font_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize, int32_t version)
{
    if (size < 4) return LoadGame_Fail("FONT chunk: too short for its count\n");
    const uint32_t count = ReadU32(body);
    // Dividing the space avoids overflow in count * 4; a 12-byte chunk has room for two offsets
    // after its count.
    if (count > (size - 4) / 4) return LoadGame_Fail("FONT chunk: %u fonts do not fit in the chunk\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 4 + size_t(i) * 4);
        if (at != 0 && !CheckRecord(file, fileSize, i, at, version)) return false;
    }
    FontTable_Reset(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 4 + size_t(i) * 4);
        // A zero offset leaves the slot empty, and the fonts after it keep their indices.
        if (at == 0) continue;
        auto font = std::make_unique<CFontCL>();
        font->LoadFromRecord(file, file + at, version);
        const uint32_t nameAt = ReadU32(file + at + FONT_NAME);
        FontTable_Put(int32_t(i), std::move(font), nameAt ? reinterpret_cast<const char*>(file + nameAt) : "");
    }
    return true;
}
