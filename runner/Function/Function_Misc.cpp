/*
 * Registers the miscellaneous built-ins and supplies the two small groups, alarms and game speed,
 * that are written out here. InitMiscFunctions calls the other files' row adders and slots these
 * two tables in between, so a name's place follows from the order of the calls. The handlers share
 * one shape: they read their arguments, act on self or on the global game timer, and write any
 * answer to result.
 */
#include "runner/Function/Function_Misc.h"

#include <cstring>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Date.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Function/Function_Event.h"
#include "runner/Function/Function_Extension.h"
#include "runner/Function/Function_GC.h"
#include "runner/Function/Function_Gif.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Variable.h"
#include "runner/Function/Function_Window.h"
#include "runner/Object/Instance.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Code/ScriptError.h"

namespace {
// Alarms belong to instances; a struct method has none to read or write.
CInstance* AsInstance(CInstance* self) { return self && self->kind == OBJECT_KIND_INSTANCE ? self : nullptr; }
}  // namespace

BUILTIN(F_AlarmSet)
{
    const int32_t n = Arg_GetInt32(args, 0);
    const int32_t value = Arg_GetInt32(args, 1);
    if (CInstance* inst = AsInstance(self)) inst->SetAlarm(n, value);
}

BUILTIN(F_AlarmGet)
{
    const int32_t n = Arg_GetInt32(args, 0);
    CInstance* inst = AsInstance(self);
    // A self that is no instance answers -1; alarm_set on such a self does nothing.
    RValue_SetReal(result, inst ? inst->GetAlarm(n) : -1);
}

BUILTIN(F_GameSetSpeed)
{
    const double value = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    if (value < 0) {
        VM_Error("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is taken before the type is looked at, so the division below never sees it. Type 1
    // gives microseconds per frame: 20000 becomes 1000000 / 20000 = 50 frames per second. Any
    // other type leaves the speed as it was.
    if (value == 0)
        GameTimer_Set(0);
    else if (type == 0)
        GameTimer_Set(value);
    else if (type == 1)
        GameTimer_Set(1000000.0 / value);
}

BUILTIN(F_GameGetSpeed)
{
    const int32_t type = Arg_GetInt32(args, 0);
    // Written as a negated test so that NaN is caught too; 0 is answered for either type before
    // the reciprocal is taken.
    if (!(g_GameTimer.Target() > 0)) return RValue_SetReal(result, 0);
    const double fps = g_GameTimer.FramesPerSecond();
    RValue_SetReal(result, type == 0 ? fps : 1000000.0 / fps);
}

static const BuiltinFunctionRow kAlarmRows[] = {
    {"alarm_set", 2, F_AlarmSet},
    {"alarm_get", 1, F_AlarmGet},
};

static const BuiltinFunctionRow kGameSpeedRows[] = {
    {"game_set_speed", 2, F_GameSetSpeed},
    {"game_get_speed", 2, F_GameGetSpeed},
};

// The order is fixed: compiled code is bound to the indices.
void InitMiscFunctions()
{
    Event_AddRows();
    Extension_AddExternalRows();
    Window_AddHandleRows();
    Debug_AddRows();
    Gif_AddRows();
    // Moving this call would shift the index of the names registered around it.
    Function_AddTable(kAlarmRows);
    Variable_AddRows();
    GC_AddRows();
    Window_AddClipboardRows();
    Date_AddRows();
    Function_AddTable(kGameSpeedRows);
    Extension_AddOptionRows();
}
