#include "runner/Function/Function_Draw.h"

#include <cstdint>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Script/ScriptError.h"

#define DRAW_BUILTIN(name)                                                                                    \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

void SetNumber(RValue* result, double x) { RValue_SetReal(result, x); }

// A page id from a pointer-or-number argument; values that cannot be one answer -1.
int PageId(const CountedArgs& a, int i)
{
    const intptr_t v = reinterpret_cast<intptr_t>(a.PointerOrNumber(i));
    return v >= INT32_MIN && v <= INT32_MAX ? int(v) : -1;
}

}  // namespace

DRAW_BUILTIN(F_DrawSetColour) { Draw_SetColour(CountedArgs(argc, args).Int32(0)); }
DRAW_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(float(CountedArgs(argc, args).Float(0))); }
DRAW_BUILTIN(F_DrawGetColour) { SetNumber(result, double(Draw_GetColour() & 0xFFFFFF)); }
DRAW_BUILTIN(F_DrawGetAlpha) { SetNumber(result, double(Draw_GetAlpha())); }

DRAW_BUILTIN(F_MakeColourRGB)
{
    const CountedArgs a(argc, args);
    SetNumber(result, double(Colour_MakeRGB(a.Int32(0), a.Int32(1), a.Int32(2))));
}

DRAW_BUILTIN(F_MakeColourHSV)
{
    const CountedArgs a(argc, args);
    const HSVTriple hsv = HSVTriple_Set(float(a.Float(0)), float(a.Float(1)), float(a.Float(2)));
    SetNumber(result, double(HSVTriple_ToColour(hsv)));
}

DRAW_BUILTIN(F_ColourGetRed) { SetNumber(result, Colour_GetRed(CountedArgs(argc, args).Int32(0))); }
DRAW_BUILTIN(F_ColourGetGreen) { SetNumber(result, Colour_GetGreen(CountedArgs(argc, args).Int32(0))); }
DRAW_BUILTIN(F_ColourGetBlue) { SetNumber(result, Colour_GetBlue(CountedArgs(argc, args).Int32(0))); }
DRAW_BUILTIN(F_ColourGetHue) { SetNumber(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).hue); }
DRAW_BUILTIN(F_ColourGetSaturation)
{
    SetNumber(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).saturation);
}
DRAW_BUILTIN(F_ColourGetValue) { SetNumber(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).value); }

DRAW_BUILTIN(F_MergeColour)
{
    const CountedArgs a(argc, args);
    const int32_t c1 = a.Int32(0), c2 = a.Int32(1);
    SetNumber(result, double(Colour_Merge(uint32_t(c1), uint32_t(c2), float(a.Float(2)))));
}

DRAW_BUILTIN(F_DrawClear) { Draw_Clear(uint32_t(CountedArgs(argc, args).Int32(0)) | 0xFF000000u); }

DRAW_BUILTIN(F_DrawClearAlpha)
{
    const CountedArgs a(argc, args);
    const uint32_t colour = uint32_t(a.Int32(0));
    Draw_ClearAlpha(colour, float(a.Float(1)));
}

namespace {
// Coordinates 0..n-1 of a call, as floats.
template <int N>
struct Floats {
    float v[N];
    Floats(const CountedArgs& a, int first = 0)
    {
        for (int i = 0; i < N; ++i) v[i] = float(a.Float(first + i));
    }
};
uint32_t ColourArg(const CountedArgs& a, int i) { return uint32_t(a.Int32(i)); }
}  // namespace

DRAW_BUILTIN(F_DrawPoint)
{
    const Floats<2> p(CountedArgs(argc, args));
    Draw_Point(p.v[0], p.v[1]);
}

DRAW_BUILTIN(F_DrawLine)
{
    const Floats<4> p(CountedArgs(argc, args));
    Draw_Line(p.v[0], p.v[1], p.v[2], p.v[3]);
}

DRAW_BUILTIN(F_DrawLineWidth)
{
    const Floats<5> p(CountedArgs(argc, args));
    Draw_LineWidth(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4]);
}

DRAW_BUILTIN(F_DrawRectangle)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Rectangle(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

DRAW_BUILTIN(F_DrawRoundRect)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_RoundRect(p.v[0], p.v[1], p.v[2], p.v[3], 10, 10, a.Bool(4));
}

// Reads seven arguments though it is registered with five.
DRAW_BUILTIN(F_DrawRoundRectExt)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    Draw_RoundRect(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], a.Float(6) > 0);
}

DRAW_BUILTIN(F_DrawTriangle)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    Draw_Triangle(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], a.Float(6) > 0);
}

DRAW_BUILTIN(F_DrawCircle)
{
    const CountedArgs a(argc, args);
    const Floats<3> p(a);
    Draw_Circle(p.v[0], p.v[1], p.v[2], a.Bool(3));
}

DRAW_BUILTIN(F_DrawEllipse)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Ellipse(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

DRAW_BUILTIN(F_DrawArrow)
{
    const Floats<5> p(CountedArgs(argc, args));
    Draw_Arrow(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4]);
}

DRAW_BUILTIN(F_DrawButton)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Button(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

DRAW_BUILTIN(F_DrawHealthbar)
{
    const CountedArgs a(argc, args);
    const Floats<5> p(a);
    const uint32_t back = ColourArg(a, 5), low = ColourArg(a, 6), high = ColourArg(a, 7);
    const int direction = a.Int32(8);
    const bool showBack = a.Bool(9), showBorder = a.Bool(10);
    Draw_Healthbar(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], back, low, Colour_Merge(low, high, 0.5f), high, direction,
                   showBack, showBorder);
}

DRAW_BUILTIN(F_DrawPointColour)
{
    const CountedArgs a(argc, args);
    const Floats<2> p(a);
    Draw_PointColour(p.v[0], p.v[1], ColourArg(a, 2));
}

DRAW_BUILTIN(F_DrawLineColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    Draw_LineColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2);
}

DRAW_BUILTIN(F_DrawLineWidthColour)
{
    const CountedArgs a(argc, args);
    const Floats<5> p(a);
    const uint32_t c1 = ColourArg(a, 5), c2 = ColourArg(a, 6);
    Draw_LineWidthColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], c1, c2);
}

DRAW_BUILTIN(F_DrawRectangleColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5), c3 = ColourArg(a, 6), c4 = ColourArg(a, 7);
    Draw_RectangleColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2, c3, c4, a.Bool(8));
}

DRAW_BUILTIN(F_DrawRoundRectColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    Draw_RoundRectColour(p.v[0], p.v[1], p.v[2], p.v[3], 10, 10, c1, c2, a.Bool(6));
}

// Reads nine arguments though it is registered with seven.
DRAW_BUILTIN(F_DrawRoundRectColourExt)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    const uint32_t c1 = ColourArg(a, 6), c2 = ColourArg(a, 7);
    Draw_RoundRectColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], c1, c2, a.Bool(8));
}

DRAW_BUILTIN(F_DrawTriangleColour)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    const uint32_t c1 = ColourArg(a, 6), c2 = ColourArg(a, 7), c3 = ColourArg(a, 8);
    Draw_TriangleColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], c1, c2, c3, a.Bool(9));
}

DRAW_BUILTIN(F_DrawCircleColour)
{
    const CountedArgs a(argc, args);
    const Floats<3> p(a);
    const uint32_t c1 = ColourArg(a, 3), c2 = ColourArg(a, 4);
    Draw_CircleColour(p.v[0], p.v[1], p.v[2], c1, c2, a.Bool(5));
}

DRAW_BUILTIN(F_DrawEllipseColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    Draw_EllipseColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2, a.Bool(6));
}

DRAW_BUILTIN(F_DrawGetCirclePrecision) { SetNumber(result, Draw_GetCirclePrecision()); }
DRAW_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(CountedArgs(argc, args).Int32(0)); }

DRAW_BUILTIN(F_DrawPrimitiveBegin)
{
    Draw_PrimitiveBegin(CountedArgs(argc, args).Int32(0), reinterpret_cast<const void*>(intptr_t(-1)));
}

DRAW_BUILTIN(F_DrawPrimitiveBeginTexture)
{
    const CountedArgs a(argc, args);
    const int kind = a.Int32(0);
    Draw_PrimitiveBegin(kind, a.PointerOrNumber(1));
}

DRAW_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }

DRAW_BUILTIN(F_DrawVertex)
{
    const Floats<2> p(CountedArgs(argc, args));
    Draw_Vertex(p.v[0], p.v[1]);
}

DRAW_BUILTIN(F_DrawVertexColour)
{
    const CountedArgs a(argc, args);
    const Floats<2> p(a);
    const uint32_t c = ColourArg(a, 2);
    Draw_VertexColour(p.v[0], p.v[1], c, float(a.Float(3)));
}

DRAW_BUILTIN(F_DrawVertexTexture)
{
    const Floats<4> p(CountedArgs(argc, args));
    Draw_VertexTexture(p.v[0], p.v[1], p.v[2], p.v[3]);
}

DRAW_BUILTIN(F_DrawVertexTextureColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c = ColourArg(a, 4);
    Draw_VertexTextureColour(p.v[0], p.v[1], p.v[2], p.v[3], c, float(a.Float(5)));
}

DRAW_BUILTIN(F_TextureGetWidth) { SetNumber(result, TexturePage_GetUVWidth(PageId(CountedArgs(argc, args), 0))); }
DRAW_BUILTIN(F_TextureGetHeight) { SetNumber(result, TexturePage_GetUVHeight(PageId(CountedArgs(argc, args), 0))); }
DRAW_BUILTIN(F_TexturePreload) { TexturePage_Preload(PageId(CountedArgs(argc, args), 0)); }

DRAW_BUILTIN(F_TextureSetPriority)
{
    const CountedArgs a(argc, args);
    const int id = PageId(a, 0);
    TexturePage_SetPriority(id, a.Int32(1));
}

DRAW_BUILTIN(F_TextureGlobalScale)
{
    const int32_t scale = CountedArgs(argc, args).Int32(0);
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        VM_Error("%s", "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Texture_SetGlobalScale(scale);
}

void Texture_AnswerUVs(RValue* result, const void* entryOrPage)
{
    const TexturePageEntry* e = TextureEntry_FromValue(entryOrPage);
    const TexturePage* page = e ? TexturePage_Get(e->texture) : nullptr;
    if (!page || !page->texture || page->texture->width <= 0 || page->texture->height <= 0) {
        RValue_MakeRealArray(result, 8, 0, 0, 1, 1, 0, 0, 1, 1);
        return;
    }
    const double w = page->texture->width, h = page->texture->height;
    const double fullW = e->fullWidth ? e->fullWidth : 1, fullH = e->fullHeight ? e->fullHeight : 1;
    RValue_MakeRealArray(result, 8, e->x / w, e->y / h, (e->x + e->cropWidth) / w, (e->y + e->cropHeight) / h,
                         e->xOffset, e->yOffset, e->width / fullW, e->height / fullH);
}

DRAW_BUILTIN(F_TextureGetUVs) { Texture_AnswerUVs(result, CountedArgs(argc, args).PointerOrNumber(0)); }

DRAW_BUILTIN(F_ShaderEnableCornerId) { Draw_SetCornerIds(CountedArgs(argc, args).Bool(0)); }
