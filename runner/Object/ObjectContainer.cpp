/*
 * Holds engine objects in a map keyed by the object itself, so that marking the container also
 * pushes them for marking. Adding and removing work on the global container and do nothing while
 * it is null.
 */
#include "runner/Object/ObjectContainer.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/StringHash.h"

GCObjectContainer* g_ObjectContainer = nullptr;

GCObjectContainer::GCObjectContainer() : QBObjectBase(g_DefaultObjectSlotCount, KIND_UNSET)
{
    GCObject_Enter(this);
    kind = OBJECT_KIND_CONTAINER;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    for (auto& element : objects) GC_MarkStackPush(element.value, false);
    return true;
}

void GCObjectContainer::Free(bool keepMap)
{
    // Weak references need no step here: the base destructor run by the delete clears them.
    FreeVariables(keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void ObjectContainer_Add(QBObjectBase* object)
{
    GCObjectContainer* container = g_ObjectContainer;
    if (!container) return;
    container->objects.Insert(object, object);
    // The container may be older than the object it now holds, so the collector has to be told of
    // the new reference.
    GC_WriteBarrier(container, object);
}

void ObjectContainer_Remove(QBObjectBase* object)
{
    GCObjectContainer* container = g_ObjectContainer;
    if (!container) return;
    auto& map = container->objects;
    map.Remove(object);
    const uint32_t used = map.Used();
    if (used * 4 >= map.Size()) return;
    // Leaves some room after shrinking: 15 entries in a map of 64 want 24, rounded up to 32. The
    // smallest size is 8.
    uint32_t want = static_cast<uint32_t>(static_cast<double>(used) * 1.6666666);
    if (want < 8) want = 8;
    want = Math_NextPowerOfTwo(want);
    if (want <= map.Size()) map.Resize(want);
}
