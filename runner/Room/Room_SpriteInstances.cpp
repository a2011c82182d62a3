// Instances told that the sprite they show changed its size, origin or box.
#include "runner/Base/CurrentRoom.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Room/Room_Class.h"

void Room_MarkSpriteInstancesDirty(int32_t sprite)
{
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const auto mark = [sprite](CInstance* head) {
        for (CInstance* i = head; i; i = i->roomNext)
            if (i->spriteIndex == sprite) {
                i->instanceFlags |= INSTANCE_BBOX_DIRTY;
                Collision_MarkDirty(i);
            }
    };
    mark(room->activeInstances.head);
    mark(room->inactiveInstances.head);
}
