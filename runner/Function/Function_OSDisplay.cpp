/*
 * Answers script calls about the GUI layer's size, the application surface, the mouse devices and
 * the on-screen virtual keys. The GUI and surface calls work on shared state, reached through
 * Display_GuiRequest, Display_Mapping and Display_AppSurfaceSwitches; a GUI setter rewrites the
 * request and then has Display_ApplyGUISize act on it. Mouse calls pass a device number on to the
 * input code, and virtual key calls turn a script handle into a slot. The rows are split into
 * several tables so that registration can put other groups between them.
 */
#include <cmath>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgCounted.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Array.h"
#include "runner/Function/Function_Interaction.h"
#include "runner/Function/Function_OS.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/GuiRequest.h"
#include "runner/IO/IO_Input.h"
#include "runner/IO/ViewMapping.h"
#include "runner/Code/ScriptError.h"

namespace {


// The GUI size while set, else the application surface's.
int32_t GuiWidth()
{
    int32_t w = 0, h = 0;
    Window_GetAppSurfaceSize(&w, &h);
    // A negative request counts as unset, so -1 falls back to the surface's width, while 0 is a
    // set size and is answered as 0.
    return Display_GuiRequest().width >= 0 ? Display_GuiRequest().width : w;
}
int32_t GuiHeight()
{
    int32_t w = 0, h = 0;
    Window_GetAppSurfaceSize(&w, &h);
    // Height is decided apart from width: a request of 640 by -1 answers 640 for the width and the
    // surface's own height.
    return Display_GuiRequest().height >= 0 ? Display_GuiRequest().height : h;
}

// Slot of a virtual key handle (1..128); null after raising for any other.
VirtualKey* VirtualKeyOf(RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 0);
    // Handles are one above the slot, so handle 1 is slot 0 and 0 is not a handle. The range test
    // comes first, which keeps an out-of-range slot from reaching the lookup.
    VirtualKey* key = id >= 1 && id <= IO_VIRTUAL_KEYS ? IO_GetVirtualKey(id - 1) : nullptr;
    if (!key) VM_Error("Illegal virtual key handle");
    return key;
}

// Bit 2 of the flags, next to the in-use bit 1: a visible key has flags 3 and a hidden one 1.
constexpr int16_t kVirtualKeyShown = 2;

void DeviceToGui(RValue* result, RValue* args, bool wantX)
{
    const int32_t device = Arg_GetInt32(args, 0);
    // Any other device leaves the result undefined.
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    float gx = 0.0f, gy = 0.0f;
    Window_ToGUI(float(IO_GetDeviceX(device)), float(IO_GetDeviceY(device)), &gx, &gy);
    // Floor rounds towards minus infinity, so -0.5 becomes -1 and not 0; a cast to int would merge
    // the positions on both sides of zero.
    RValue_SetReal(result, std::floor(wantX ? gx : gy));
}

}  // namespace

BUILTIN(F_DisplaySetGuiSize)
{
    GuiRequest& r = Display_GuiRequest();
    // The whole request is reset first, so that maximise, scales and offsets from an earlier
    // display_set_gui_maximise do not survive into a fixed size.
    r = GuiRequest{};
    r.width = Arg_GetInt32(args, 0);
    r.height = Arg_GetInt32(args, 1);
    // Has to come after the fields are filled in, as the call takes no arguments and works from
    // the stored request.
    Display_ApplyGUISize();
    RValue_SetReal(result, 0);
}

BUILTIN(F_DisplaySetGuiMaximise)
{
    const CountedArgs a(argc, args);
    GuiRequest& r = Display_GuiRequest();
    r = GuiRequest{};
    r.maximise = true;
    // The order of this list is the script's argument order: both scales, then both offsets.
    float* fields[] = {&r.xScale, &r.yScale, &r.xOffset, &r.yOffset};
    // Stops at the arguments actually given, so missing ones keep the defaults of a fresh
    // GuiRequest. A call with two arguments sets the scales and leaves the offsets alone, and
    // anything after the fourth is ignored.
    for (int i = 0; i < argc && i < 4; ++i) *fields[i] = float(a.Float(i));
    Display_ApplyGUISize();
}

BUILTIN(F_DisplayGetGuiWidth) { RValue_SetReal(result, GuiWidth()); }
BUILTIN(F_DisplayGetGuiHeight) { RValue_SetReal(result, GuiHeight()); }

BUILTIN(F_ApplicationSurfaceEnable)
{
    DisplayMapping& d = Display_Mapping();
    // The size is saved while the surface is still marked as enabled, before the flag changes
    // below. A call made with the surface already off leaves the last saved size in place.
    if (d.surfaceEnabled) {
        Display_AppSurfaceSwitches().savedWidth = d.surfaceWidth;
        Display_AppSurfaceSwitches().savedHeight = d.surfaceHeight;
    }
    // Truth is tested as above 0.5, so 0.5 itself switches the surface off.
    d.surfaceEnabled = Arg_GetReal(args, 0) > 0.5;
}

BUILTIN(F_ApplicationSurfaceIsEnabled) { RValue_SetReal(result, Display_Mapping().surfaceEnabled ? 1 : 0); }
BUILTIN(F_ApplicationSurfaceDrawEnable) { Display_AppSurfaceSwitches().drawEnabled = Arg_GetReal(args, 0) > 0.5; }

BUILTIN(F_ApplicationGetPosition)
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    // The script gets a four-element array in the order x1, y1, x2, y2, so two opposite corners
    // and not a width and height.
    const double corners[] = {double(x1), double(y1), double(x2), double(y2)};
    RValue_MakeRealArrayFrom(result, 4, corners);
}

BUILTIN(F_DeviceMouseCheckButton)
{
    // The three button calls differ only in the test they hand to Mouse_CheckButton: down now,
    // just pressed or just released.
    RValue_SetReal(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseIsDown) ? 1 : 0);
}
BUILTIN(F_DeviceMouseCheckButtonPressed)
{
    RValue_SetReal(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseWasPressed) ? 1 : 0);
}
BUILTIN(F_DeviceMouseCheckButtonReleased)
{
    RValue_SetReal(result, Mouse_CheckButton(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), IO_MouseWasReleased) ? 1 : 0);
}
BUILTIN(F_DeviceMouseX) { RValue_SetReal(result, Window_GetMouseX(Arg_GetInt32(args, 0))); }
BUILTIN(F_DeviceMouseY) { RValue_SetReal(result, Window_GetMouseY(Arg_GetInt32(args, 0))); }
BUILTIN(F_DeviceMouseRawX) { RValue_SetReal(result, Window_GetDeviceRawX(Arg_GetInt32(args, 0))); }
BUILTIN(F_DeviceMouseRawY) { RValue_SetReal(result, Window_GetDeviceRawY(Arg_GetInt32(args, 0))); }
// Both GUI calls convert the whole point and then keep one half, since the conversion takes x and
// y together.
BUILTIN(F_DeviceMouseXToGui) { DeviceToGui(result, args, true); }
BUILTIN(F_DeviceMouseYToGui) { DeviceToGui(result, args, false); }

BUILTIN(F_VirtualKeyAdd)
{
    const int32_t slot = IO_FindFreeVirtualKey();
    VirtualKey* key = IO_GetVirtualKey(slot);
    // Without a slot to fill, the script gets -1, which VirtualKeyOf will later refuse as a
    // handle.
    if (!key) {
        RValue_SetReal(result, -1);
        return;
    }
    key->flags = 1;   // in use, hidden
    key->x = Arg_GetInt32(args, 0);
    key->y = Arg_GetInt32(args, 1);
    key->width = Arg_GetInt32(args, 2);
    key->height = Arg_GetInt32(args, 3);
    // The far edges are stored next to the size and must be kept in step with it: x 10 and width
    // 50 give right 60.
    key->right = key->x + key->width;
    key->bottom = key->y + key->height;
    key->zero[0] = key->zero[1] = 0;
    key->key = Arg_GetInt32(args, 4);
    key->button = 0;
    // Answers the handle, not the slot. The key stays hidden until virtual_key_show is called with
    // it.
    RValue_SetReal(result, slot + 1);
}

BUILTIN(F_VirtualKeyDelete)
{
    // VirtualKeyOf is used here for its check and its error; the handle is then read again and
    // turned back into a slot.
    if (VirtualKeyOf(args)) IO_DeleteVirtualKey(Arg_GetInt32(args, 0) - 1);
}
BUILTIN(F_VirtualKeyShow)
{
    if (VirtualKey* key = VirtualKeyOf(args)) key->flags |= kVirtualKeyShown;
}
BUILTIN(F_VirtualKeyHide)
{
    // Clears just the shown bit. The in-use bit stays, so the slot remains taken and the handle
    // can be shown again.
    if (VirtualKey* key = VirtualKeyOf(args)) key->flags &= ~kVirtualKeyShown;
}

// The Quib_ names and the virtual_key_ names run the same handlers, so a change to one handler
// reaches both sets.
static const BuiltinFunctionRow kVirtualKeyRows[] = {
    {"Quib_AddVirtualKey", 5, F_VirtualKeyAdd},
    {"Quib_DeleteVirtualKey", 1, F_VirtualKeyDelete},
    {"Quib_ShowVirtualKey", 1, F_VirtualKeyShow},
    {"Quib_HideVirtualKey", 1, F_VirtualKeyHide},
    {"virtual_key_add", 5, F_VirtualKeyAdd},
    {"virtual_key_delete", 1, F_VirtualKeyDelete},
    {"virtual_key_show", 1, F_VirtualKeyShow},
    {"virtual_key_hide", 1, F_VirtualKeyHide},
};

void OSDisplay_AddVirtualKeyRows() { Function_AddTable(kVirtualKeyRows); }

// Both spellings of maximise lead to one handler.
static const BuiltinFunctionRow kGuiSizeRows[] = {
    {"display_set_gui_size", 2, F_DisplaySetGuiSize},
    {"display_get_gui_width", 0, F_DisplayGetGuiWidth},
    {"display_get_gui_height", 0, F_DisplayGetGuiHeight},
    {"display_set_gui_maximise", 2, F_DisplaySetGuiMaximise},
    {"display_set_gui_maximize", 2, F_DisplaySetGuiMaximise},
};

void OSDisplay_AddGuiSizeRows() { Function_AddTable(kGuiSizeRows); }

static const BuiltinFunctionRow kMouseQuibRows[] = {
    {"Quib_MouseCheckButton", 2, F_DeviceMouseCheckButton},
    {"Quib_MouseCheckButtonPressed", 2, F_DeviceMouseCheckButtonPressed},
    {"Quib_MouseCheckButtonReleased", 2, F_DeviceMouseCheckButtonReleased},
    {"Quib_MouseX", 1, F_DeviceMouseX},
    {"Quib_MouseY", 1, F_DeviceMouseY},
    {"Quib_MouseXRaw", 1, F_DeviceMouseRawX},
    {"Quib_MouseYRaw", 1, F_DeviceMouseRawY},
};

void OSDisplay_AddMouseQuibRows() { Function_AddTable(kMouseQuibRows); }

static const BuiltinFunctionRow kDeviceMouseRows[] = {
    {"device_mouse_check_button", 2, F_DeviceMouseCheckButton},
    {"device_mouse_check_button_pressed", 2, F_DeviceMouseCheckButtonPressed},
    {"device_mouse_check_button_released", 2, F_DeviceMouseCheckButtonReleased},
    {"device_mouse_x", 1, F_DeviceMouseX},
    {"device_mouse_y", 1, F_DeviceMouseY},
    {"device_mouse_raw_x", 1, F_DeviceMouseRawX},
    {"device_mouse_raw_y", 1, F_DeviceMouseRawY},
    {"device_mouse_x_to_gui", 1, F_DeviceMouseXToGui},
    {"device_mouse_y_to_gui", 1, F_DeviceMouseYToGui},
};

void OSDisplay_AddDeviceMouseRows() { Function_AddTable(kDeviceMouseRows); }

// The order here is the order of registration, so keep new rows from pushing existing ones out of
// place.
static const BuiltinFunctionRow kApplicationSurfaceRows[] = {
    {"application_surface_draw_enable", 1, F_ApplicationSurfaceDrawEnable},
    {"application_get_position", 0, F_ApplicationGetPosition},
    {"application_surface_enable", 1, F_ApplicationSurfaceEnable},
    {"application_surface_is_enabled", 0, F_ApplicationSurfaceIsEnabled},
};

void OSDisplay_AddApplicationSurfaceRows() { Function_AddTable(kApplicationSurfaceRows); }
