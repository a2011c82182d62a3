#include "runner/Code/GCAlloc.h"

#include "runner/Code/GC.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"

void GCObject_Enter(QBObjectBase* object)
{
    object->tableSlot = ObjectTable_Add(object);
    object->creationEpoch = GC_GetEpoch();
}

QBObjectBase* GCObject_Alloc(uint32_t slotCount, uint32_t initKind, int32_t kind, bool withFlatSlots)
{
    QBObjectBase* object = new QBObjectBase(slotCount, initKind);
    object->kind = kind;
    if (withFlatSlots && slotCount > 0) {
        // Cleared and stamped whatever the init kind: a cell left holding stale bytes could
        // pass for a value that needs releasing.
        object->slots = static_cast<RValue*>(MEM_ALLOC(static_cast<size_t>(slotCount) * sizeof(RValue)));
        for (uint32_t i = 0; i < slotCount; ++i) object->slots[i].kind = initKind;
        object->slotCapacity = slotCount;
    }
    GCObject_Enter(object);
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    return object;
}

void GCDeferredLists_AddRelease(GCDeferredLists* lists, RValue* cell, bool returnCell)
{
    if (lists->releaseCount == lists->releaseCapacity) {
        int32_t grown = lists->releaseCapacity ? lists->releaseCapacity * 2 : 16;
        lists->releases = static_cast<GCDeferredRelease*>(
            MEM_REALLOC(lists->releases, static_cast<size_t>(grown) * sizeof(GCDeferredRelease)));
        lists->releaseCapacity = grown;
    }
    lists->releases[lists->releaseCount++] = {cell, static_cast<uint8_t>(returnCell ? 1 : 0)};
}
