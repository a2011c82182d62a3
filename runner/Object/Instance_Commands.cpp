/*
 * Destroys an instance by running its Destroy and CleanUp events before flagging it destroyed, so
 * both still find it unflagged.
 */
#include "runner/Object/Instance_Commands.h"

#include "runner/Base/CurrentRoom.h"
#include "runner/Code/ScriptError.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Events.h"

void Command_DestroyInstance(CInstance* instance)
{
    if (!instance || instance->kind != OBJECT_KIND_INSTANCE) {
        VM_Error("not an instance");
        return;
    }
    if (instance->instanceFlags & INSTANCE_BEING_DESTROYED) return;
    // Set before the events run: a second destroy call from inside them returns at once.
    instance->instanceFlags |= INSTANCE_BEING_DESTROYED;
    Event_Perform(instance, instance, EVENT_DESTROY, 0);
    Event_Perform(instance, instance, EVENT_CLEANUP, 0);
    instance->instanceFlags |= INSTANCE_DESTROYED;
    ++g_RoomDestroyedCount;
}
