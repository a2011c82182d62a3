#pragma once
// One face of an installed font file at one pixel size, rendered glyph by glyph with FreeType.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gameassets {

// A rendered glyph: coverage (0-255) row by row, its place against the pen (left bearing and
// height above the baseline) and the pen's advance, all in whole pixels.
struct GlyphBitmap {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

class FontRaster {
public:
    // mono: one bit a pixel, for fonts drawn on a pixel grid. Throws std::runtime_error naming
    // the file when it cannot be opened or sized.
    FontRaster(const std::string& path, int32_t pixelSize, bool mono);
    ~FontRaster();
    FontRaster(const FontRaster&) = delete;
    FontRaster& operator=(const FontRaster&) = delete;

    bool Has(uint32_t code) const;
    // Throws std::runtime_error for a character the face lacks.
    GlyphBitmap Render(uint32_t code) const;
    // Pixels from the line's top to the baseline, and from the top to the line's bottom.
    int32_t ascender() const { return m_ascender; }
    int32_t lineHeight() const { return m_lineHeight; }
    const std::string& familyName() const { return m_family; }

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    std::string m_path, m_family;
    bool m_mono;
    int32_t m_ascender = 0, m_lineHeight = 0;
};

}  // namespace gameassets
