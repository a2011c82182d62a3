/*
 * Turns a failed device result into a message with the call, line and bare file name, and shows it
 * in a window. A removed device also sets s_deviceLost, which mutes further reports until
 * Graphics_ClearDeviceLost, and goes only to the log when its reason is the removal code itself.
 */
#include "runner/Graphics/Graphics_CheckHResult.h"

#include <cstdio>
#include <cstring>

#include "runner/Graphics/Graphics_Device.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Window_Message.h"

namespace {
bool s_deviceLost = false;
}  // namespace

void Graphics_ClearDeviceLost() { s_deviceLost = false; }

void Graphics_CheckHResult(GfxResult hr, const char* callText, const char* sourceFile, int line)
{
    if (hr >= 0 || s_deviceLost) return;
    const char* file = sourceFile ? sourceFile : "";
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    char text[1024];
    int n = std::snprintf(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                          static_cast<unsigned>(hr), callText ? callText : "", line, file);
    if (hr == GFX_ERROR_DEVICE_REMOVED) {
        s_deviceLost = true;
        const GfxResult reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : GFX_ERROR_DEVICE_REMOVED;
        // snprintf returns the length it wanted, so a value of 1024 or more means the text was cut
        // and nothing can be appended.
        if (n >= 0 && size_t(n) < sizeof text)
            std::snprintf(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n", static_cast<unsigned>(reason));
        if (reason == GFX_ERROR_DEVICE_REMOVED) {
            g_ReleaseLog->Output("%s", text);
            return;
        }
    }
    Window_ShowMessage(text);
}
