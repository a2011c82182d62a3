#pragma once
// The glyph page of a TrueType font: one square texture page cut into equal cells that hold
// rasterised glyphs. Glyphs are drawn into a cell when text first needs them; with every cell
// taken the least recently used one is reused.
#include <cstdint>
#include <vector>

struct FT_FaceRec_;
struct FontGlyph;

struct GlyphCell {
    GlyphCell* next = nullptr;
    GlyphCell* previous = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;
    uint32_t lastUse = 0;  // graphics frame number
};

class GlyphPageCache {
public:
    GlyphPageCache() = default;
    ~GlyphPageCache();
    GlyphPageCache(const GlyphPageCache&) = delete;
    GlyphPageCache& operator=(const GlyphPageCache&) = delete;

    // Makes the page and its cells; false when the page cannot be made.
    bool Setup(int32_t width, int32_t height, FT_FaceRec_* face, int32_t glyphCount);
    // The cell that now holds the glyph, rasterised into it.
    GlyphCell* Place(FontGlyph* glyph, uint32_t frame, int32_t antialias);
    // Frees the page and the cells; the face stays with its font.
    void Free();

    int32_t Page() const { return page; }
    int32_t CellCount() const { return int32_t(cells.size()); }
    int32_t CellWidth() const { return cellWidth; }
    int32_t CellHeight() const { return cellHeight; }
    int32_t PageWidth() const { return pageWidth; }

private:
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h);
    void Rasterise(const GlyphCell& cell, const FontGlyph& glyph, int32_t antialias);
    void MoveToHead(GlyphCell* cell);

    std::vector<GlyphCell> cells;
    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;
    int32_t page = -1;
    FT_FaceRec_* face = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t gapX = 2, gapY = 2;
};

// The page side a TrueType font gets: from the page size setting, the face's cell size and the
// number of characters, never less than one cell with its gaps.
int32_t GlyphPage_Side(int32_t setting, int32_t maxAdvance, int32_t lineHeight, int32_t characters);
