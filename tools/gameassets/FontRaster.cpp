/*
 * Opens a font with FreeType at one fixed pixel size and renders single characters as one coverage
 * byte per pixel. The constructor does all the setup and throws if a step fails; Render then asks
 * Has before loading. Each load reuses the face's one glyph slot, so calls to Render on the same
 * object must not overlap, though it is const.
 */
#include "tools/gameassets/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <stdexcept>

namespace gameassets {

struct FontRaster::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        // The face goes first, because closing the library destroys its faces too.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

FontRaster::FontRaster(const std::string& path, int32_t pixelSize, bool mono)
    : m_face(std::make_unique<Face>()), m_path(path), m_mono(mono)
{
    // If a later step throws, m_face is still destroyed and releases what was opened.
    if (FT_Init_FreeType(&m_face->library) != 0) throw std::runtime_error("FreeType cannot start");
    if (FT_New_Face(m_face->library, path.c_str(), 0, &m_face->face) != 0)
        throw std::runtime_error(path + ": cannot open the font (is its Debian package installed?)");
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(m_face->face, 0, FT_UInt(pixelSize)) != 0)
        throw std::runtime_error(path + ": cannot size the font to " + std::to_string(pixelSize) + " pixels");
    const FT_Size_Metrics& metrics = m_face->face->size->metrics;
    // Metrics are in 1/64 pixel and are rounded up: 595 gives 10. The descender is negative below
    // the baseline, so it is negated first.
    m_ascender = int32_t((metrics.ascender + 63) >> 6);
    m_lineHeight = m_ascender + int32_t((-metrics.descender + 63) >> 6);
    m_family = m_face->face->family_name ? m_face->face->family_name : "";
}

// Defined here because destroying m_face needs the complete Face.
FontRaster::~FontRaster() = default;

bool FontRaster::Has(uint32_t code) const { return FT_Get_Char_Index(m_face->face, code) != 0; }

GlyphBitmap FontRaster::Render(uint32_t code) const
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", code);
    // Without this check FreeType would draw the font's missing-glyph shape instead of failing.
    if (!Has(code)) throw std::runtime_error(m_path + ": no glyph for " + hex);
    const FT_Int32 target = m_mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (FT_Load_Char(m_face->face, code, FT_LOAD_RENDER | target) != 0)
        throw std::runtime_error(m_path + ": cannot render " + hex);
    const FT_GlyphSlot slot = m_face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    GlyphBitmap g;
    g.width = int32_t(bitmap.width);
    g.height = int32_t(bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // Rounded to the nearest pixel: 600 / 64 gives 9.
    g.advance = int32_t((slot->advance.x + 32) >> 6);
    g.coverage.resize(size_t(g.width) * size_t(g.height));
    for (int32_t y = 0; y < g.height; ++y) {
        // Rows are pitch bytes apart, which can differ from the width.
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        for (int32_t x = 0; x < g.width; ++x) {
            uint8_t value = 0;
            // One bit per pixel, leftmost highest: x = 10 is bit 0x20 of the second byte.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) value = row[x];
            else throw std::runtime_error(m_path + ": unexpected bitmap format for " + hex);
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = value;
        }
    }
    return g;
}

}  // namespace gameassets
