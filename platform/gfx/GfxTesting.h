#pragma once
// Test windows for the window backend, so tests reach it without including SDL. Set
// SDL_VIDEODRIVER (for example "offscreen") before the first call.

// An SDL window made for OpenGL presentation; null when SDL has no video.
void* GfxTesting_CreateWindow(int width, int height, bool visible);
void GfxTesting_ShowWindow(void* window, bool visible);
void GfxTesting_DestroyWindow(void* window);

#include "platform/gfx/GfxResult.h"

#include <functional>

// The null backend's creations never fail on their own; a test can make the next creation of one
// kind fail with a given result (once).
enum class GfxNullCreation { Buffer, BlendState, DepthStencilState, RasterizerState, SamplerState, InputLayout };
void GfxNull_FailNextCreation(GfxNullCreation kind, GfxResult result);

// Null devices made from now on record their calls in their call log (tests that read the log
// ask for it; without asking nothing is recorded).
void GfxNull_RecordCalls(bool record);

// The null backend's swap chains get a containing output (display 0) whose vertical-blank wait
// runs the given routine, where a test advances its manual clock; an empty one takes the
// output away again.
void GfxNull_SetVBlankWait(std::function<void()> wait);
bool GfxNull_HasVBlankWait();

// Every device creation fails with GFX_ERROR_UNSUPPORTED, as on a machine with no driver.
void GfxTesting_RefuseDevices(bool refuse);

// Device creation answers E_INVALIDARG to any level list naming 11_1, as an older runtime does.
void GfxTesting_RefuseLevel11_1(bool refuse);
