#include "runner/Function/Function_DrawText.h"

#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ScriptError.h"

#define DRAW_BUILTIN(name)                                                                                    \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

DRAW_BUILTIN(F_DrawGetFont) { RValue_SetReal(result, GR_Text_GetFont()); }
DRAW_BUILTIN(F_DrawSetFont) { GR_Text_SetFont(CountedArgs(argc, args).Int32(0)); }
DRAW_BUILTIN(F_DrawGetHAlign) { RValue_SetReal(result, GR_Text_GetHAlign()); }
DRAW_BUILTIN(F_DrawSetHAlign) { GR_Text_SetHAlign(CountedArgs(argc, args).Int32(0)); }
DRAW_BUILTIN(F_DrawGetVAlign) { RValue_SetReal(result, GR_Text_GetVAlign()); }
DRAW_BUILTIN(F_DrawSetVAlign) { GR_Text_SetVAlign(CountedArgs(argc, args).Int32(0)); }

namespace {
// The text of any value for one draw, freed when the draw is done.
class DrawnText {
public:
    explicit DrawnText(RValue* value) { RValue_ToNewText(value, 1024, &m_text); }
    ~DrawnText() { MEM_FREE(m_text); }
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;
    const char* get() const { return m_text; }

private:
    char* m_text = nullptr;
};

// A measure of the string argument 0 with separation and width from arguments 1, 2 (ext) or -1.
int32_t Measure(const CountedArgs& a, bool ext, int32_t (*measure)(const char*, int32_t, int32_t))
{
    const char* text = a.String(0);
    char* copy = String_Duplicate(text ? text : "");
    const int32_t separation = ext ? a.Int32(1) : -1;
    const int32_t width = ext ? a.Int32(2) : -1;
    const int32_t answer = measure(copy, separation, width);
    MEM_FREE(copy);
    return answer;
}

float F(const CountedArgs& a, int i) { return float(a.Float(i)); }
}  // namespace

DRAW_BUILTIN(F_StringWidth) { RValue_SetReal(result, Measure(CountedArgs(argc, args), false, GR_Text_Width)); }
DRAW_BUILTIN(F_StringHeight) { RValue_SetReal(result, Measure(CountedArgs(argc, args), false, GR_Text_Height)); }
DRAW_BUILTIN(F_StringWidthExt) { RValue_SetReal(result, Measure(CountedArgs(argc, args), true, GR_Text_Width)); }
DRAW_BUILTIN(F_StringHeightExt) { RValue_SetReal(result, Measure(CountedArgs(argc, args), true, GR_Text_Height)); }

DRAW_BUILTIN(F_DrawText)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_Draw(F(a, 0), F(a, 1), text.get(), -1, -1);
}

DRAW_BUILTIN(F_DrawTextExt)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_Draw(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4));
}

DRAW_BUILTIN(F_DrawTextTransformed)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5));
}

DRAW_BUILTIN(F_DrawTextExtTransformed)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), F(a, 5), F(a, 6), F(a, 7));
}

DRAW_BUILTIN(F_DrawTextColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawColour(F(a, 0), F(a, 1), text.get(), -1, -1, a.UInt32(3), a.UInt32(4), a.UInt32(5), a.UInt32(6),
                       F(a, 7));
}

DRAW_BUILTIN(F_DrawTextExtColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawColour(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), a.UInt32(5), a.UInt32(6), a.UInt32(7),
                       a.UInt32(8), F(a, 9));
}

DRAW_BUILTIN(F_DrawTextTransformedColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5), a.UInt32(6),
                                  a.UInt32(7), a.UInt32(8), a.UInt32(9), F(a, 10));
}

DRAW_BUILTIN(F_DrawTextExtTransformedColour)
{
    const CountedArgs a(argc, args);
    const DrawnText text(a.Value(2));
    GR_Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), a.Int32(3), a.Int32(4), F(a, 5), F(a, 6), F(a, 7),
                                  a.UInt32(8), a.UInt32(9), a.UInt32(10), a.UInt32(11), F(a, 12));
}

TexturePageEntry* Font_LivePageEntry(const CFontCL* font)
{
    return font ? TextureEntry_FromValue(font->GetPageEntry()) : nullptr;
}

namespace {
CFontCL* ExistingFont(const CountedArgs& a)
{
    CFontCL* font = Font_Get(a.Int32(0));
    if (!font) VM_Error("trying to get texture from non-existing font");
    return font;
}
}  // namespace

DRAW_BUILTIN(F_FontGetTexture)
{
    const CFontCL* font = ExistingFont(CountedArgs(argc, args));
    if (!font) return;
    RValue_Free(result);
    *result = RValue_Ptr(font->GetPageEntry());
}

DRAW_BUILTIN(F_FontGetUVs)
{
    const CFontCL* font = ExistingFont(CountedArgs(argc, args));
    if (!font) return;
    const TexturePageEntry* e = Font_LivePageEntry(font);
    const TexturePage* page = e ? TexturePage_Get(e->texture) : nullptr;
    if (!page) {
        RValue_MakeRealArray(result, 4, 0, 0, 1, 1);
        return;
    }
    const float iw = page->invWidth, ih = page->invHeight;
    RValue_MakeRealArray(result, 4, float(e->x) * iw, float(e->y) * ih, float(e->x + e->cropWidth) * iw,
                         float(e->y + e->cropHeight) * ih);
}

DRAW_BUILTIN(F_FontCacheGlyph)
{
    const CountedArgs a(argc, args);
    CFontCL* font = ExistingFont(a);
    if (!font) return;
    const FontGlyph* glyph = font->GetGlyph(uint32_t(a.Int32(1)));
    if (!glyph) return;
    const TexturePageEntry* e = Font_LivePageEntry(font);
    QBObjectBase* s = VM_NewStruct(result);
    Object_InitPlain(result);
    Struct_SetInt(s, "x", glyph->x + (e ? e->x : 0), MEMBER_PLAIN);
    Struct_SetInt(s, "y", glyph->y + (e ? e->y : 0), MEMBER_PLAIN);
}
