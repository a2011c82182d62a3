#pragma once
// The one check every failed device call goes through: a message box, and drawing goes on.
#include "platform/gfx/GfxResult.h"

void Graphics_CheckHResult(GfxResult hr, const char* callText, const char* sourceFile, int line);

#define GR_CHECK(hr, callText) Graphics_CheckHResult((hr), (callText), __FILE__, __LINE__)
