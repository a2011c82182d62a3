#include <cmath>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/Function/Function_OS.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Script/ScriptError.h"

namespace {

void SetNumber(RValue* result, double x) { RValue_SetReal(result, x); }

// The GUI size while set, else the application surface's.
int32_t GuiWidth()
{
    int32_t w = 0, h = 0;
    Window_GetAppSurfaceSize(&w, &h);
    return Display_GuiRequest().width >= 0 ? Display_GuiRequest().width : w;
}
int32_t GuiHeight()
{
    int32_t w = 0, h = 0;
    Window_GetAppSurfaceSize(&w, &h);
    return Display_GuiRequest().height >= 0 ? Display_GuiRequest().height : h;
}

// Slot of a virtual key handle (1..128); null after raising for any other.
VirtualKey* VirtualKeyOf(RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 0);
    VirtualKey* key = id >= 1 && id <= IO_VIRTUAL_KEYS ? IO_GetVirtualKey(id - 1) : nullptr;
    if (!key) VM_Error("Illegal virtual key handle");
    return key;
}

constexpr int16_t kVirtualKeyShown = 2;

void DeviceToGui(RValue* result, RValue* args, bool wantX)
{
    const int32_t device = Arg_GetInt32(args, 0);
    // Any other device leaves the result undefined.
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    float gx = 0.0f, gy = 0.0f;
    Window_ToGUI(float(IO_GetDeviceX(device)), float(IO_GetDeviceY(device)), &gx, &gy);
    SetNumber(result, std::floor(wantX ? gx : gy));
}

}  // namespace

OS_BUILTIN(F_DisplaySetGuiSize)
{
    GuiRequest& r = Display_GuiRequest();
    r = GuiRequest{};
    r.width = Arg_GetInt32(args, 0);
    r.height = Arg_GetInt32(args, 1);
    Display_ApplyGUISize();
    SetNumber(result, 0);
}

OS_BUILTIN(F_DisplaySetGuiMaximise)
{
    const CountedArgs a(argc, args);
    GuiRequest& r = Display_GuiRequest();
    r = GuiRequest{};
    r.maximise = true;
    float* fields[] = {&r.xScale, &r.yScale, &r.xOffset, &r.yOffset};
    for (int i = 0; i < argc && i < 4; ++i) *fields[i] = float(a.Float(i));
    Display_ApplyGUISize();
}

OS_BUILTIN(F_DisplayGetGuiWidth) { SetNumber(result, GuiWidth()); }
OS_BUILTIN(F_DisplayGetGuiHeight) { SetNumber(result, GuiHeight()); }

OS_BUILTIN(F_ApplicationSurfaceEnable)
{
    DisplayMapping& d = Display_Mapping();
    if (d.surfaceEnabled) {
        Display_AppSurfaceSwitches().savedWidth = d.surfaceWidth;
        Display_AppSurfaceSwitches().savedHeight = d.surfaceHeight;
    }
    d.surfaceEnabled = Arg_GetReal(args, 0) > 0.5;
}

OS_BUILTIN(F_ApplicationSurfaceIsEnabled) { SetNumber(result, Display_Mapping().surfaceEnabled ? 1 : 0); }
OS_BUILTIN(F_ApplicationSurfaceDrawEnable) { Display_AppSurfaceSwitches().drawEnabled = Arg_GetReal(args, 0) > 0.5; }

OS_BUILTIN(F_ApplicationGetPosition)
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    const double corners[] = {double(x1), double(y1), double(x2), double(y2)};
    RValue_MakeRealArrayFrom(result, 4, corners);
}

OS_BUILTIN(F_DeviceMouseCheckButton)
{
    SetNumber(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseIsDown) ? 1 : 0);
}
OS_BUILTIN(F_DeviceMouseCheckButtonPressed)
{
    SetNumber(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseWasPressed) ? 1 : 0);
}
OS_BUILTIN(F_DeviceMouseCheckButtonReleased)
{
    SetNumber(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseWasReleased) ? 1 : 0);
}
OS_BUILTIN(F_DeviceMouseX) { SetNumber(result, Window_GetMouseX(Arg_GetInt32(args, 0))); }
OS_BUILTIN(F_DeviceMouseY) { SetNumber(result, Window_GetMouseY(Arg_GetInt32(args, 0))); }
OS_BUILTIN(F_DeviceMouseRawX) { SetNumber(result, Window_GetDeviceRawX(Arg_GetInt32(args, 0))); }
OS_BUILTIN(F_DeviceMouseRawY) { SetNumber(result, Window_GetDeviceRawY(Arg_GetInt32(args, 0))); }
OS_BUILTIN(F_DeviceMouseXToGui) { DeviceToGui(result, args, true); }
OS_BUILTIN(F_DeviceMouseYToGui) { DeviceToGui(result, args, false); }

OS_BUILTIN(F_VirtualKeyAdd)
{
    const int32_t slot = IO_FindFreeVirtualKey();
    VirtualKey* key = IO_GetVirtualKey(slot);
    if (!key) {
        SetNumber(result, -1);
        return;
    }
    key->flags = 1;   // in use, hidden
    key->x = Arg_GetInt32(args, 0);
    key->y = Arg_GetInt32(args, 1);
    key->width = Arg_GetInt32(args, 2);
    key->height = Arg_GetInt32(args, 3);
    key->right = key->x + key->width;
    key->bottom = key->y + key->height;
    key->zero[0] = key->zero[1] = 0;
    key->key = Arg_GetInt32(args, 4);
    key->button = 0;
    SetNumber(result, slot + 1);
}

OS_BUILTIN(F_VirtualKeyDelete)
{
    if (VirtualKeyOf(args)) IO_DeleteVirtualKey(Arg_GetInt32(args, 0) - 1);
}
OS_BUILTIN(F_VirtualKeyShow)
{
    if (VirtualKey* key = VirtualKeyOf(args)) key->flags |= kVirtualKeyShown;
}
OS_BUILTIN(F_VirtualKeyHide)
{
    if (VirtualKey* key = VirtualKeyOf(args)) key->flags &= ~kVirtualKeyShown;
}
