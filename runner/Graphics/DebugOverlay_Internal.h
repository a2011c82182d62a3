#pragma once
// What the overlay's files share.
#include <cstdint>

struct GPUTexture;

// Closes the innermost marker and takes the frame rate; presentMicros is the last presentation's
// time, which the second (min/max/average) rate includes.
void DebugOverlay_MeasureFrame(int64_t presentMicros);
// The timing frame is over.
void DebugOverlay_CloseFrame();
void DebugOverlay_ResetTiming();
// Made from the built-in font image on first use.
GPUTexture* DebugOverlay_FontTexture();
// Frees the font texture; the next use makes it again from the registered built-in images.
void DebugOverlay_ForgetFont();
// Notes the texture-switch and batch counts the frame's counters start from.
void DebugOverlay_CountFrameStart();
// Sets the frame's texture-switch and batch counters from the counts noted at its start.
void DebugOverlay_CountFrameEnd();
