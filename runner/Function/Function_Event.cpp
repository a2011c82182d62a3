/*
 * Lets a script run object events on the calling instance, either at once or through the
 * asynchronous queue. The handlers turn script arguments into an event type and number and pass
 * them on; event_inherited instead takes both from the globals that describe the running event.
 */
#include "runner/Function/Function_Event.h"

#include "runner/Networking/Async_Requests.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Object_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Base/ErrorState.h"

void Direct_EventInherited(CInstance* self, CInstance* other)
{
    CObject* object = Object_Get(g_EventObject);
    // An object without a live parent has nothing to inherit, so the call does nothing.
    if (!object || !Object_Exists(object->parentIndex)) return;
    PerformEvent(self, other, object->parentIndex, g_EventType, g_EventNumber);
}

BUILTIN(F_EventInherited) { Direct_EventInherited(self, other); }

BUILTIN(F_EventPerform)
{
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t number = Arg_GetInt32(args, 1);
    Event_Perform(self, other, type, number);
}

BUILTIN(F_EventPerformAsync)
{
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t map = Arg_GetInt32(args, 1);
    // The script gives type then map, while the queue takes map then type.
    Async_PostMapEvent(map, type);
}

BUILTIN(F_EventUser)
{
    // User events are numbered from OTHER_USER0, so argument 3 becomes OTHER_USER0 + 3.
    Event_Perform(self, other, EVENT_OTHER, OTHER_USER0 + Arg_GetInt32(args, 0));
}

BUILTIN(F_EventPerformObject)
{
    const int32_t object = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t number = Arg_GetInt32(args, 2);
    PerformEvent(self, other, object, type, number);
}

static const BuiltinFunctionRow kEventRows[] = {
    {"event_inherited", 0, F_EventInherited},
    {"event_perform", 2, F_EventPerform},
    {"event_perform_async", 2, F_EventPerformAsync},
    {"event_user", 1, F_EventUser},
    {"event_perform_object", 3, F_EventPerformObject},
};

void Event_AddRows() { Function_AddTable(kEventRows); }
