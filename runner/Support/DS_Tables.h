#pragma once
// Scripts name data structures by small integers: one table per kind turns an index into the
// container. Slots are reused lowest index first. The map table is read and changed only under
// "DsMutex" (DS_Common.h): other threads add maps to it.
#include <cstdint>

#include "runner/Code/RValue.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

template <class T>
struct DsTable {
    T** slots = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // No slot below this is empty, so the search for the lowest one starts here. Every change
    // that empties a slot goes through Empty, which lowers it.
    int32_t firstFree = 0;

    // Null for an index outside 0 .. count - 1 and for an empty slot.
    T* Get(int32_t index) const { return index >= 0 && index < count ? slots[index] : nullptr; }
    // The lowest empty slot, else a new one at the end (the storage grows by 16 slots).
    int32_t NewIndex();
    // Stores the container in the lowest empty slot; answers its index.
    int32_t Add(T* container);
    int32_t CountLive() const;
    // Empties the slot (the container is the caller's to delete).
    void Empty(int32_t index)
    {
        slots[index] = nullptr;
        if (index < firstFree) firstFree = index;
    }
    // Shutdown: the slot storage goes; the table starts empty again.
    void Release();
};

extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_Grid> g_DsGrids;
extern DsTable<CDS_Priority> g_DsPriorities;

// The lowest free slot, which stays empty: another thread may be handed the same index until
// something is stored.
int32_t DsList_NewIndex();

// Stores the map in the lowest free slot under one hold of "DsMutex"; answers its index.
int32_t DsMap_Store(CDS_Map* map);

// The map at index, or null for an index outside the table or an empty slot; reads the table
// under "DsMutex".
CDS_Map* DsMap_Get(int32_t index);
// The list at index; an index outside the table or an empty slot raises "Data structure with
// index does not exist." (null while errors are suppressed).
CDS_List* DsList_Get(int32_t index);

// The pointer arrays, for the debugger's views and the shutdown walk.
CDS_Grid** DsGrid_GetTable(int32_t* slotCount);
CDS_Priority** DsPriority_GetTable(int32_t* slotCount);
CDS_Queue** DsQueue_GetTable(int32_t* slotCount);
CDS_Stack** DsStack_GetTable(int32_t* slotCount);

// Live slots; slotCount receives the table's slot count.
int32_t DsList_CountLive(int32_t* slotCount);
int32_t DsMap_CountLive(int32_t* slotCount);
int32_t DsStack_CountLive(int32_t* slotCount);
int32_t DsQueue_CountLive(int32_t* slotCount);
int32_t DsGrid_CountLive(int32_t* slotCount);
int32_t DsPriority_CountLive(int32_t* slotCount);

// Destroys the map or list at index (nested structures first) and empties its slot under
// "DsMutex"; false when the slot is empty or outside the table.
bool DsMap_DestroyIndex(int32_t index);
bool DsList_DestroyIndex(int32_t index);

// Destroys the list or map that a marked value names, unless the slot is empty or the
// structure is already being cleared or destroyed further up (a mark leading back into the
// structures being taken apart). Unmarked values are ignored.
void DS_DestroyNested(const RValue* value);

// The index of the map handed to the asynchronous event being run; -1 when none. Kept here
// until the asynchronous-event queue takes it over.
extern int32_t async_load;

// Shutdown, under "DsMutex": every map, list, stack, queue, grid and priority queue is
// destroyed, the tables' storage freed and async_load set to -1.
void DS_FreeAll();
