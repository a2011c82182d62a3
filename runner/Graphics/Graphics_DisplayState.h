/*
 * Declares the one mutable record through which start-up, recovery and the frame bracket pass
 * display state to each other.
 */
#pragma once
// The display record the device and frame files share; everyone else asks Graphics_Frame.h.
#include "platform/gfx/Gfx.h"

#include <cstdint>

struct DisplayState {
    GfxRef<GfxSwapChain> swapChain;
    void* window = nullptr;
    uint32_t flags = 0;
    bool fullscreenRequested = false, fullscreenActive = false;
    bool deviceReady = false;
    // A frame is open from Display_BeginFrame to Display_FinishFrame. The presented flag is
    // cleared by the first and set by Display_Present.
    bool frameBegun = false, presented = false;
    bool resizing = false;
    int renderWidth = 0, renderHeight = 0;
    int targetWidth = 0, targetHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    uint32_t multisampleMask = 0;
    bool showPending = true;
    uint32_t frameCounter = 0;
    int64_t renderTimeMicros = 0;
};

DisplayState& Display_State();
void Display_SetViewportAndScissor(int width, int height);
