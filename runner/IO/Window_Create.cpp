// Making the game window: fitting the header's size to the screen, style, centring, caption,
// icon and cursor.
#include <cstdint>
#include <vector>

#include "platform/window/Window.h"
#include "runner/IO/Display_Mode.h"
#include "runner/IO/Gamepad.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Base/GameHeader.h"

namespace {
constexpr int kIconSize = 32;

// A prism on a dark disc: the game's own icon.
std::vector<uint32_t> MakeIcon()
{
    // Zero is a fully transparent pixel, so whatever the disc test skips stays see-through at the
    // corners.
    std::vector<uint32_t> pixels(size_t(kIconSize) * kIconSize, 0);
    // This is 15.5, between pixels 15 and 16, which keeps the disc symmetric on an even-sized
    // grid.
    const float c = (kIconSize - 1) / 2.0f;
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const float dx = x - c, dy = y - c;
            if (dx * dx + dy * dy > c * c) continue;
            uint32_t colour = 0xFF202838u;
            const int row = y - 6;
            // The triangle gains a pixel on each side every second row: row 0 covers x 15 to 16,
            // row 19 covers 15 - 9 = 6 to 16 + 9 = 25.
            if (row >= 0 && row < 20 && x >= 15 - row / 2 && x <= 16 + row / 2)
                colour = x < 16 ? 0xFF60C0F0u : 0xFFF0A040u;
            pixels[size_t(y) * kIconSize + size_t(x)] = colour;
        }
    }
    return pixels;
}

// Shrinks the size in place and never enlarges it, width first and then height. With the aspect
// kept, 1600x1200 on a borderless 1280x720 screen becomes 1280x960, then 960x720.
void FitToScreen(int32_t* w, int32_t* h, int screenW, int screenH, uint32_t flags)
{
    const bool keepAspect = (flags & GAME_INFO_KEEP_ASPECT) != 0;
    if (screenW < *w) {
        // The height is scaled before the width is overwritten, because the ratio needs the old
        // width.
        if (keepAspect) *h = int32_t(float(screenW) / float(*w) * float(*h));
        *w = screenW;
    }
    int usable = screenH;
    if ((flags & GAME_INFO_BORDERLESS) == 0) {
        int caption = 0, frame = 0;
        window::DecorationSize(&caption, &frame);
        // The frame counts twice, at top and bottom, and the caption once; the client area gets
        // what is left.
        usable -= caption + 2 * frame;
    }
    if (*h > usable) {
        if (keepAspect) *w = int32_t(float(usable) / float(*h) * float(*w));
        *h = usable;
    }
}
}  // namespace

bool Window_Create(int32_t width, int32_t height)
{
    DInput_CreateSlots();
    window::Init();
    WindowState& s = Window_State();
    const uint32_t flags = g_GameHeader.infoFlags;

    window::Rect screen;
    // With no display bounds the requested size stands in for the screen, so the width always
    // fits, though the decorations can still reduce the height.
    if (!window::DisplayBounds(0, &screen)) screen = window::Rect{0, 0, width, height};
    int32_t w = width, h = height;
    FitToScreen(&w, &h, screen.width, screen.height, flags);
    // The requested size is the fitted one, while the default size keeps what the caller passed
    // in.
    s.requestedWidth = w;
    s.requestedHeight = h;
    s.defaultWidth = width;
    s.defaultHeight = height;
    s.borderless = (flags & GAME_INFO_BORDERLESS) != 0;
    s.style = s.borderless ? WINDOW_STYLE_POPUP
                           : ((flags & GAME_INFO_RESIZABLE) ? WINDOW_STYLE_RESIZABLE : WINDOW_STYLE_FIXED);
    const bool fullscreen = (flags & GAME_INFO_FULLSCREEN) != 0;
    // A full-screen start creates a popup, but s.style keeps the windowed style. The windowed size
    // is saved here because Window_SetFullscreen saves one only when the request turns on, and
    // here it is already on.
    uint32_t creationStyle = s.style;
    if (fullscreen) {
        creationStyle = WINDOW_STYLE_POPUP;
        s.savedWidth = width;
        s.savedHeight = height;
    }
    s.fullscreenRequest = fullscreen;

    g_DebugLog->Output("AdjustWindowRectEx\n");
    int caption = 0, frame = 0;
    // A popup has no decorations, so caption and frame stay 0 and the outer size equals the client
    // size.
    if (creationStyle != WINDOW_STYLE_POPUP) window::DecorationSize(&caption, &frame);
    s.outerWidth = w + 2 * frame;
    s.outerHeight = h + caption + 2 * frame;
    // The outer rectangle is centred, then the client corner is found inside it. For 1280x720 on
    // 1920x1080 with caption 30 and frame 4, outer is 1288x758 at (316, 161) and the client starts
    // at (320, 195).
    const int outerX = screen.x + (screen.width - s.outerWidth) / 2;
    const int outerY = screen.y + (screen.height - s.outerHeight) / 2;

    g_DebugLog->Output("RegisterClassEx\n");
    g_DebugLog->Output("CreateWindowEx\n");
    window::CreateDesc desc;
    desc.width = w;
    desc.height = h;
    desc.centred = false;
    desc.x = outerX + frame;
    desc.y = outerY + caption + frame;
    desc.borderless = s.borderless;
    desc.resizable = s.style == WINDOW_STYLE_RESIZABLE;
    desc.fullscreen = fullscreen;
    desc.className = "QBCraftloomQB";
    if (!window::Create(desc)) {
        g_MemoryLog->Output("Failed to create mainwindow\n");
        return false;
    }
    s.created = true;
    // Arms the flag that makes the window procedure swallow one restore or maximise record instead
    // of treating it as a resize.
    s.firstSize = true;
    Window_SetCaption(g_GameHeader.displayName ? g_GameHeader.displayName : "");
    const std::vector<uint32_t> icon = MakeIcon();
    window::SetIcon(icon.data(), kIconSize, kIconSize);

    // Both the header flag and the option must allow the cursor; otherwise slot 1, no cursor, is
    // paired with constant -1.
    if ((flags & GAME_INFO_SHOW_CURSOR) && Window_ShowsCursor()) {
        s.currentCursor = 0;
        s.cursorConstant = 0;
    } else {
        s.currentCursor = 1;
        s.cursorConstant = -1;
    }
    window::SetCursor(s.currentCursor);

    // The game starts with the back buffer of the windowed size; full screen follows at the
    // first display reset.
    DisplayMapping& d = Display_Mapping();
    // The back buffer takes the fitted size, while the base size below keeps the unfitted one.
    d.backBufferWidth = w;
    d.backBufferHeight = h;
    s.baseWidth = width;
    s.baseHeight = height;
    Display_Start(w, h, fullscreen);
    DInput_Init();
    return true;
}

void Window_Destroy()
{
    // Only the created flag is cleared; the rest of the window state survives until
    // Window_ResetState.
    window::Shutdown();
    Window_State().created = false;
}

void Window_BringToFront()
{
    if (window::Exists()) window::BringToFront();
}
