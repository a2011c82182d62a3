// The text state and the four text draws: lines placed by the alignments, each drawn by the
// font's line drawers.
#include <cmath>
#include <memory>

#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Font/Text.h"
#include "runner/Graphics/Draw.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"

namespace {

// One state shared by the draws and, through GR_Text_ActiveFont, by the splitter and the
// measuring. A font of -1 stands for the built-in font, which defaultFont owns; activeFont owns
// nothing and points either there or at a registered font.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    std::unique_ptr<CFontCL> defaultFont;
    CFontCL* activeFont = nullptr;
};

TextState s_text;

// The timing bar's marker around the plain and transformed draws; the coloured ones open none.
constexpr uint32_t kTextMarkerColour = 0xFFFF00;

// 1 is centre or middle, 2 is right or bottom. Other values, such as -1 or 3, become 0, so the
// layout code has just three cases.
int32_t Align(int32_t value) { return value == 1 || value == 2 ? value : 0; }

// The lines of a text in the chosen font, with the separation resolved.
struct Laid {
    CFontCL* font = nullptr;
    TStringList lines;
    int32_t separation = 0;
};

// False means there is no font or the text is null; an empty text passes with no lines. A
// separation of 0 is kept and puts the lines on top of each other, as only a negative one is
// replaced.
bool Lay(const char* text, int32_t separation, int32_t wrapWidth, Laid* out)
{
    out->font = GR_Text_ActiveFont();
    if (!out->font || !text) return false;
    GR_Text_SplitLines(text, wrapWidth, &out->lines);
    out->separation = separation < 0 ? out->font->LineHeight() : separation;
    return true;
}

// Where the block starts and each line's offset, unrotated.
float BlockTop(float y, const Laid& l)
{
    // The last line counts with its full separation too. Three lines at 15 make 45; for y = 100
    // the middle alignment takes the integer half, 22, and starts at 78, while the bottom
    // alignment starts at 55.
    const int32_t height = l.lines.Count() * l.separation;
    return s_text.valign == 1 ? y - float(height / 2) : s_text.valign == 2 ? y - float(height) : y;
}

float LineOffset(CFontCL* font, const uint32_t* line)
{
    const int32_t w = font->StringWidth(line);
    return s_text.halign == 1 ? float(-(w / 2)) : s_text.halign == 2 ? float(-w) : 0.0f;
}

template <typename DrawLine>
void DrawLines(float x, float y, const Laid& l, DrawLine&& draw)
{
    float y0 = BlockTop(y, l);
    for (const TStringList::Node* node = l.lines.First(); node; node = node->next) {
        const uint32_t* line = Text_LineCodes(node);
        // An empty line is not drawn but still takes up its separation.
        if (*line) draw(x + LineOffset(l.font, line), y0, line);
        y0 += float(l.separation);
    }
}

// Lines along the turned block: each starts a step further down the rotated column.
template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const Laid& l, float xscale, float yscale, float angle, DrawLine&& draw)
{
    const float a = angle * float(M_PI) / 180.0f;
    const float s = std::sin(a), c = std::cos(a);
    // Screen y points down, so one step down the turned column is (sin, cos) times the scaled
    // separation. A separation of 20 gives (0, 20) at angle 0 and (20, 0) at 90 degrees, where the
    // lines run upwards and follow each other to the right.
    const float stepX = s * yscale * float(l.separation), stepY = c * yscale * float(l.separation);
    const float lines = float(l.lines.Count());
    float x0 = x, y0 = y;
    if (s_text.valign == 1) {
        // Moving back along the same steps keeps (x, y) as the point the block turns about. Unlike
        // in BlockTop, the half is not rounded.
        x0 -= lines * stepX * 0.5f;
        y0 -= lines * stepY * 0.5f;
    } else if (s_text.valign == 2) {
        x0 -= lines * stepX;
        y0 -= lines * stepY;
    }
    for (const TStringList::Node* node = l.lines.First(); node; node = node->next) {
        const uint32_t* line = Text_LineCodes(node);
        const float w = float(l.font->StringWidth(line));
        const float o = s_text.halign == 1 ? -(w * xscale * 0.5f) : s_text.halign == 2 ? -(w * xscale) : 0.0f;
        draw(x0 + o * c, y0 - o * s, line);
        x0 += stepX;
        y0 += stepY;
    }
}

}  // namespace

void GR_Text_SetFont(int32_t font)
{
    if (Font_Exists(font)) {
        s_text.font = font;
        return;
    }
    // An id that does not exist is stored as -1, so GR_Text_GetFont does not return the rejected
    // id.
    GR_Text_CreateDefaultFont();
    s_text.font = -1;
}

int32_t GR_Text_GetFont() { return s_text.font; }
void GR_Text_SetHAlign(int32_t halign) { s_text.halign = Align(halign); }
int32_t GR_Text_GetHAlign() { return s_text.halign; }
void GR_Text_SetVAlign(int32_t valign) { s_text.valign = Align(valign); }
int32_t GR_Text_GetVAlign() { return s_text.valign; }

void GR_Text_ResetState()
{
    s_text.font = -1;
    s_text.halign = s_text.valign = 0;
    s_text.activeFont = nullptr;
    Draw_SetColour(int32_t(g_Options.drawColour));
    Draw_SetAlpha(1.0f);
}

void GR_Text_Shutdown()
{
    // activeFont may still point at the font freed here; the reset that follows clears it.
    s_text.defaultFont.reset();
    GR_Text_ResetState();
}

void GR_Text_CreateDefaultFont()
{
    // Made once and kept until GR_Text_Shutdown, so the game's format is read only at the moment
    // of making.
    if (!s_text.defaultFont) s_text.defaultFont = Font_MakeBuiltin(Game_IsNewFormat());
}

CFontCL* GR_Text_ActiveFont()
{
    // Looked up on each call, since the font may have gone after it was set. The stored id stays
    // as it is while the built-in font stands in.
    if (Font_Exists(s_text.font)) {
        s_text.activeFont = Font_Get(s_text.font);
    } else {
        GR_Text_CreateDefaultFont();
        s_text.activeFont = s_text.defaultFont.get();
    }
    return s_text.activeFont;
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth)
{
    const DebugOverlayScope marker(kTextMarkerColour, "Text");
    Laid l;
    if (!Lay(text, separation, wrapWidth, &l)) return;
    // Cut to the 24 colour bits, because alpha is passed to the font separately.
    const uint32_t colour = Draw_GetColour() & 0xFFFFFF;
    const float alpha = Draw_GetAlpha();
    DrawLines(x, y, l, [&](float lx, float ly, const uint32_t* line) { l.font->DrawLine(lx, ly, line, colour, alpha); });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    Laid l;
    if (!Lay(text, separation, wrapWidth, &l)) return;
    DrawLines(x, y, l, [&](float lx, float ly, const uint32_t* line) {
        // Each line gets all four colours afresh, and alpha is the argument, not the draw state's.
        l.font->DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle)
{
    const DebugOverlayScope marker(kTextMarkerColour, "Text");
    Laid l;
    if (!Lay(text, separation, wrapWidth, &l)) return;
    const uint32_t colour = Draw_GetColour() & 0xFFFFFF;
    const float alpha = Draw_GetAlpha();
    // The font's own scale goes to the line drawer only. The layout takes the caller's scales,
    // which it applies to StringWidth and the separation.
    const float sx = xscale * l.font->scaleX, sy = yscale * l.font->scaleY;
    DrawLinesTransformed(x, y, l, xscale, yscale, angle, [&](float lx, float ly, const uint32_t* line) {
        l.font->DrawLineTransformed(lx, ly, line, sx, sy, angle, colour, alpha);
    });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha)
{
    Laid l;
    if (!Lay(text, separation, wrapWidth, &l)) return;
    const float sx = xscale * l.font->scaleX, sy = yscale * l.font->scaleY;
    DrawLinesTransformed(x, y, l, xscale, yscale, angle, [&](float lx, float ly, const uint32_t* line) {
        l.font->DrawLineTransformedColour(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
    });
}

void Draw_SetFont(int32_t font) { GR_Text_SetFont(font); }
void Draw_SetHAlign(int32_t halign) { GR_Text_SetHAlign(halign); }
