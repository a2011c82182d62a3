#include "runner/Graphics/Graphics_CheckHResult.h"

#include <cstdio>
#include <cstring>

#include "runner/Platform/Window_Message.h"

void Graphics_CheckHResult(GfxResult hr, const char* callText, const char* sourceFile, int line)
{
    if (hr >= 0) return;
    const char* file = sourceFile ? sourceFile : "";
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    char text[1024];
    std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                  static_cast<unsigned>(hr), callText ? callText : "", line, file);
    Window_ShowMessage(text);
}
