/*
 * Holds the current drawing colour, alpha, circle tables and corner-id switch in one object, built
 * on the first call of Draw_State(), which the setters and getters share. Colour and alpha live in
 * one packed word with alpha in the top byte, so setting one keeps the other's bits.
 * Colour_CornerColours answers with pointers into static arrays, so a caller must use the four
 * values before a later call rewrites them.
 */
#include <algorithm>
#include <cmath>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexBuilder_Flush.h"

bool GR_SkipCulling = false;

namespace {

void FillTables(DrawState& s)
{
    const float pi = 3.1415927f;
    for (int i = 0; i <= s.precision; ++i) {
        // The loop includes i == precision, so the last entry repeats the first angle and closes
        // the circle. At precision 24 the step is 15 degrees, and the tables need 25 entries.
        const float a = 2.0f * pi * float(i) / float(s.precision);
        s.cosTable[i] = std::cos(a);
        s.sinTable[i] = std::sin(a);
    }
}

DrawState MakeState()
{
    DrawState s;
    FillTables(s);
    return s;
}

void IdVariants(uint32_t c, uint32_t* out)
{
    // Bits 0 and 16 number the corners 00, 01, 10 and 11, at a cost of at most one step in two
    // colour channels.
    const uint32_t base = c & ~0x10001u;
    out[0] = base;
    out[1] = base | 1;
    out[2] = base | 0x10000;
    out[3] = c | 0x10001;
}

struct CornerTables {
    float whiteAlpha = 1.0f;
    uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t whiteIds[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    uint32_t last[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
CornerTables s_corners;

}  // namespace

DrawState& Draw_State()
{
    static DrawState s = MakeState();
    return s;
}

void Draw_SetColour(int32_t colour)
{
    DrawState& s = Draw_State();
    s.packedColour = (uint32_t(colour) & 0xFFFFFF) | (s.alphaByte << 24);
}

void Draw_SetAlpha(float alpha)
{
    DrawState& s = Draw_State();
    const float a = std::max(0.0f, std::min(1.0f, alpha));
    // The product is truncated: 0.5 gives 127, which Draw_GetAlpha reads back as about 0.498.
    s.alphaByte = uint32_t(a * 255.0f);
    s.packedColour = (s.alphaByte << 24) | (s.packedColour & 0xFFFFFF);
}

uint32_t Draw_GetColour() { return Draw_State().packedColour; }
float Draw_GetAlpha() { return float(Draw_State().alphaByte) / 255.0f; }
uint32_t Draw_GetAlphaByte() { return Draw_State().alphaByte; }

void Draw_SetCirclePrecision(int n)
{
    DrawState& s = Draw_State();
    n = std::max(n, 4);
    // Rounds down to a multiple of 4, so 30 becomes 28. The tables depend on the precision and
    // must be refilled with it.
    s.precision = n > 64 ? 64 : n & ~3;
    FillTables(s);
}

void Draw_InitCirclePrecision()
{
    DrawState& s = Draw_State();
    s.precision = 24;
    FillTables(s);
}

int Draw_GetCirclePrecision() { return Draw_State().precision; }

void Draw_SetCornerIds(bool on) { Draw_State().cornerIds = on; }
bool Draw_GetCornerIds() { return Draw_State().cornerIds; }

const uint32_t* Colour_CornerColours(uint32_t colour, float alpha)
{
    const bool ids = Draw_State().cornerIds;
    if ((colour & 0xFFFFFF) == 0xFFFFFF) {
        // Both white arrays are rebuilt together, so switching corner ids needs no rebuild at an
        // unchanged alpha.
        if (std::fabs(alpha - s_corners.whiteAlpha) > 0.0001f) {
            s_corners.whiteAlpha = alpha;
            const uint32_t c = Colour_WithAlphaFloat(colour, alpha);
            std::fill_n(s_corners.white, 4, c);
            IdVariants(c, s_corners.whiteIds);
        }
        return ids ? s_corners.whiteIds : s_corners.white;
    }
    const uint32_t c = Colour_WithAlphaFloat(colour, alpha);
    if (ids)
        IdVariants(c, s_corners.last);
    else
        std::fill_n(s_corners.last, 4, c);
    return s_corners.last;
}

void Draw_Clear(uint32_t colour32)
{
    // Vertices still waiting belong to earlier draws and must reach the target before it is
    // cleared.
    VertexBuilder_Flush();
    Graphics_Clear(colour32, 1.0f, 0, 7);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) { Draw_Clear((Colour_AlphaToByte(alpha) << 24) | colour); }
