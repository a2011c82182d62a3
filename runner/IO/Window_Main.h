#pragma once
// The game window's state and the engine operations on it: caption, cursor, the full-screen
// and size requests that the display reset applies, position, limits, colour, pointer and the
// monitors' visible rectangles. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

// Window styles, as the window is made and switched.
constexpr uint32_t WINDOW_STYLE_POPUP = 0x80000000u;
constexpr uint32_t WINDOW_STYLE_RESIZABLE = 0x00CF0000u;
constexpr uint32_t WINDOW_STYLE_FIXED = 0x00CA0000u;

constexpr int32_t WINDOW_RESET_FRAMES = 10;

struct WindowState {
    bool created = false;
    int32_t requestedWidth = 0, requestedHeight = 0;
    int32_t outerWidth = 0, outerHeight = 0;
    uint32_t style = 0;
    bool borderless = false;
    int32_t defaultWidth = 0, defaultHeight = 0;
    bool hasCaption = false;
    std::string caption;
    int32_t cursorConstant = 0;
    int32_t currentCursor = 0;   // cursor table slot; 1 is none
    bool fullscreenRequest = false;
    int32_t countdown = 0;
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;
    bool keepPosition = false;
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t baseWidth = 0, baseHeight = 0;
    // The first restore or maximise after creation is the window system's own.
    bool firstSize = true;
    bool resized = false;
};

WindowState& Window_State();
// Forgets the window state (start-up of a game, tests).
void Window_ResetState();

// Makes the game window for a client size of w x h (the header's default size): fitting to the
// screen, style, centring, caption, cursor. False, with "Failed to create mainwindow\n" in the
// memory log, when the window system refuses it.
bool Window_Create(int32_t width, int32_t height);
// Destroys the window and stops the shell (shutdown).
void Window_Destroy();
void Window_BringToFront();

void Window_SetCaption(const char* utf8);
// Null before the first caption.
const char* Window_GetCaption();
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
// The cursor table slot a constant selects; -1 when it selects none.
int32_t Window_CursorSlot(int32_t constant);
bool Window_ShowsCursor();

void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_Center();
// Places the window so that a client area of w x h sits centred on the screen, frame included.
void Window_CentreClient(int32_t width, int32_t height);
int32_t Window_GetX();
int32_t Window_GetY();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
int32_t Window_GetBaseWidth();
int32_t Window_GetBaseHeight();
void Window_SetMinWidth(int32_t w);
void Window_SetMaxWidth(int32_t w);
void Window_SetMinHeight(int32_t h);
void Window_SetMaxHeight(int32_t h);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetMousePosition(int32_t x, int32_t y);
// 8 numbers per monitor into out: the part of (x1, y1)-(x2, y2) it shows (zeros when none),
// then its desktop rectangle. Answers the monitor count of the first pass.
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* out);
// Runs between the two passes of the monitor walk (tests change the monitors there).
void Window_SetVisibleRectsPassHook(void (*hook)());

// The pointer to the platform window (null without one).
void* Window_Handle();
