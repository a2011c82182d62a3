// The overlay's drawing primitives: its bitmap font (the runner's built-in font image) and
// untextured rectangles, all through the vertex builder in window pixels, and the screen set-up
// they are drawn in.
#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/Graphics/DebugOverlay_Internal.h"

#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Turns text and rectangles into 24-byte vertices for the shared vertex builder. Screen drawing is
// bracketed: the begin call saves render states and matrices in one static slot and installs a
// pixel view, and the end call flushes and restores them, so the pair must not be nested. The
// formatted printers expand into a local buffer and pass it to the one text routine, which fetches
// the font texture on demand. An optional caller-owned list records what some of the primitives
// draw.
constexpr float kTextDepth = 0.7f;
constexpr float kLineHeight = 16.0f;
// Longer formatted text is cut to 2047 bytes and the terminator.
constexpr size_t kFormatBytes = 2048;

constexpr uint32_t kCullOff = 0;

struct ScreenDrawState {
    uint32_t depthTest = 0, cullMode = 0, lighting = 0, fog = 0;
    float view[16], projection[16];
};
ScreenDrawState s_saved;

GPUTexture* s_font = nullptr;
std::vector<DebugOverlayItem>* s_tap = nullptr;

// Answers null for a code outside the font table, so callers must test it before reading a cell.
const BuiltinFontCell* Glyph(unsigned char code)
{
    if (code < BUILTIN_FONT_FIRST || code > BUILTIN_FONT_LAST) return nullptr;
    return &BuiltinFont_Table()[size_t(code - BUILTIN_FONT_FIRST)];
}

// Codes past the table advance like a space.
float Advance(unsigned char code)
{
    // Codes below the table still get null here and advance by nothing.
    const BuiltinFontCell* g = Glyph(code > BUILTIN_FONT_LAST ? ' ' : code);
    return g ? float(g->width) : 0.0f;
}

// Counts bytes, not characters. A negative limit means the whole string and null text counts as
// empty: "abc" gives 2 with a limit of 2, and 3 with -1.
size_t Length(const char* text, int maxCharacters)
{
    const size_t n = text ? std::strlen(text) : 0;
    return maxCharacters >= 0 && size_t(maxCharacters) < n ? size_t(maxCharacters) : n;
}

}  // namespace

GPUTexture* DebugOverlay_FontTexture()
{
    // If creation yields null, the next call tries again.
    if (!s_font) s_font = CreateBuiltinD3DTexture(BUILTIN_IMAGE_FONT);
    return s_font;
}

void DebugOverlay_ForgetFont()
{
    FreeD3DTexture(s_font);
    // Cleared so that the next use creates a new texture instead of handing out the freed one.
    s_font = nullptr;
}

void DebugOverlay_BeginScreenDraw()
{
    GPUState_Push();
    s_saved.depthTest = GPUState_GetRenderState(GPU_RS_ZTESTENABLE);
    s_saved.cullMode = GPUState_GetRenderState(GPU_RS_CULLMODE);
    s_saved.lighting = GPUState_GetRenderState(GPU_RS_LIGHTING);
    s_saved.fog = GPUState_GetRenderState(GPU_RS_FOGENABLE);
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    GPUState_SetRenderState(GPU_RS_CULLMODE, kCullOff);
    GPUState_SetRenderState(GPU_RS_LIGHTING, 0);
    GPUState_SetRenderState(GPU_RS_FOGENABLE, 0);
    Matrix_Get(MATRIX_VIEW, s_saved.view);
    Matrix_Get(MATRIX_PROJECTION, s_saved.projection);
    const int w = GR_D3D_BackBufferWidth, h = GR_D3D_BackBufferHeight;
    float projection[16], view[16];
    // The negated height makes y grow downwards, as window pixels do.
    Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    // Keeps the divisions below defined when the back buffer has no size.
    const float fw = w > 0 ? float(w) : 1.0f, fh = h > 0 ? float(h) : 1.0f;
    // Moves pixel (0, 0) from the centre of the view to its top-left corner: 640 by 480 shifts by
    // about -320 and -240. The 16000 puts the overlay's small depths midway between the planes at
    // 1 and 32000.
    Matrix_BuildTranslation(view, -float(w / 2) - 1.0f / fw, -float(h / 2) + 1.0f / fh, 16000.0f);
    Matrix_Set(MATRIX_PROJECTION, projection);
    Matrix_Set(MATRIX_VIEW, view);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
}

void DebugOverlay_EndScreenDraw()
{
    // Vertices still waiting in the batch must be drawn under the overlay's states, so this comes
    // before anything is restored.
    VertexBuilder_Flush();
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, s_saved.depthTest);
    GPUState_SetRenderState(GPU_RS_CULLMODE, s_saved.cullMode);
    GPUState_SetRenderState(GPU_RS_LIGHTING, s_saved.lighting);
    GPUState_SetRenderState(GPU_RS_FOGENABLE, s_saved.fog);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
    Matrix_Set(MATRIX_VIEW, s_saved.view);
    Matrix_Set(MATRIX_PROJECTION, s_saved.projection);
    GPUState_Pop();
}

// The list is borrowed: it must stay alive until another call replaces it or passes null to stop
// recording.
void DebugOverlay_SetTap(std::vector<DebugOverlayItem>* items) { s_tap = items; }

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour)
{
    // Recorded before the allocation, so the item is listed even when no vertices can be had.
    if (s_tap) s_tap->push_back({DebugOverlayItem::Rect, x, y, width, height, colour, 0, {}});
    auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, nullptr, 24, 4));
    if (!v) return;
    // Strip order is bottom-left, top-left, bottom-right, top-right; the two triangles share the
    // diagonal between the middle two.
    v[0] = {0, 0, colour, x, y + height, 0};
    v[1] = {0, 0, colour, x, y, 0};
    v[2] = {0, 0, colour, x + width, y + height, 0};
    v[3] = {0, 0, colour, x + width, y, 0};
}

// Unlike FillRect, this is not reported to the installed list.
void DebugOverlay_FillBox(float x0, float y0, float x1, float y1, float depth, uint32_t colour)
{
    auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, nullptr, 24, 6));
    if (!v) return;
    v[0] = {0, 0, colour, x0, y0, depth};
    v[1] = {0, 0, colour, x1, y0, depth};
    v[2] = {0, 0, colour, x1, y1, depth};
    v[3] = {0, 0, colour, x1, y1, depth};
    v[4] = {0, 0, colour, x0, y1, depth};
    v[5] = {0, 0, colour, x0, y0, depth};
}

float DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                            int maxCharacters)
{
    const size_t n = Length(text, maxCharacters);
    // Leaves before a batch is opened or the font is created.
    if (n == 0) return 0.0f;
    // Reserves six vertices for every byte, the most that can be needed; what blanks and tabs
    // leave over is given back at the end.
    auto* v = static_cast<Vertex24*>(
        VertexBuilder_Alloc(PRIM_TRIANGLELIST, DebugOverlay_FontTexture(), 24, int(n * 6)));
    // Starts on a whole pixel so that unscaled glyphs line up with the pixel grid.
    float pen = std::trunc(x);
    const float y0 = std::trunc(y);
    size_t unused = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code == '\t') {
            // Tab stops are multiples of 64 in window x, not distances from the start of the text:
            // a pen at 10 goes to 64, and one already at 64 stays there.
            pen = std::trunc((pen + 63.0f) / 64.0f) * 64.0f;
            ++unused;
            continue;
        }
        const BuiltinFontCell* g = Glyph(code);
        if (code == ' ' || !g) {
            pen += Advance(code) * xscale;
            ++unused;
            continue;
        }
        const float x1 = pen + float(g->width) * xscale, y1 = y0 + float(g->height) * yscale;
        const float u0 = float(g->x) / BUILTIN_FONT_IMAGE_WIDTH, v0 = float(g->y) / BUILTIN_FONT_IMAGE_HEIGHT;
        const float u1 = float(g->x + g->width) / BUILTIN_FONT_IMAGE_WIDTH;
        const float v1 = float(g->y + g->height) / BUILTIN_FONT_IMAGE_HEIGHT;
        // Without vertices the loop still moves the pen, so the returned width holds.
        if (v) {
            // Skipped characters leave no gap: in "a b" the b has index 2 with one unused, so it
            // starts at vertex 6.
            Vertex24* q = v + (i - unused) * 6;
            q[0] = {u0, v0, colour, pen, y0, kTextDepth};
            q[1] = {u1, v0, colour, x1, y0, kTextDepth};
            q[2] = {u1, v1, colour, x1, y1, kTextDepth};
            q[3] = {u1, v1, colour, x1, y1, kTextDepth};
            q[4] = {u0, v1, colour, pen, y1, kTextDepth};
            q[5] = {u0, v0, colour, pen, y0, kTextDepth};
        }
        pen = x1;
    }
    // Only the tail is surplus, because glyphs were packed to the front. "a b" reserved 18
    // vertices and returns 6.
    if (v && unused) VertexBuilder_Trim(int(unused * 6));
    // Measured from the caller's x, not the truncated start, so x plus the result is where the pen
    // stopped.
    return pen - x;
}

namespace {

float DrawFormatted(float x, float y, uint32_t colour, const char* format, va_list args)
{
    char text[kFormatBytes];
    std::vsnprintf(text, sizeof text, format, args);
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, -1);
}

}  // namespace

float DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const float w = DrawFormatted(x, y, colour, format, args);
    va_end(args);
    return w;
}

float DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A width of 200 and text 81 wide start at 60. Text wider than the area gets a start left of
    // it.
    const float x = (width + 1.0f - DebugOverlay_TextWidth(text, -1)) * 0.5f;
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, -1);
}

float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    // Formatted once into the buffer, since the argument list cannot be walked again for each of
    // the five draws.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    static constexpr float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The outline goes first, at the four diagonal offsets, so that the coloured text lands on
    // top; all five copies have the same depth.
    for (const auto& o : kOffsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1.0f, 1.0f, outline, text, -1);
    const float width = DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, -1);
    // One item stands for all five draws, with the width of the inner text alone.
    if (s_tap) s_tap->push_back({DebugOverlayItem::Text, x, y, width, kLineHeight, colour, outline, text});
    // Adds the outline's pixel on the left and on the right.
    return width + 2.0f;
}

// Sums the advances at scale 1. Tab stops depend on the pen's position and are not applied.
float DebugOverlay_TextWidth(const char* text, int maxCharacters)
{
    const size_t n = Length(text, maxCharacters);
    float w = 0.0f;
    for (size_t i = 0; i < n; ++i) w += Advance(static_cast<unsigned char>(text[i]));
    return w;
}

float DebugOverlay_LineHeight() { return kLineHeight; }
