#pragma once
// The display mode the window's requests lead to: the frame loop's reset countdown, the
// full-screen or windowed switch and the back-buffer size. The graphics device adds its swap
// chain, screen target and device state through the hooks.
#include <cstdint>

struct DisplayModeState {
    bool fullscreenActive = false;
    int32_t windowedWidth = 0, windowedHeight = 0;
    // Set from a change the reset made to the window until the next frame, so that the size
    // records it causes are not taken for requests.
    bool applyingSize = false;
};

DisplayModeState& Display_ModeState();
// The window was made with this client size (full screen follows at the first reset).
void Display_Start(int32_t width, int32_t height, bool fullscreen);

// The frame loop's step before the graphics frame: above 1 the pending window size is kept
// and the countdown decreases; at 1 the display is reset.
void Display_FrameCountdown();
bool Display_Reset();
void Display_ApplyMode();
void Display_ApplyPendingWindowSize();
// Before a modal dialog takes over the screen: nothing to do here.
void Display_BeforeModalDialog();
