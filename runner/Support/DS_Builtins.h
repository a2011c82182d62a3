#pragma once
// What the data-structure built-in files share: argument lookups by table index, the copying
// result setters, the text-form helpers and each file's runs of the group's rows.
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"

inline void Ds_RaiseBadIndex() { VM_Error("Data structure with index does not exist."); }

// The live container that argument i names; raises the bad-index error otherwise (null only
// while errors are suppressed).
template <class T>
T* Ds_Arg(DsTable<T>& table, RValue* args, int i)
{
    T* container = table.Get(Arg_GetInt32(args, i));
    if (!container) Ds_RaiseBadIndex();
    return container;
}

// A copy of the stored value, or undefined for null.
inline void Ds_SetCopy(RValue* result, const RValue* v)
{
    if (v) {
        RValue_Copy(result, v);
    } else {
        RValue_Free(result);
        *result = RValue_Undefined();
    }
}

// As Ds_SetCopy, with the nested-structure marks (the top byte of the kind word) cleared.
inline void Ds_SetUnmarked(RValue* result, const RValue* v)
{
    Ds_SetCopy(result, v);
    result->kind &= KIND_MASK;
}

// The result of a ds_*_write: the text, whose memory-manager string is then released.
inline void Ds_SetWrittenText(RValue* result, char* text)
{
    RValue_SetString(result, text);
    MEM_FREE(text);
}

// A ds_*_read: container, text and the legacy flag (a third argument); fewer than two
// arguments raise the bad-index error.
template <class T, class Reader>
void Ds_ReadText(DsTable<T>& table, int argc, RValue* args, Reader read)
{
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    T* container = Ds_Arg(table, args, 0);
    if (!container) return;
    const char* text = Arg_GetString(args, 1);
    read(container, text, argc > 2 && Arg_GetBool(args, 2));
}

// The group's rows come in these runs, registered by Ds_RegisterBuiltins in this order.
void DsOther_AddStackQueueRows();
void DsList_AddRows();
void DsMap_AddRows();
void DsSecure_AddRows();
void DsOther_AddPriorityRows();
void DsGrid_AddRows();
