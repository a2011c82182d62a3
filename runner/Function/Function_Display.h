#pragma once
// The display built-ins of the graphics group: the output's size and rate, the cursor in
// screen coordinates, a display reset and the frame pacing's method and sleep margin. The
// group's table names them in their registration places.
#include "runner/Object/ScriptRef.h"

#define DISPLAY_BUILTIN_DECL(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

DISPLAY_BUILTIN_DECL(F_DisplayGetWidth);
DISPLAY_BUILTIN_DECL(F_DisplayGetHeight);
DISPLAY_BUILTIN_DECL(F_DisplayGetFrequency);
DISPLAY_BUILTIN_DECL(F_DisplayGetOrientation);
DISPLAY_BUILTIN_DECL(F_DisplayReset);
DISPLAY_BUILTIN_DECL(F_DisplayMouseGetX);
DISPLAY_BUILTIN_DECL(F_DisplayMouseGetY);
DISPLAY_BUILTIN_DECL(F_DisplayMouseSet);
DISPLAY_BUILTIN_DECL(F_DisplayAnswerZero);
DISPLAY_BUILTIN_DECL(F_DisplaySetTimingMethod);
DISPLAY_BUILTIN_DECL(F_DisplayGetTimingMethod);
DISPLAY_BUILTIN_DECL(F_DisplaySetSleepMargin);
DISPLAY_BUILTIN_DECL(F_DisplayGetSleepMargin);

#undef DISPLAY_BUILTIN_DECL
