/*
 * Plays a window system in plain memory, so that the window code can run without a display. Two
 * static objects hold the state: the World, which tests fill in through window::testing, and the
 * backend, which holds the window and reads the World when it needs displays, borders or a
 * refusal. Size changes go through Resize and end in InjectEvent, as the user's actions do, so
 * their results reach the game through the shared queue. Start wipes the backend but not the
 * World, so a test can set up its displays before Start.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "platform/input/DeviceBackend.h"
#include "platform/input/KeyTable.h"
#include "platform/input/KeyboardState.h"
#include "platform/os/OsServices.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowTesting.h"

namespace window {
namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kRefreshRate = 60;

// What tests make of the machine around the window.
struct World {
    std::vector<Rect> displays;
    int caption = 0;
    int frame = 0;
    bool refuseWindows = false;
    std::function<void()> idle;
    // Grows with each URL until ResetHeadlessWorld; Start and Stop leave it alone, so a test can
    // read it after shutdown.
    std::vector<std::string> openedUrls;
};

World& TheWorld()
{
    static World world;
    return world;
}

const std::vector<Rect>& Displays()
{
    // Static because a reference to it is returned. The choice is made on each call, so displays
    // set in mid-run take effect at once.
    static const std::vector<Rect> single = {Rect{0, 0, kScreenWidth, kScreenHeight}};
    return TheWorld().displays.empty() ? single : TheWorld().displays;
}

// The first display serves as the primary one: fullscreen, maximising and centring use it,
// whichever display the window is on.
Rect Screen() { return Displays().front(); }

// A window system that exists only in memory: size and position changes take effect at once
// and report themselves through the event queue as SDL's would.
class HeadlessBackendImpl final : public detail::Backend {
public:
    // A fresh object replaces the old one, so window, size limits, cursor and focus go back to
    // their defaults and nothing carries over from an earlier run. The World lies outside the
    // object and survives.
    bool Start() override
    {
        *this = HeadlessBackendImpl();
        input::detail::ResetHeadlessDevices();
        input::detail::SyncLocks(false, false, false);
        // No browser starts from a machine without a display: the URL is kept for tests.
        os::SetUrlOpener([](const std::string& url) {
            TheWorld().openedUrls.push_back(url);
            return os::UrlLaunch::Started;
        });
        return true;
    }
    void Stop() override { os::SetUrlOpener(nullptr); }
    const char* DriverName() override { return "headless"; }
    bool HasRealDisplay() override { return false; }

    bool Create(const CreateDesc& desc) override
    {
        // A second Create succeeds without touching the existing window; the new description is
        // ignored.
        if (exists_) return true;
        if (TheWorld().refuseWindows) return false;
        exists_ = true;
        shown_ = false;
        title_ = desc.title ? desc.title : "";
        className_ = desc.className ? desc.className : "";
        borderless_ = desc.borderless;
        width_ = std::max(desc.width, 1);
        height_ = std::max(desc.height, 1);
        x_ = desc.centred ? (Screen().width - width_) / 2 : desc.x;
        y_ = desc.centred ? (Screen().height - height_) / 2 : desc.y;
        // Has to be false before SetFullscreen(true), which returns early when the state already
        // matches. The windowed rectangle is filled in by now as well, so that is what gets saved
        // for leaving fullscreen.
        fullscreen_ = false;
        minimised_ = false;
        hasIcon_ = false;
        raised_ = 0;
        shows_ = 0;
        if (desc.fullscreen) SetFullscreen(true);
        return true;
    }

    // Title, class name and counters stay, so View still shows them after the window is gone;
    // Create resets them.
    void Destroy() override
    {
        exists_ = false;
        shown_ = false;
        fullscreen_ = false;
    }

    bool Exists() override { return exists_; }
    void Show() override
    {
        shown_ = exists_;
        if (exists_) ++shows_;
    }
    bool IsShown() override { return shown_; }
    void BringToFront() override
    {
        Show();
        if (exists_) ++raised_;
    }
    void* NativeHandle() override { return nullptr; }
    void SetTitle(const char* utf8) override { title_ = utf8; }

    bool GetClientRect(int* x, int* y, int* width, int* height) override
    {
        if (!exists_) return false;
        *x = x_;
        *y = y_;
        *width = width_;
        *height = height_;
        return true;
    }

    void SetClientSize(int width, int height) override
    {
        if (!exists_ || fullscreen_) return;
        width = Clamp(width, minW_, maxW_);
        height = Clamp(height, minH_, maxH_);
        Resize(width, height);
    }

    void SetClientPosition(int x, int y) override
    {
        if (!exists_ || fullscreen_) return;
        x_ = x;
        y_ = y;
    }

    void GetFrameBorders(int* top, int* left, int* bottom, int* right) override
    {
        *top = *left = *bottom = *right = 0;
        // With caption 23 and frame 8 a normal window answers 31 for the top and 8 for the other
        // sides; borderless and fullscreen windows answer zeros.
        if (!exists_ || borderless_ || fullscreen_) return;
        *left = *bottom = *right = TheWorld().frame;
        *top = TheWorld().caption + TheWorld().frame;
    }

    void DecorationSize(int* caption, int* frame) override
    {
        *caption = TheWorld().caption;
        *frame = TheWorld().frame;
    }

    void Minimise() override { minimised_ = exists_; }
    void Restore() override { minimised_ = false; }
    void SetIcon(const uint32_t*, int, int) override { hasIcon_ = exists_; }

    // Takes effect at the next size request; the current size is not adjusted. Create does not
    // clear the limits, so they carry over to a new window.
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override
    {
        minW_ = minWidth;
        minH_ = minHeight;
        maxW_ = maxWidth;
        maxH_ = maxHeight;
    }

    void SetFullscreen(bool on) override
    {
        // Repeating the current state must not get past here: a second call with true would save
        // the fullscreen rectangle over the windowed one.
        if (!exists_ || on == fullscreen_) return;
        fullscreen_ = on;
        if (on) {
            savedX_ = x_;
            savedY_ = y_;
            savedW_ = width_;
            savedH_ = height_;
            x_ = Screen().x;
            y_ = Screen().y;
            Resize(Screen().width, Screen().height);
        } else {
            x_ = savedX_;
            y_ = savedY_;
            Resize(savedW_, savedH_);
        }
    }

    bool IsFullscreen() override { return fullscreen_; }
    bool HasFocus() override { return focus_; }
    bool IsMinimised() override { return minimised_; }
    void SetCursor(int slot) override { cursor_ = slot; }

    void GetGlobalMouse(int* x, int* y) override
    {
        *x = mouseX_;
        *y = mouseY_;
    }

    void SetGlobalMouse(int x, int y) override
    {
        mouseX_ = std::clamp(x, 0, Screen().width - 1);
        mouseY_ = std::clamp(y, 0, Screen().height - 1);
        // The event carries client coordinates: with the client area at (560, 240), a cursor at
        // (700, 300) gives (140, 60). Outside the client area the cursor moves but no event is
        // queued.
        if (exists_ && mouseX_ >= x_ && mouseX_ < x_ + width_ && mouseY_ >= y_ && mouseY_ < y_ + height_) {
            Event e;
            e.type = EventType::MouseMove;
            e.x = mouseX_ - x_;
            e.y = mouseY_ - y_;
            InjectEvent(e);
        }
    }

    int DisplayCount() override { return int(Displays().size()); }

    bool DisplayBounds(int display, Rect* out) override
    {
        if (display < 0 || display >= DisplayCount()) return false;
        *out = Displays()[size_t(display)];
        return true;
    }

    std::vector<DisplayMode> DisplayModes(int display) override
    {
        Rect r;
        if (!DisplayBounds(display, &r)) return {};
        return {DisplayMode{r.width, r.height, kRefreshRate}};
    }

    bool CurrentDisplayMode(int display, DisplayMode* out) override
    {
        Rect r;
        if (!DisplayBounds(display, &r)) return false;
        *out = DisplayMode{r.width, r.height, kRefreshRate};
        return true;
    }

    float DisplayDpi(int) override { return 96.0f; }
    // The display holding most of the client area.
    int WindowDisplay() override
    {
        if (!exists_) return 0;
        // An overlap is zero or negative when the window misses a display. An 800x600 window at
        // (1800, 0), over two 1920x1080 displays side by side, covers 120x600 of the first and
        // 680x600 of the second, so the answer is 1. On a tie the earlier display stays, and a
        // window off all of them answers 0.
        int best = 0;
        int64_t bestArea = 0;
        for (size_t i = 0; i < Displays().size(); ++i) {
            const Rect& d = Displays()[i];
            const int64_t w = std::min(x_ + width_, d.x + d.width) - std::max(x_, d.x);
            const int64_t h = std::min(y_ + height_, d.y + d.height) - std::max(y_, d.y);
            if (w > 0 && h > 0 && w * h > bestArea) {
                bestArea = w * h;
                best = int(i);
            }
        }
        return best;
    }

    // Everything waits in the shared queue already.
    bool PollNative(std::deque<Event>&) override
    {
        // A copy: the hook may replace itself.
        if (std::function<void()> idle = TheWorld().idle) idle();
        // Answers false even when the hook has just injected events; those are in the shared
        // queue, not in the deque passed here.
        return false;
    }

    void InjectKey(int vk, bool down) override
    {
        Event e;
        e.type = down ? EventType::KeyDown : EventType::KeyUp;
        e.sidedVk = vk;
        e.vk = input::GenericVirtualKey(vk);
        int sc = input::ScancodeFromVirtualKey(vk);
        e.extended = sc >= 0 && input::IsExtendedScancode(sc);
        InjectEvent(e);
    }

    testing::HeadlessView View() const
    {
        testing::HeadlessView v;
        v.title = title_;
        v.className = className_;
        v.cursorSlot = cursor_;
        v.minimised = minimised_;
        v.hasIcon = hasIcon_;
        v.raised = raised_;
        v.shows = shows_;
        v.minWidth = minW_;
        v.minHeight = minH_;
        v.maxWidth = maxW_;
        v.maxHeight = maxH_;
        return v;
    }

    // Two records follow a drag that changes the size, as with SDL: a plain Resized from Resize,
    // then one with byUser set. If the limits bring the size back to the current one, the first is
    // left out and the second still comes.
    void UserResize(int width, int height)
    {
        if (!exists_ || fullscreen_) return;
        width = Clamp(width, minW_, maxW_);
        height = Clamp(height, minH_, maxH_);
        Resize(width, height);
        Event e;
        e.type = EventType::Resized;
        e.width = width;
        e.height = height;
        e.byUser = true;
        InjectEvent(e);
    }

    void UserMaximise()
    {
        if (!exists_ || fullscreen_) return;
        // Saved before Resize overwrites it. The Resized record is queued ahead of Maximised.
        restoreW_ = width_;
        restoreH_ = height_;
        x_ = Screen().x;
        y_ = Screen().y;
        Resize(Screen().width, Screen().height);
        Queue(EventType::Maximised);
    }

    void UserRestore()
    {
        if (!exists_) return;
        minimised_ = false;
        // restoreW_ is 0 until the first UserMaximise, so undoing a minimise before that changes
        // no size.
        if (restoreW_ > 0) Resize(restoreW_, restoreH_);
        Queue(EventType::Restored);
    }

    void UserFocus(bool focused)
    {
        if (!exists_ || focus_ == focused) return;
        focus_ = focused;
        Queue(focused ? EventType::FocusGained : EventType::FocusLost);
    }

private:
    static void Queue(EventType type)
    {
        Event e;
        e.type = type;
        InjectEvent(e);
    }

    // A limit of 0 or less means none. The upper limit comes last and wins over a larger lower
    // one: 700 with limits 800 and 600 becomes 800, then 600. The result is at least 1.
    static int Clamp(int v, int lo, int hi)
    {
        if (lo > 0) v = std::max(v, lo);
        if (hi > 0) v = std::min(v, hi);
        return std::max(v, 1);
    }

    void Resize(int width, int height)
    {
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        Event e;
        e.type = EventType::Resized;
        e.width = width;
        e.height = height;
        InjectEvent(e);
    }

    bool exists_ = false;
    bool shown_ = false;
    bool fullscreen_ = false;
    bool borderless_ = false;
    bool focus_ = true;
    bool minimised_ = false;
    bool hasIcon_ = false;
    int raised_ = 0;
    int shows_ = 0;
    int cursor_ = 0;
    int restoreW_ = 0, restoreH_ = 0;
    std::string title_;
    std::string className_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;
    int minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
};

// The game reaches this object as a detail::Backend, the testing functions by its own type, so
// both work on the same window.
HeadlessBackendImpl& Headless()
{
    static HeadlessBackendImpl backend;
    return backend;
}

}  // namespace

namespace detail {

Backend& HeadlessBackend() { return Headless(); }

}  // namespace detail

namespace testing {

void SetHeadlessDisplays(const std::vector<Rect>& displays) { TheWorld().displays = displays; }

void SetHeadlessDecoration(int caption, int frame)
{
    TheWorld().caption = caption;
    TheWorld().frame = frame;
}

void SetHeadlessRefusesWindows(bool refuse) { TheWorld().refuseWindows = refuse; }
void SetHeadlessIdleHook(std::function<void()> hook) { TheWorld().idle = std::move(hook); }
// Clears displays, decoration, refusal, hook and URLs, but not the window, which Start resets.
void ResetHeadlessWorld() { TheWorld() = World(); }
HeadlessView HeadlessWindow() { return Headless().View(); }
std::vector<std::string> HeadlessOpenedUrls() { return TheWorld().openedUrls; }
void HeadlessUserResize(int width, int height) { Headless().UserResize(width, height); }
void HeadlessUserMaximise() { Headless().UserMaximise(); }
void HeadlessUserRestore() { Headless().UserRestore(); }
void HeadlessUserFocus(bool focused) { Headless().UserFocus(focused); }

}  // namespace testing
}  // namespace window
