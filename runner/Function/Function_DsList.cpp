// The ds_list built-ins. Creation, destruction and clearing hold "DsMutex" (they change the list
// table or may destroy nested maps); the rest run on the main thread without it.
#include "runner/Function/Function_DsInternal.h"
#include "runner/Platform/Console.h"
#include "runner/Support/DS_List.h"

namespace {
// The stored value at the position, or null outside the list; the list itself must be valid.
RValue* ItemArg(RValue* args)
{
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    return list ? list->GetAt(Arg_GetInt32(args, 1)) : nullptr;
}

void HasMark(RValue* result, RValue* args, uint32_t mark)
{
    const RValue* item = ItemArg(args);
    if (item) Ds_SetBool(result, (item->kind & mark) != 0);
}

// A bad list index answers -1 like a position outside the list, without an error.
void MarkAs(RValue* result, RValue* args, uint32_t mark)
{
    CDS_List* list = g_DsLists.Get(Arg_GetInt32(args, 0));
    RValue* item = list ? list->GetAt(Arg_GetInt32(args, 1)) : nullptr;
    if (!item) {
        Ds_SetReal(result, -1);
        return;
    }
    item->kind |= mark;
    Ds_SetUnmarked(result, item);
}
}  // namespace

DS_BUILTIN(F_DsListCreate)
{
    DsLock lock;
    Ds_SetReal(result, g_DsLists.Add(new CDS_List));
}

DS_BUILTIN(F_DsListDestroy)
{
    DsLock lock;
    const int32_t index = Arg_GetInt32(args, 0);
    // An empty slot inside the table is ignored; only an index outside it is an error.
    if (index < 0 || index >= g_DsLists.count) {
        Ds_RaiseBadIndex();
        return;
    }
    DsList_DestroyIndex(index);
}

DS_BUILTIN(F_DsListClear)
{
    DsLock lock;
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Clear();
}

DS_BUILTIN(F_DsListCopy)
{
    CDS_List* to = Ds_Arg(g_DsLists, args, 0);
    if (!to) return;
    CDS_List* from = Ds_Arg(g_DsLists, args, 1);
    if (from) to->Copy(from);
}

DS_BUILTIN(F_DsListSize)
{
    Ds_SetReal(result, 0);
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) Ds_SetReal(result, list->Size());
}

DS_BUILTIN(F_DsListEmpty)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) Ds_SetReal(result, list->Size() == 0 ? 1 : 0);
}

DS_BUILTIN(F_DsListAdd)
{
    // Nothing to add counts as a bad index, as it always has.
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

DS_BUILTIN(F_DsListInsert)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListReplace)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListDelete)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Delete(Arg_GetInt32(args, 1));
}

DS_BUILTIN(F_DsListFindIndex)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) Ds_SetReal(result, list->FindIndex(&args[1]));
}

DS_BUILTIN(F_DsListFindValue)
{
    Ds_SetUnmarked(result, ItemArg(args));
}

DS_BUILTIN(F_DsListIsMap)
{
    HasMark(result, args, DS_MARK_MAP);
}

DS_BUILTIN(F_DsListIsList)
{
    HasMark(result, args, DS_MARK_LIST);
}

DS_BUILTIN(F_DsListMarkAsList)
{
    MarkAs(result, args, DS_MARK_LIST);
}

DS_BUILTIN(F_DsListMarkAsMap)
{
    MarkAs(result, args, DS_MARK_MAP);
}

DS_BUILTIN(F_DsListSort)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Sort(Arg_GetBool(args, 1));
}

DS_BUILTIN(F_DsListShuffle)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Shuffle();
}

DS_BUILTIN(F_DsListSet)
{
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    const int32_t position = Arg_GetInt32(args, 1);
    if (position < 0) {
        g_ReleaseLog->Output("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    list->Set(position, &args[2]);
}

DS_BUILTIN(F_DsListSetPost)
{
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (list) list->Set(Arg_GetInt32(args, 1), &args[2], result);
}

DS_BUILTIN(F_DsListSetPre)
{
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    const int32_t position = Arg_GetInt32(args, 1);
    list->Set(position, &args[2]);
    // Set refused the position (its error returns only while errors are suppressed).
    if (!list->GetAt(position)) return;
    Ds_SetCopy(result, &args[2]);
}
