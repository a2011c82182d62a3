#pragma once
// The debug overlay: the frame it draws over the game in window pixels with the primitives of
// runner/Graphics/DebugOverlay_Draw.h, switched by the runner's debug-option word
// (Runner_DebugOptions).
#include <cstdint>

#include "runner/Graphics/DebugOverlay_Draw.h"

// Switch bits of Runner_DebugOptions the overlay reads and toggles.
constexpr uint32_t DEBUG_OVERLAY_HEADER = 0x1;
constexpr uint32_t DEBUG_OVERLAY_TIMING = 0x2;
constexpr uint32_t DEBUG_OVERLAY_MENU = 0x8;
constexpr uint32_t DEBUG_OVERLAY_AUDIO = 0x10;
constexpr uint32_t DEBUG_OVERLAY_AUDIO_SYNC = 0x20;

void DebugOverlay_EndFrame();
// No frame open, statistics cleared, tap progress at 0, the font made again at its next use.
void DebugOverlay_Reset();
