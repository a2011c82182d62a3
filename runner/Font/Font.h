#pragma once
// Fonts: tables of glyphs on one texture page (or frames of a sprite), each with an advance, an
// offset and kerning pairs. Every font lives in the one process-wide font table and is named by
// its index there. Data-file fonts keep pointers into the loaded file image (glyph records and
// the page entry), so the table is emptied before the image is freed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/Font/GlyphPageCache.h"
#include "runner/Graphics/TexturePage.h"

struct FontKerning {
    int16_t character;  // the character drawn just before the glyph
    int16_t amount;
};

// 16 bytes followed by kerningCount pairs sorted by character; the data file's records are used
// in place.
struct FontGlyph {
    uint16_t code;
    int16_t x, y;          // on the page; -1 and -1: not placed yet (TrueType)
    int16_t width;         // sprite fonts: the frame index
    int16_t height;
    int16_t shift;         // pen advance
    int16_t offset;        // pen to the glyph's left edge
    int16_t kerningCount;

    const FontKerning* Kerning() const { return reinterpret_cast<const FontKerning*>(this + 1); }
    size_t Bytes() const { return sizeof(FontGlyph) + size_t(kerningCount) * sizeof(FontKerning); }
};
static_assert(sizeof(FontGlyph) == 16 && sizeof(FontKerning) == 4);

constexpr uint32_t FONT_FALLBACK_CHARACTER = 0x25AF;

class CFontCL {
public:
    // The default state; `valid` tells whether a making constructor succeeded.
    CFontCL();
    // Sprite font over the characters of the UTF-8 map, one per frame.
    CFontCL(int32_t sprite, const char* map, bool proportional, int32_t separation);
    // TrueType font read from a file of the save area or the bundle.
    CFontCL(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
    virtual ~CFontCL();
    CFontCL(const CFontCL&) = delete;
    CFontCL& operator=(const CFontCL&) = delete;

    void Clear();
    // Fills the font from a FONT record (checked by the reader) lying in the file image.
    void LoadFromRecord(const uint8_t* file, const uint8_t* record, int32_t bytecodeVersion);

    // Built-in fonts: records copied in, a page given (and owned when ownPage is set).
    void SetGlyphs(std::vector<uint8_t> records);

    FontGlyph* GetGlyph(uint32_t code);
    const FontKerning* FindKerning(uint32_t previous, const FontGlyph* glyph) const;
    int32_t CharWidth(uint32_t code);
    int32_t LineHeight() const;
    int32_t StringWidth(const uint32_t* codes);
    // The glyph page: the page entry's page, else the font's own page; -1 without either.
    int32_t PageId() const;
    TexturePageEntry* GetPageEntry() const { return entry; }
    int32_t glyphCount() const { return int32_t(glyphs.size()); }

    void DrawLine(float x, float y, const uint32_t* codes, uint32_t colour, float alpha);
    void DrawLineColour(float x, float y, const uint32_t* codes, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha);
    void DrawLineTransformed(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
    void DrawLineTransformedColour(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    std::string fontName;
    TexturePageEntry* entry = nullptr;
    std::unique_ptr<TexturePageEntry> ownedEntry;  // built-in fonts: the whole-page entry
    std::vector<uint32_t> pagePixels;
    std::vector<FontGlyph*> glyphs;  // sorted by code
    std::vector<uint8_t> ownedGlyphs;  // the records of fonts not read from the file image
    std::vector<uint8_t> fontData;
    GlyphPageCache pageCache;
    std::vector<GlyphCell*> glyphCells;  // TrueType fonts: the cell holding each glyph
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t charset = 0;
    int32_t antialias = 0;
    int32_t first = 32;
    int32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t lineHeight = 0;
    int32_t ownPage = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    float texelPad = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;

private:
    void DrawLineTransformedImpl(float x, float y, const uint32_t* codes, float xscale, float yscale, float angle,
                                 bool scaledBorder, uint32_t colour, float alpha);
    bool LoadTrueType();
    bool ReadTrueTypeGlyphs();
    int32_t FindIndex(uint32_t code) const;
    // Rebuilds the direct index of the codes below 256 after the glyph list changes.
    void IndexGlyphs();
    // The glyph of the code, else U+25AF's; -1 without either.
    int32_t FindOrFallback(uint32_t code) const;
    void PlaceOnPage(int32_t index);

    FT_FaceRec_* face = nullptr;
    // Text is mostly Latin: these codes skip the search.
    int32_t lowIndex[256];
    int32_t fallbackIndex = -1;
};

// The table. Lookups never fail: null, false, -1 or "<undefined>".
void Font_Init();
// The FONT chunk; false with the reason logged when a record, entry or glyph lies outside the
// file image.
bool Font_Load(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize, int32_t bytecodeVersion);
CFontCL* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Find(const char* name);
const char* Font_GetName(int32_t index);
bool Font_Delete(int32_t index);
int32_t Font_Count();
// The slots that hold a font.
int32_t Font_CountLive();
int32_t Font_AddTrueType(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
void Font_FreeAll();

// The switch font_add reads: whether new TrueType fonts are antialiased (on at start).
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
