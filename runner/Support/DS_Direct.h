#pragma once
// How the rest of the engine and compiled scripts make and fill maps, lists and grids without
// a built-in call: result maps of asynchronous events (built on any thread, under "DsMutex"),
// the "Checked" helpers that go through the built-ins' routines so their checks and messages
// apply, and the grid accessors of the grid[# x, y] syntax.
#include <cstdint>
#include <initializer_list>

#include "runner/Code/RValue.h"

class CDS_Map;
struct DsMapKey;

// A pair's key: a text, or a key made once (DS_Map.h), which spares hashing it each time.
struct DsMapPairKey {
    DsMapPairKey(const char* keyText) : text(keyText) {}
    DsMapPairKey(const DsMapKey& key);
    const char* text;
    const DsMapKey* made = nullptr;
};

// A string key with the string value text, or the number when text is null. With a record
// the value is that string instead, and the map takes over the caller's reference to it (large
// texts handed over without a copy).
struct DsMapPair {
    DsMapPairKey key;
    double number;
    const char* text;
    RefCountedString* record = nullptr;
};

// Builds a 256-bucket map outside the table (a repeated key keeps its first value; a null key
// is skipped), then takes the lowest free map slot and stores the map under one hold of
// "DsMutex", so no other thread is handed the same index. Any thread.
int32_t DsMap_CreateWithPairs(int32_t count, const DsMapPair* pairs);
// The same map, not yet stored: the caller stores it under "DsMutex" (DsMap_Store, or a hold of
// its own).
CDS_Map* DsMap_BuildWithPairs(int32_t count, const DsMapPair* pairs);
inline int32_t DsMap_CreateWithPairs(std::initializer_list<DsMapPair> pairs)
{
    return DsMap_CreateWithPairs(static_cast<int32_t>(pairs.size()), pairs.begin());
}

// Look the map up under "DsMutex", then add outside it (main thread). False for a null key or
// a missing map; true otherwise, also when the key was present and nothing was added.
bool DsMap_AddBool(int32_t index, const char* key, bool value);
bool DsMap_AddReal(int32_t index, const char* key, double value);

// Hold "DsMutex" for the whole insert; any thread. The answer is whether the key was added; a
// null key or a missing map adds nothing and answers false. A null text stores a string
// without text.
bool DsMap_AddStringLocked(int32_t index, const char* key, const char* value);
bool DsMap_AddRealLocked(int32_t index, const char* key, double value);
bool DsMap_AddInt64Locked(int32_t index, const char* key, int64_t value);

// Through the routines of ds_map_add, ds_map_add_list, ds_map_clear, ds_map_create and
// ds_map_destroy: a bad index raises "Data structure with index does not exist.". The adders
// answer whether the key was added (false for a null key, which adds nothing). The int form
// stores a number, the int64 form a value of kind int64.
bool DsMap_AddRealChecked(int32_t index, const char* key, double value);
bool DsMap_AddIntChecked(int32_t index, const char* key, int32_t value);
bool DsMap_AddInt64Checked(int32_t index, const char* key, int64_t value);
bool DsMap_AddStringChecked(int32_t index, const char* key, const char* value);
// The value is the list index, marked as a nested list.
bool DsMap_AddListChecked(int32_t index, const char* key, int32_t list);
void DsMap_ClearChecked(int32_t index);
int32_t DsMap_Create();
void DsMap_Destroy(int32_t index);

// Through ds_list_create and ds_list_clear.
int32_t DsList_Create();
void DsList_ClearChecked(int32_t index);
// Appends a value of kind int64; a bad index raises the bad-index error.
void DsList_AddInt64(int32_t index, int64_t value);
// Under "DsMutex": appends the map index as a number and marks it as a nested map.
void DsList_AddMarkedMap(int32_t list, int32_t map);

int32_t DsGrid_Create(int32_t width, int32_t height);

// The grid accessors. Checked: a bad grid index raises the bad-index error; coordinates
// outside the grid log "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n"
// (writing, for the setter); the get result is then undefined and the setter stores nothing.
// Unchecked (release mode): the same tests without any error or console line, so nothing is
// ever read or written outside a grid.
void DsGrid_GetChecked(RValue* out, int32_t index, int32_t x, int32_t y);
void DsGrid_GetUnchecked(RValue* out, int32_t index, int32_t x, int32_t y);
// Answers whether the value was stored.
bool DsGrid_SetChecked(int32_t index, int32_t x, int32_t y, const RValue* value);
bool DsGrid_SetUnchecked(int32_t index, int32_t x, int32_t y, const RValue* value);
// The checked or unchecked form as the checks switch says (DsGrid_SelectAccessors sets it).
void DsGrid_Get(RValue* out, int32_t index, int32_t x, int32_t y);
void DsGrid_Set(int32_t index, int32_t x, int32_t y, const RValue* value);

// The work of ds_map_create, ds_map_destroy, ds_map_clear, ds_map_add, ds_map_add_list,
// ds_list_create and ds_list_clear on their argument arrays, with their checks and messages:
// their routines and the "Checked" helpers above share it.
void DsMap_RunCreate(RValue* result, int argc, RValue* args);
void DsMap_RunDestroy(RValue* result, int argc, RValue* args);
void DsMap_RunClear(RValue* result, int argc, RValue* args);
void DsMap_RunAdd(RValue* result, int argc, RValue* args);
void DsMap_RunAddList(RValue* result, int argc, RValue* args);
void DsList_RunCreate(RValue* result, int argc, RValue* args);
void DsList_RunClear(RValue* result, int argc, RValue* args);
// ds_list_mark_as_list / ds_list_mark_as_map (args: list, position) with that mark.
void DsList_RunMarkAs(RValue* result, RValue* args, uint32_t mark);
