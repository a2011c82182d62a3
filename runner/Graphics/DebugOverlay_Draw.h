#pragma once
// What the debug overlay draws with, which parts below the debugger use for views of their
// own: coloured timing markers that the frame's phases open and close, the frame rate measured
// from them, a bitmap font with text and rectangle primitives, and the screen set-up in window
// pixels.
#include <cstdint>
#include <string>
#include <vector>

constexpr int DEBUG_OVERLAY_MARKERS = 1024;
constexpr int DEBUG_OVERLAY_OPEN_STACK = 822;
constexpr int DEBUG_OVERLAY_COUNTERS = 13;
// Counters 0 and 1: texture switches and vertex batches submitted this frame.
constexpr int DEBUG_COUNTER_TEXTURE_SWITCHES = 0;
constexpr int DEBUG_COUNTER_BATCHES = 1;

struct DebugOverlayMarker {
    int64_t start, end;
    uint32_t colour;  // 0xAABBGGRR
    const char* name;
};

struct DebugOverlayStats {
    float fps = 0.0f;
    int64_t frames = 0;
    // With the presentation wait included; kept only after the first 100 frames.
    int32_t minFps = 0, maxFps = 0, averageFps = 0;
    int32_t counters[DEBUG_OVERLAY_COUNTERS] = {};
};

void DebugOverlay_BeginFrame();
void DebugOverlay_BeginMarker(uint32_t colour, const char* name);
void DebugOverlay_EndMarker();

// The frame's marker table (count entries) and its statistics.
const DebugOverlayMarker* DebugOverlay_Markers(int* count);
int64_t DebugOverlay_FrameStart();
DebugOverlayStats& DebugOverlay_Stats();

// Opens a marker for the life of the scope (or until Close), so an early return still closes it.
class DebugOverlayScope {
public:
    DebugOverlayScope(uint32_t colour, const char* name) { DebugOverlay_BeginMarker(colour, name); }
    ~DebugOverlayScope() { Close(); }
    void Close()
    {
        if (m_open) DebugOverlay_EndMarker();
        m_open = false;
    }
    DebugOverlayScope(const DebugOverlayScope&) = delete;
    DebugOverlayScope& operator=(const DebugOverlayScope&) = delete;

private:
    bool m_open = true;
};

// Drawing in window pixels over the frame: depth test, culling, lighting and fog off, an
// orthographic view of the back buffer; End flushes and puts the states and matrices back.
void DebugOverlay_BeginScreenDraw();
void DebugOverlay_EndScreenDraw();

// An untextured 4-vertex strip at depth 0.
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// An untextured box from (x0, y0) to (x1, y1) as two listed triangles at the given depth.
void DebugOverlay_FillBox(float x0, float y0, float x1, float y1, float depth, uint32_t colour);
// Answers the width drawn.
float DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                            int maxCharacters);
float DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Four copies one pixel off in the outline colour, then the text; answers the width + 2.
float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
float DebugOverlay_TextWidth(const char* text, int maxCharacters);
float DebugOverlay_LineHeight();

// What the primitives drew, for the views' tests: while a list is installed every FillRect and
// PrintOutlined call is appended to it.
struct DebugOverlayItem {
    enum Kind { Rect, Text } kind;
    float x, y, width, height;
    uint32_t colour;
    uint32_t outline;
    std::string text;
};
void DebugOverlay_SetTap(std::vector<DebugOverlayItem>* items);
