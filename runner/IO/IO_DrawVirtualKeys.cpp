// The on-screen virtual keys, drawn over the frame in window pixels with the debug overlay's
// screen set-up.
#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/IO/Window_Main.h"

namespace {

constexpr int16_t kKeyInUse = 1, kKeyShown = 2;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr float kKeyDepth = 0.5f;

bool Shown(const VirtualKey* key) { return key && (key->flags & kKeyInUse) && (key->flags & kKeyShown); }

}  // namespace

void IO_DrawVirtualKeys()
{
    // With no key shown the pass ends here, before any window query or screen set-up.
    bool any = false;
    for (int32_t i = 0; i < IO_VIRTUAL_KEYS && !any; ++i) any = Shown(IO_GetVirtualKey(i));
    if (!any) return;
    const GuiRequest& gui = Display_GuiRequest();
    const float windowWidth = float(Window_GetWidth()), windowHeight = float(Window_GetHeight());
    // An unset size (-1) falls back to the window's, so with no margin the scale is 1.
    const float guiWidth = gui.width >= 0 ? float(gui.width) : windowWidth;
    const float guiHeight = gui.height >= 0 ? float(gui.height) : windowHeight;
    // A requested size of 0 passes the tests above and must stop here, before the divisions.
    if (guiWidth <= 0 || guiHeight <= 0) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The margin counts on both sides. Window width 1000, left 100 and GUI width 400 give (1000 -
    // 200) / 400 = 2, so a key at x 50 is drawn at 50 * 2 + 100 = 200.
    const float sx = (windowWidth - 2.0f * float(left)) / guiWidth, sy = (windowHeight - 2.0f * float(top)) / guiHeight;
    DebugOverlay_BeginScreenDraw();
    for (int32_t i = 0; i < IO_VIRTUAL_KEYS; ++i) {
        const VirtualKey* key = IO_GetVirtualKey(i);
        if (!Shown(key)) continue;
        const float x1 = float(key->x) * sx + float(left), y1 = float(key->y) * sy + float(top);
        const float x2 = float(key->right) * sx + float(left), y2 = float(key->bottom) * sy + float(top);
        DebugOverlay_FillBox(x1, y1, x2, y2, kKeyDepth, kWhite);
    }
    DebugOverlay_EndScreenDraw();
}
