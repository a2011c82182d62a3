#include "runner/Function/Function_Display.h"

#include "runner/Function/ArgCounted.h"
#include "runner/Graphics/Graphics_DisplayMouse.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_Vsync.h"
#include "runner/IO/Window_Main.h"
#include "runner/Platform/Timing.h"

#define DISPLAY_BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                            \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

DISPLAY_BUILTIN(F_DisplayGetWidth) { RValue_SetReal(result, Display_GetOutputWidth()); }
DISPLAY_BUILTIN(F_DisplayGetHeight) { RValue_SetReal(result, Display_GetOutputHeight()); }
DISPLAY_BUILTIN(F_DisplayGetFrequency) { RValue_SetReal(result, Display_Vsync().refreshRate); }
// Always landscape.
DISPLAY_BUILTIN(F_DisplayGetOrientation) { RValue_SetReal(result, 0); }

DISPLAY_BUILTIN(F_DisplayReset)
{
    const CountedArgs a(argc, args);
    Display_SetMultisample(a.Int32(0) & 0xFF);
    Display_SetVsync(a.Bool(1));
    // The reset itself runs at the start of the next frame.
    Window_State().countdown = 1;
}

DISPLAY_BUILTIN(F_DisplayMouseGetX) { RValue_SetReal(result, Display_GetMouseX()); }
DISPLAY_BUILTIN(F_DisplayMouseGetY) { RValue_SetReal(result, Display_GetMouseY()); }

DISPLAY_BUILTIN(F_DisplayMouseSet)
{
    const CountedArgs a(argc, args);
    Display_SetMouse(a.Int32(0), a.Int32(1));
}

// The alternate-sync and UI-visibility switches mean nothing here.
DISPLAY_BUILTIN(F_DisplayAnswerZero) { RValue_SetReal(result, 0); }

DISPLAY_BUILTIN(F_DisplaySetTimingMethod) { Display_SetTimingMethod(CountedArgs(argc, args).Int32(0)); }
DISPLAY_BUILTIN(F_DisplayGetTimingMethod) { RValue_SetReal(result, Display_Vsync().timingMethod); }
DISPLAY_BUILTIN(F_DisplaySetSleepMargin) { Timing_SetSleepMargin(CountedArgs(argc, args).Int32(0)); }
DISPLAY_BUILTIN(F_DisplayGetSleepMargin) { RValue_SetReal(result, Timing_GetSleepMargin()); }
