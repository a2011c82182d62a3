/*
 * Lets scripts create, delete, inspect and edit timelines. Apart from adding one, the working
 * built-ins take the timeline's index as argument 0. Edits to a timeline that does not exist do
 * nothing, the size and last-moment queries answer -1 for it, and only deleting it raises an
 * error.
 */
#include "runner/Function/Function_TimeLine.h"

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/JSObject.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

// Callers must test for null, which stands for an index without a timeline.
CTimeLine* TimeLineArg(RValue* args) { return TimeLine_Get(Arg_GetInt32(args, 0)); }

BUILTIN(F_TimelineExists) { RValue_SetReal(result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }

BUILTIN(F_TimelineGetName) { RValue_SetString(result, TimeLine_GetName(Arg_GetInt32(args, 0))); }

BUILTIN(F_TimelineAdd) { RValue_SetReal(result, TimeLine_Add()); }

BUILTIN(F_TimelineDelete)
{
    if (!TimeLine_Delete(Arg_GetInt32(args, 0))) {
        // Stored before the error is raised, so the result is already set if VM_Error returns.
        RValue_SetReal(result, 0);
        VM_Error("Trying to delete non-existing timeline.");
        return;
    }
    RValue_SetReal(result, 1);
}

BUILTIN(F_TimelineMomentClear)
{
    if (CTimeLine* t = TimeLineArg(args)) t->ClearMoment(Arg_GetInt32(args, 1));
}

BUILTIN(F_TimelineClear)
{
    if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}

// Reads no argument and changes no timeline; a call only leaves a line in the log.
BUILTIN(F_TimelineMomentAdd) { g_ReleaseLog->Output("timeline_moment_add :: deprecated function\n"); }

BUILTIN(F_TimelineMomentAddScript)
{
    CTimeLine* t = TimeLineArg(args);
    if (!t) return;
    const int32_t time = Arg_GetInt32(args, 1);
    // A method value is reduced to the index of its function; anything else is read as a script
    // index.
    const int32_t script = JS_IsCallable(&args[2]) ? Method_GetFunctionIndex(&args[2]) : Arg_GetInt32(args, 2);
    // A negative position means that no moment has this time yet. Adding scripts 4 and then 7 at
    // time 30 therefore makes one moment and then sets its script to 7.
    if (t->FindMoment(time) < 0)
        t->AddScriptMoment(time, script);
    else
        t->SetMomentScript(time, script);
}

BUILTIN(F_TimelineSize)
{
    const CTimeLine* t = TimeLineArg(args);
    RValue_SetReal(result, t ? t->GetCount() : -1);
}

BUILTIN(F_TimelineMaxMoment)
{
    const CTimeLine* t = TimeLineArg(args);
    // Takes the last entry as the latest, so it relies on the moments being kept in order of time.
    RValue_SetReal(result, t ? t->GetTime(t->GetCount() - 1) : -1);
}

}  // namespace

// Registered among the resource rows, at their place in that group's order.
static const BuiltinFunctionRow kTimeLineRows[] = {
    {"timeline_exists", 1, F_TimelineExists},
    {"timeline_get_name", 1, F_TimelineGetName},
    {"timeline_add", 0, F_TimelineAdd},
    {"timeline_delete", 1, F_TimelineDelete},
    {"timeline_moment_clear", 2, F_TimelineMomentClear},
    {"timeline_clear", 1, F_TimelineClear},
    {"timeline_moment_add", 3, F_TimelineMomentAdd},
    {"timeline_moment_add_script", 3, F_TimelineMomentAddScript},
    {"timeline_size", 1, F_TimelineSize},
    {"timeline_max_moment", 1, F_TimelineMaxMoment},
};

void TimeLine_AddRows() { Function_AddTable(kTimeLineRows); }
