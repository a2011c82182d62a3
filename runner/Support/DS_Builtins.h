#pragma once
// What the data-structure built-in files share: the argument lookups and result setters (DS_Args),
// the text-form helpers and each file's runs of the group's rows.
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Args.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"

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
