#pragma once
// Native events made to order for the SDL shell (SDL's own numbering), so that tests see
// them come out of the pump exactly as real ones would.
#include <cstdint>

namespace window::testing {

bool PushKey(int scancode, bool down, bool repeat = false);
bool PushText(const char* utf8);
// SDL buttons: 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
bool PushMouseButton(int sdlButton, bool down, int x, int y);
bool PushMouseWheel(int notches, bool flipped, int x, int y, float preciseNotches = 0.0f);
bool PushMouseMotion(int x, int y);

enum class WindowChange { FocusGained, FocusLost, Minimised, Maximised, Restored, SizeChanged, Close };
bool PushWindowChange(WindowChange change, int width = 0, int height = 0);
bool PushQuit();

}  // namespace window::testing
