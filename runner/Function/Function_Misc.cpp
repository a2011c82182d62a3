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
#include "runner/Object/Instance.h"
#include "runner/Run/FrameTimer.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Script/ScriptError.h"

namespace {

void SetReal(RValue* result, double x)
{
    RValue_Free(result);
    *result = RValue_Real(x);
}

// Alarms belong to instances; a struct method has none to read or write.
CInstance* AsInstance(CInstance* self) { return self && self->kind == OBJECT_KIND_INSTANCE ? self : nullptr; }

const BuiltinFunctionRow kMiscRows[] = {
    {"event_inherited", 0, F_EventInherited},
    {"event_perform", 2, F_EventPerform},
    {"event_perform_async", 2, F_EventPerformAsync},
    {"event_user", 1, F_EventUser},
    {"event_perform_object", 3, F_EventPerformObject},
    {"external_define", -1, F_ExternalDefine, BuiltinWhen::ExternalCalls},
    {"external_call", -1, F_ExternalCall, BuiltinWhen::ExternalCalls},
    {"external_free", 1, F_ExternalFree, BuiltinWhen::ExternalCalls},
    {"window_handle", 0, nullptr},
    {"window_device", 0, nullptr},
    {"show_debug_message", 1, F_ShowDebugMessage},
    {"show_debug_overlay", 1, F_ShowDebugOverlay},
    {"debug_event", 1, F_DebugEvent},
    {"debug_get_callstack", 0, nullptr},
    {"gif_add_surface", 3, F_GifAddSurface, BuiltinWhen::NewFormat},
    {"gif_save", 2, F_GifSave, BuiltinWhen::NewFormat},
    {"gif_save_buffer", 1, F_GifSaveBuffer, BuiltinWhen::NewFormat},
    {"gif_open", -1, F_GifOpen, BuiltinWhen::NewFormat},
    {"alarm_set", 2, F_AlarmSet},
    {"alarm_get", 1, F_AlarmGet},
    {"variable_global_exists", 1, F_VariableGlobalExists},
    {"variable_global_get", 1, F_VariableGlobalGet},
    {"variable_global_set", 2, F_VariableGlobalSet},
    {"variable_instance_exists", 2, F_VariableExists},
    {"variable_instance_get", 2, F_VariableGet},
    {"variable_instance_set", 3, F_VariableSet},
    {"variable_instance_get_names", 1, F_VariableGetNames},
    {"variable_instance_names_count", 1, F_VariableNamesCount},
    {"variable_struct_exists", 2, F_VariableExists},
    {"variable_struct_get", 2, F_VariableGet},
    {"variable_struct_set", 3, F_VariableSet},
    {"variable_struct_set_pre", 3, F_VariableStructSetPre},
    {"variable_struct_set_post", 3, F_VariableStructSetPost},
    {"variable_struct_get_names", 1, F_VariableGetNames},
    {"variable_struct_names_count", 1, F_VariableNamesCount},
    {"variable_struct_remove", 2, F_VariableStructRemove},
    {"gc_collect", 0, F_GCCollect, BuiltinWhen::NewFormat},
    {"gc_enable", 1, F_GCEnable, BuiltinWhen::NewFormat},
    {"gc_is_enabled", 0, F_GCIsEnabled, BuiltinWhen::NewFormat},
    {"gc_get_stats", 0, F_GCGetStats, BuiltinWhen::NewFormat},
    {"gc_target_frame_time", 1, F_GCTargetFrameTime, BuiltinWhen::NewFormat},
    {"gc_get_target_frame_time", 1, F_GCGetTargetFrameTime, BuiltinWhen::NewFormat},
    {"clipboard_has_text", 0, nullptr},
    {"clipboard_set_text", 1, nullptr},
    {"clipboard_get_text", 0, nullptr},
    {"date_current_datetime", 0, F_DateCurrentDatetime},
    {"date_create_datetime", 6, F_DateCreateDatetime},
    {"date_valid_datetime", 6, F_DateValidDatetime},
    {"date_inc_year", 2, F_DateIncYear},
    {"date_inc_month", 2, F_DateIncMonth},
    {"date_inc_week", 2, F_DateIncWeek},
    {"date_inc_day", 2, F_DateIncDay},
    {"date_inc_hour", 2, F_DateIncHour},
    {"date_inc_minute", 2, F_DateIncMinute},
    {"date_inc_second", 2, F_DateIncSecond},
    {"date_get_year", 1, F_DateGetYear},
    {"date_get_month", 1, F_DateGetMonth},
    {"date_get_week", 1, F_DateGetWeek},
    {"date_get_day", 1, F_DateGetDay},
    {"date_get_hour", 1, F_DateGetHour},
    {"date_get_minute", 1, F_DateGetMinute},
    {"date_get_second", 1, F_DateGetSecond},
    {"date_get_weekday", 1, F_DateGetWeekday},
    {"date_get_day_of_year", 1, F_DateGetDayOfYear},
    {"date_get_hour_of_year", 1, F_DateGetHourOfYear},
    {"date_get_minute_of_year", 1, F_DateGetMinuteOfYear},
    {"date_get_second_of_year", 1, F_DateGetSecondOfYear},
    {"date_year_span", 2, F_DateYearSpan},
    {"date_month_span", 2, F_DateMonthSpan},
    {"date_week_span", 2, F_DateWeekSpan},
    {"date_day_span", 2, F_DateDaySpan},
    {"date_hour_span", 2, F_DateHourSpan},
    {"date_minute_span", 2, F_DateMinuteSpan},
    {"date_second_span", 2, F_DateSecondSpan},
    {"date_compare_datetime", 2, F_DateCompareDatetime},
    {"date_compare_date", 2, F_DateCompareDate},
    {"date_compare_time", 2, F_DateCompareTime},
    {"date_date_of", 1, F_DateDateOf},
    {"date_time_of", 1, F_DateTimeOf},
    {"date_datetime_string", 1, F_DateDatetimeString},
    {"date_date_string", 1, F_DateDateString},
    {"date_time_string", 1, F_DateTimeString},
    {"date_days_in_month", 1, F_DateDaysInMonth},
    {"date_days_in_year", 1, F_DateDaysInYear},
    {"date_leap_year", 1, F_DateLeapYear},
    {"date_is_today", 1, F_DateIsToday},
    {"date_set_timezone", 1, F_DateSetTimezone},
    {"date_get_timezone", 0, F_DateGetTimezone},
    {"game_set_speed", 2, F_GameSetSpeed},
    {"game_get_speed", 2, F_GameGetSpeed},
    {"extension_get_string", 2, F_ExtensionGetString},
};

}  // namespace

void InitMiscFunctions() { Function_AddTable(kMiscRows); }

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t n = Arg_GetInt32(args, 0);
    const int32_t value = Arg_GetInt32(args, 1);
    if (CInstance* inst = AsInstance(self)) inst->SetAlarm(n, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t n = Arg_GetInt32(args, 0);
    CInstance* inst = AsInstance(self);
    SetReal(result, inst ? inst->GetAlarm(n) : -1);
}

void F_GameSetSpeed(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const double value = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    if (value < 0) {
        VM_Error("game_set_speed() - game time can't run backwards");
        return;
    }
    if (value == 0)
        GameTimer_Set(0);
    else if (type == 0)
        GameTimer_Set(value);
    else if (type == 1)
        GameTimer_Set(1000000.0 / value);
}

void F_GameGetSpeed(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t type = Arg_GetInt32(args, 0);
    if (!(g_GameTimer.Target() > 0)) return SetReal(result, 0);
    const double fps = g_GameTimer.FramesPerSecond();
    SetReal(result, type == 0 ? fps : 1000000.0 / fps);
}
