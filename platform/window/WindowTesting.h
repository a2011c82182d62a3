#pragma once
// Native events made to order for the SDL shell (SDL's own numbering), so that tests see
// them come out of the pump exactly as real ones would; and the headless shell's world made
// to order: its displays, its window decoration and the user's own actions on its window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace window::testing {

bool PushKey(int scancode, bool down, bool repeat = false);
bool PushText(const char* utf8);
// SDL buttons: 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
bool PushMouseButton(int sdlButton, bool down, int x, int y);
bool PushMouseWheel(int notches, bool flipped, int x, int y, float preciseNotches = 0.0f);
bool PushMouseMotion(int x, int y);

// UserResized is a size the window system imposed (a drag); SizeChanged any size change.
enum class WindowChange { FocusGained, FocusLost, Minimised, Maximised, Restored, SizeChanged, UserResized, Close };
bool PushWindowChange(WindowChange change, int width = 0, int height = 0);
bool PushQuit();

// Headless world; it outlives Init and Shutdown until reset. No displays set means one
// 1920x1080 display at (0, 0).
void SetHeadlessDisplays(const std::vector<Rect>& displays);
void SetHeadlessDecoration(int caption, int frame);
void SetHeadlessRefusesWindows(bool refuse);
// Runs each time the headless pump finds nothing waiting (once per pump of the whole queue).
void SetHeadlessIdleHook(std::function<void()> hook);
void ResetHeadlessWorld();

// What the headless window shows.
struct HeadlessView {
    std::string title;
    std::string className;
    int cursorSlot = 0;
    bool minimised = false;
    bool hasIcon = false;
    int raised = 0;   // BringToFront calls
    int shows = 0;    // Show calls while the window exists
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
HeadlessView HeadlessWindow();
// The URLs the game asked to open while the headless shell ran, in order.
std::vector<std::string> HeadlessOpenedUrls();

// The user's own actions on the headless window: each changes it and queues the records the
// window system would send.
void HeadlessUserResize(int width, int height);   // a finished drag of the frame
void HeadlessUserMaximise();
void HeadlessUserRestore();
void HeadlessUserFocus(bool focused);

}  // namespace window::testing
