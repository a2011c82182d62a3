/*
 * Builds synthetic SDL events and puts them on SDL's own queue, so that they reach the program's
 * event handling as real input would. Each public function zeroes an SDL_Event, fills in the
 * fields for its kind and hands it to Push, which refuses while video is down. Apart from the quit
 * event, each is stamped with the game window's id. A result of true means only that the event was
 * queued, not that it has been handled.
 */
#include <cstring>

#include "platform/window/WindowTesting.h"
#include "platform/window/sdl/SdlShell.h"

namespace window::testing {
namespace {

// Answers 0 when there is no game window, an id SDL gives to no window.
Uint32 WindowId()
{
    SDL_Window* w = sdl::GameWindow();
    return w ? Sdl().GetWindowID(w) : 0;
}

// SDL_PushEvent returns 1 when the event was queued, 0 when an event filter dropped it and a
// negative value on error, so the comparison with 1 makes both of the latter a false. SDL copies
// the event, so the caller's local one may go out of scope.
bool Push(SDL_Event& ev)
{
    return sdl::VideoUp() && Sdl().PushEvent(&ev) == 1;
}

}  // namespace

bool PushKey(int scancode, bool down, bool repeat)
{
    SDL_Event ev;
    // SDL_Event is a union: clearing all of it leaves zero in whatever is not set below, here the
    // modifier keys among others.
    std::memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = WindowId();
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = SDL_Scancode(scancode);
    // The key symbol follows from the scancode through SDL's current keyboard layout, so the same
    // scancode can give different symbols on different layouts.
    ev.key.keysym.sym = Sdl().GetKeyFromScancode(SDL_Scancode(scancode));
    return Push(ev);
}

bool PushText(const char* utf8)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_TEXTINPUT;
    ev.text.windowID = WindowId();
    // Copies at most one byte less than the array holds; the memset above has already put the
    // terminating zero in the last byte. Longer text is cut, not split over several events.
    std::strncpy(ev.text.text, utf8, sizeof ev.text.text - 1);
    return Push(ev);
}

bool PushMouseButton(int sdlButton, bool down, int x, int y)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = WindowId();
    ev.button.button = Uint8(sdlButton);
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    return Push(ev);
}

bool PushMouseWheel(int notches, bool flipped, int x, int y, float preciseNotches)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = WindowId();
    // The whole and the precise notches are passed on as given, so the caller must keep them in
    // agreement. A flipped wheel sets only the direction field; no sign is changed here.
    ev.wheel.y = notches;
    ev.wheel.preciseY = preciseNotches;
    ev.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ev.wheel.mouseX = x;
    ev.wheel.mouseY = y;
    return Push(ev);
}

bool PushMouseMotion(int x, int y)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = WindowId();
    ev.motion.x = x;
    ev.motion.y = y;
    return Push(ev);
}

bool PushWindowChange(WindowChange change, int width, int height)
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = WindowId();
    switch (change) {
    case WindowChange::FocusGained: ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case WindowChange::FocusLost: ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case WindowChange::Minimised: ev.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case WindowChange::Maximised: ev.window.event = SDL_WINDOWEVENT_MAXIMIZED; break;
    case WindowChange::Restored: ev.window.event = SDL_WINDOWEVENT_RESTORED; break;
    case WindowChange::SizeChanged: ev.window.event = SDL_WINDOWEVENT_SIZE_CHANGED; break;
    case WindowChange::UserResized: ev.window.event = SDL_WINDOWEVENT_RESIZED; break;
    case WindowChange::Close: ev.window.event = SDL_WINDOWEVENT_CLOSE; break;
    }
    // The size is stored for every kind of change, but SDL gives these two fields the meaning of
    // width and height only for the resized and size-changed events.
    ev.window.data1 = width;
    ev.window.data2 = height;
    return Push(ev);
}

bool PushQuit()
{
    SDL_Event ev;
    std::memset(&ev, 0, sizeof ev);
    ev.type = SDL_QUIT;
    return Push(ev);
}

}  // namespace window::testing
