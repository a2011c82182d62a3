/*
 * Keeps emptied objects of a few kinds on per-kind lists for reuse, and finishes the cleanup that
 * a collector thread leaves behind. GCObject_FreeNow puts pooled objects straight on the main
 * lists, while GCObject_FreeQueued puts them on hand-off lists in g_GCHandOff. GC_ProcessFreeLists
 * later merges those into the main lists and drains the deferred releases, but only while the
 * thread is idle. Run_FreePooledObjects deletes pooled objects within a time budget, and
 * GCObject_FreePooled deletes them without one.
 */
#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"

// While an object is pooled, freeNext links forward and outerScope serves as the back link, so the
// head's outerScope is null.
QBObjectBase* g_GCFreeLists[GC_OBJECT_KINDS] = {};

bool GC_IsPooledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_SCRIPTREF ||
           kind == OBJECT_KIND_ACCESSOR;
}

void GCFreeList_Push(QBObjectBase** head, QBObjectBase** tail, QBObjectBase* object)
{
    object->outerScope = nullptr;
    object->freeNext = *head;
    if (*head) (*head)->outerScope = object;
    *head = object;
    // Pushes go to the front, so the first object stays last and the tail is set only once:
    // pushing A, then B gives B, A with tail A.
    if (tail && !*tail) *tail = object;
}

QBObjectBase* GCFreeList_Pop(int32_t kind)
{
    if (kind < 0 || kind >= GC_OBJECT_KINDS) return nullptr;
    QBObjectBase* object = g_GCFreeLists[kind];
    if (!object) return nullptr;
    g_GCFreeLists[kind] = object->freeNext;
    if (object->freeNext) object->freeNext->outerScope = nullptr;
    // Both links are cleared so the object leaves with no pointer into the list.
    object->freeNext = nullptr;
    object->outerScope = nullptr;
    return object;
}

void GCObject_FreeNow(QBObjectBase* object, bool keepMap)
{
    if (object->kind == OBJECT_KIND_SCRIPTREF) {
        ObjectTable_FreeSlot(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    ObjectTable_FreeSlot(object);
    object->generation = 0;
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    if (GC_IsPooledKind(object->kind)) {
        object->Free(keepMap);
        GCFreeList_Push(&g_GCFreeLists[object->kind], nullptr, object);
        return;
    }
    // Every weak reference loses its target before the object is deleted.
    object->ClearWeakRefs();
    object->Free(keepMap);
}

void GCObject_FreeQueued(QBObjectBase* object, bool keepMap, GCDeferredLists* deferred)
{
    // The kind is read before the free, so the choice of list does not depend on what that call
    // leaves in the object.
    int32_t kind = object->kind;
    object->FreeFromCollector(keepMap, deferred);
    if (GC_IsPooledKind(kind)) GCFreeList_Push(&g_GCHandOff.listHead[kind], &g_GCHandOff.listTail[kind], object);
}

void GC_ProcessFreeLists()
{
    if (!GC_ThreadIdle()) return;
    GCHandOff& h = g_GCHandOff;
    for (int kind = 0; kind < GC_OBJECT_KINDS; ++kind) {
        QBObjectBase* head = h.listHead[kind];
        if (!head) continue;
        QBObjectBase* tail = h.listTail[kind];
        // The stored tail makes the merge constant-time: hand-off B, A before main list C becomes
        // B, A, C.
        tail->freeNext = g_GCFreeLists[kind];
        if (g_GCFreeLists[kind]) g_GCFreeLists[kind]->outerScope = tail;
        g_GCFreeLists[kind] = head;
        // The tail must be reset too, since a push sets it only when it is null.
        h.listHead[kind] = h.listTail[kind] = nullptr;
    }

    GCDeferredLists& d = h.deferred;
    for (int32_t i = 0; i < d.arrayDropCount; ++i) {
        RValue dropped = RValue_Undefined();
        dropped.pArray = d.arrayDrops[i];
        dropped.kind = KIND_ARRAY;
        RValue_Free(&dropped);
    }
    d.arrayDropCount = 0;
    for (int32_t i = d.releaseCount; i-- > 0;) {
        RValue* cell = d.releases[i].cell;
        uint32_t k = RValue_GetKind(cell);
        if (k == KIND_ARRAY || k == KIND_STRING)
            RValue_Free(cell);
        else
            g_ReleaseLog->Output("Invalid rval found in decref list\n");
        *cell = RValue_Unset();
        // Returned cells gather in d.cells and are linked to the pool in one batch after the loop.
        if (d.releases[i].returnCell) RValuePool_Free(cell, &d.cells);
    }
    d.releaseCount = 0;
    for (int32_t i = d.arrayCount; i-- > 0;) {
        if (!d.arrays[i])
            g_ReleaseLog->Output("NULL array found in free list\n");
        else
            delete d.arrays[i];
    }
    d.arrayCount = 0;
    RValuePool_LinkBatch(&d.cells);
    h.batchCount = 0;
}

namespace {
void DeleteList(QBObjectBase** head)
{
    while (QBObjectBase* object = *head) {
        *head = object->freeNext;
        delete object;
    }
}
}  // namespace

void GCObject_FreePooled()
{
    for (QBObjectBase*& head : g_GCFreeLists) DeleteList(&head);
}

int64_t Run_FreePooledObjects(int64_t budget)
{
    // The thread's lists are its own until it is idle; the main lists stay with the main
    // thread, but deleting beside a busy thread only fights it for the allocator.
    if (!GC_ThreadIdle()) return budget;
    const int64_t start = Timing_GetMicros();
    int64_t deleted = 0;
    for (QBObjectBase*& head : g_GCFreeLists) {
        while (QBObjectBase* object = head) {
            head = object->freeNext;
            if (head) head->outerScope = nullptr;
            delete object;
            // The clock is read on every eighth deletion, so a run can slightly exceed its budget.
            // The head has already advanced, so the next call resumes there.
            if ((++deleted & 7) == 0 && Timing_GetMicros() - start > budget) return 0;
        }
    }
    int64_t left = budget - (Timing_GetMicros() - start);
    return left > 0 ? left : 0;
}
