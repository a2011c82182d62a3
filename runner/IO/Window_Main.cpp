/*
 * Holds the single window state and the operations that read or change it. Position, caption,
 * cursor and size limits go to the window system at once. Size and full-screen changes are instead
 * recorded as requests, with a countdown that delays the display reset. Window creation, the
 * window procedure and the display code share the same state through Window_State, so a field
 * written here can be read or changed there.
 */
#include "runner/IO/Window_Main.h"

#include "platform/window/Window.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/WindowProc.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"

namespace {
WindowState s_window;
void (*s_visibleRectsPassHook)() = nullptr;

// An inclusive range of constants sharing one slot; first must be the lower number, as in -18 to
// -13 for slot 11.
struct CursorRow {
    int32_t first, last, slot;
};

// Constants that select a slot of the cursor table; any other selects nothing.
constexpr CursorRow kCursorRows[] = {
    {0, 0, 0},     {-2, -2, 0},   {-1, -1, 1},   {-5, -5, 1},   {-3, -3, 2},   {-4, -4, 3},
    {-6, -6, 4},   {-7, -7, 5},   {-8, -8, 6},   {-9, -9, 7},   {-10, -10, 8}, {-11, -11, 9},
    {-12, -12, 10}, {-21, -21, 10}, {-18, -13, 11}, {-19, -19, 12}, {-22, -22, 14},
};

// Client sizes read through the window system; "GetClientRect failed" when there is no window.
bool ClientRect(int* x, int* y, int* w, int* h)
{
    if (window::GetClientRect(x, y, w, h)) return true;
    // The window system keeps no error code of its own here.
    g_DebugLog->Output("GetClientRect failed (%d)\n", 0);
    return false;
}

void ApplySizeLimits()
{
    const WindowState& s = s_window;
    window::SetSizeLimits(s.minWidth, s.minHeight, s.maxWidth, s.maxHeight);
}
}  // namespace

WindowState& Window_State() { return s_window; }

// Puts every field back to its initial value without touching the platform window.
void Window_ResetState() { s_window = WindowState(); }

void* Window_Handle() { return window::Exists() ? window::NativeHandle() : nullptr; }

void Window_SetCaption(const char* utf8)
{
    // The text is copied, so the caller's buffer may go away. The pointer from Window_GetCaption
    // lasts only until the caption is next changed. Null becomes an empty caption, which still
    // counts as set.
    s_window.caption = utf8 ? utf8 : "";
    s_window.hasCaption = true;
    window::SetTitle(s_window.caption.c_str());
}

const char* Window_GetCaption() { return s_window.hasCaption ? s_window.caption.c_str() : nullptr; }

// Constant -15 falls within -18 to -13 and gives 11; -20 is in no row and gives -1.
int32_t Window_CursorSlot(int32_t constant)
{
    for (const CursorRow& row : kCursorRows)
        if (constant >= row.first && constant <= row.last) return row.slot;
    return -1;
}

bool Window_ShowsCursor() { return g_Options.Has(OPTION_SHOW_CURSOR); }

void Window_SetCursor(int32_t constant)
{
    // Stored even when it selects no slot or cursors are off, so Window_GetCursor returns the last
    // constant asked for while the displayed cursor stays as it was.
    s_window.cursorConstant = constant;
    const int32_t slot = Window_CursorSlot(constant);
    if (slot < 0 || !Window_ShowsCursor()) return;
    s_window.currentCursor = slot;
    window::SetCursor(slot);
}

int32_t Window_GetCursor() { return s_window.cursorConstant; }

// Only records the request and starts the countdown; the window does not change here. Asking for
// the current mode again returns early and leaves a running countdown alone.
void Window_SetFullscreen(bool on)
{
    if (on == s_window.fullscreenRequest) return;
    // On the way into full screen the back buffer still has the windowed size, so it is saved now
    // for the return.
    if (!s_window.fullscreenRequest) {
        const DisplayMapping& d = Display_Mapping();
        s_window.savedWidth = d.backBufferWidth;
        s_window.savedHeight = d.backBufferHeight;
    }
    s_window.fullscreenRequest = on;
    s_window.countdown = WINDOW_RESET_FRAMES;
}

bool Window_GetFullscreen() { return s_window.fullscreenRequest; }

void Window_SetPosition(int32_t x, int32_t y)
{
    if (s_window.fullscreenRequest) return;
    // The window system places the client area itself, so its corner lands on (x, y).
    window::SetClientPosition(x, y);
}

void Window_SetSize(int32_t width, int32_t height)
{
    // Zero and negative sizes are dropped before they can reach the pending size, where -1 means
    // none.
    if (width <= 0 || height <= 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    ClientRect(&x, &y, &w, &h);
    // Recorded ahead of the early returns, so a size asked for during full screen is remembered
    // although it starts no reset.
    s_window.pendingWidth = width;
    s_window.pendingHeight = height;
    if (w == width && h == height) return;
    if (s_window.fullscreenRequest) return;
    // At 1 the reset comes next frame anyway; above 10 someone wants it later.
    if (s_window.countdown != 1 && s_window.countdown <= WINDOW_RESET_FRAMES) s_window.countdown = WINDOW_RESET_FRAMES;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set last and unconditionally, even when full screen made the position call do nothing or the
    // size was already right.
    s_window.keepPosition = true;
}

void Window_Center()
{
    if (s_window.fullscreenRequest || !window::Exists()) return;
    int x = 0, y = 0, w = 0, h = 0;
    window::GetClientRect(&x, &y, &w, &h);
    Window_CentreClient(w, h);
}

// The borders may differ per side, so the outer size is centred and the left and top borders added
// back. For 800x600 on 1920x1080 with a top border of 30 and the others 5, outer is 810x635 and
// the client corner lands on (560, 252).
void Window_CentreClient(int32_t width, int32_t height)
{
    window::Rect screen;
    if (!window::DisplayBounds(0, &screen)) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    window::GetFrameBorders(&top, &left, &bottom, &right);
    const int outerW = width + left + right, outerH = height + top + bottom;
    window::SetClientPosition(screen.x + (screen.width - outerW) / 2 + left,
                              screen.y + (screen.height - outerH) / 2 + top);
}

int32_t Window_GetX()
{
    int x = 0;
    window::GetClientRect(&x, nullptr, nullptr, nullptr);
    return x;
}

int32_t Window_GetY()
{
    int y = 0;
    window::GetClientRect(nullptr, &y, nullptr, nullptr);
    return y;
}

int32_t Window_GetWidth()
{
    int x = 0, y = 0, w = 0, h = 0;
    return ClientRect(&x, &y, &w, &h) ? w : 0;
}

int32_t Window_GetHeight()
{
    int h = 0;
    window::GetClientRect(nullptr, nullptr, nullptr, &h);
    return h;
}

int32_t Window_GetBaseWidth() { return s_window.baseWidth; }
int32_t Window_GetBaseHeight() { return s_window.baseHeight; }

void Window_SetMinWidth(int32_t w)
{
    // The platform call takes all four limits together, so each setter stores its own and resends
    // the whole set.
    s_window.minWidth = w;
    ApplySizeLimits();
}

void Window_SetMaxWidth(int32_t w)
{
    s_window.maxWidth = w;
    ApplySizeLimits();
}

void Window_SetMinHeight(int32_t h)
{
    s_window.minHeight = h;
    ApplySizeLimits();
}

void Window_SetMaxHeight(int32_t h)
{
    s_window.maxHeight = h;
    ApplySizeLimits();
}

// The top byte is forced to opaque on the way in and stripped on the way out: 0x12345678 is stored
// as 0xFF345678 and read back as 0x345678.
void Window_SetColour(uint32_t colour) { s_window.colour = (colour & 0xFFFFFFu) | 0xFF000000u; }
uint32_t Window_GetColour() { return s_window.colour & 0xFFFFFFu; }

void Window_SetMousePosition(int32_t x, int32_t y)
{
    // The pointer is not moved while the window lacks focus, as that would disturb another
    // application.
    if (!Window_HasFocus() || !window::Exists()) return;
    int cx = 0, cy = 0;
    window::GetClientRect(&cx, &cy, nullptr, nullptr);
    // Client coordinates become desktop ones by adding the client area's corner.
    window::SetGlobalMouse(cx + x, cy + y);
}

void Window_SetVisibleRectsPassHook(void (*hook)()) { s_visibleRectsPassHook = hook; }

int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* out)
{
    const int32_t count = window::DisplayCount();
    // Previous contents are discarded, and the zeros serve as the answer for a monitor that shows
    // none of the rectangle.
    out->assign(size_t(count) * 8, 0.0);
    if (s_visibleRectsPassHook) s_visibleRectsPassHook();
    // The block was sized by the first pass; a monitor gone since stays all zeros.
    for (int32_t i = 0; i < count; ++i) {
        window::Rect r;
        if (!window::DisplayBounds(i, &r)) continue;
        double* e = out->data() + size_t(i) * 8;
        // Widening to double before adding keeps the right and bottom edges from overflowing an
        // integer.
        const double left = r.x, top = r.y, right = double(r.x) + r.width, bottom = double(r.y) + r.height;
        e[4] = left;
        e[5] = top;
        e[6] = right;
        e[7] = bottom;
        // The comparisons are strict, so merely touching an edge is no overlap. On a monitor
        // covering (0, 0)-(1920, 1080), the rectangle (1800, 100)-(2000, 300) is clipped to (1800,
        // 100)-(1920, 300).
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            e[0] = x1 > left ? x1 : left;
            e[1] = y1 > top ? y1 : top;
            e[2] = x2 < right ? x2 : right;
            e[3] = y2 < bottom ? y2 : bottom;
        }
    }
    return count;
}
