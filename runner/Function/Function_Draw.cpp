/*
 * Turns script drawing calls into calls on the Draw, Colour and texture modules. A typical handler
 * wraps its arguments in CountedArgs, lifts the leading coordinates into a Floats block, reads
 * colours and flags by index, and makes one call. Drawing state such as the current colour and
 * alpha lives in the Draw module, so it carries over from one call to the next. Texture handlers
 * first reduce their argument to a page id or a page entry. The row tables bind the names, with
 * both spellings of colour leading to one handler.
 */
#include "runner/Function/Function_Draw.h"

#include <cstdint>

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/Texture_PNG.h"
#include "runner/Code/ScriptError.h"

namespace {


// A page id from a pointer-or-number argument; values that cannot be one answer -1.
int PageId(const CountedArgs& a, int i)
{
    // The argument may be a real pointer or a number carried in a pointer, so the range test is
    // made at full pointer width before narrowing. Cut to 32 bits first, a 64-bit value of
    // 0x100000005 would pass for page 5; here it gives -1.
    const intptr_t v = reinterpret_cast<intptr_t>(a.PointerOrNumber(i));
    return v >= INT32_MIN && v <= INT32_MAX ? int(v) : -1;
}

}  // namespace

BUILTIN(F_DrawSetColour) { Draw_SetColour(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(float(CountedArgs(argc, args).Float(0))); }
// Masks off the top byte, so the script sees just the 24 colour bits: 0xFF0000FF is answered as
// 0x0000FF, or 255.
BUILTIN(F_DrawGetColour) { RValue_SetReal(result, double(Draw_GetColour() & 0xFFFFFF)); }
BUILTIN(F_DrawGetAlpha) { RValue_SetReal(result, double(Draw_GetAlpha())); }

BUILTIN(F_MakeColourRGB)
{
    const CountedArgs a(argc, args);
    RValue_SetReal(result, double(Colour_MakeRGB(a.Int32(0), a.Int32(1), a.Int32(2))));
}

BUILTIN(F_MakeColourHSV)
{
    const CountedArgs a(argc, args);
    // The three parts are kept as floats up to the conversion, so fractions in the script's values
    // aren't cut off here as they would be by Int32.
    const HSVTriple hsv = HSVTriple_Set(float(a.Float(0)), float(a.Float(1)), float(a.Float(2)));
    RValue_SetReal(result, double(HSVTriple_ToColour(hsv)));
}

BUILTIN(F_ColourGetRed) { RValue_SetReal(result, Colour_GetRed(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_ColourGetGreen) { RValue_SetReal(result, Colour_GetGreen(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_ColourGetBlue) { RValue_SetReal(result, Colour_GetBlue(CountedArgs(argc, args).Int32(0))); }
BUILTIN(F_ColourGetHue) { RValue_SetReal(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).hue); }
BUILTIN(F_ColourGetSaturation)
{
    RValue_SetReal(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).saturation);
}
BUILTIN(F_ColourGetValue) { RValue_SetReal(result, Colour_ToHSV(uint32_t(CountedArgs(argc, args).Int32(0))).value); }

BUILTIN(F_MergeColour)
{
    const CountedArgs a(argc, args);
    const int32_t c1 = a.Int32(0), c2 = a.Int32(1);
    // The third argument is the blend amount and stays fractional, while the two colours are read
    // as whole numbers.
    RValue_SetReal(result, double(Colour_Merge(uint32_t(c1), uint32_t(c2), float(a.Float(2)))));
}

// Sets the top byte to full alpha whatever the script passed: 0x0000FF clears with 0xFF0000FF.
// F_DrawClearAlpha leaves that byte alone and passes alpha as a separate value.
BUILTIN(F_DrawClear) { Draw_Clear(uint32_t(CountedArgs(argc, args).Int32(0)) | 0xFF000000u); }

BUILTIN(F_DrawClearAlpha)
{
    const CountedArgs a(argc, args);
    const uint32_t colour = uint32_t(a.Int32(0));
    Draw_ClearAlpha(colour, float(a.Float(1)));
}

namespace {
// Coordinates 0..n-1 of a call, as floats.
template <int N>
struct Floats {
    // Filled completely by the constructor, so no element is left unset. The values are copies,
    // which lets a handler build the block from a temporary CountedArgs.
    float v[N];
    Floats(const CountedArgs& a, int first = 0)
    {
        // Reads N arguments in a row starting at first. With N = 4 and first = 0 these are
        // arguments 0 to 3, so a handler's colours and flags start at index N.
        for (int i = 0; i < N; ++i) v[i] = float(a.Float(first + i));
    }
};
// Converts through a signed 32-bit integer, so the bit pattern is kept: -1 becomes 0xFFFFFFFF.
uint32_t ColourArg(const CountedArgs& a, int i) { return uint32_t(a.Int32(i)); }
}  // namespace

BUILTIN(F_DrawPoint)
{
    const Floats<2> p(CountedArgs(argc, args));
    Draw_Point(p.v[0], p.v[1]);
}

BUILTIN(F_DrawLine)
{
    const Floats<4> p(CountedArgs(argc, args));
    Draw_Line(p.v[0], p.v[1], p.v[2], p.v[3]);
}

BUILTIN(F_DrawLineWidth)
{
    const Floats<5> p(CountedArgs(argc, args));
    Draw_LineWidth(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4]);
}

BUILTIN(F_DrawRectangle)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Rectangle(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

BUILTIN(F_DrawRoundRect)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    // The plain form has no size arguments and uses 10 for both corner values; the _ext form takes
    // them from arguments 4 and 5.
    Draw_RoundRect(p.v[0], p.v[1], p.v[2], p.v[3], 10, 10, a.Bool(4));
}

// Reads seven arguments though it is registered with five.
BUILTIN(F_DrawRoundRectExt)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    Draw_RoundRect(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], a.Float(6) > 0);
}

BUILTIN(F_DrawTriangle)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    // The flag is tested as a number above zero, so 0.25 turns it on and -1 doesn't. The
    // rectangle, circle and ellipse handlers read theirs with Bool instead, so keep the two tests
    // apart when sharing code.
    Draw_Triangle(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], a.Float(6) > 0);
}

BUILTIN(F_DrawCircle)
{
    const CountedArgs a(argc, args);
    const Floats<3> p(a);
    Draw_Circle(p.v[0], p.v[1], p.v[2], a.Bool(3));
}

BUILTIN(F_DrawEllipse)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Ellipse(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

BUILTIN(F_DrawArrow)
{
    const Floats<5> p(CountedArgs(argc, args));
    Draw_Arrow(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4]);
}

BUILTIN(F_DrawButton)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    Draw_Button(p.v[0], p.v[1], p.v[2], p.v[3], a.Bool(4));
}

BUILTIN(F_DrawHealthbar)
{
    const CountedArgs a(argc, args);
    const Floats<5> p(a);
    // Arguments 5 to 7 follow the five floats: the four corners and the amount. Each later index
    // depends on this layout.
    const uint32_t back = ColourArg(a, 5), low = ColourArg(a, 6), high = ColourArg(a, 7);
    const int direction = a.Int32(8);
    const bool showBack = a.Bool(9), showBorder = a.Bool(10);
    // The bar takes three colours but the script gives two, so the middle one is merged halfway
    // between low and high.
    Draw_Healthbar(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], back, low, Colour_Merge(low, high, 0.5f), high, direction,
                   showBack, showBorder);
}

BUILTIN(F_DrawPointColour)
{
    const CountedArgs a(argc, args);
    const Floats<2> p(a);
    Draw_PointColour(p.v[0], p.v[1], ColourArg(a, 2));
}

BUILTIN(F_DrawLineColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    // Both colours are read in their own declarations, which fixes the order of the reads; C++
    // leaves the order of arguments inside one call open.
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    Draw_LineColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2);
}

BUILTIN(F_DrawLineWidthColour)
{
    const CountedArgs a(argc, args);
    const Floats<5> p(a);
    const uint32_t c1 = ColourArg(a, 5), c2 = ColourArg(a, 6);
    Draw_LineWidthColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], c1, c2);
}

BUILTIN(F_DrawRectangleColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    // The four corner colours keep the script's order from argument 4 to 7, which leaves the flag
    // at index 8.
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5), c3 = ColourArg(a, 6), c4 = ColourArg(a, 7);
    Draw_RectangleColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2, c3, c4, a.Bool(8));
}

BUILTIN(F_DrawRoundRectColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    // Uses the same fixed corner values of 10 as F_DrawRoundRect, so the plain and coloured forms
    // match in shape.
    Draw_RoundRectColour(p.v[0], p.v[1], p.v[2], p.v[3], 10, 10, c1, c2, a.Bool(6));
}

// Reads nine arguments though it is registered with seven.
BUILTIN(F_DrawRoundRectColourExt)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    const uint32_t c1 = ColourArg(a, 6), c2 = ColourArg(a, 7);
    Draw_RoundRectColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], c1, c2, a.Bool(8));
}

BUILTIN(F_DrawTriangleColour)
{
    const CountedArgs a(argc, args);
    const Floats<6> p(a);
    // Six coordinates put the three corner colours at 6, 7 and 8, one for each point in the order
    // given, and the flag at 9.
    const uint32_t c1 = ColourArg(a, 6), c2 = ColourArg(a, 7), c3 = ColourArg(a, 8);
    Draw_TriangleColour(p.v[0], p.v[1], p.v[2], p.v[3], p.v[4], p.v[5], c1, c2, c3, a.Bool(9));
}

BUILTIN(F_DrawCircleColour)
{
    const CountedArgs a(argc, args);
    const Floats<3> p(a);
    const uint32_t c1 = ColourArg(a, 3), c2 = ColourArg(a, 4);
    Draw_CircleColour(p.v[0], p.v[1], p.v[2], c1, c2, a.Bool(5));
}

BUILTIN(F_DrawEllipseColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    const uint32_t c1 = ColourArg(a, 4), c2 = ColourArg(a, 5);
    Draw_EllipseColour(p.v[0], p.v[1], p.v[2], p.v[3], c1, c2, a.Bool(6));
}

BUILTIN(F_DrawGetCirclePrecision) { RValue_SetReal(result, Draw_GetCirclePrecision()); }
BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(CountedArgs(argc, args).Int32(0)); }

BUILTIN(F_DrawPrimitiveBegin)
{
    // Passes -1 in the texture slot, where F_DrawPrimitiveBeginTexture passes the script's own
    // argument. The cast goes through intptr_t so that -1 keeps all its bits at pointer width.
    Draw_PrimitiveBegin(CountedArgs(argc, args).Int32(0), reinterpret_cast<const void*>(intptr_t(-1)));
}

BUILTIN(F_DrawPrimitiveBeginTexture)
{
    const CountedArgs a(argc, args);
    const int kind = a.Int32(0);
    // The texture is forwarded as it came, pointer or number, without PageId's narrowing, so a
    // page entry pointer survives.
    Draw_PrimitiveBegin(kind, a.PointerOrNumber(1));
}

// Takes no arguments: it closes whatever primitive the Draw module has open, so a script calls it
// after begin and its vertices.
BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }

BUILTIN(F_DrawVertex)
{
    const Floats<2> p(CountedArgs(argc, args));
    Draw_Vertex(p.v[0], p.v[1]);
}

BUILTIN(F_DrawVertexColour)
{
    const CountedArgs a(argc, args);
    const Floats<2> p(a);
    const uint32_t c = ColourArg(a, 2);
    // Vertex alpha is an argument of its own, after the colour.
    Draw_VertexColour(p.v[0], p.v[1], c, float(a.Float(3)));
}

BUILTIN(F_DrawVertexTexture)
{
    const Floats<4> p(CountedArgs(argc, args));
    Draw_VertexTexture(p.v[0], p.v[1], p.v[2], p.v[3]);
}

BUILTIN(F_DrawVertexTextureColour)
{
    const CountedArgs a(argc, args);
    const Floats<4> p(a);
    // Arguments 0 to 3 are the position and the texture coordinates, so colour sits at 4 and alpha
    // at 5.
    const uint32_t c = ColourArg(a, 4);
    Draw_VertexTextureColour(p.v[0], p.v[1], p.v[2], p.v[3], c, float(a.Float(5)));
}

// An argument that is no valid page number arrives as -1, so the texture page functions used here
// must cope with an id that names no page.
BUILTIN(F_TextureGetWidth) { RValue_SetReal(result, TexturePage_GetUVWidth(PageId(CountedArgs(argc, args), 0))); }
BUILTIN(F_TextureGetHeight) { RValue_SetReal(result, TexturePage_GetUVHeight(PageId(CountedArgs(argc, args), 0))); }
BUILTIN(F_TexturePreload) { TexturePage_Preload(PageId(CountedArgs(argc, args), 0)); }

BUILTIN(F_TextureSetPriority)
{
    const CountedArgs a(argc, args);
    const int id = PageId(a, 0);
    TexturePage_SetPriority(id, a.Int32(1));
}

BUILTIN(F_TextureGlobalScale)
{
    const int32_t scale = CountedArgs(argc, args).Int32(0);
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 8 & 7 is 0,
    // while 6 & 5 is 4 and is refused. The sign test must come first, because 0 would pass the bit
    // test and the lowest int32 would overflow in the subtraction.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        // VM_Error can return while errors are suppressed, so the return below is needed to keep a
        // refused scale from being set.
        VM_Error("%s", "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Texture_SetGlobalScale(scale);
}

void Texture_AnswerUVs(RValue* result, const void* entryOrPage)
{
    // Accepts either form of the argument and yields the entry, or null when there is none; the
    // page is then looked up through the entry's texture index.
    const TexturePageEntry* e = TextureEntry_FromValue(entryOrPage);
    const TexturePage* page = e ? TexturePage_Get(e->texture) : nullptr;
    // Zero or negative sizes are caught along with missing pages, since the divisions below need a
    // positive width and height. The fallback describes the whole page, with no offset and a full
    // share of the image.
    if (!page || !page->texture || page->texture->width <= 0 || page->texture->height <= 0) {
        RValue_MakeRealArray(result, 8, 0, 0, 1, 1, 0, 0, 1, 1);
        return;
    }
    // Held as doubles so that the divisions below keep their fractions.
    const double w = page->texture->width, h = page->texture->height;
    // A full size of 0 is replaced by 1, which avoids dividing by zero in the last two values.
    const double fullW = e->fullWidth ? e->fullWidth : 1, fullH = e->fullHeight ? e->fullHeight : 1;
    // An entry at (64, 0) cropped to 32 by 32 on a 256 by 128 page gives corners 0.25, 0, 0.375
    // and 0.25. If its width is 32 out of a full width of 64, the seventh value is 0.5. The
    // offsets are given in pixels, not as fractions.
    RValue_MakeRealArray(result, 8, e->x / w, e->y / h, (e->x + e->cropWidth) / w, (e->y + e->cropHeight) / h,
                         e->xOffset, e->yOffset, e->width / fullW, e->height / fullH);
}

BUILTIN(F_TextureGetUVs) { Texture_AnswerUVs(result, CountedArgs(argc, args).PointerOrNumber(0)); }

BUILTIN(F_ShaderEnableCornerId) { Draw_SetCornerIds(CountedArgs(argc, args).Bool(0)); }

// The number in each row is the argument count registered for the name. Both spellings must point
// at the same handler, so a new colour function needs two rows.
static const BuiltinFunctionRow kDrawRows[] = {
    {"draw_set_color", 1, F_DrawSetColour},
    {"draw_set_colour", 1, F_DrawSetColour},
    {"draw_set_alpha", 1, F_DrawSetAlpha},
    {"draw_get_color", 0, F_DrawGetColour},
    {"draw_get_colour", 0, F_DrawGetColour},
    {"draw_get_alpha", 0, F_DrawGetAlpha},
    {"make_color_rgb", 3, F_MakeColourRGB},
    {"make_colour_rgb", 3, F_MakeColourRGB},
    {"make_color_hsv", 3, F_MakeColourHSV},
    {"make_colour_hsv", 3, F_MakeColourHSV},
    {"color_get_red", 1, F_ColourGetRed},
    {"colour_get_red", 1, F_ColourGetRed},
    {"color_get_green", 1, F_ColourGetGreen},
    {"colour_get_green", 1, F_ColourGetGreen},
    {"color_get_blue", 1, F_ColourGetBlue},
    {"colour_get_blue", 1, F_ColourGetBlue},
    {"color_get_hue", 1, F_ColourGetHue},
    {"colour_get_hue", 1, F_ColourGetHue},
    {"color_get_saturation", 1, F_ColourGetSaturation},
    {"colour_get_saturation", 1, F_ColourGetSaturation},
    {"color_get_value", 1, F_ColourGetValue},
    {"colour_get_value", 1, F_ColourGetValue},
    {"merge_color", 3, F_MergeColour},
    {"merge_colour", 3, F_MergeColour},
    {"draw_clear", 1, F_DrawClear},
    {"draw_clear_alpha", 2, F_DrawClearAlpha},
    {"draw_point", 2, F_DrawPoint},
    {"draw_line", 4, F_DrawLine},
    {"draw_line_width", 5, F_DrawLineWidth},
    {"draw_rectangle", 5, F_DrawRectangle},
    {"draw_roundrect", 5, F_DrawRoundRect},
    {"draw_roundrect_ext", 5, F_DrawRoundRectExt},
    {"draw_triangle", 7, F_DrawTriangle},
    {"draw_circle", 4, F_DrawCircle},
    {"draw_ellipse", 5, F_DrawEllipse},
    {"draw_arrow", 5, F_DrawArrow},
    {"draw_button", 5, F_DrawButton},
    {"draw_healthbar", 11, F_DrawHealthbar},
};

void Draw_AddRows() { Function_AddTable(kDrawRows); }

// Kept apart from kDrawRows so that the graphics group can register other rows between the two
// runs.
static const BuiltinFunctionRow kDrawColourRows[] = {
    {"draw_point_color", 3, F_DrawPointColour},
    {"draw_point_colour", 3, F_DrawPointColour},
    {"draw_line_color", 6, F_DrawLineColour},
    {"draw_line_colour", 6, F_DrawLineColour},
    {"draw_line_width_color", 7, F_DrawLineWidthColour},
    {"draw_line_width_colour", 7, F_DrawLineWidthColour},
    {"draw_rectangle_color", 9, F_DrawRectangleColour},
    {"draw_rectangle_colour", 9, F_DrawRectangleColour},
    {"draw_roundrect_color", 7, F_DrawRoundRectColour},
    {"draw_roundrect_colour", 7, F_DrawRoundRectColour},
    {"draw_roundrect_color_ext", 7, F_DrawRoundRectColourExt},
    {"draw_roundrect_colour_ext", 7, F_DrawRoundRectColourExt},
    {"draw_triangle_color", 10, F_DrawTriangleColour},
    {"draw_triangle_colour", 10, F_DrawTriangleColour},
    {"draw_circle_color", 6, F_DrawCircleColour},
    {"draw_circle_colour", 6, F_DrawCircleColour},
    {"draw_ellipse_color", 7, F_DrawEllipseColour},
    {"draw_ellipse_colour", 7, F_DrawEllipseColour},
    {"draw_get_circle_precision", 0, F_DrawGetCirclePrecision},
    {"draw_set_circle_precision", 1, F_DrawSetCirclePrecision},
    {"draw_primitive_begin", 1, F_DrawPrimitiveBegin},
    {"draw_primitive_begin_texture", 2, F_DrawPrimitiveBeginTexture},
    {"draw_primitive_end", 0, F_DrawPrimitiveEnd},
    {"draw_vertex", 2, F_DrawVertex},
    {"draw_vertex_color", 4, F_DrawVertexColour},
    {"draw_vertex_colour", 4, F_DrawVertexColour},
    {"draw_vertex_texture", 4, F_DrawVertexTexture},
    {"draw_vertex_texture_color", 6, F_DrawVertexTextureColour},
    {"draw_vertex_texture_colour", 6, F_DrawVertexTextureColour},
};

void Draw_AddColourRows() { Function_AddTable(kDrawColourRows); }

// Texture arguments may be pointers or numbers: the first four handlers that take a page go
// through PageId, while texture_get_uvs keeps the full value to find an entry.
static const BuiltinFunctionRow kTextureRows[] = {
    {"texture_get_width", 1, F_TextureGetWidth},
    {"texture_get_height", 1, F_TextureGetHeight},
    {"texture_preload", 1, F_TexturePreload},
    {"texture_set_priority", 2, F_TextureSetPriority},
    {"texture_global_scale", 1, F_TextureGlobalScale},
    {"texture_get_uvs", 1, F_TextureGetUVs},
};

void Draw_AddTextureRows() { Function_AddTable(kTextureRows); }

// A table of one row, so this name can be registered at its own place in the group's order.
static const BuiltinFunctionRow kCornerIdRows[] = {
    {"shader_enable_corner_id", 1, F_ShaderEnableCornerId},
};

void Draw_AddCornerIdRows() { Function_AddTable(kCornerIdRows); }
