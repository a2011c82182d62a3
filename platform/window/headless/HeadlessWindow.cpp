#include <algorithm>
#include <string>

#include "platform/input/DeviceBackend.h"
#include "platform/input/KeyTable.h"
#include "platform/input/KeyboardState.h"
#include "platform/window/WindowBackend.h"

namespace window {
namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kRefreshRate = 60;

// A window system that exists only in memory: size and position changes take effect at once
// and report themselves through the event queue as SDL's would.
class HeadlessBackendImpl final : public detail::Backend {
public:
    bool Start() override
    {
        *this = HeadlessBackendImpl();
        input::detail::ResetHeadlessDevices();
        input::detail::SyncLocks(false, false, false);
        return true;
    }
    void Stop() override {}
    const char* DriverName() override { return "headless"; }
    bool HasRealDisplay() override { return false; }

    bool Create(const CreateDesc& desc) override
    {
        if (exists_) return true;
        exists_ = true;
        shown_ = false;
        title_ = desc.title ? desc.title : "";
        width_ = std::max(desc.width, 1);
        height_ = std::max(desc.height, 1);
        x_ = desc.centred ? (kScreenWidth - width_) / 2 : desc.x;
        y_ = desc.centred ? (kScreenHeight - height_) / 2 : desc.y;
        fullscreen_ = false;
        if (desc.fullscreen) SetFullscreen(true);
        return true;
    }

    void Destroy() override
    {
        exists_ = false;
        shown_ = false;
        fullscreen_ = false;
    }

    bool Exists() override { return exists_; }
    void Show() override { shown_ = exists_; }
    bool IsShown() override { return shown_; }
    void BringToFront() override { Show(); }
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
    }

    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override
    {
        minW_ = minWidth;
        minH_ = minHeight;
        maxW_ = maxWidth;
        maxH_ = maxHeight;
    }

    void SetFullscreen(bool on) override
    {
        if (!exists_ || on == fullscreen_) return;
        fullscreen_ = on;
        if (on) {
            savedX_ = x_;
            savedY_ = y_;
            savedW_ = width_;
            savedH_ = height_;
            x_ = 0;
            y_ = 0;
            Resize(kScreenWidth, kScreenHeight);
        } else {
            x_ = savedX_;
            y_ = savedY_;
            Resize(savedW_, savedH_);
        }
    }

    bool IsFullscreen() override { return fullscreen_; }
    bool HasFocus() override { return true; }
    bool IsMinimised() override { return false; }
    void SetCursor(int) override {}

    void GetGlobalMouse(int* x, int* y) override
    {
        *x = mouseX_;
        *y = mouseY_;
    }

    void SetGlobalMouse(int x, int y) override
    {
        mouseX_ = std::clamp(x, 0, kScreenWidth - 1);
        mouseY_ = std::clamp(y, 0, kScreenHeight - 1);
        if (exists_ && mouseX_ >= x_ && mouseX_ < x_ + width_ && mouseY_ >= y_ && mouseY_ < y_ + height_) {
            Event e;
            e.type = EventType::MouseMove;
            e.x = mouseX_ - x_;
            e.y = mouseY_ - y_;
            InjectEvent(e);
        }
    }

    int DisplayCount() override { return 1; }

    bool DisplayBounds(int display, Rect* out) override
    {
        if (display != 0) return false;
        *out = Rect{0, 0, kScreenWidth, kScreenHeight};
        return true;
    }

    std::vector<DisplayMode> DisplayModes(int display) override
    {
        if (display != 0) return {};
        return {DisplayMode{kScreenWidth, kScreenHeight, kRefreshRate}};
    }

    bool CurrentDisplayMode(int display, DisplayMode* out) override
    {
        if (display != 0) return false;
        *out = DisplayMode{kScreenWidth, kScreenHeight, kRefreshRate};
        return true;
    }

    float DisplayDpi(int) override { return 96.0f; }
    int WindowDisplay() override { return 0; }

    // Everything waits in the shared queue already.
    bool PollNative(std::deque<Event>&) override { return false; }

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

private:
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
    std::string title_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int savedX_ = 0, savedY_ = 0, savedW_ = 0, savedH_ = 0;
    int minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
};

}  // namespace

namespace detail {

Backend& HeadlessBackend()
{
    static HeadlessBackendImpl backend;
    return backend;
}

}  // namespace detail
}  // namespace window
