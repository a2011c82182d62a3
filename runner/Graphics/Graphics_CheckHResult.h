#pragma once
// The one check every failed device call goes through: a message box, and drawing goes on.
// After the device is removed the first report is made and the rest stay silent until the
// device is made again.
#include "platform/gfx/GfxResult.h"

void Graphics_CheckHResult(GfxResult hr, const char* callText, const char* sourceFile, int line);

// Device creation starts reporting again.
void Graphics_ClearDeviceLost();

#define GR_CHECK(hr, callText) Graphics_CheckHResult((hr), (callText), __FILE__, __LINE__)
