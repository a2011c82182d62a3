/*
 * Implements the script functions for drawing and measuring text, for the current font and
 * alignment, and for finding where a font lies on its texture page. The drawing functions turn any
 * value into temporary text and pass it to one of the GR_Text draw calls, while the measuring
 * functions share one helper that takes the measuring routine as a pointer. The font queries first
 * resolve the font, raising an error if it is missing, and then use its page entry if that is
 * live. Font and alignment are state kept by the text module, so a set call affects later draws.
 * Separate row tables let each group be registered in its own place.
 */
#include "runner/Function/Function_DrawText.h"

#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

// The getters and setters keep no state here; they pass the number through to the text module, and
// the setters leave the result untouched.
BUILTIN(F_DrawGetFont) { RValue_SetReal(result, GR_Text_GetFont()); }
BUILTIN(F_DrawSetFont) { GR_Text_SetFont(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_DrawGetHAlign) { RValue_SetReal(result, GR_Text_GetHAlign()); }
BUILTIN(F_DrawSetHAlign) { GR_Text_SetHAlign(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_DrawGetVAlign) { RValue_SetReal(result, GR_Text_GetVAlign()); }
BUILTIN(F_DrawSetVAlign) { GR_Text_SetVAlign(CountedArgs(argc, args).Int32(0)); }

namespace {
// The text of any value for one draw, freed when the draw is done.
class DrawnText {
public:
    // The member initialiser runs before this body, so the conversion starts from a null pointer
    // rather than an indeterminate one. The object then owns whatever buffer is stored there.
    explicit DrawnText(RValue* value) { RValue_ToNewText(value, 1024, &m_text); }
    // The buffer is released on every way out of the calling function, so the pointer from get()
    // must not outlive the object.
    ~DrawnText() { MEM_FREE(m_text); }
    // Copying is disabled because two owners of one buffer would free it twice.
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text = nullptr;
};

// A measure of the string argument 0 with separation and width from arguments 1, 2 (ext) or -1.
int32_t Measure(const CountedArgs& a, bool ext, int32_t (*measure)(const char*, int32_t, int32_t))
{
    // Unlike the draws, which convert any value, measuring asks for a string; a null one is
    // measured as empty text.
    const char* text = a.String(0);
    char* copy = String_Duplicate(text ? text : "");
    // -1 is passed for both settings when the script gives none, the same pair the non-ext draws
    // use.
    const int32_t separation = ext ? a.Int32(1) : -1;
    const int32_t width = ext ? a.Int32(2) : -1;
    const int32_t answer = measure(copy, separation, width);
    // The copy can be freed at this point because the answer is a plain number that does not refer
    // to the text.
    MEM_FREE(copy);
    return answer;
}

// Shorthand that reads one argument and narrows it to the float the text calls take.
float F(const CountedArgs& a, int i) { return float(a.Float(i)); }
}  // namespace

// The four measuring functions differ only in the ext flag and the routine passed, so a change to
// argument handling belongs in Measure.
BUILTIN(F_StringWidth) { RValue_SetReal(result, Measure(CountedArgs(argc, args), false, GR_Text_Width)); }
BUILTIN(F_StringHeight) { RValue_SetReal(result, Measure(CountedArgs(argc, args), false, GR_Text_Height)); }
BUILTIN(F_StringWidthExt) { RValue_SetReal(result, Measure(CountedArgs(argc, args), true, GR_Text_Width)); }
BUILTIN(F_StringHeightExt) { RValue_SetReal(result, Measure(CountedArgs(argc, args), true, GR_Text_Height)); }

BUILTIN(F_DrawText)
{
    const CountedArgs a(argc, args);
    // The text is argument 2 in all the drawing functions, after the position, and whatever
    // follows depends on the variant.
    const DrawnText text(a.Value(2));
    GR_Text_Draw(F(a, 0), F(a, 1), text.get(), -1, -1);
}

BUILTIN(F_DrawTextExt)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    // The ext variants insert separation and width at arguments 3 and 4, which moves every later
    // argument up by two compared with the plain variant.
    GR_Text_Draw(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4));
}

BUILTIN(F_DrawTextTransformed)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    // Without separation and width, the three transform floats start at argument 3; in the ext
    // form they start at 5.
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5));
}

BUILTIN(F_DrawTextExtTransformed)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), F(a, 5), F(a, 6), F(a, 7));
}

BUILTIN(F_DrawTextColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    // Four colours at arguments 3 to 6 are followed by one float at 7, which gives the eight
    // arguments in the table row.
    GR_Text_DrawColour(F(a, 0), F(a, 1), text.get(), -1, -1, a.UInt32(3), a.UInt32(4), a.UInt32(5), a.UInt32(6),
                       F(a, 7));
}

BUILTIN(F_DrawTextExtColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawColour(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), a.UInt32(5), a.UInt32(6), a.UInt32(7),
                       a.UInt32(8), F(a, 9));
}

BUILTIN(F_DrawTextTransformedColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    // The transform floats come before the colours: 3 to 5, then colours at 6 to 9 and the last
    // float at 10.
    GR_Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5), a.UInt32(6),
                                  a.UInt32(7), a.UInt32(8), a.UInt32(9), F(a, 10));
}

BUILTIN(F_DrawTextExtTransformedColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    // This is the longest form: position, text, separation and width, three transform floats, four
    // colours and a last float, thirteen arguments with indices 0 to 12.
    GR_Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), F(a, 5), F(a, 6), F(a, 7),
                                  a.UInt32(8), a.UInt32(9), a.UInt32(10), a.UInt32(11), F(a, 12));
}

TexturePageEntry* Font_LivePageEntry(const CFontCL* font)
{
    // A null font gives null, so callers can pass a lookup result straight in. The font's stored
    // value is resolved anew on each call, so the entry should not be cached across calls.
    return font ? TextureEntry_FromValue(font->GetPageEntry()) : nullptr;
}

namespace {
CFontCL* ExistingFont(const CountedArgs& a)
{
    CFontCL* font = Font_Get(a.Int32(0));
    // The same message serves all three font queries, including the one that looks up a glyph.
    if (!font) VM_Error("trying to get texture from non-existing font");
    return font;
}
}  // namespace

BUILTIN(F_FontGetTexture)
{
    const CFontCL* font = ExistingFont(CountedArgs(argc, args));
    if (!font) return;
    // The old result is released before being overwritten, since the plain assignment below would
    // otherwise drop what it held. With a missing font the function has already returned and the
    // result is unchanged.
    RValue_Free(result);
    *result = RValue_Ptr(font->GetPageEntry());
}

BUILTIN(F_FontGetUVs)
{
    const CFontCL* font = ExistingFont(CountedArgs(argc, args));
    if (!font) return;
    const TexturePageEntry* e = Font_LivePageEntry(font);
    // Two lookups can fail here, the entry and then its page, and both end in the same fallback
    // below.
    const TexturePage* page = e ? TexturePage_Get(e->texture) : nullptr;
    if (!page) {
        // Without a live page the answer is the full range from 0, 0 to 1, 1 and no error is
        // raised.
        RValue_MakeRealArray(result, 4, 0, 0, 1, 1);
        return;
    }
    const float iw = page->invWidth, ih = page->invHeight;
    // Left, top, right and bottom as fractions of the page. With invWidth 1/1024, an entry at x
    // 256 with cropWidth 128 gives 0.25 on the left and 384/1024 = 0.375 on the right.
    RValue_MakeRealArray(result, 4, float(e->x) * iw, float(e->y) * ih, float(e->x + e->cropWidth) * iw,
                         float(e->y + e->cropHeight) * ih);
}

BUILTIN(F_FontCacheGlyph)
{
    const CountedArgs a(argc, args);
    CFontCL* font = ExistingFont(a);
    if (!font) return;
    const FontGlyph* glyph = font->GetGlyph(uint32_t(a.Int32(1)));
    // An unknown glyph returns before the struct is created, so the result stays as it was.
    if (!glyph) return;
    const TexturePageEntry* e = Font_LivePageEntry(font);
    QBObjectBase* s = VM_NewStruct(result);
    Object_InitPlain(result);
    // The glyph position is relative to the font's entry, so the entry's origin is added to get a
    // page position: glyph x 10 in an entry at x 200 gives 210. With no live entry the bare 10 is
    // stored.
    Struct_SetInt(s, "x", glyph->x + (e ? e->x : 0), MEMBER_PLAIN);
    Struct_SetInt(s, "y", glyph->y + (e ? e->y : 0), MEMBER_PLAIN);
}

static const BuiltinFunctionRow kFontUVRows[] = {
    {"font_get_uvs", 2, F_FontGetUVs},
};

void DrawText_AddUVRows() { Function_AddTable(kFontUVRows); }

static const BuiltinFunctionRow kGlyphCacheRows[] = {
    {"font_cache_glyph", 2, F_FontCacheGlyph},
};

void DrawText_AddGlyphCacheRows() { Function_AddTable(kGlyphCacheRows); }

static const BuiltinFunctionRow kFontTextureRows[] = {
    {"font_get_texture", 1, F_FontGetTexture},
};

void DrawText_AddTextureRows() { Function_AddTable(kFontTextureRows); }

// The color and colour spellings are separate rows for the same function, so a new coloured
// variant needs both.
static const BuiltinFunctionRow kDrawTextRows[] = {
    {"draw_get_font", 0, F_DrawGetFont},
    {"draw_set_font", 1, F_DrawSetFont},
    {"draw_get_halign", 0, F_DrawGetHAlign},
    {"draw_set_halign", 1, F_DrawSetHAlign},
    {"draw_get_valign", 0, F_DrawGetVAlign},
    {"draw_set_valign", 1, F_DrawSetVAlign},
    {"string_width", 1, F_StringWidth},
    {"string_height", 1, F_StringHeight},
    {"string_width_ext", 3, F_StringWidthExt},
    {"string_height_ext", 3, F_StringHeightExt},
    {"draw_text", 3, F_DrawText},
    {"draw_text_ext", 5, F_DrawTextExt},
    {"draw_text_transformed", 6, F_DrawTextTransformed},
    {"draw_text_ext_transformed", 8, F_DrawTextExtTransformed},
    {"draw_text_color", 8, F_DrawTextColour},
    {"draw_text_colour", 8, F_DrawTextColour},
    {"draw_text_transformed_color", 11, F_DrawTextTransformedColour},
    {"draw_text_transformed_colour", 11, F_DrawTextTransformedColour},
    {"draw_text_ext_color", 10, F_DrawTextExtColour},
    {"draw_text_ext_colour", 10, F_DrawTextExtColour},
    {"draw_text_ext_transformed_color", 13, F_DrawTextExtTransformedColour},
    {"draw_text_ext_transformed_colour", 13, F_DrawTextExtTransformedColour},
};

void DrawText_AddRows() { Function_AddTable(kDrawTextRows); }
