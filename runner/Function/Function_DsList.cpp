// The ds_list built-ins. Creation, destruction and clearing hold "DsMutex" (they change the list
// table or may destroy nested maps); the rest run on the main thread without it.
#include "runner/Support/DS_Builtins.h"
#include "runner/Platform/Console.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_TextForm.h"

namespace {
// The stored value at the position, or null outside the list; the list itself must be valid.
RValue* ItemArg(RValue* args)
{
    // A null list and a position that GetAt rejects both come back as null, so callers need a
    // single test.
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    return list ? list->GetAt(Arg_GetInt32(args, 1)) : nullptr;
}

// The result is written only when the item exists; for a bad list or position it keeps whatever it
// held on entry.
void HasMark(RValue* result, RValue* args, uint32_t mark)
{
    const RValue* item = ItemArg(args);
    // The mark sits in the item's kind word beside its type, so one bit test answers without
    // looking the nested container up.
    if (item) RValue_SetBool(result, (item->kind & mark) != 0);
}
}  // namespace

BUILTIN(F_DsListCreate) { DsList_RunCreate(result, argc, args); }

BUILTIN(F_DsListDestroy)
{
    // Taken before the range check, so the count that is tested still holds when the slot is
    // destroyed.
    ScopedLock lock(DsMutex());
    const int32_t index = Arg_GetInt32(args, 0);
    // An empty slot inside the table is ignored; only an index outside it is an error.
    if (index < 0 || index >= g_DsLists.count) {
        Ds_RaiseBadIndex();
        return;
    }
    DsList_DestroyIndex(index);
}

BUILTIN(F_DsListClear) { DsList_RunClear(result, argc, args); }

BUILTIN(F_DsListCopy)
{
    // The destination is resolved first; if it is bad, the source argument is not looked at.
    CDS_List* to = Ds_Arg(g_DsLists, args, 0);
    if (!to) return;
    CDS_List* from = Ds_Arg(g_DsLists, args, 1);
    if (from) to->Copy(from);
}

BUILTIN(F_DsListSize)
{
    // Set before the lookup, so a bad list reads as size 0. F_DsListEmpty has no such default and
    // leaves the result alone.
    RValue_SetReal(result, 0);
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) RValue_SetReal(result, list->Size());
}

BUILTIN(F_DsListEmpty)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) RValue_SetReal(result, list->Size() == 0 ? 1 : 0);
}

BUILTIN(F_DsListAdd)
{
    // Nothing to add counts as a bad index, as it always has.
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    // Slot 0 is the list itself, so values start at 1 and go in from left to right: with argc 3,
    // args[1] is added and then args[2].
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

BUILTIN(F_DsListInsert)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

BUILTIN(F_DsListReplace)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

BUILTIN(F_DsListDelete)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Delete(Arg_GetInt32(args, 1));
}

BUILTIN(F_DsListFindIndex)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) RValue_SetReal(result, list->FindIndex(&args[1]));
}

BUILTIN(F_DsListFindValue)
{
    // A bad list and a position outside it both reach Ds_SetUnmarked as null, so that helper
    // settles what the script gets.
    Ds_SetUnmarked(result, ItemArg(args));
}

BUILTIN(F_DsListIsMap)
{
    HasMark(result, args, DS_MARK_MAP);
}

BUILTIN(F_DsListIsList)
{
    HasMark(result, args, DS_MARK_LIST);
}

BUILTIN(F_DsListMarkAsList)
{
    DsList_RunMarkAs(result, args, DS_MARK_LIST);
}

BUILTIN(F_DsListMarkAsMap)
{
    DsList_RunMarkAs(result, args, DS_MARK_MAP);
}

BUILTIN(F_DsListSort)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Sort(Arg_GetBool(args, 1));
}

BUILTIN(F_DsListShuffle)
{
    if (CDS_List* list = Ds_Arg(g_DsLists, args, 0)) list->Shuffle();
}

BUILTIN(F_DsListSet)
{
    // Read apart from the Ds_Arg lookup because the log line below prints it.
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    const int32_t position = Arg_GetInt32(args, 1);
    // A negative position is logged and dropped here, so Set sees only zero or above from this
    // built-in. The post and pre forms hand the position over untested.
    if (position < 0) {
        g_ReleaseLog->Output("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    list->Set(position, &args[2]);
}

BUILTIN(F_DsListSetPost)
{
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    // Set receives the result slot as well and fills it itself; nothing is written here
    // afterwards.
    if (list) list->Set(Arg_GetInt32(args, 1), &args[2], result);
}

BUILTIN(F_DsListSetPre)
{
    CDS_List* list = Ds_Arg(g_DsLists, args, 0);
    if (!list) return;
    const int32_t position = Arg_GetInt32(args, 1);
    // The store comes before the result, because the check that follows asks the list whether the
    // position now exists.
    list->Set(position, &args[2]);
    // Set refused the position (its error returns only while errors are suppressed).
    if (!list->GetAt(position)) return;
    // The result is the newly stored value, copied from the argument and not read back from the
    // list.
    Ds_SetCopy(result, &args[2]);
}

BUILTIN(F_DsListWrite)
{
    if (CDS_List* c = Ds_Arg(g_DsLists, args, 0)) Ds_SetWrittenText(result, DS_ListWrite(c));
}

BUILTIN(F_DsListRead)
{
    // Held over both the lookup and the parse, since reading refills a list that is already in the
    // table.
    ScopedLock lock(DsMutex());
    Ds_ReadText(g_DsLists, argc, args, DS_ListRead);
}

// Each row gives the script name, the argument count and the handler. ds_list_add has -1 and so
// checks argc itself; handlers with a fixed count read their arguments without a check.
static const BuiltinFunctionRow kListRows[] = {
    {"ds_list_create", 0, F_DsListCreate},
    {"ds_list_destroy", 1, F_DsListDestroy},
    {"ds_list_clear", 1, F_DsListClear},
    {"ds_list_copy", 2, F_DsListCopy},
    {"ds_list_size", 1, F_DsListSize},
    {"ds_list_empty", 1, F_DsListEmpty},
    {"ds_list_add", -1, F_DsListAdd},
    {"ds_list_insert", 3, F_DsListInsert},
    {"ds_list_replace", 3, F_DsListReplace},
    {"ds_list_delete", 2, F_DsListDelete},
    {"ds_list_find_index", 2, F_DsListFindIndex},
    {"ds_list_find_value", 2, F_DsListFindValue},
    {"ds_list_is_map", 2, F_DsListIsMap},
    {"ds_list_is_list", 2, F_DsListIsList},
    {"ds_list_mark_as_list", 2, F_DsListMarkAsList},
    {"ds_list_mark_as_map", 2, F_DsListMarkAsMap},
    {"ds_list_sort", 2, F_DsListSort},
    {"ds_list_shuffle", 1, F_DsListShuffle},
    {"ds_list_write", 1, F_DsListWrite},
    {"ds_list_read", 2, F_DsListRead},
    {"ds_list_set", 3, F_DsListSet},
    {"ds_list_set_post", 3, F_DsListSetPost},
    {"ds_list_set_pre", 3, F_DsListSetPre},
};

void DsList_AddRows() { Function_AddTable(kListRows); }
