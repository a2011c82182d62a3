// The overlay's frame, drawn over the game after it has drawn: the timing bar and frame rate,
// the header with its small menu, and the audio views; taps on the window open and drive it.
#include "runner/Debug/DebugOverlay.h"
#include "runner/Graphics/DebugOverlay_Internal.h"

#include "runner/Base/DebugMessages.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Object/Object_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Room/Room_Class.h"
#include "runner/Base/CurrentRoom.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sound/Audio_Voice.h"
#include "runner/Sound/Ogg_Audio.h"

#include <cmath>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kHeaderBack = 0xC0000000;
// The full base width stands for 1/15 of a second.
constexpr float kBarMicros = 66666.664f;

// A cell of the 10 x 10 grid over the window, and how many cells off a tap may land.
struct TapCell {
    int column, row, tolerance;
};
// The header: the four corners clockwise from the top left, then the top edge back and forth.
constexpr TapCell kHeaderTaps[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 0, 1}, {0, 0, 1}};
// The menu: the top corners twice, then the bottom corners twice.
constexpr TapCell kMenuTaps[8] = {{0, 0, 1}, {9, 0, 1}, {0, 0, 1}, {9, 0, 1},
                                  {0, 9, 1}, {9, 9, 1}, {0, 9, 1}, {9, 9, 1}};


// Index of the cell the next tap must hit. The header and menu sequences share it: HandleTap
// follows the first only while the header is closed and the second only while it is open without
// its menu, and completing either sets it back to 0.
int s_tapProgress = 0;

// True when the sequence is complete with this tap.
bool AdvanceTaps(const TapCell* cells, int length, float x, float y)
{
    const float w = float(Window_GetBaseWidth()), h = float(Window_GetBaseHeight());
    if (w <= 0 || h <= 0) return false;
    // In a window 1280 wide, x 1200 gives 9.375 and so column 9, while x 1280 gives 10 and is
    // turned away without touching the progress. Truncation goes towards zero, so x -50 still
    // counts as column 0.
    const auto column = int(std::trunc(x / w * 10.0f)), row = int(std::trunc(y / h * 10.0f));
    if (column < 0 || column > 9 || row < 0 || row > 9) return false;
    const TapCell& want = cells[s_tapProgress];
    // With tolerance 1 a wanted column 9 also takes 8. A miss starts the sequence over, and the
    // missed tap itself is not tried as its first cell.
    if (std::abs(column - want.column) > want.tolerance || std::abs(row - want.row) > want.tolerance) {
        s_tapProgress = 0;
        return false;
    }
    if (++s_tapProgress < length) return false;
    s_tapProgress = 0;
    return true;
}

// The latest window mouse position in the game's size.
void GameMouse(float* x, float* y)
{
    // Scales the raw position from back buffer size to the port of view 0 when views are on and it
    // is visible, else to the room size. With a back buffer 1920 wide and a port of 960, raw x 960
    // becomes 480. Without a room the position stays as it is, and an empty back buffer gives 0.
    const float bw = float(GR_D3D_BackBufferWidth), bh = float(GR_D3D_BackBufferHeight);
    float w = bw, h = bh;
    if (const CRoom* room = g_CurrentRoom) {
        const RoomView* v0 = room->views[0];
        if (room->viewsEnabled && v0 && v0->visible) {
            w = float(v0->wport);
            h = float(v0->hport);
        } else {
            w = float(room->width);
            h = float(room->height);
        }
    }
    *x = bw > 0 ? float(Window_GetDeviceRawX(0)) * w / bw : 0.0f;
    *y = bh > 0 ? float(Window_GetDeviceRawY(0)) * h / bh : 0.0f;
}

void HandleTap()
{
    // A press does at most one thing: the branches below exclude each other, and a tap on CLOSE is
    // taken before the menu rows or the menu sequence can see it.
    if (!IO_MouseWasPressed(1, 0)) return;
    float x = 0, y = 0;
    GameMouse(&x, &y);
    uint32_t& options = Runner_DebugOptions;
    const float baseWidth = float(Window_GetBaseWidth());
    if (!(options & DEBUG_OVERLAY_HEADER)) {
        if (AdvanceTaps(kHeaderTaps, 7, x, y)) options |= DEBUG_OVERLAY_HEADER;
    } else if (x > baseWidth - 80 && x < baseWidth - 16 && y >= 81 && y <= 95) {
        // The menu bit goes with the header, so reopening the header needs the menu sequence
        // again; the timing and audio switches keep their state.
        options &= ~(DEBUG_OVERLAY_HEADER | DEBUG_OVERLAY_MENU);
    } else if (options & DEBUG_OVERLAY_MENU) {
        // The hit boxes of the two menu rows, matching the texts DrawHeader prints at 10, 10 and
        // 10, 30.
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25) options ^= DEBUG_OVERLAY_TIMING;
        else if (x > 10 && x < 74 && y > 30 && y < 46) options ^= DEBUG_OVERLAY_AUDIO;
    } else if (AdvanceTaps(kMenuTaps, 8, x, y)) {
        options |= DEBUG_OVERLAY_MENU;
    }
}

void DrawTimingBar()
{
    int count = 0;
    const DebugOverlayMarker* markers = DebugOverlay_Markers(&count);
    const int64_t start = DebugOverlay_FrameStart();
    // Pixels per microsecond: at a base width of 1280, a marker lasting 16667 microseconds is 320
    // pixels long.
    const float scale = float(Window_GetBaseWidth()) / kBarMicros;
    for (int i = 0; i < count; ++i)
        DebugOverlay_FillBox(float(markers[i].start - start) * scale, 10, float(markers[i].end - start) * scale, 20,
                             0.5f, markers[i].colour);
    // Quarter steps of the bar, so neighbouring ticks are 1/60 of a second apart. The division
    // drops the remainder: a width of 1366 gives 341 and puts the last tick at 1364.
    const int q = Window_GetBaseWidth() / 4;
    // Ten vertices make five separate lines of two points each; when no vertex space is given, the
    // ticks are left out and the bars stay.
    if (auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_LINELIST, nullptr, 24, 10)))
        for (int i = 0; i < 5; ++i) {
            v[i * 2] = {0, 0, kWhite, float(i * q), 8, 0.4f};
            v[i * 2 + 1] = {0, 0, kWhite, float(i * q), 20, 0.4f};
        }
}

void DrawHeader(uint32_t options)
{
    const float baseWidth = float(Window_GetBaseWidth());
    // Queued before the texts, which are meant to lie on top of it.
    DebugOverlay_FillRect(0, 0, baseWidth, 100, kHeaderBack);
    DebugOverlay_PrintCentred(40, baseWidth, kWhite, "Quib Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                              g_ObjectSpriteMark ? '*' : ' ');
    if (g_GameHeader.read) {
        // The display name wins over the project name, and the print below turns a missing one
        // into an empty text, since %s must not get a null pointer.
        const char* name = g_GameHeader.displayName ? g_GameHeader.displayName : g_GameHeader.projectName;
        DebugOverlay_PrintCentred(54, baseWidth, kWhite, "Game : %s v%d.%d", name ? name : "",
                                  g_Options.versionMajor, g_Options.versionMinor);
    }
    DebugOverlay_Print(baseWidth - 80, 80, kWhite, "CLOSE");
    if (options & DEBUG_OVERLAY_MENU) {
        DebugOverlay_Print(10, 10, kWhite, "FPS : %s", (options & DEBUG_OVERLAY_TIMING) ? "ON" : "OFF");
        DebugOverlay_Print(10, 30, kWhite, "AUDIO : %s", (options & DEBUG_OVERLAY_AUDIO) ? "ON" : "OFF");
    }
}

}  // namespace

// The order matters: the tap is handled before the options are copied, so a switch it flips
// already shows in this frame, and the drawing calls sit between BeginScreenDraw and
// EndScreenDraw. The frame is closed last, after the timing bar has read its markers and start
// time.
void DebugOverlay_EndFrame()
{
    DebugOverlay_MeasureFrame(Graphics_RenderTimeMicros());
    DebugOverlayStats& stats = DebugOverlay_Stats();
    DebugOverlay_CountFrameEnd();
    HandleTap();
    const uint32_t options = Runner_DebugOptions;
    DebugOverlay_BeginScreenDraw();
    if (options & DEBUG_OVERLAY_TIMING) {
        DrawTimingBar();
        DebugOverlay_PrintOutlined(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", int(stats.fps),
                                   stats.counters[DEBUG_COUNTER_TEXTURE_SWITCHES],
                                   stats.counters[DEBUG_COUNTER_BATCHES]);
    }
    if (options & DEBUG_OVERLAY_HEADER) DrawHeader(options);
    if (options & DEBUG_OVERLAY_AUDIO) Audio_DrawDebug();
    if (options & DEBUG_OVERLAY_AUDIO_SYNC) g_OggAudio.DrawSyncDebug();
    DebugOverlay_EndScreenDraw();
    DebugOverlay_CloseFrame();
}

void DebugOverlay_Reset()
{
    DebugOverlay_ResetTiming();
    DebugOverlay_ForgetFont();
    s_tapProgress = 0;
}
