#include "platform/window/Window.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/input/KeyTable.h"
#include "platform/input/Keyboard.h"
#include "platform/input/KeyboardState.h"
#include "platform/window/WindowBackend.h"

namespace window {
namespace {

detail::Backend* g_backend = nullptr;
EventWatch g_watch = nullptr;
ShellKind g_kind = ShellKind::Auto;
int g_cursor = 0;

std::deque<Event>& Pending()
{
    static std::deque<Event> queue;
    return queue;
}

// Records the window procedure would get from the system after certain keys: the character
// of backspace, tab, enter and escape; Alt+Enter's menu command; Alt+F4's close.
void AddFollowUps(const Event& e, std::deque<Event>& front)
{
    if (e.type != EventType::KeyDown) return;
    if (e.system && e.vk == input::kVkF4 && (e.modifiers & kModAlt)) {
        if (!e.repeat) {
            Event close;
            close.type = EventType::Close;
            front.push_back(close);
        }
        return;
    }
    uint32_t ch = 0;
    switch (e.vk) {
    case input::kVkBack: ch = 8; break;
    case input::kVkTab: ch = 9; break;
    case input::kVkReturn: ch = 13; break;
    case input::kVkEscape: ch = 27; break;
    default: return;
    }
    Event c;
    if (e.system && (e.modifiers & kModAlt)) {
        if (ch != 13) return;
        c.type = EventType::SysKeyMenu;
    } else {
        c.type = EventType::Char;
    }
    c.codePoint = ch;
    front.push_back(c);
}

// PRISMVALE_WINDOW_BACKEND: "sdl" or "headless"; unset or anything else leaves the choice open.
ShellKind ShellFromEnvironment()
{
    const char* env = std::getenv("PRISMVALE_WINDOW_BACKEND");
    if (env && std::strcmp(env, "headless") == 0) return ShellKind::Headless;
    if (env && std::strcmp(env, "sdl") == 0) return ShellKind::Sdl;
    return ShellKind::Auto;
}
}  // namespace

namespace detail {
Backend* Active() { return g_backend; }
}  // namespace detail

bool Init(ShellKind kind)
{
    if (g_backend) return true;
    if (kind == ShellKind::Auto) kind = ShellFromEnvironment();
    // Only a choice nobody made falls back to the headless shell.
    const bool automatic = kind == ShellKind::Auto;
    if (automatic) kind = ShellKind::Sdl;
    detail::Backend* b = kind == ShellKind::Sdl ? &detail::SdlBackend() : &detail::HeadlessBackend();
    if (!b->Start()) {
        // Without a display the game still runs, over the headless shell.
        if (!automatic) return false;
        kind = ShellKind::Headless;
        b = &detail::HeadlessBackend();
        if (!b->Start()) return false;
    }
    g_backend = b;
    g_kind = kind;
    g_cursor = 0;
    Pending().clear();
    return true;
}

void Shutdown()
{
    if (!g_backend) return;
    g_backend->Destroy();
    g_backend->Stop();
    g_backend = nullptr;
    g_kind = ShellKind::Auto;
    Pending().clear();
    input::ResetKeyboardLayout();
    input::ResetKeyState();
}

bool IsInitialised() { return g_backend != nullptr; }
ShellKind Kind() { return g_kind; }
const char* DriverName() { return g_backend ? g_backend->DriverName() : ""; }
bool HasRealDisplay() { return g_backend && g_backend->HasRealDisplay(); }

bool Create(const CreateDesc& desc) { return g_backend && g_backend->Create(desc); }
void Destroy() { if (g_backend) g_backend->Destroy(); }
bool Exists() { return g_backend && g_backend->Exists(); }
void Show() { if (g_backend) g_backend->Show(); }
bool IsShown() { return g_backend && g_backend->IsShown(); }
void BringToFront() { if (g_backend) g_backend->BringToFront(); }
void* NativeHandle() { return g_backend ? g_backend->NativeHandle() : nullptr; }
void SetTitle(const char* utf8) { if (g_backend) g_backend->SetTitle(utf8 ? utf8 : ""); }

bool GetClientRect(int* x, int* y, int* width, int* height)
{
    int tx = 0, ty = 0, tw = 0, th = 0;
    bool ok = g_backend && g_backend->GetClientRect(&tx, &ty, &tw, &th);
    if (x) *x = tx;
    if (y) *y = ty;
    if (width) *width = tw;
    if (height) *height = th;
    return ok;
}

void SetClientSize(int width, int height)
{
    if (g_backend && width > 0 && height > 0) g_backend->SetClientSize(width, height);
}

void SetClientPosition(int x, int y) { if (g_backend) g_backend->SetClientPosition(x, y); }

void GetFrameBorders(int* top, int* left, int* bottom, int* right)
{
    int t = 0, l = 0, b = 0, r = 0;
    if (g_backend) g_backend->GetFrameBorders(&t, &l, &b, &r);
    if (top) *top = t;
    if (left) *left = l;
    if (bottom) *bottom = b;
    if (right) *right = r;
}

void Center()
{
    if (!g_backend || !g_backend->Exists() || g_backend->IsFullscreen()) return;
    Rect display;
    if (!g_backend->DisplayBounds(g_backend->WindowDisplay(), &display)) return;
    int x, y, w, h, top, left, bottom, right;
    GetClientRect(&x, &y, &w, &h);
    GetFrameBorders(&top, &left, &bottom, &right);
    int outerW = w + left + right, outerH = h + top + bottom;
    g_backend->SetClientPosition(display.x + (display.width - outerW) / 2 + left,
                                 display.y + (display.height - outerH) / 2 + top);
}

void DecorationSize(int* caption, int* frame)
{
    int c = 0, f = 0;
    if (g_backend) g_backend->DecorationSize(&c, &f);
    if (caption) *caption = c;
    if (frame) *frame = f;
}

void Minimise() { if (g_backend) g_backend->Minimise(); }
void Restore() { if (g_backend) g_backend->Restore(); }

void SetIcon(const uint32_t* pixels, int width, int height)
{
    if (g_backend && pixels && width > 0 && height > 0) g_backend->SetIcon(pixels, width, height);
}

void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (g_backend) g_backend->SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

void SetFullscreen(bool on) { if (g_backend) g_backend->SetFullscreen(on); }
bool IsFullscreen() { return g_backend && g_backend->IsFullscreen(); }
bool HasFocus() { return !g_backend || g_backend->HasFocus(); }
bool IsMinimised() { return g_backend && g_backend->IsMinimised(); }

void SetCursor(int slot)
{
    if (slot < 0 || slot > 15) return;
    g_cursor = slot;
    if (g_backend) g_backend->SetCursor(slot);
}

int GetCursor() { return g_cursor; }

void GetGlobalMouse(int* x, int* y)
{
    int tx = 0, ty = 0;
    if (g_backend) g_backend->GetGlobalMouse(&tx, &ty);
    if (x) *x = tx;
    if (y) *y = ty;
}

void SetGlobalMouse(int x, int y) { if (g_backend) g_backend->SetGlobalMouse(x, y); }

int DisplayCount() { return g_backend ? g_backend->DisplayCount() : 0; }

bool DisplayBounds(int display, Rect* out)
{
    Rect r;
    bool ok = g_backend && g_backend->DisplayBounds(display, &r);
    if (out) *out = r;
    return ok;
}

std::vector<DisplayMode> DisplayModes(int display)
{
    return g_backend ? g_backend->DisplayModes(display) : std::vector<DisplayMode>{};
}

bool CurrentDisplayMode(int display, DisplayMode* out)
{
    DisplayMode m;
    bool ok = g_backend && g_backend->CurrentDisplayMode(display, &m);
    if (out) *out = m;
    return ok;
}

float DisplayDpi(int display)
{
    float dpi = g_backend ? g_backend->DisplayDpi(display) : 0.0f;
    return dpi > 0.0f ? dpi : 96.0f;
}

int DisplayRefreshRate(int display)
{
    DisplayMode m;
    return CurrentDisplayMode(display, &m) ? m.refreshRate : 0;
}

int WindowDisplay() { return g_backend ? g_backend->WindowDisplay() : 0; }

void ScreenSize(int* width, int* height)
{
    DisplayMode m;
    if (!CurrentDisplayMode(0, &m)) {
        Rect r;
        DisplayBounds(0, &r);
        m.width = r.width;
        m.height = r.height;
    }
    if (width) *width = m.width;
    if (height) *height = m.height;
}

bool PollEvent(Event* out)
{
    std::deque<Event>& pending = Pending();
    while (pending.empty()) {
        if (!g_backend || !g_backend->PollNative(pending)) return false;
    }
    Event e = pending.front();
    pending.pop_front();
    input::detail::TrackEvent(e);
    if (g_watch) g_watch(e);
    std::deque<Event> followUps;
    AddFollowUps(e, followUps);
    for (auto it = followUps.rbegin(); it != followUps.rend(); ++it) pending.push_front(*it);
    if (out) *out = e;
    return true;
}

void InjectEvent(const Event& event)
{
    Pending().push_back(event);
}

void SetEventWatch(EventWatch watch) { g_watch = watch; }
EventWatch GetEventWatch() { return g_watch; }

}  // namespace window
