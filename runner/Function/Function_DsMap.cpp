// The ds_map built-ins. Each holds "DsMutex" for its whole run, so a map that another thread is
// filling for an asynchronous event is never seen half-built.
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Support/DS_Builtins.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_TextForm.h"

namespace {
// The value of ds_map_replace_list / ds_map_replace_map: marks in bits 28 to 31 give way to
// the new one.
RValue Remarked(const RValue* v, uint32_t mark)
{
    // Works on a copy, so the script's own argument keeps its kind. For example, a kind word of
    // 0x80000001 is cut to 0x00000001 before the new mark is set.
    RValue out = *v;
    out.kind = (out.kind & 0x0FFFFFFFu) | mark;
    return out;
}

// Lets one routine serve both array built-ins; the choice matters only where ToArray picks the
// field of a node.
enum class Half { Keys, Values };

// Keys or values in iteration order, as a new array or appended to the array argument.
void ToArray(RValue* result, CInstance* self, int argc, RValue* args, Half half)
{
    // There are two modes: with one argument a new array is built in the result, and with two the
    // items are appended to the given array, which is then copied to the result. The caller must
    // hold the lock, since the nodes are walked in place.
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue* target = result;
    int32_t at = 0;
    if (argc >= 2) {
        // The pointer test guards the read of the array's length below.
        if (RValue_GetKind(&args[1]) != KIND_ARRAY || !args[1].pArray) {
            VM_Error("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        target = &args[1];
        // Appending starts just past the last element: an array of length 3 and a map of two
        // entries gives writes at 3 and 4.
        at = args[1].pArray->length;
    } else {
        // An empty map returns here without creating an array, so the result stays as it was on
        // entry. With an array argument, an empty map still returns that array, unchanged.
        if (map->Size() == 0) return;
        // The old content must be released before the fields are overwritten, or whatever it
        // refers to would be lost.
        RValue_Free(result);
        *result = RValue_Undefined();
        result->pArray = Array_Create();
        result->kind = KIND_ARRAY;
        // The collector is told of the new array as soon as the result refers to it, before
        // elements are written into it.
        GC_WriteBarrier(GC_GetWriteTarget(), result->pArray);
    }
    for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
        RValue item = half == Half::Keys ? n->entry.key : n->entry.value;
        // Drops the bits outside KIND_MASK, so nesting marks do not travel into the array. Only
        // the local copy changes; the map's entry keeps its mark.
        item.kind &= KIND_MASK;
        Array_WriteElement(target, &item, self, at++);
    }
    // In append mode the items went into the argument, so the result still has to be given that
    // array.
    if (target != result) RValue_Copy(result, target);
}
}  // namespace

BUILTIN(F_DsMapCreate) { DsMap_RunCreate(result, argc, args); }

BUILTIN(F_DsMapDestroy) { DsMap_RunDestroy(result, argc, args); }

BUILTIN(F_DsMapClear) { DsMap_RunClear(result, argc, args); }

BUILTIN(F_DsMapCopy)
{
    // One lock spans both lookups and the copy, so neither map can be destroyed by another holder
    // of the mutex in between.
    ScopedLock lock(DsMutex());
    CDS_Map* to = Ds_Arg(g_DsMaps, args, 0);
    if (!to) return;
    CDS_Map* from = Ds_Arg(g_DsMaps, args, 1);
    if (from) to->Copy(from);
}

BUILTIN(F_DsMapSize)
{
    ScopedLock lock(DsMutex());
    // There is no default of 0 here, unlike F_DsListSize: for a bad map the result is not written.
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) RValue_SetReal(result, map->Size());
}

BUILTIN(F_DsMapEmpty)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) RValue_SetReal(result, map->Size() == 0 ? 1 : 0);
}

BUILTIN(F_DsMapAdd) { DsMap_RunAdd(result, argc, args); }

BUILTIN(F_DsMapSet)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Set(&args[1], &args[2]);
}

BUILTIN(F_DsMapSetPre)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    // The answer is the new value, copied from the argument before the map is touched. The entry's
    // former value is not read.
    Ds_SetCopy(result, &args[2]);
    map->Set(&args[1], &args[2]);
}

BUILTIN(F_DsMapSetPost)
{
    ScopedLock lock(DsMutex());
    // The result slot is passed on to Set, which fills it during the store.
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Set(&args[1], &args[2], result);
}

BUILTIN(F_DsMapAddList) { DsMap_RunAddList(result, argc, args); }

BUILTIN(F_DsMapAddMap)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue marked;
    // Checks the index against the map table and builds the marked value in one step. On failure
    // nothing is added and the marked value is not used.
    if (!Ds_MarkedIndexValue(&args[2], g_DsMaps, DS_MARK_MAP, &marked)) {
        VM_Error("Invalid map index for value");
        return;
    }
    RValue_SetReal(result, map->Add(&args[1], &marked) ? 1 : 0);
}

BUILTIN(F_DsMapReplace)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) RValue_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

BUILTIN(F_DsMapReplaceList)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    // The list must exist at the time of the call, because the entry will be marked as a nested
    // list and the mark makes other code treat the number as a list index.
    if (!g_DsLists.Get(Arg_GetInt32(args, 2))) {
        VM_Error("Invalid list index for value");
        return;
    }
    RValue marked = Remarked(&args[2], DS_MARK_LIST);
    // The answer is 1 or 0 as reported by Replace; an invalid list index leaves the result
    // unwritten.
    RValue_SetReal(result, map->Replace(&args[1], &marked) ? 1 : 0);
}

BUILTIN(F_DsMapReplaceMap)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    const int32_t index = Arg_GetInt32(args, 2);
    // Compares the two indices before anything else, so a map cannot be put directly inside
    // itself: map 4 given as a value for map 4 stops here with its own message.
    if (index == Arg_GetInt32(args, 0)) {
        VM_Error("Unable to use same map for replace");
        return;
    }
    if (!g_DsMaps.Get(index)) {
        VM_Error("Invalid map index for value");
        return;
    }
    // Marked only after the index is known to be live, so the map mark is not put on a dead index.
    RValue marked = Remarked(&args[2], DS_MARK_MAP);
    RValue_SetReal(result, map->Replace(&args[1], &marked) ? 1 : 0);
}

BUILTIN(F_DsMapDelete)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Delete(&args[1]);
}

BUILTIN(F_DsMapExists)
{
    ScopedLock lock(DsMutex());
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) RValue_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

BUILTIN(F_DsMapKeysToArray)
{
    ScopedLock lock(DsMutex());
    // The row for this built-in has -1 as its count, so the map argument itself may be absent and
    // must be checked before ToArray reads it.
    if (argc < 1) {
        Ds_RaiseBadIndex();
        return;
    }
    ToArray(result, self, argc, args, Half::Keys);
}

BUILTIN(F_DsMapValuesToArray)
{
    ScopedLock lock(DsMutex());
    if (argc < 1) {
        Ds_RaiseBadIndex();
        return;
    }
    ToArray(result, self, argc, args, Half::Values);
}

BUILTIN(F_DsMapFindValue)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    // A bad map and a missing key both become a null entry, and so get the same answer from
    // Ds_SetCopy.
    CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr;
    // The nesting mark stays, so the type tests that compare the whole kind word see it.
    Ds_SetCopy(result, entry ? &entry->value : nullptr);
}

BUILTIN(F_DsMapIsMap)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    // A missing key leaves the result unwritten; false is written only for an entry that exists
    // without the mark.
    if (CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr)
        RValue_SetBool(result, (entry->value.kind & DS_MARK_MAP) != 0);
}

BUILTIN(F_DsMapIsList)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr)
        RValue_SetBool(result, (entry->value.kind & DS_MARK_LIST) != 0);
}

BUILTIN(F_DsMapFindPrevious)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    // The walk keeps no cursor: the script passes a key and gets the neighbouring one, so each
    // call stands alone and needs the lock just for its own run. A null from the map lookup or
    // from the search goes to Ds_SetUnmarked.
    Ds_SetUnmarked(result, map ? map->FindPrevious(&args[1]) : nullptr);
}

BUILTIN(F_DsMapFindNext)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindNext(&args[1]) : nullptr);
}

BUILTIN(F_DsMapFindFirst)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    // The first key starts a walk that F_DsMapFindNext continues; F_DsMapFindLast and
    // F_DsMapFindPrevious do the same from the other end.
    Ds_SetUnmarked(result, map ? map->FindFirst() : nullptr);
}

BUILTIN(F_DsMapFindLast)
{
    ScopedLock lock(DsMutex());
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindLast() : nullptr);
}

BUILTIN(F_DsMapWrite)
{
    ScopedLock lock(DsMutex());
    // The text is built under the lock, so entries cannot change halfway through at the hands of
    // another holder.
    if (CDS_Map* c = Ds_Arg(g_DsMaps, args, 0)) Ds_SetWrittenText(result, DS_MapWrite(c));
}

BUILTIN(F_DsMapRead)
{
    ScopedLock lock(DsMutex());
    // The table and the kind's own reader are passed in; the argument handling is shared with the
    // other kinds.
    Ds_ReadText(g_DsMaps, argc, args, DS_MapRead);
}

// The two to_array rows have -1 because their array argument is optional; the remaining handlers
// rely on the count given here and index args directly.
static const BuiltinFunctionRow kMapRows[] = {
    {"ds_map_create", 0, F_DsMapCreate},
    {"ds_map_destroy", 1, F_DsMapDestroy},
    {"ds_map_clear", 1, F_DsMapClear},
    {"ds_map_copy", 2, F_DsMapCopy},
    {"ds_map_size", 1, F_DsMapSize},
    {"ds_map_empty", 1, F_DsMapEmpty},
    {"ds_map_add", 3, F_DsMapAdd},
    {"ds_map_set", 3, F_DsMapSet},
    {"ds_map_set_pre", 3, F_DsMapSetPre},
    {"ds_map_set_post", 3, F_DsMapSetPost},
    {"ds_map_add_list", 3, F_DsMapAddList},
    {"ds_map_add_map", 3, F_DsMapAddMap},
    {"ds_map_replace", 3, F_DsMapReplace},
    {"ds_map_replace_list", 3, F_DsMapReplaceList},
    {"ds_map_replace_map", 3, F_DsMapReplaceMap},
    {"ds_map_delete", 2, F_DsMapDelete},
    {"ds_map_exists", 2, F_DsMapExists},
    {"ds_map_keys_to_array", -1, F_DsMapKeysToArray},
    {"ds_map_values_to_array", -1, F_DsMapValuesToArray},
    {"ds_map_find_value", 2, F_DsMapFindValue},
    {"ds_map_is_map", 2, F_DsMapIsMap},
    {"ds_map_is_list", 2, F_DsMapIsList},
    {"ds_map_find_previous", 2, F_DsMapFindPrevious},
    {"ds_map_find_next", 2, F_DsMapFindNext},
    {"ds_map_find_first", 1, F_DsMapFindFirst},
    {"ds_map_find_last", 1, F_DsMapFindLast},
    {"ds_map_write", 1, F_DsMapWrite},
    {"ds_map_read", 2, F_DsMapRead},
};

void DsMap_AddRows() { Function_AddTable(kMapRows); }
