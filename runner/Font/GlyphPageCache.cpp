/*
 * Keeps rasterised TrueType glyphs in the equal cells of one texture page, joined into a doubly
 * linked list that runs through the cells vector. GlyphPage_Side works out a page side, Setup
 * makes the page and links the cells, and Place then serves one glyph at a time from the tail of
 * the list. A placed glyph passes through Fill, Rasterise and an upload of its cell, and the glyph
 * it pushes out gets -1 as its position. The links point into the vector, so it must keep its size
 * between Setup and Free.
 */
#include "runner/Font/GlyphPageCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "runner/Font/Font.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

namespace {

// White with zero alpha. Rasterise puts coverage in the top byte over the same white, so texels
// written here differ in alpha alone.
constexpr uint32_t kClear = 0x00FFFFFFu;
// The largest page side a texture page can describe.
constexpr int64_t kMaxSide = 16384;

// FreeType metrics are 26.6 fixed point, 64 units to the pixel. This rounds up: 64 gives 1, 65
// gives 2.
int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }

// Packed rows hold the leftmost pixel in the highest bits: in a mono row, x = 10 reads byte 1
// under mask 0x20.
uint8_t Coverage(const FT_Bitmap& b, const uint8_t* row, uint32_t x)
{
    switch (b.pixel_mode) {
    case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2: return uint8_t(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 63);
    case FT_PIXEL_MODE_GRAY4: return uint8_t(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 7);
    default: return row[x];
    }
}

}  // namespace

int32_t GlyphPage_Side(int32_t setting, int32_t maxAdvance, int32_t lineHeight, int32_t characters)
{
    // The side is halved while the page has room for more than four cells per character. Setting
    // 2048, advance 16, line height 20 and 100 characters count a cell as 20 by 24 and end at 256,
    // where 65536 / 480 = 136 is no longer above 400. A zero or negative setting skips this and
    // takes the minimum below.
    const int64_t cw = int64_t(std::max(maxAdvance, 0)) + 4, ch = int64_t(std::max(lineHeight, 0)) + 4;
    const int64_t s = setting;
    int64_t v = s;
    while (v > 0 && v < kMaxSide && v * v / (cw * ch) < (s / cw) * (s / ch)) v *= 2;
    while (v > 1 && 4 * int64_t(characters) < v * v / (cw * ch)) v /= 2;
    // At least one cell with the gaps around it, on a power-of-two side.
    const int64_t least = std::max(cw, ch) + 2;
    if (v < least) {
        // Starts again from 1 because the setting need not be a power of two.
        v = 1;
        while (v < least && v < kMaxSide) v *= 2;
    }
    return int32_t(std::min(v, kMaxSide));
}

GlyphPageCache::~GlyphPageCache() { Free(); }

void GlyphPageCache::Free()
{
    // The page itself belongs to the font (its own page).
    cells.clear();
    head = tail = nullptr;
    page = -1;
    face = nullptr;
}

bool GlyphPageCache::Setup(int32_t width, int32_t height, FT_FaceRec_* fontFace, int32_t glyphCount)
{
    Free();
    face = fontFace;
    gapX = gapY = 2;
    cellWidth = Ceil26(face->size->metrics.max_advance);
    cellHeight = Ceil26(face->size->metrics.height);
    pageWidth = width;
    pageHeight = height;
    const int32_t columns = (width - 4) / std::max(1, cellWidth + 2), rows = (height - 4) / std::max(1, cellHeight + 2);
    // One cell is made even when it is larger than the page; Fill and Rasterise clip what sticks
    // out.
    const int32_t count = std::max(1, std::min(std::max(0, columns) * std::max(0, rows), glyphCount));
    page = TexturePage_CreateTarget(width, height, false, 4);
    // On failure cells is empty and tail null, so Place returns null.
    if (page < 0 || !TexturePage_GetGPUTexture(page)) return false;
    Fill(0, 0, width, height);
    cells.resize(size_t(count));
    int32_t x = 2, y = 2;
    for (int32_t i = 0; i < count; ++i) {
        GlyphCell& c = cells[size_t(i)];
        c.x = x;
        c.y = y;
        c.previous = i > 0 ? &cells[size_t(i) - 1] : nullptr;
        c.next = i + 1 < count ? &cells[size_t(i) + 1] : nullptr;
        x += gapX + cellWidth;
        if (x > pageWidth - cellWidth) {
            x = 2;
            y += cellHeight + gapY;
        }
    }
    head = &cells.front();
    tail = &cells.back();
    return true;
}

void GlyphPageCache::MoveToHead(GlyphCell* cell)
{
    if (cell == head) return;
    // A cell other than the head has a previous one, so only next needs a null test.
    cell->previous->next = cell->next;
    if (cell->next)
        cell->next->previous = cell->previous;
    else
        tail = cell->previous;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
}

// Only the texture's own pixels are written: a page capped below its side, or a cell larger
// than the page, loses what lies outside.
void GlyphPageCache::Fill(int32_t x, int32_t y, int32_t w, int32_t h)
{
    GPUTexture* t = TexturePage_GetGPUTexture(page);
    if (!t || !t->pixels) return;
    const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
    const int32_t x1 = std::min(t->width, x + w), y1 = std::min(t->height, y + h);
    for (int32_t row = y0; row < y1; ++row)
        std::fill(t->pixels + size_t(row) * size_t(t->width) + size_t(x0),
                  t->pixels + size_t(row) * size_t(t->width) + size_t(std::max(x0, x1)), kClear);
}

// The frame is only compared here, not stored: the flush relies on lastUse having been set when
// the cell's text was queued.
GlyphCell* GlyphPageCache::Place(FontGlyph* glyph, uint32_t frame, int32_t antialias)
{
    if (!tail) return nullptr;
    GlyphCell* cell = tail;
    MoveToHead(cell);
    if (cell->glyph) {
        // Text queued earlier this frame still samples the old glyph's pixels.
        if (cell->lastUse == frame) VertexBuilder_Flush();
        cell->glyph->x = -1;
        cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = int16_t(cell->x);
    glyph->y = int16_t(cell->y);
    // The new glyph may cover less than the old one, so the whole cell is cleared first. A glyph
    // that fails to load leaves it blank.
    Fill(cell->x, cell->y, cellWidth, cellHeight);
    Rasterise(*cell, *glyph, antialias);
    UpdateD3DTextureRect(TexturePage_GetGPUTexture(page), cell->x, cell->y, cellWidth, cellHeight);
    return cell;
}

void GlyphPageCache::Rasterise(const GlyphCell& cell, const FontGlyph& glyph, int32_t antialias)
{
    GPUTexture* t = TexturePage_GetGPUTexture(page);
    if (!t || !t->pixels || !face) return;
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, glyph.code), 0)) return;
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO)) return;
    const FT_Bitmap& b = slot->bitmap;
    // Lowers the bitmap to a common baseline: ascender 1024 less bearing 704 is 320 units, or 5
    // pixels. A glyph rising above the ascender starts at the cell's top.
    const int32_t down = std::max(0, Ceil26(face->size->metrics.ascender - slot->metrics.horiBearingY));
    // Clipping to the cell keeps a large glyph out of its neighbours.
    const int32_t rows = std::min<int32_t>(int32_t(b.rows), cellHeight - down);
    const int32_t columns = std::min<int32_t>(int32_t(b.width), cellWidth);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t py = cell.y + down + r;
        if (py < 0 || py >= t->height) continue;
        const uint8_t* src = b.buffer + ptrdiff_t(r) * b.pitch;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t px = cell.x + c;
            if (px < 0 || px >= t->width) continue;
            t->pixels[size_t(py) * size_t(t->width) + size_t(px)] = uint32_t(Coverage(b, src, uint32_t(c))) << 24 | kClear;
        }
    }
}
