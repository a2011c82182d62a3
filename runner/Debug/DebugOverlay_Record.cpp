/*
 * Records rectangles and texts in a list instead of drawing them. DebugOverlay_FillRect and
 * DebugOverlay_PrintOutlined each append one item to the static vector that DebugOverlay_Recorded
 * hands out by reference. Nothing here empties it, so it grows until a caller clears it.
 */
#include "runner/Debug/DebugOverlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// The recording's font: every glyph 8 wide, lines 16 high.
constexpr float kGlyphWidth = 8.0f;
constexpr float kLineHeight = 16.0f;
}  // namespace

std::vector<DebugOverlayItem>& DebugOverlay_Recorded()
{
    static std::vector<DebugOverlayItem> items;
    return items;
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour)
{
    DebugOverlay_Recorded().push_back({DebugOverlayItem::Rect, x, y, width, height, colour, 0, {}});
}

float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    // Text past 2047 characters is cut, and the recorded width is that of the cut text.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const float width = DebugOverlay_TextWidth(text, -1);
    DebugOverlay_Recorded().push_back({DebugOverlayItem::Text, x, y, width, kLineHeight, colour, outline, text});
    // Two more than the recorded width: three characters record 24 and answer 26.
    return width + 2.0f;
}

float DebugOverlay_TextWidth(const char* text, int maxCharacters)
{
    size_t n = text ? std::strlen(text) : 0;
    // A negative limit measures the whole text; null measures 0.
    if (maxCharacters >= 0 && size_t(maxCharacters) < n) n = size_t(maxCharacters);
    return float(n) * kGlyphWidth;
}

float DebugOverlay_LineHeight() { return kLineHeight; }
