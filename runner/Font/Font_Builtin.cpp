// The built-in fonts text drawing falls back on: the older format's "debug" font over the
// built-in font image, and the newer format's own font described the way a FONT record is.
#include <cstring>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/TexturePage.h"

namespace {

// The newer format's built-in font, in the form its description takes.
struct BuiltinGlyphDescription {
    int16_t character, x, y, width, height, shift, offset, kerningCount;
    const FontKerning* pairs;
};

struct BuiltinFontDescription {
    const char* name;
    float size;
    bool bold, italic;
    uint32_t range;  // as in a FONT record
    int32_t last;
    float scaleX, scaleY;
    std::vector<BuiltinGlyphDescription> glyphs;
};

const BuiltinFontDescription& NewerDescription()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const BuiltinFontDescription d = [] {
        // The range packs the first code, 32, in its low half and 4 in its top byte.
        // FromDescription turns these into first 32 and antialias 3, and the zero byte between
        // them leaves charset at its default.
        BuiltinFontDescription out{"Prismvale", 12.0f, false, false, 32u | (4u << 24), 127, 1.0f, 1.0f, {}};
        for (int code = 32; code <= 127; ++code) {
            const BuiltinFontCell& c = BuiltinFont_Table()[size_t(code - BUILTIN_FONT_FIRST)];
            // The cell width serves as both width and shift, so a glyph 8 wide moves the pen by 8;
            // offset and kerning stay zero.
            out.glyphs.push_back({int16_t(code), c.x, c.y, c.width, c.height, c.width, 0, 0, nullptr});
        }
        return out;
    }();
    return d;
}

// A page of the runner's built-in font image with an entry covering it, both owned by the font.
bool GivePage(CFontCL* font)
{
    const int page = TexturePage_AddTexture(CreateBuiltinD3DTexture(BUILTIN_IMAGE_FONT), BUILTIN_FONT_IMAGE_WIDTH,
                                            BUILTIN_FONT_IMAGE_HEIGHT);
    // Nothing in the font has changed yet, so Font_MakeBuiltin can drop it and answer null.
    if (page < 0) return false;
    font->ownPage = page;
    const auto w = int16_t(BUILTIN_FONT_IMAGE_WIDTH), h = int16_t(BUILTIN_FONT_IMAGE_HEIGHT);
    // Origin 0, 0 makes a glyph's position within the entry equal to its position on the page. The
    // raw pointer in entry aims into this allocation, so the two members must change together.
    font->ownedEntry = std::make_unique<TexturePageEntry>(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(page)});
    font->entry = font->ownedEntry.get();
    TextureEntry_Register(font->entry);
    font->pageWidth = w;
    font->pageHeight = h;
    return true;
}

void AppendGlyph(std::vector<uint8_t>* records, const FontGlyph& g, const FontKerning* pairs)
{
    // An offset, not a pointer, because resize may move the storage. Records are packed without
    // gaps: one with two pairs takes 16 + 2 * 4 = 24 bytes.
    const size_t at = records->size();
    records->resize(at + g.Bytes());
    std::memcpy(records->data() + at, &g, sizeof g);
    // With no pairs the pointer may be null, as both built-in fonts pass it.
    if (g.kerningCount > 0)
        std::memcpy(records->data() + at + sizeof g, pairs, size_t(g.kerningCount) * sizeof(FontKerning));
}

void FromDescription(CFontCL* font, const BuiltinFontDescription& d)
{
    font->fontName = d.name;
    font->size = d.size;
    font->bold = d.bold;
    font->italic = d.italic;
    font->first = int32_t(d.range & 0xFFFF);
    if ((d.range >> 16) & 0xFF) font->charset = int32_t((d.range >> 16) & 0xFF);
    // The top byte is the antialias level plus one, so that zero can mean absent and keep the
    // default.
    if (d.range >> 24) font->antialias = int32_t(d.range >> 24) - 1;
    font->last = d.last;
    font->scaleX = d.scaleX;
    font->scaleY = d.scaleY;
    std::vector<uint8_t> records;
    for (const BuiltinGlyphDescription& g : d.glyphs)
        AppendGlyph(&records,
                    FontGlyph{uint16_t(g.character), g.x, g.y, g.width, g.height, g.shift, g.offset, g.kerningCount},
                    g.pairs);
    font->SetGlyphs(std::move(records));
}

void FromDebugTable(CFontCL* font)
{
    font->fontName = "debug";
    font->size = 10.0f;
    font->first = BUILTIN_FONT_FIRST;
    font->last = BUILTIN_FONT_LAST;
    font->antialias = 3;
    // GlyphQuad widens the quad by this much on each side and the texture window by the same half
    // texel; the newer font keeps 0.
    font->texelPad = 0.5f;
    std::vector<uint8_t> records;
    for (int i = 0; i < BUILTIN_FONT_COUNT; ++i) {
        const BuiltinFontCell& c = BuiltinFont_Table()[size_t(i)];
        AppendGlyph(&records,
                    FontGlyph{uint16_t(BUILTIN_FONT_FIRST + i), c.x, c.y, c.width, c.height, c.width, 0, 0},
                    nullptr);
    }
    font->SetGlyphs(std::move(records));
}

}  // namespace

std::unique_ptr<CFontCL> Font_MakeBuiltin(bool newerFormat)
{
    auto font = std::make_unique<CFontCL>();
    if (!GivePage(font.get())) return nullptr;
    if (newerFormat)
        FromDescription(font.get(), NewerDescription());
    else
        FromDebugTable(font.get());
    return font;
}
