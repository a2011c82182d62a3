#pragma once
// No collection runs in the benchmarks of game code: the arrays a pass dropped (no value holds
// them any more) are deleted before the next pass, so every pass starts from the same heap, as
// after a game's collection.
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"

inline void DeleteDroppedArrays()
{
    for (uint32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        QBObjectBase* object = g_ObjectTable.slots[i];
        if (object && object->kind == OBJECT_KIND_ARRAY && static_cast<RefDynamicArrayOfRValue*>(object)->refCount <= 0)
            delete object;
    }
}
