/*
 * Answers script queries about the display and passes changes on to the graphics, window and
 * timing modules. The handlers keep no state of their own: they read a value from its module, or
 * unpack the arguments with CountedArgs and hand them over. A display reset only stores its
 * settings and starts a countdown.
 */
#include "runner/Function/Function_Display.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Graphics_DisplayMouse.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Timing.h"

BUILTIN(F_DisplayGetWidth) { RValue_SetReal(result, Display_GetOutputWidth()); }
BUILTIN(F_DisplayGetHeight) { RValue_SetReal(result, Display_GetOutputHeight()); }
// The rate comes from the same Display_Vsync() state that holds the timing method.
BUILTIN(F_DisplayGetFrequency) { RValue_SetReal(result, Display_Vsync().refreshRate); }
// Always landscape.
BUILTIN(F_DisplayGetOrientation) { RValue_SetReal(result, 0); }

BUILTIN(F_DisplayReset)
{
    const CountedArgs a(argc, args);
    // Keeps the low eight bits, so 4 stays 4 and 260 also becomes 4. Both settings are stored
    // before the countdown is set, so they are in place when the reset runs.
    Display_SetMultisample(a.Int32(0) & 0xFF);
    Display_SetVsync(a.Bool(1));
    // The reset itself runs at the start of the next frame.
    Window_State().countdown = 1;
}

BUILTIN(F_DisplayMouseGetX) { RValue_SetReal(result, Display_GetMouseX()); }
BUILTIN(F_DisplayMouseGetY) { RValue_SetReal(result, Display_GetMouseY()); }

BUILTIN(F_DisplayMouseSet)
{
    const CountedArgs a(argc, args);
    Display_SetMouse(a.Int32(0), a.Int32(1));
}

// The alternate-sync and UI-visibility switches mean nothing here.
BUILTIN(F_DisplayAnswerZero) { RValue_SetReal(result, 0); }

BUILTIN(F_DisplaySetTimingMethod) { Display_SetTimingMethod(CountedArgs(argc, args).Int32(0)); }
// Reads the stored field directly, while the setter goes through Display_SetTimingMethod.
BUILTIN(F_DisplayGetTimingMethod) { RValue_SetReal(result, Display_Vsync().timingMethod); }
BUILTIN(F_DisplaySetSleepMargin) { Timing_SetSleepMargin(CountedArgs(argc, args).Int32(0)); }
BUILTIN(F_DisplayGetSleepMargin) { RValue_SetReal(result, Timing_GetSleepMargin()); }

static const BuiltinFunctionRow kDisplayRows[] = {
    {"display_get_width", 0, F_DisplayGetWidth},
    {"display_get_height", 0, F_DisplayGetHeight},
    {"display_get_frequency", 0, F_DisplayGetFrequency},
    {"display_get_orientation", 0, F_DisplayGetOrientation},
    {"display_reset", 1, F_DisplayReset},
    {"display_mouse_get_x", 0, F_DisplayMouseGetX},
    {"display_mouse_get_y", 0, F_DisplayMouseGetY},
    {"display_mouse_set", 2, F_DisplayMouseSet},
};

void Display_AddRows() { Function_AddTable(kDisplayRows); }

// Two names share F_DisplayAnswerZero, which ignores its argument and answers 0, so scripts that
// call them still get a number.
static const BuiltinFunctionRow kDisplayPacingRows[] = {
    {"display_set_windows_alternate_sync", 1, F_DisplayAnswerZero},
    {"display_set_ui_visibility", 1, F_DisplayAnswerZero},
    {"display_set_timing_method", 1, F_DisplaySetTimingMethod},
    {"display_get_timing_method", 0, F_DisplayGetTimingMethod},
    {"display_set_sleep_margin", 1, F_DisplaySetSleepMargin},
    {"display_get_sleep_margin", 0, F_DisplayGetSleepMargin},
};

void Display_AddPacingRows() { Function_AddTable(kDisplayPacingRows); }
