/*
 * Lets scripts inspect, change, create and delete object and room definitions by index. The
 * handlers look the definition up afresh on each call and keep no state of their own. A missing
 * object or room mostly gives a neutral answer (0 or -1) or a setter that does nothing, while
 * deleting, reparenting and assigning can raise a script error. Parent changes are the delicate
 * part, since inherited event handlers and the global event lists have to follow the new chain.
 */
#include "runner/Function/Function_ObjectRoom.h"

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Object_Class.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Main.h"
#include "runner/Run/Run_Events.h"
#include "runner/Code/ScriptError.h"

namespace {

// Null when the index names no object; each caller here tests for that before using the pointer.
CObject* ObjectArg(RValue* args) { return Object_Get(Arg_GetInt32(args, 0)); }
CRoom* RoomArg(RValue* args) { return Room_Get(Arg_GetInt32(args, 0)); }

// View slot 0..7 of the room of argument 0, when both exist.
RoomView* ViewArg(RValue* args)
{
    // With eight slots, view 7 passes while 8 and -1 give null. The range test must stay ahead of
    // the array access, and callers must test the pointer.
    CRoom* room = RoomArg(args);
    const int32_t view = Arg_GetInt32(args, 1);
    return room && view >= 0 && view < ROOM_SLOT_COUNT ? room->views[view] : nullptr;
}

// A missing object answers 0, which a script cannot tell from a flag that is off.
void AnswerFlag(RValue* result, RValue* args, uint32_t flag)
{
    const CObject* object = ObjectArg(args);
    RValue_SetReal(result, object && (object->flags & flag) ? 1 : 0);
}

// Touches only the bits in flag, so the object's other flags keep their state. Argument 1 is not
// read when the object is missing.
void SetFlag(RValue* args, uint32_t flag)
{
    if (CObject* object = ObjectArg(args)) {
        if (Arg_GetBool(args, 1)) object->flags |= flag;
        else object->flags &= ~flag;
    }
}

}  // namespace

BUILTIN(F_ObjectExists) { RValue_SetReal(result, Object_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_ObjectGetName) { RValue_SetString(result, Object_GetName(Arg_GetInt32(args, 0))); }
BUILTIN(F_ObjectGetSprite)
{
    const CObject* object = ObjectArg(args);
    RValue_SetReal(result, object ? object->spriteIndex : -1);
}
BUILTIN(F_ObjectGetMask)
{
    const CObject* object = ObjectArg(args);
    RValue_SetReal(result, object ? object->maskIndex : -1);
}
BUILTIN(F_ObjectGetParent)
{
    const CObject* object = ObjectArg(args);
    RValue_SetReal(result, object ? object->parentIndex : -1);
}
BUILTIN(F_ObjectGetSolid) { AnswerFlag(result, args, OBJECT_SOLID); }
BUILTIN(F_ObjectGetVisible) { AnswerFlag(result, args, OBJECT_VISIBLE); }
BUILTIN(F_ObjectGetPersistent) { AnswerFlag(result, args, OBJECT_PERSISTENT); }
// Physics is a field of its own, not a bit in flags, so AnswerFlag cannot serve it.
BUILTIN(F_ObjectGetPhysics)
{
    const CObject* object = ObjectArg(args);
    RValue_SetReal(result, object && object->physicsEnabled ? 1 : 0);
}

// Climbs the parent chain one index at a time. With object 5 under 3 and 3 under 1, asking whether
// 1 is an ancestor of 5 compares 3, moves to object 3, compares 1 and answers 1. The object itself
// is not compared first, so it does not count as its own ancestor.
BUILTIN(F_ObjectIsAncestor)
{
    // Set first, so that a missing object and a chain that ends without a match both answer 0.
    RValue_SetReal(result, 0);
    const CObject* object = ObjectArg(args);
    if (!object) return;
    const int32_t ancestor = Arg_GetInt32(args, 1);
    // Bounded: a chain can hold each object once.
    for (int32_t steps = 0; object && steps <= Object_Count(); ++steps) {
        if (object->parentIndex == ancestor) return RValue_SetReal(result, 1);
        // A parent index without an object gives null here, which ends the loop at the top of the
        // chain.
        object = Object_Get(object->parentIndex);
    }
}

BUILTIN(F_ObjectSetSprite)
{
    if (CObject* object = ObjectArg(args)) object->spriteIndex = Arg_GetInt32(args, 1);
}
BUILTIN(F_ObjectSetMask)
{
    if (CObject* object = ObjectArg(args)) object->maskIndex = Arg_GetInt32(args, 1);
}
BUILTIN(F_ObjectSetSolid) { SetFlag(args, OBJECT_SOLID); }
BUILTIN(F_ObjectSetVisible) { SetFlag(args, OBJECT_VISIBLE); }
BUILTIN(F_ObjectSetPersistent) { SetFlag(args, OBJECT_PERSISTENT); }

BUILTIN(F_ObjectSetParent)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t parent = Arg_GetInt32(args, 1);
    CObject* object = Object_Get(index);
    // Naming the object as its own parent is ignored without an error, and before any handler has
    // been removed.
    if (index == parent || !object) return;
    object->RemoveInheritedEvents();
    // Handlers come back from the (possibly unchanged) chain even when the new parent is refused.
    struct Reinherit {
        CObject* object;
        // A destructor runs on each way out from here on, so the two error returns need no
        // restoring code of their own. A new early return added below is covered as well.
        ~Reinherit() { object->InheritEvents(); }
    } reinherit{object};
    // A negative index means no parent, so there is no target to look up and no cycle to test for.
    if (parent >= 0) {
        CObject* target = Object_Get(parent);
        if (!target) return VM_Error("Setting a non-existing parent.");
        // Example: object 3 already sits under 5. Making 3 the parent of 5 finds that 3 descends
        // from 5 and is refused, since the chain would otherwise run 5, 3, 5 without end.
        if (target->IsDescendantOf(index)) return VM_Error("Creating a cycle in the parent relation.");
    }
    Object_SetParent(object, parent);
    Object_BuildEventLists();
}

BUILTIN(F_ObjectAdd) { RValue_SetReal(result, Object_AddInternal()); }

BUILTIN(F_ObjectDelete)
{
    const int32_t index = Arg_GetInt32(args, 0);
    // The answer starts as 0 and becomes 1 only after the delete, so the error exit leaves a
    // defined result.
    RValue_SetReal(result, 0);
    if (!Object_Exists(index)) return VM_Error("Trying to delete non-existing object.");
    Object_Delete(index);
    RValue_SetReal(result, 1);
}

// A handler's clear changes nothing, so only the lists are rebuilt.
BUILTIN(F_ObjectEventClear)
{
    CObject* object = ObjectArg(args);
    if (object && object->FindOwnEvent(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2))) Object_BuildEventLists();
}

// Only logs: the four arguments are not read and the result is not written.
BUILTIN(F_ObjectEventAdd) { g_ReleaseLog->Output("object_event_add :: deprecated function\n"); }

BUILTIN(F_RoomExists) { RValue_SetReal(result, Room_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_RoomGetName) { RValue_SetString(result, Room_GetName(Arg_GetInt32(args, 0))); }
BUILTIN(F_RoomSetWidth)
{
    if (CRoom* room = RoomArg(args)) room->width = Arg_GetInt32(args, 1);
}
BUILTIN(F_RoomSetHeight)
{
    if (CRoom* room = RoomArg(args)) room->height = Arg_GetInt32(args, 1);
}
BUILTIN(F_RoomSetCaption)
{
    CRoom* room = RoomArg(args);
    if (!room) return;
    // The room owns its caption. The new text is copied before the old one is released, so the
    // order holds even if the argument pointed at the old caption.
    char* caption = String_Duplicate(Arg_GetString(args, 1));
    MEM_FREE(room->caption);
    room->caption = caption;
}
BUILTIN(F_RoomSetPersistent)
{
    if (CRoom* room = RoomArg(args)) room->persistent = Arg_GetBool(args, 1);
}
BUILTIN(F_RoomSetBackgroundColour)
{
    CRoom* room = RoomArg(args);
    if (!room) return;
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
    room->colour = uint32_t(Arg_GetInt32(args, 1));
    room->showColour = Arg_GetBool(args, 2);
}
BUILTIN(F_RoomSetViewEnabled)
{
    if (CRoom* room = RoomArg(args)) room->viewsEnabled = Arg_GetBool(args, 1);
}
// Arguments 0 and 1 pick the view; 2 to 6 are visibility, x, y, width and height, stored as given.
BUILTIN(F_RoomSetViewport)
{
    RoomView* view = ViewArg(args);
    if (!view) return;
    view->visible = Arg_GetBool(args, 2);
    view->xport = Arg_GetInt32(args, 3);
    view->yport = Arg_GetInt32(args, 4);
    view->wport = Arg_GetInt32(args, 5);
    view->hport = Arg_GetInt32(args, 6);
}
BUILTIN(F_RoomGetViewport)
{
    const RoomView* view = ViewArg(args);
    // Same order as arguments 2 to 6 of the setter, so element 0 is visibility and element 4 the
    // height. A missing view still yields five zeros, not an error.
    const double values[5] = {view && view->visible ? 1.0 : 0.0, view ? double(view->xport) : 0.0,
                              view ? double(view->yport) : 0.0, view ? double(view->wport) : 0.0,
                              view ? double(view->hport) : 0.0};
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = g_CurrentArrayOwner;
    // The old value has to be released before it is overwritten, or its reference would be lost.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = array;
    result->kind = KIND_ARRAY;
    // The array already belongs to the result at this point, so a failed grow leaves the script an
    // array without these values and nothing to clean up here.
    if (!Array_Grow(array, 5)) return;
    for (int i = 0; i < 5; ++i) array->items[i] = RValue_Real(values[i]);
}
BUILTIN(F_RoomGetCamera)
{
    const RoomView* view = ViewArg(args);
    RValue_SetReal(result, view ? view->camera : -1);
}
BUILTIN(F_RoomSetCamera)
{
    if (RoomView* view = ViewArg(args)) view->camera = Arg_GetInt32(args, 2);
}
BUILTIN(F_RoomAdd) { RValue_SetReal(result, Room_Add()); }
BUILTIN(F_RoomDuplicate) { RValue_SetReal(result, Room_Duplicate(Arg_GetInt32(args, 0))); }
BUILTIN(F_RoomAssign)
{
    if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) VM_Error("Error assigning a room.");
}
BUILTIN(F_RoomInstanceAdd)
{
    CRoom* room = RoomArg(args);
    // Positions are narrowed to float, so whole numbers beyond 16777216 may be rounded. Without a
    // room the answer is -1 and no record is added.
    RValue_SetReal(result, room ? Room_AddInstanceRecord(room, float(Arg_GetReal(args, 1)), float(Arg_GetReal(args, 2)),
                                                         Arg_GetInt32(args, 3))
                                : -1);
}
// The room's instance records stay: clearing them is not asked of this call.
BUILTIN(F_RoomInstanceClear) {}

// The number is the argument count. The handlers do not check argc themselves, so it must cover
// the highest index they read: room_set_viewport reads up to argument 6 and therefore has 7. Both
// spellings of the background colour call share one handler.
static const BuiltinFunctionRow kObjectRoomRows[] = {
    {"object_exists", 1, F_ObjectExists},
    {"object_get_name", 1, F_ObjectGetName},
    {"object_get_sprite", 1, F_ObjectGetSprite},
    {"object_get_solid", 1, F_ObjectGetSolid},
    {"object_get_visible", 1, F_ObjectGetVisible},
    {"object_get_persistent", 1, F_ObjectGetPersistent},
    {"object_get_mask", 1, F_ObjectGetMask},
    {"object_get_parent", 1, F_ObjectGetParent},
    {"object_get_physics", 1, F_ObjectGetPhysics},
    {"object_is_ancestor", 2, F_ObjectIsAncestor},
    {"object_set_sprite", 2, F_ObjectSetSprite},
    {"object_set_solid", 2, F_ObjectSetSolid},
    {"object_set_visible", 2, F_ObjectSetVisible},
    {"object_set_persistent", 2, F_ObjectSetPersistent},
    {"object_set_mask", 2, F_ObjectSetMask},
    {"object_set_parent", 2, F_ObjectSetParent},
    {"object_add", 0, F_ObjectAdd},
    {"object_delete", 1, F_ObjectDelete},
    {"object_event_clear", 3, F_ObjectEventClear},
    {"object_event_add", 4, F_ObjectEventAdd},
    {"room_exists", 1, F_RoomExists},
    {"room_get_name", 1, F_RoomGetName},
    {"room_set_width", 2, F_RoomSetWidth},
    {"room_set_height", 2, F_RoomSetHeight},
    {"room_set_caption", 2, F_RoomSetCaption},
    {"room_set_persistent", 2, F_RoomSetPersistent},
    {"room_set_background_color", 3, F_RoomSetBackgroundColour},
    {"room_set_background_colour", 3, F_RoomSetBackgroundColour},
    {"room_set_viewport", 7, F_RoomSetViewport, BuiltinWhen::NewFormat},
    {"room_get_viewport", 2, F_RoomGetViewport, BuiltinWhen::NewFormat},
    {"room_set_view_enabled", 2, F_RoomSetViewEnabled},
    {"room_add", 0, F_RoomAdd},
    {"room_duplicate", 1, F_RoomDuplicate},
    {"room_assign", 2, F_RoomAssign},
    {"room_instance_add", 4, F_RoomInstanceAdd},
    {"room_instance_clear", 1, F_RoomInstanceClear},
    {"room_get_camera", 2, F_RoomGetCamera, BuiltinWhen::NewFormat},
    {"room_set_camera", 3, F_RoomSetCamera, BuiltinWhen::NewFormat},
};

void ObjectRoom_AddRows() { Function_AddTable(kObjectRoomRows); }
