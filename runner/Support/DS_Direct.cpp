/*
 * Lets engine code work on maps, lists and grids directly, and holds the built-in routines it
 * shares with scripts. The Checked map and list functions pack their arguments into DsArgs and go
 * through Call, which runs a routine such as DsMap_RunAdd under its built-in name; the routine
 * takes DsMutex and raises an error for a bad index. The Locked adders take the mutex themselves
 * and answer false instead. Grid access skips Call and goes to g_DsGrids, with g_DsChecks choosing
 * between the reporting and the silent forms.
 */
#include "runner/Support/DS_Direct.h"

#include "runner/Code/RefString.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Args.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"

namespace {
// An argument array for a built-in routine, released however the call ends.
struct DsArgs {
    // Room for index, key and value, the longest argument list built here; the appending methods
    // do not check for more.
    RValue v[3];
    int count = 0;
    DsArgs() = default;
    DsArgs(const DsArgs&) = delete;
    DsArgs& operator=(const DsArgs&) = delete;
    ~DsArgs()
    {
        // Only the first count slots were filled, so only those are released.
        for (int i = 0; i < count; ++i) RValue_Free(&v[i]);
    }
    DsArgs& Real(double x)
    {
        v[count++] = RValue_Real(x);
        return *this;
    }
    DsArgs& Text(const char* text)
    {
        RValue_InitString(&v[count++], text);
        return *this;
    }
    DsArgs& Plain(const RValue& value)
    {
        // Takes the value over as plain bytes, with no new reference: the destructor releases it,
        // so the caller must not.
        v[count++] = value;
        return *this;
    }
};

// Runs the routine as the built-in of that name (argument errors name it) and answers its
// result as a number.
double Call(void (*routine)(RValue*, int, RValue*), const char* name, DsArgs& args)
{
    // The destructor restores the outer built-in's name and frees the result even when an error
    // leaves the routine by an exception.
    struct Scope {
        const char* savedName = g_CurrentBuiltinName;
        RValue result = RValue_Undefined();
        ~Scope()
        {
            g_CurrentBuiltinName = savedName;
            RValue_Free(&result);
        }
    } scope;
    g_CurrentBuiltinName = name;
    routine(&scope.result, args.count, args.v);
    // A routine that set no result, as after a bad index with errors suppressed, counts as 0.
    return RValue_GetKind(&scope.result) == KIND_UNDEFINED ? 0 : RValue_ToReal(&scope.result);
}

// The value stays the caller's to release. The key is built before the lock is taken and freed
// after it, so the mutex covers only the lookup and the add.
bool AddLocked(int32_t index, const char* key, const RValue& value)
{
    if (!key) return false;
    RValue k;
    RValue_InitString(&k, key);
    bool added = false;
    {
        ScopedLock lock(DsMutex());
        if (CDS_Map* map = g_DsMaps.Get(index)) added = map->Add(&k, &value);
    }
    RValue_Free(&k);
    return added;
}

// True means only that the map exists: the answer of Add is dropped here, while AddLocked passes
// it on.
bool AddUnlocked(int32_t index, const char* key, const RValue& value)
{
    if (!key) return false;
    CDS_Map* map = DsMap_Get(index);
    if (!map) return false;
    RValue k;
    RValue_InitString(&k, key);
    map->Add(&k, &value);
    RValue_Free(&k);
    return true;
}

// Owns the value from the call on: a null key releases it at once, otherwise DsArgs does so after
// the routine has run.
bool AddChecked(int32_t index, const char* key, const RValue& value)
{
    if (!key) {
        RValue v = value;
        RValue_Free(&v);
        return false;
    }
    DsArgs args;
    // The order must match the routine's args[0], args[1] and args[2].
    args.Real(index).Text(key).Plain(value);
    return Call(DsMap_RunAdd, "ds_map_add", args) != 0;
}
}  // namespace

void DsMap_RunCreate(RValue* result, int argc, RValue* args)
{
    ScopedLock lock(DsMutex());
    const int32_t buckets = argc >= 1 ? Arg_GetInt32(args, 0) : CDS_Map::kDefaultBuckets;
    RValue_SetReal(result, g_DsMaps.Add(new CDS_Map(buckets)));
}

void DsMap_RunDestroy(RValue*, int, RValue* args)
{
    ScopedLock lock(DsMutex());
    const int32_t index = Arg_GetInt32(args, 0);
    // An empty slot inside the table is ignored; only an index outside it is an error.
    if (index < 0 || index >= g_DsMaps.count) {
        // With a table count of 8, indexes 0 to 7 go on to DsMap_DestroyIndex, while -1 and 8 end
        // here.
        Ds_RaiseBadIndex();
        return;
    }
    DsMap_DestroyIndex(index);
}

void DsMap_RunClear(RValue*, int, RValue* args)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Clear();
}

void DsMap_RunAdd(RValue* result, int, RValue* args)
{
    ScopedLock lock(DsMutex());
    // With errors suppressed a bad index leaves the result unset, which Call turns into 0.
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) RValue_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

void DsMap_RunAddList(RValue* result, int, RValue* args)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue marked;
    // List 5 is stored as the number 5 with DS_MARK_LIST in its kind word. The lock is held from
    // this check to the add, so another thread that takes DsMutex cannot destroy the list in
    // between.
    if (!Ds_MarkedIndexValue(&args[2], g_DsLists, DS_MARK_LIST, &marked)) {
        VM_Error("Invalid list index for value");
        return;
    }
    RValue_SetReal(result, map->Add(&args[1], &marked) ? 1 : 0);
}

void DsList_RunCreate(RValue* result, int, RValue*)
{
    ScopedLock lock(DsMutex());
    RValue_SetReal(result, g_DsLists.Add(new CDS_List));
}

void DsList_RunClear(RValue*, int, RValue* args)
{
    ScopedLock lock(DsMutex());
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Clear();
}

// A bad list index answers -1 like a position outside the list, without an error.
void DsList_RunMarkAs(RValue* result, RValue* args, uint32_t mark)
{
    CDS_List* list = g_DsLists.Get(Arg_GetInt32(args, 0));
    RValue* item = list ? list->GetAt(Arg_GetInt32(args, 1)) : nullptr;
    if (!item) {
        RValue_SetReal(result, -1);
        return;
    }
    // The mark is added to those already there; a value that ends up with both is taken as a map,
    // since bit 31 is tested first.
    item->kind |= mark;
    // The result is the plain number; the mark stays on the stored item only.
    Ds_SetUnmarked(result, item);
}

// Keeps a pointer to the key, which must therefore outlive the pair. A non-null made tells
// DsMap_BuildWithPairs to use the ready key instead of the text.
DsMapPairKey::DsMapPairKey(const DsMapKey& key) : text(key.record->text), made(&key) {}

int32_t DsMap_CreateWithPairs(int32_t count, const DsMapPair* pairs)
{
    // The map is filled first and handed to DsMap_Store only when complete.
    return DsMap_Store(DsMap_BuildWithPairs(count, pairs));
}

CDS_Map* DsMap_BuildWithPairs(int32_t count, const DsMapPair* pairs)
{
    CDS_Map* map = CDS_Map::MakeWithNodes(count);
    for (int32_t i = 0; i < count; ++i) {
        const DsMapPair& pair = pairs[i];
        if (!pair.key.text) {
            // A pair gives up its string record: the branches below pass it to AddStringKey, and a
            // skipped pair must release it here or it would leak.
            if (pair.record) RefCountedString_Release(pair.record);
        } else if (pair.key.made) {
            map->AddStringKey(*pair.key.made, pair.number, pair.text, pair.record);
        } else {
            map->AddStringKey(pair.key.text, pair.number, pair.text, pair.record);
        }
    }
    return map;
}

bool DsMap_AddBool(int32_t index, const char* key, bool value) { return AddUnlocked(index, key, RValue_Bool(value)); }
bool DsMap_AddReal(int32_t index, const char* key, double value) { return AddUnlocked(index, key, RValue_Real(value)); }

bool DsMap_AddStringLocked(int32_t index, const char* key, const char* value)
{
    RValue v;
    RValue_InitString(&v, value);
    bool added = AddLocked(index, key, v);
    // AddLocked has left the string with this function, unlike AddChecked, so it is released here
    // whether or not it was added.
    RValue_Free(&v);
    return added;
}

bool DsMap_AddRealLocked(int32_t index, const char* key, double value)
{
    return AddLocked(index, key, RValue_Real(value));
}
bool DsMap_AddInt64Locked(int32_t index, const char* key, int64_t value)
{
    // Kept as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would
    // turn into 9007199254740992.
    return AddLocked(index, key, RValue_Int64(value));
}

bool DsMap_AddRealChecked(int32_t index, const char* key, double value)
{
    return AddChecked(index, key, RValue_Real(value));
}

bool DsMap_AddIntChecked(int32_t index, const char* key, int32_t value)
{
    // Every 32-bit integer fits a double exactly, so nothing is lost by storing a number.
    return AddChecked(index, key, RValue_Real(value));
}

bool DsMap_AddInt64Checked(int32_t index, const char* key, int64_t value)
{
    return AddChecked(index, key, RValue_Int64(value));
}

bool DsMap_AddStringChecked(int32_t index, const char* key, const char* value)
{
    RValue v;
    RValue_InitString(&v, value);
    // AddChecked takes the value over.
    return AddChecked(index, key, v);
}

bool DsMap_AddListChecked(int32_t index, const char* key, int32_t list)
{
    // The list index holds no reference, so nothing needs releasing on this path, unlike in
    // AddChecked.
    if (!key) return false;
    DsArgs args;
    args.Real(index).Text(key).Real(list);
    return Call(DsMap_RunAddList, "ds_map_add_list", args) != 0;
}

void DsMap_ClearChecked(int32_t index)
{
    DsArgs args;
    args.Real(index);
    Call(DsMap_RunClear, "ds_map_clear", args);
}

int32_t DsMap_Create()
{
    DsArgs args;
    // With no arguments the routine falls back to CDS_Map::kDefaultBuckets.
    return static_cast<int32_t>(Call(DsMap_RunCreate, "ds_map_create", args));
}

void DsMap_Destroy(int32_t index)
{
    DsArgs args;
    args.Real(index);
    Call(DsMap_RunDestroy, "ds_map_destroy", args);
}

int32_t DsList_Create()
{
    DsArgs args;
    return static_cast<int32_t>(Call(DsList_RunCreate, "ds_list_create", args));
}

void DsList_ClearChecked(int32_t index)
{
    DsArgs args;
    args.Real(index);
    Call(DsList_RunClear, "ds_list_clear", args);
}

void DsList_AddInt64(int32_t index, int64_t value)
{
    CDS_List* list = DsList_Get(index);
    // An index without a list is ignored, with no error raised here.
    if (!list) return;
    RValue v = RValue_Int64(value);
    list->Add(&v);
}

void DsList_AddMarkedMap(int32_t index, int32_t map)
{
    // Held over both the add and the mark, so no other thread using the mutex can append in
    // between and make the last position a different item.
    ScopedLock lock(DsMutex());
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    RValue v = RValue_Real(map);
    list->Add(&v);
    DsArgs args;
    // The new item is the last one: with three items after the add, position 2 is marked.
    args.Real(index).Real(list->Size() - 1);
    // The lambda gives DsList_RunMarkAs the signature that Call expects; it captures nothing, so
    // it converts to a plain function pointer.
    Call([](RValue* result, int, RValue* a) { DsList_RunMarkAs(result, a, DS_MARK_MAP); }, "ds_list_mark_as_map", args);
}

int32_t DsGrid_Create(int32_t width, int32_t height) { return g_DsGrids.Add(new CDS_Grid(width, height)); }

void DsGrid_GetChecked(RValue* out, int32_t index, int32_t x, int32_t y)
{
    // Done before any check, so every failure below leaves undefined in out; out must hold a valid
    // value on entry.
    RValue_Free(out);
    *out = RValue_Undefined();
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) {
        VM_Error("Data structure with index does not exist.");
        return;
    }
    const RValue* cell = grid->Cell(x, y);
    if (!cell) {
        // A cell outside the grid is only logged, unlike a bad grid index, which raises an error.
        g_ReleaseLog->Output("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", index, x, y,
                             grid->width, grid->height);
        return;
    }
    RValue_Copy(out, cell);
}

void DsGrid_GetUnchecked(RValue* out, int32_t index, int32_t x, int32_t y)
{
    RValue_Free(out);
    *out = RValue_Undefined();
    CDS_Grid* grid = g_DsGrids.Get(index);
    // A bad index and a cell outside the grid both end as undefined, with neither error nor log
    // line.
    const RValue* cell = grid ? grid->Cell(x, y) : nullptr;
    if (cell) RValue_Copy(out, cell);
}

bool DsGrid_SetChecked(int32_t index, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) {
        VM_Error("Data structure with index does not exist.");
        return false;
    }
    // Cell serves here only as the bounds test; the write itself goes through ApplyAt.
    if (!grid->Cell(x, y)) {
        g_ReleaseLog->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                             grid->width, grid->height);
        return false;
    }
    grid->ApplyAt(index, DS_GRID_SET, x, y, value);
    return true;
}

bool DsGrid_SetUnchecked(int32_t index, int32_t x, int32_t y, const RValue* value)
{
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid || !grid->Cell(x, y)) return false;
    grid->ApplyAt(index, DS_GRID_SET, x, y, value);
    return true;
}

void DsGrid_Get(RValue* out, int32_t index, int32_t x, int32_t y)
{
    // Both forms leave undefined in out on failure; the switch decides only whether the failure is
    // reported.
    if (g_DsChecks) DsGrid_GetChecked(out, index, x, y);
    else DsGrid_GetUnchecked(out, index, x, y);
}

void DsGrid_Set(int32_t index, int32_t x, int32_t y, const RValue* value)
{
    // The success answer of either form is dropped, so callers who need it must call one of them
    // directly.
    if (g_DsChecks) DsGrid_SetChecked(index, x, y, value);
    else DsGrid_SetUnchecked(index, x, y, value);
}
