#include "runner/Function/Function_Event.h"

#include "runner/Networking/Async_Requests.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Object/Object_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Script/ErrorState.h"

void Direct_EventInherited(CInstance* self, CInstance* other)
{
    CObject* object = Object_Get(g_EventObject);
    if (!object || !Object_Exists(object->parentIndex)) return;
    PerformEvent(self, other, object->parentIndex, g_EventType, g_EventNumber);
}

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int, RValue*) { Direct_EventInherited(self, other); }

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t number = Arg_GetInt32(args, 1);
    Event_Perform(self, other, type, number);
}

void F_EventPerformAsync(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t map = Arg_GetInt32(args, 1);
    Async_PostMapEvent(map, type);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int, RValue* args)
{
    Event_Perform(self, other, EVENT_OTHER, OTHER_USER0 + Arg_GetInt32(args, 0));
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t object = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int32_t number = Arg_GetInt32(args, 2);
    PerformEvent(self, other, object, type, number);
}
