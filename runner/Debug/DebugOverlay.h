#pragma once
// The debug overlay's drawing primitives. Until the overlay draws for real they record what they
// are asked to draw, so that the views that use them can be checked; the recording lasts until
// cleared.
#include <cstdint>
#include <string>
#include <vector>

struct DebugOverlayItem {
    enum Kind { Rect, Text } kind;
    float x, y, width, height;
    uint32_t colour;
    uint32_t outline;
    std::string text;
};

std::vector<DebugOverlayItem>& DebugOverlay_Recorded();

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// Answers the width + 2.
float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
float DebugOverlay_TextWidth(const char* text, int maxCharacters);
float DebugOverlay_LineHeight();
