// The ds_map built-ins. Each holds "DsMutex" for its whole run, so a map that another thread is
// filling for an asynchronous event is never seen half-built.
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_DsInternal.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"

namespace {
// The value of ds_map_add_list / ds_map_add_map: an unmarked number naming a live structure,
// stored with the mark as its whole top byte.
template <class T>
bool MarkedIndexValue(const RValue* v, DsTable<T>& table, uint32_t mark, RValue* out)
{
    if (v->kind != KIND_NUMBER || !table.Get(Double_ToInt32(v->val))) return false;
    *out = *v;
    out->kind = KIND_NUMBER | mark;
    return true;
}

// The value of ds_map_replace_list / ds_map_replace_map: marks in bits 28 to 31 give way to
// the new one.
RValue Remarked(const RValue* v, uint32_t mark)
{
    RValue out = *v;
    out.kind = (out.kind & 0x0FFFFFFFu) | mark;
    return out;
}

enum class Half { Keys, Values };

// Keys or values in iteration order, as a new array or appended to the array argument.
void ToArray(RValue* result, CInstance* self, int argc, RValue* args, Half half)
{
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue* target = result;
    int32_t at = 0;
    if (argc >= 2) {
        if (RValue_GetKind(&args[1]) != KIND_ARRAY || !args[1].pArray) {
            VM_Error("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        target = &args[1];
        at = args[1].pArray->length;
    } else {
        if (map->Size() == 0) return;
        RValue_Free(result);
        *result = RValue_Undefined();
        result->pArray = Array_Create();
        result->kind = KIND_ARRAY;
        GC_WriteBarrier(GC_GetWriteTarget(), result->pArray);
    }
    for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
        RValue item = half == Half::Keys ? n->entry.key : n->entry.value;
        item.kind &= KIND_MASK;
        Array_WriteElement(target, &item, self, at++);
    }
    if (target != result) RValue_Copy(result, target);
}
}  // namespace

DS_BUILTIN(F_DsMapCreate)
{
    DsLock lock;
    const int32_t buckets = argc >= 1 ? Arg_GetInt32(args, 0) : CDS_Map::kDefaultBuckets;
    Ds_SetReal(result, g_DsMaps.Add(new CDS_Map(buckets)));
}

DS_BUILTIN(F_DsMapDestroy)
{
    DsLock lock;
    const int32_t index = Arg_GetInt32(args, 0);
    // An empty slot inside the table is ignored; only an index outside it is an error.
    if (index < 0 || index >= g_DsMaps.count) {
        Ds_RaiseBadIndex();
        return;
    }
    DsMap_DestroyIndex(index);
}

DS_BUILTIN(F_DsMapClear)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Clear();
}

DS_BUILTIN(F_DsMapCopy)
{
    DsLock lock;
    CDS_Map* to = Ds_Arg(g_DsMaps, args, 0);
    if (!to) return;
    CDS_Map* from = Ds_Arg(g_DsMaps, args, 1);
    if (from) to->Copy(from);
}

DS_BUILTIN(F_DsMapSize)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) Ds_SetReal(result, map->Size());
}

DS_BUILTIN(F_DsMapEmpty)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) Ds_SetReal(result, map->Size() == 0 ? 1 : 0);
}

DS_BUILTIN(F_DsMapAdd)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) Ds_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(F_DsMapSet)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Set(&args[1], &args[2]);
}

DS_BUILTIN(F_DsMapSetPre)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    Ds_SetCopy(result, &args[2]);
    map->Set(&args[1], &args[2]);
}

DS_BUILTIN(F_DsMapSetPost)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Set(&args[1], &args[2], result);
}

DS_BUILTIN(F_DsMapAddList)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue marked;
    if (!MarkedIndexValue(&args[2], g_DsLists, DS_MARK_LIST, &marked)) {
        VM_Error("Invalid list index for value");
        return;
    }
    Ds_SetReal(result, map->Add(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapAddMap)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    RValue marked;
    if (!MarkedIndexValue(&args[2], g_DsMaps, DS_MARK_MAP, &marked)) {
        VM_Error("Invalid map index for value");
        return;
    }
    Ds_SetReal(result, map->Add(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapReplace)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) Ds_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(F_DsMapReplaceList)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    if (!g_DsLists.Get(Arg_GetInt32(args, 2))) {
        VM_Error("Invalid list index for value");
        return;
    }
    RValue marked = Remarked(&args[2], DS_MARK_LIST);
    Ds_SetReal(result, map->Replace(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapReplaceMap)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (!map) return;
    const int32_t index = Arg_GetInt32(args, 2);
    if (index == Arg_GetInt32(args, 0)) {
        VM_Error("Unable to use same map for replace");
        return;
    }
    if (!g_DsMaps.Get(index)) {
        VM_Error("Invalid map index for value");
        return;
    }
    RValue marked = Remarked(&args[2], DS_MARK_MAP);
    Ds_SetReal(result, map->Replace(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapDelete)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) map->Delete(&args[1]);
}

DS_BUILTIN(F_DsMapExists)
{
    DsLock lock;
    if (CDS_Map* map = Ds_Arg(g_DsMaps, args, 0)) Ds_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

DS_BUILTIN(F_DsMapKeysToArray)
{
    DsLock lock;
    if (argc < 1) {
        Ds_RaiseBadIndex();
        return;
    }
    ToArray(result, self, argc, args, Half::Keys);
}

DS_BUILTIN(F_DsMapValuesToArray)
{
    DsLock lock;
    if (argc < 1) {
        Ds_RaiseBadIndex();
        return;
    }
    ToArray(result, self, argc, args, Half::Values);
}

DS_BUILTIN(F_DsMapFindValue)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr;
    // The nesting mark stays, so the type tests that compare the whole kind word see it.
    Ds_SetCopy(result, entry ? &entry->value : nullptr);
}

DS_BUILTIN(F_DsMapIsMap)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr)
        Ds_SetBool(result, (entry->value.kind & DS_MARK_MAP) != 0);
}

DS_BUILTIN(F_DsMapIsList)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    if (CDS_MapEntry* entry = map ? map->Find(&args[1]) : nullptr)
        Ds_SetBool(result, (entry->value.kind & DS_MARK_LIST) != 0);
}

DS_BUILTIN(F_DsMapFindPrevious)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindPrevious(&args[1]) : nullptr);
}

DS_BUILTIN(F_DsMapFindNext)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindNext(&args[1]) : nullptr);
}

DS_BUILTIN(F_DsMapFindFirst)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindFirst() : nullptr);
}

DS_BUILTIN(F_DsMapFindLast)
{
    DsLock lock;
    CDS_Map* map = Ds_Arg(g_DsMaps, args, 0);
    Ds_SetUnmarked(result, map ? map->FindLast() : nullptr);
}
