/*
 * Runs the game window on SDL. Calls go down through SdlBackendImpl to the library, and native
 * events come back one at a time through PollNative, where Translate turns them into the engine's
 * own records. Injected keys normally take the same road, and the keyboard state in input is kept
 * in step with SDL's layout and locks. Start comes before Create, and Destroy before Stop, since
 * Stop does not touch the window. While window_ is null the calls that change the window do
 * nothing, except that size limits are remembered.
 */
#include <cstring>

#include "platform/input/KeyTable.h"
#include "platform/input/Keyboard.h"
#include "platform/input/KeyboardState.h"
#include "platform/gfx/GfxSdlAttributes.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/sdl/SdlShell.h"

namespace window {
namespace {

// Given to SDL where no maximum is set, because SDL rejects a maximum that is not positive.
constexpr int kNoLimit = 16384;

// Appends the code points of UTF-8 text; a malformed byte becomes U+FFFD.
void DecodeUtf8(const char* text, std::deque<Event>& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // A bad sequence costs one byte and one U+FFFD, and decoding goes on at the next byte: E2 41
    // gives U+FFFD and then 'A'.
    while (*s) {
        uint32_t cp = 0xFFFD;
        int len = 1;
        unsigned char c = s[0];
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xF4) {
            // Number of continuation bytes. C0 and C1 could only start overlong forms and were
            // excluded above, which is why two-byte sequences need no shortest check below.
            int need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // Keeps the payload bits of the lead byte. For C3 A9 need is 1 and the mask 1F, so v
            // starts at 3; shifting it and adding the 29 from A9 gives E9, the letter é.
            uint32_t v = c & (0x3F >> need);
            int i = 1;
            // The terminating zero is not a continuation byte, so a sequence cut short at the end
            // of the text stops here without reading past it.
            for (; i <= need && (s[i] & 0xC0) == 0x80; ++i) v = (v << 6) | (s[i] & 0x3F);
            bool complete = i == need + 1;
            bool shortest = (need == 1) || (need == 2 && v >= 0x800) || (need == 3 && v >= 0x10000);
            if (complete && shortest && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                len = need + 1;
            }
        }
        Event e;
        e.type = EventType::Char;
        e.codePoint = cp;
        out.push_back(e);
        s += len;
    }
}

// SDL counts middle as 2 and right as 3, the engine the other way round. 0 means an unknown
// button, which Translate drops.
int EngineButton(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

SDL_SystemCursor SystemCursorOfSlot(int slot)
{
    switch (slot) {
    case 2: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 3: return SDL_SYSTEM_CURSOR_IBEAM;
    case 4: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 5: return SDL_SYSTEM_CURSOR_SIZENS;
    case 6: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 7: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 9: return SDL_SYSTEM_CURSOR_WAIT;
    case 10: return SDL_SYSTEM_CURSOR_HAND;
    case 11: return SDL_SYSTEM_CURSOR_NO;
    case 12: return SDL_SYSTEM_CURSOR_WAITARROW;
    case 14: return SDL_SYSTEM_CURSOR_SIZEALL;
    default: return SDL_SYSTEM_CURSOR_ARROW;   // arrow, and the up arrow and help that SDL lacks
    }
}

class SdlBackendImpl final : public detail::Backend {
public:
    bool Start() override
    {
        // Hints come first, since SDL reads some of them while starting up. With this one off,
        // closing the window yields a Close record without a Quit behind it.
        Sdl().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        Sdl().SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        Sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        Sdl().SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Without video there is no shell, so Start fails; a failure of the controller subsystem
        // below is ignored, and the game still starts.
        if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        Sdl().InitSubSystem(SDL_INIT_GAMECONTROLLER);
        // Answers Uint32(-1) when SDL has no event numbers left; InjectKey then goes around SDL's
        // queue.
        injectedKeyEvent_ = Sdl().RegisterEvents(1);
        std::memset(downVk_, 0, sizeof downVk_);
        ApplyLayout();
        SyncLocks();
        input::sdl::StartDevices();
        return true;
    }

    // Goes backwards through Start: devices are let go before their subsystem, cursors before
    // video. The nulled entries let SetCursor make them anew after another Start.
    void Stop() override
    {
        input::sdl::StopDevices();
        for (SDL_Cursor*& c : cursors_) {
            if (c) Sdl().FreeCursor(c);
            c = nullptr;
        }
        Sdl().QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    }

    const char* DriverName() override
    {
        const char* d = Sdl().GetCurrentVideoDriver();
        return d ? d : "";
    }

    bool HasRealDisplay() override
    {
        const char* d = Sdl().GetCurrentVideoDriver();
        return d && std::strcmp(d, "dummy") != 0 && std::strcmp(d, "offscreen") != 0;
    }

    bool Create(const CreateDesc& desc) override
    {
        if (window_) return true;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
        if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        int x = desc.centred ? int(SDL_WINDOWPOS_CENTERED) : desc.x;
        int y = desc.centred ? int(SDL_WINDOWPOS_CENTERED) : desc.y;
        // The graphics backend draws with OpenGL; the visual is chosen when the window is made,
        // and must be the one its context is made for.
        GfxSdl_SetWindowAttributes();
        const char* title = desc.title ? desc.title : "";
        // X11 and Wayland read the class hint from the environment when the window is made;
        // a value the user set wins.
        if (desc.className && *desc.className) {
            Sdl().setenv("SDL_VIDEO_X11_WMCLASS", desc.className, 0);
            Sdl().setenv("SDL_VIDEO_WAYLAND_WMCLASS", desc.className, 0);
        }
        window_ = Sdl().CreateWindow(title, x, y, desc.width, desc.height, flags | SDL_WINDOW_OPENGL);
        // Second try without OpenGL, for machines where no such window can be made; a plain window
        // may still come up there.
        if (!window_) window_ = Sdl().CreateWindow(title, x, y, desc.width, desc.height, flags);
        if (!window_) return false;
        ApplySizeLimits();
        // SDL sends SDL_TEXTINPUT, the source of the Char records, while text input is on.
        Sdl().StartTextInput();
        return true;
    }

    void Destroy() override
    {
        if (!window_) return;
        Sdl().StopTextInput();
        Sdl().DestroyWindow(window_);
        window_ = nullptr;
    }

    bool Exists() override { return window_ != nullptr; }

    void Show() override
    {
        if (window_) Sdl().ShowWindow(window_);
    }

    bool IsShown() override { return window_ && (Sdl().GetWindowFlags(window_) & SDL_WINDOW_SHOWN); }

    void BringToFront() override
    {
        if (!window_) return;
        Sdl().ShowWindow(window_);
        Sdl().RaiseWindow(window_);
    }

    void* NativeHandle() override { return window_; }

    void SetTitle(const char* utf8) override
    {
        if (window_) Sdl().SetWindowTitle(window_, utf8);
    }

    bool GetClientRect(int* x, int* y, int* width, int* height) override
    {
        if (!window_) return false;
        Sdl().GetWindowPosition(window_, x, y);
        Sdl().GetWindowSize(window_, width, height);
        return true;
    }

    void SetClientSize(int width, int height) override
    {
        if (window_) Sdl().SetWindowSize(window_, width, height);
    }

    void SetClientPosition(int x, int y) override
    {
        if (window_) Sdl().SetWindowPosition(window_, x, y);
    }

    void GetFrameBorders(int* top, int* left, int* bottom, int* right) override
    {
        *top = *left = *bottom = *right = 0;
        if (window_ && Sdl().GetWindowBordersSize(window_, top, left, bottom, right) != 0)
            *top = *left = *bottom = *right = 0;
    }

    // The top border holds caption and frame together: top 31 and left 8 give frame 8 and caption
    // 23. Without a window both are 0.
    void DecorationSize(int* caption, int* frame) override
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        GetFrameBorders(&top, &left, &bottom, &right);
        *frame = left;
        *caption = top > left ? top - left : 0;
    }

    void Minimise() override
    {
        if (window_) Sdl().MinimizeWindow(window_);
    }

    void Restore() override
    {
        if (window_) Sdl().RestoreWindow(window_);
    }

    void SetIcon(const uint32_t* pixels, int width, int height) override
    {
        if (!window_) return;
        // The surface borrows the caller's pixels, in rows of width * 4 bytes. SDL_SetWindowIcon
        // makes its own copy, so neither surface nor pixels have to outlive this call.
        SDL_Surface* icon = Sdl().CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                               width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!icon) return;
        Sdl().SetWindowIcon(window_, icon);
        Sdl().FreeSurface(icon);
    }

    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override
    {
        minW_ = minWidth;
        minH_ = minHeight;
        maxW_ = maxWidth;
        maxH_ = maxHeight;
        ApplySizeLimits();
    }

    void SetFullscreen(bool on) override
    {
        if (window_) Sdl().SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    bool IsFullscreen() override
    {
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test catches the mode
        // SetFullscreen sets.
        return window_ && (Sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
    }

    bool HasFocus() override
    {
        // Focus means little without a real screen, so the game counts as focused there, and also
        // before its window exists.
        if (!window_ || !HasRealDisplay()) return true;
        return (Sdl().GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }

    bool IsMinimised() override
    {
        return window_ && (Sdl().GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED);
    }

    void SetCursor(int slot) override
    {
        if (slot == 1 || slot == 15) {
            Sdl().ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_SystemCursor id = SystemCursorOfSlot(slot);
        // Made on first use and kept until Stop. If SDL cannot make one, the entry stays null, the
        // current cursor remains, and the next call tries again.
        if (!cursors_[id]) cursors_[id] = Sdl().CreateSystemCursor(id);
        if (cursors_[id]) Sdl().SetCursor(cursors_[id]);
        Sdl().ShowCursor(SDL_ENABLE);
    }

    void GetGlobalMouse(int* x, int* y) override { Sdl().GetGlobalMouseState(x, y); }
    void SetGlobalMouse(int x, int y) override { Sdl().WarpMouseGlobal(x, y); }

    int DisplayCount() override
    {
        int n = Sdl().GetNumVideoDisplays();
        return n > 0 ? n : 0;
    }

    bool DisplayBounds(int display, Rect* out) override
    {
        SDL_Rect r;
        if (Sdl().GetDisplayBounds(display, &r) != 0) return false;
        *out = Rect{r.x, r.y, r.w, r.h};
        return true;
    }

    std::vector<DisplayMode> DisplayModes(int display) override
    {
        std::vector<DisplayMode> modes;
        int n = Sdl().GetNumDisplayModes(display);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (Sdl().GetDisplayMode(display, i, &m) == 0) modes.push_back({m.w, m.h, m.refresh_rate});
        }
        return modes;
    }

    bool CurrentDisplayMode(int display, DisplayMode* out) override
    {
        SDL_DisplayMode m;
        if (Sdl().GetCurrentDisplayMode(display, &m) != 0) return false;
        *out = DisplayMode{m.w, m.h, m.refresh_rate};
        return true;
    }

    float DisplayDpi(int display) override
    {
        float h = 0.0f;
        if (Sdl().GetDisplayDPI(display, nullptr, &h, nullptr) != 0) return 0.0f;
        return h;
    }

    int WindowDisplay() override
    {
        int d = window_ ? Sdl().GetWindowDisplayIndex(window_) : 0;
        return d > 0 ? d : 0;
    }

    bool PollNative(std::deque<Event>& out) override
    {
        SDL_Event ev;
        // True means an SDL event was taken, not that out has grown: Translate drops some kinds,
        // and one text event can add several records.
        if (!Sdl().PollEvent(&ev)) return false;
        Translate(ev, out);
        return true;
    }

    void InjectKey(int vk, bool down) override
    {
        // Through SDL's queue so that it keeps its place among real input, carrying the
        // virtual key itself as a synthetic press does.
        SDL_Event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.type = injectedKeyEvent_;
        ev.user.code = vk;
        // data1 is just a flag and is never followed: this for a press, null for a release.
        ev.user.data1 = down ? this : nullptr;
        // If no event number was registered or the push fails, the key goes to the shared queue
        // instead, so that it is not lost.
        if (injectedKeyEvent_ == Uint32(-1) || Sdl().PushEvent(&ev) < 0) {
            Event e;
            e.type = down ? EventType::KeyDown : EventType::KeyUp;
            e.sidedVk = vk;
            InjectEvent(e);
        }
    }

    SDL_Window* Window() const { return window_; }

private:
    // Runs at Start and again when SDL reports a changed keymap, so that input follows the user's
    // layout.
    void ApplyLayout()
    {
        static int32_t keycodes[input::kScancodeCount];
        for (int sc = 0; sc < input::kScancodeCount; ++sc)
            keycodes[sc] = Sdl().GetKeyFromScancode(SDL_Scancode(sc));
        input::ApplyKeyboardLayout(keycodes, input::kScancodeCount);
    }

    // Lock keys can be toggled while another program has the focus, and then send no key events
    // here, so this runs on each focus gain as well as at Start.
    void SyncLocks()
    {
        SDL_Keymod m = Sdl().GetModState();
        input::detail::SyncLocks((m & KMOD_NUM) != 0, (m & KMOD_CAPS) != 0, (m & KMOD_SCROLL) != 0);
    }

    void ApplySizeLimits()
    {
        if (!window_) return;
        // Unset limits still go to SDL, as 1 and kNoLimit, so setting a limit back to 0 lifts the
        // old one.
        Sdl().SetWindowMinimumSize(window_, minW_ > 0 ? minW_ : 1, minH_ > 0 ? minH_ : 1);
        Sdl().SetWindowMaximumSize(window_, maxW_ > 0 ? maxW_ : kNoLimit, maxH_ > 0 ? maxH_ : kNoLimit);
    }

    void Translate(const SDL_Event& ev, std::deque<Event>& out)
    {
        Event e;
        switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int sc = ev.key.keysym.scancode;
            if (sc < 0 || sc >= input::kScancodeCount) return;
            int vk;
            if (ev.type == SDL_KEYDOWN) {
                vk = input::VirtualKeyFromScancode(sc, input::NumLockOn());
                // Remembered for the release. Numpad 7 pressed with Num Lock on is stored as the
                // digit; if Num Lock goes off before the key is let go, the digit is still what
                // gets released, and no key stays stuck.
                downVk_[sc] = uint8_t(vk);
            } else {
                // The release matches the press, whatever Num Lock did in between.
                vk = downVk_[sc] ? downVk_[sc] : input::VirtualKeyFromScancode(sc, input::NumLockOn());
                downVk_[sc] = 0;
            }
            if (vk == 0) return;
            e.type = ev.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
            e.sidedVk = vk;
            e.vk = input::GenericVirtualKey(vk);
            e.repeat = ev.key.repeat != 0;
            e.extended = input::IsExtendedScancode(sc);
            out.push_back(e);
            return;
        }
        case SDL_TEXTINPUT:
            DecodeUtf8(ev.text.text, out);
            return;
        case SDL_MOUSEMOTION:
            e.type = EventType::MouseMove;
            e.x = ev.motion.x;
            e.y = ev.motion.y;
            out.push_back(e);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.button = EngineButton(ev.button.button);
            if (e.button == 0) return;
            e.type = ev.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
            e.x = ev.button.x;
            e.y = ev.button.y;
            out.push_back(e);
            return;
        case SDL_MOUSEWHEEL: {
            float notches = ev.wheel.preciseY != 0.0f ? ev.wheel.preciseY : float(ev.wheel.y);
            e.flipped = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
            if (e.flipped) notches = -notches;
            // One notch is 120 units, rounded to the nearest: 0.25 gives 30, -1 gives -120. The
            // half follows the sign because the cast cuts towards zero.
            e.wheelDelta = int(notches * 120.0f + (notches < 0 ? -0.5f : 0.5f));
            // Purely horizontal scrolling and tiny movements such as 0.004 of a notch come out as
            // 0 and send nothing.
            if (e.wheelDelta == 0) return;
            e.type = EventType::MouseWheel;
            e.x = ev.wheel.mouseX;
            e.y = ev.wheel.mouseY;
            out.push_back(e);
            return;
        }
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(ev.window, out);
            return;
        case SDL_QUIT:
            e.type = EventType::Quit;
            out.push_back(e);
            return;
        case SDL_KEYMAPCHANGED:
            ApplyLayout();
            return;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            if (input::sdl::HandleDeviceEvent(ev, &e)) out.push_back(e);
            return;
        default:
            // The number is handed out at run time, so it cannot be a case label. The second test
            // keeps the unregistered value from matching.
            if (ev.type == injectedKeyEvent_ && injectedKeyEvent_ != Uint32(-1)) {
                e.type = ev.user.data1 ? EventType::KeyDown : EventType::KeyUp;
                // The virtual key was given directly, so neither the layout nor Num Lock changes
                // it, and downVk_ is not touched.
                e.sidedVk = ev.user.code;
                e.vk = input::GenericVirtualKey(ev.user.code);
                int sc = input::ScancodeFromVirtualKey(ev.user.code);
                e.extended = sc >= 0 && input::IsExtendedScancode(sc);
                out.push_back(e);
            }
            return;
        }
    }

    void TranslateWindowEvent(const SDL_WindowEvent& w, std::deque<Event>& out)
    {
        Event e;
        switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SyncLocks();
            e.type = EventType::FocusGained;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.type = EventType::FocusLost; break;
        case SDL_WINDOWEVENT_MINIMIZED: e.type = EventType::Minimised; break;
        case SDL_WINDOWEVENT_MAXIMIZED: e.type = EventType::Maximised; break;
        case SDL_WINDOWEVENT_RESTORED: e.type = EventType::Restored; break;
        // A drag arrives as SIZE_CHANGED and also as RESIZED, so two Resized records go out, and
        // byUser marks the one from RESIZED.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.type = EventType::Resized;
            e.width = w.data1;
            e.height = w.data2;
            break;
        // Only a size the window system imposed (the user's drag) comes as this as well.
        case SDL_WINDOWEVENT_RESIZED:
            e.type = EventType::Resized;
            e.width = w.data1;
            e.height = w.data2;
            e.byUser = true;
            break;
        case SDL_WINDOWEVENT_CLOSE: e.type = EventType::Close; break;
        default: return;
        }
        out.push_back(e);
    }

    SDL_Window* window_ = nullptr;
    // Indexed by SDL_SystemCursor; an entry is null until SetCursor first needs it.
    SDL_Cursor* cursors_[SDL_NUM_SYSTEM_CURSORS] = {};
    Uint32 injectedKeyEvent_ = Uint32(-1);
    uint8_t downVk_[input::kScancodeCount] = {};
    int minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
};

SdlBackendImpl& Impl()
{
    static SdlBackendImpl backend;
    return backend;
}

}  // namespace

namespace detail {
Backend& SdlBackend() { return Impl(); }
}  // namespace detail

namespace sdl {

// Null also while another backend is active, since this object is then not the shell in use.
SDL_Window* GameWindow()
{
    return detail::Active() == &Impl() ? Impl().Window() : nullptr;
}

// The order of the tests matters: SDL is asked only when this backend is the active one.
bool VideoUp()
{
    return detail::Active() == &Impl() && Sdl().WasInit(SDL_INIT_VIDEO) != 0;
}

}  // namespace sdl
}  // namespace window
