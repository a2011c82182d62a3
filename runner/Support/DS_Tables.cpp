/*
 * Hands out, looks up and destroys data structures by index, with one table per kind built from
 * the same template. A container enters through Add and leaves through DeleteAt, which deletes it
 * and then lowers firstFree if needed, so its index can be given out again. Destroying a map or
 * list may lead to others through marked values; the inDestroyPass flag stops that walk from
 * returning to one already being taken apart. The map functions and both destroy functions take
 * the mutex themselves.
 */
#include "runner/Support/DS_Tables.h"

#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"

DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Grid> g_DsGrids;
DsTable<CDS_Priority> g_DsPriorities;
int32_t async_load = -1;

// With slots 0 to 2 in use and slot 1 emptied, firstFree is 1 and the search returns 1. If it is
// then filled, firstFree stays 1 and the next search steps over it to index 3.
template <class T>
int32_t DsTable<T>::NewIndex()
{
    // The slot handed out may stay empty for a while, so the next search starts at it.
    for (int32_t i = firstFree; i < count; ++i)
        if (!slots[i]) {
            firstFree = i;
            return i;
        }
    firstFree = count;
    if (count >= capacity) {
        void* block = slots;
        MemoryManager::SetLength(&block, static_cast<size_t>(count + 16) * sizeof(T*), __FILE__, __LINE__);
        slots = static_cast<T**>(block);
        // New slots must be null, since a null pointer is what marks a slot as empty.
        for (int32_t i = count; i < count + 16; ++i) slots[i] = nullptr;
        capacity = count + 16;
    }
    return count++;
}

template <class T>
int32_t DsTable<T>::Add(T* container)
{
    int32_t index = NewIndex();
    slots[index] = container;
    return index;
}

template <class T>
int32_t DsTable<T>::CountLive() const
{
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i)
        if (slots[i]) ++live;
    return live;
}

template <class T>
void DsTable<T>::Release()
{
    // Frees just the pointer array, so the containers must have been deleted before.
    MEM_FREE(slots);
    slots = nullptr;
    count = 0;
    capacity = 0;
    firstFree = 0;
}

// The member templates are defined in this source file, so a kind used elsewhere needs its
// instantiation here.
template struct DsTable<CDS_Map>;
template struct DsTable<CDS_List>;
template struct DsTable<CDS_Stack>;
template struct DsTable<CDS_Queue>;
template struct DsTable<CDS_Grid>;
template struct DsTable<CDS_Priority>;

int32_t DsList_NewIndex() { return g_DsLists.NewIndex(); }

int32_t DsMap_Store(CDS_Map* map)
{
    // One hold covers both finding the slot and filling it, so no other thread can be given the
    // same index in between.
    ScopedLock lock(DsMutex());
    return g_DsMaps.Add(map);
}

CDS_Map* DsMap_Get(int32_t index)
{
    ScopedLock lock(DsMutex());
    return g_DsMaps.Get(index);
}

CDS_List* DsList_Get(int32_t index)
{
    CDS_List* list = g_DsLists.Get(index);
    if (!list) VM_Error("Data structure with index does not exist.");
    return list;
}

namespace {
// The array may move when the table grows, so the pointer should not be kept across an addition.
// The count includes empty slots, and slotCount may be null.
template <class T>
T** TableOf(DsTable<T>& table, int32_t* slotCount)
{
    if (slotCount) *slotCount = table.count;
    return table.slots;
}

template <class T>
int32_t LiveOf(const DsTable<T>& table, int32_t* slotCount)
{
    if (slotCount) *slotCount = table.count;
    return table.CountLive();
}

// Deletes the container and empties its slot.
template <class T>
void DeleteAt(DsTable<T>& table, int32_t index)
{
    // The slot still holds the pointer while the destructor runs, which is why maps and lists set
    // their flag first. An empty slot is harmless here, as deleting null does nothing.
    delete table.slots[index];
    table.Empty(index);
}

// The index a marked value names. Only numeric values name a structure: converting anything
// else could raise an error half-way through a clear.
bool MarkedIndex(const RValue* v, int32_t* index)
{
    switch (RValue_GetKind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: *index = Double_ToInt32(v->val); return true;
    case KIND_INT32: *index = v->v32; return true;
    // Only the low 32 bits are kept.
    case KIND_INT64: *index = static_cast<int32_t>(v->v64); return true;
    default: return false;
    }
}
}  // namespace

CDS_Grid** DsGrid_GetTable(int32_t* slotCount) { return TableOf(g_DsGrids, slotCount); }
CDS_Priority** DsPriority_GetTable(int32_t* slotCount) { return TableOf(g_DsPriorities, slotCount); }
CDS_Queue** DsQueue_GetTable(int32_t* slotCount) { return TableOf(g_DsQueues, slotCount); }
CDS_Stack** DsStack_GetTable(int32_t* slotCount) { return TableOf(g_DsStacks, slotCount); }

int32_t DsList_CountLive(int32_t* slotCount) { return LiveOf(g_DsLists, slotCount); }
int32_t DsMap_CountLive(int32_t* slotCount) { return LiveOf(g_DsMaps, slotCount); }
int32_t DsStack_CountLive(int32_t* slotCount) { return LiveOf(g_DsStacks, slotCount); }
int32_t DsQueue_CountLive(int32_t* slotCount) { return LiveOf(g_DsQueues, slotCount); }
int32_t DsGrid_CountLive(int32_t* slotCount) { return LiveOf(g_DsGrids, slotCount); }
int32_t DsPriority_CountLive(int32_t* slotCount) { return LiveOf(g_DsPriorities, slotCount); }

bool DsMap_DestroyIndex(int32_t index)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) return false;
    // Held through the destructor's clear: a mark leading back here is skipped.
    map->inDestroyPass = true;
    DeleteAt(g_DsMaps, index);
    return true;
}

bool DsList_DestroyIndex(int32_t index)
{
    ScopedLock lock(DsMutex());
    CDS_List* list = g_DsLists.Get(index);
    if (!list) return false;
    list->inDestroyPass = true;
    DeleteAt(g_DsLists, index);
    return true;
}

void DS_DestroyNested(const RValue* value)
{
    uint32_t marks = value->kind & DS_MARKS;
    int32_t index;
    if (!marks || !MarkedIndex(value, &index)) return;
    // The map mark is tested first, so a value with both marks counts as a map.
    if (marks & DS_MARK_MAP) {
        CDS_Map* map = g_DsMaps.Get(index);
        // If map 3 holds list 5 and list 5 names map 3 again, the flag on map 3 ends the walk
        // here.
        if (map && !map->inDestroyPass) DsMap_DestroyIndex(index);
    } else {
        CDS_List* list = g_DsLists.Get(index);
        if (list && !list->inDestroyPass) DsList_DestroyIndex(index);
    }
}

void DS_FreeAll()
{
    // The destroy functions below lock again on the same thread, so the mutex has to allow nested
    // holds.
    ScopedLock lock(DsMutex());
    for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyIndex(i);
    // Lists already destroyed along with a map have empty slots by now and are passed over.
    for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyIndex(i);
    for (int32_t i = 0; i < g_DsStacks.count; ++i) DeleteAt(g_DsStacks, i);
    for (int32_t i = 0; i < g_DsQueues.count; ++i) DeleteAt(g_DsQueues, i);
    // A grid's destructor empties it and lets go of its proxy.
    for (int32_t i = 0; i < g_DsGrids.count; ++i) DeleteAt(g_DsGrids, i);
    for (int32_t i = 0; i < g_DsPriorities.count; ++i) DeleteAt(g_DsPriorities, i);
    // Storage goes last, because destroying a map or list can still look up indexes in both
    // tables.
    g_DsMaps.Release();
    g_DsLists.Release();
    g_DsStacks.Release();
    g_DsQueues.Release();
    g_DsGrids.Release();
    g_DsPriorities.Release();
    async_load = -1;
}
