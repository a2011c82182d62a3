/*
 * Lets the collector see into a data structure: marking the proxy walks the container's values and
 * marks them in turn, while the two release paths drop the proxy's own variables and then the
 * proxy. The walk casts the container by dsKind, so the two fields must agree. The container is
 * only borrowed here and is not freed with the proxy.
 */
#include "runner/Support/DS_GCProxy.h"

#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* container)
    : QBObjectBase(0, KIND_UNSET), dsKind(kind), container(container)
{
    GCObject_Enter(this);
    // The constructor's parameter hides the member of the same name, so this-> is needed to set
    // the object's kind rather than the argument.
    this->kind = OBJECT_KIND_CONTAINER;
    ObjectContainer_Add(this);
}

bool DS_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount)
{
    // A false answer ends the walk here, so a structure that holds itself through its contents is
    // not walked without end.
    if (!QBObjectBase::Mark(bitmap, bitCount)) return false;
    auto mark = [](RValue* value, void*) { GC_MarkValue(value); };
    if (dsKind == DS_KIND_MAP) {
        // Other threads add to maps (under the lock) while the main thread marks.
        ScopedLock lock(DsMutex());
        VisitValues(mark, nullptr);
    } else {
        VisitValues(mark, nullptr);
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    // The variables go first, while the object is still whole. Nothing may touch the proxy after
    // the delete, and it must have come from new.
    FreeVariables(keepMap, nullptr);
    delete this;
}

void DS_GCProxy::FreeFromCollector(bool keepMap, GCDeferredLists* deferred)
{
    FreeVariables(keepMap, deferred);
    delete this;
}

void DS_GCProxy::VisitValues(void (*visit)(RValue* value, void* user), void* user)
{
    if (!container) return;
    switch (dsKind) {
    case DS_KIND_MAP: {
        auto* map = static_cast<CDS_Map*>(container);
        // The next node is looked up after both visits, so visit must not remove the current one.
        for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
            visit(&n->entry.key, user);
            visit(&n->entry.value, user);
        }
        break;
    }
    case DS_KIND_LIST: {
        auto* list = static_cast<CDS_List*>(container);
        for (int32_t i = 0; i < list->count; ++i) visit(&list->items[i], user);
        break;
    }
    case DS_KIND_STACK: {
        auto* stack = static_cast<CDS_Stack*>(container);
        for (int32_t i = 0; i < stack->count; ++i) visit(&stack->items[i], user);
        break;
    }
    case DS_KIND_QUEUE: {
        auto* queue = static_cast<CDS_Queue*>(container);
        for (int32_t i = 0; i < queue->capacity; ++i) visit(&queue->items[i], user);
        break;
    }
    case DS_KIND_GRID: {
        auto* grid = static_cast<CDS_Grid*>(container);
        // The size cannot replace this test: with width and height both -1 the product is 1,
        // though there are no cells.
        if (!grid->cells) break;
        int64_t cells = static_cast<int64_t>(grid->width) * grid->height;
        for (int64_t i = 0; i < cells; ++i) visit(&grid->cells[i], user);
        break;
    }
    case DS_KIND_PRIORITY: {
        auto* pq = static_cast<CDS_Priority*>(container);
        for (int32_t i = 0; i < pq->valueCapacity; ++i) visit(&pq->values[i], user);
        for (int32_t i = 0; i < pq->priorityCapacity; ++i) visit(&pq->priorities[i], user);
        break;
    }
    default: break;
    }
}
