#pragma once
// What a shell backend provides behind platform/window/Window.h (platform use only).
#include <deque>
#include <vector>

#include "platform/window/Window.h"

namespace window::detail {

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual const char* DriverName() = 0;
    virtual bool HasRealDisplay() = 0;

    virtual bool Create(const CreateDesc& desc) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() = 0;
    virtual void Show() = 0;
    virtual bool IsShown() = 0;
    virtual void BringToFront() = 0;
    virtual void* NativeHandle() = 0;
    virtual void SetTitle(const char* utf8) = 0;
    virtual bool GetClientRect(int* x, int* y, int* width, int* height) = 0;
    virtual void SetClientSize(int width, int height) = 0;
    virtual void SetClientPosition(int x, int y) = 0;
    virtual void GetFrameBorders(int* top, int* left, int* bottom, int* right) = 0;
    virtual void DecorationSize(int* caption, int* frame) = 0;
    virtual void Minimise() = 0;
    virtual void Restore() = 0;
    virtual void SetIcon(const uint32_t* pixels, int width, int height) = 0;
    virtual void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual bool IsFullscreen() = 0;
    virtual bool HasFocus() = 0;
    virtual bool IsMinimised() = 0;
    virtual void SetCursor(int slot) = 0;
    virtual void GetGlobalMouse(int* x, int* y) = 0;
    virtual void SetGlobalMouse(int x, int y) = 0;

    virtual int DisplayCount() = 0;
    virtual bool DisplayBounds(int display, Rect* out) = 0;
    virtual std::vector<DisplayMode> DisplayModes(int display) = 0;
    virtual bool CurrentDisplayMode(int display, DisplayMode* out) = 0;
    virtual float DisplayDpi(int display) = 0;
    virtual int WindowDisplay() = 0;

    // Translates one native event into zero or more records appended to `out`;
    // false when no native event was waiting.
    virtual bool PollNative(std::deque<Event>& out) = 0;
    // A synthetic key press that travels the same way as a real one (sided virtual key).
    virtual void InjectKey(int vk, bool down) = 0;
};

Backend& SdlBackend();
Backend& HeadlessBackend();
// The running shell's backend; null before Init and after Shutdown.
Backend* Active();

}  // namespace window::detail
