#pragma once
// The game window and the window system around it: one shell per process, either over SDL2
// or headless (a fixed 1920x1080 display at 60 Hz, an injected event queue, nothing blocks).
// Main thread only.
#include <cstdint>
#include <vector>

#include "platform/window/Event.h"

namespace window {

enum class ShellKind { Auto, Sdl, Headless };

// Auto: PRISMVALE_WINDOW_BACKEND ("sdl" or "headless") picks the shell; unset, SDL, and the
// headless shell when SDL's video cannot start. Calling Init again without Shutdown is a no-op
// that answers whether the shell is up.
bool Init(ShellKind kind = ShellKind::Auto);
void Shutdown();
bool IsInitialised();
ShellKind Kind();   // Sdl or Headless once initialised
// Name of the SDL video driver ("x11", "dummy", ...), "headless" for the headless shell.
const char* DriverName();
// True when messages can be shown to a person (a real display, not a dummy driver).
bool HasRealDisplay();

struct CreateDesc {
    const char* title = "";
    int width = 640;        // client size
    int height = 480;
    bool centred = true;    // otherwise x, y place the client area's top-left corner
    int x = 0;
    int y = 0;
    bool borderless = false;
    bool resizable = false;
    bool fullscreen = false;  // start covering the screen
    const char* className = nullptr;  // the window system's class hint; null keeps the default
};

// The window starts hidden; Show() at the first present makes it visible.
bool Create(const CreateDesc& desc);
void Destroy();
bool Exists();
void Show();
bool IsShown();
void BringToFront();
// The SDL_Window behind the game window, for the graphics backend; null when headless or none.
void* NativeHandle();

void SetTitle(const char* utf8);
// Client area: top-left corner in screen coordinates and size.
bool GetClientRect(int* x, int* y, int* width, int* height);
void SetClientSize(int width, int height);
void SetClientPosition(int x, int y);
// Size of the frame around the client area (0 while unknown, e.g. before the window is shown).
void GetFrameBorders(int* top, int* left, int* bottom, int* right);
// Centre the outer window on its display.
void Center();
// Height of a framed window's caption and thickness of its frame, as the window system draws
// them (0 and 0 while unknown).
void DecorationSize(int* caption, int* frame);
void Minimise();
void Restore();
// The window's icon: width x height pixels, 0xAARRGGBB, rows from the top.
void SetIcon(const uint32_t* pixels, int width, int height);
// Client-size limits; 0 or less switches a limit off.
void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
// Full-screen style: the window covers the whole screen at the screen's size; off restores
// the windowed style (the caller then sets the windowed size).
void SetFullscreen(bool on);
bool IsFullscreen();
bool HasFocus();      // true when there is no real window system to lose focus to
bool IsMinimised();

// Cursor table slots: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 size NE-SW, 5 size N-S,
// 6 size NW-SE, 7 size W-E, 8 up arrow, 9 wait, 10 hand, 11 no, 12 busy arrow, 13 help,
// 14 size all, 15 none.
void SetCursor(int slot);
int GetCursor();

// Mouse in screen coordinates; the warp moves the pointer (the caller checks focus first).
void GetGlobalMouse(int* x, int* y);
void SetGlobalMouse(int x, int y);

struct Rect { int x = 0, y = 0, width = 0, height = 0; };
struct DisplayMode { int width = 0, height = 0, refreshRate = 0; };

int DisplayCount();
bool DisplayBounds(int display, Rect* out);
std::vector<DisplayMode> DisplayModes(int display);
bool CurrentDisplayMode(int display, DisplayMode* out);
float DisplayDpi(int display);          // 96 when unknown
int DisplayRefreshRate(int display);    // Hz; 0 when unknown
int WindowDisplay();                    // display that holds most of the window; 0 without one
// Size of the primary screen.
void ScreenSize(int* width, int* height);

// The event pump: one record per call, false when nothing is waiting. Key records keep
// the shadow key state of platform/input current as they come out.
bool PollEvent(Event* out);
// Appends a record behind those already waiting (headless input and tests).
void InjectEvent(const Event& event);

// Sees each record as PollEvent hands it out, before the game does, as a desktop overlay sees
// the keys. One watch at a time; null removes it.
using EventWatch = void (*)(const Event& event);
void SetEventWatch(EventWatch watch);
EventWatch GetEventWatch();

}  // namespace window
