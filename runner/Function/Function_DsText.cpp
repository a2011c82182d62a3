// The text-form built-ins of the six kinds.
#include "runner/Function/Function_DsInternal.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Support/DS_TextForm.h"

namespace {

// Takes over the text: it is set into the result first and freed straight after, so callers must
// not use the pointer again.
void SetText(RValue* result, char* text)
{
    RValue_SetString(result, text);
    MEM_FREE(text);
}

// The flag is optional. With two arguments args[2] is not touched and the answer is false.
bool LegacyArg(int argc, RValue* args) { return argc > 2 && Arg_GetBool(args, 2); }

// Shared by the six kinds; the reader is a parameter, so it must accept the container type of the
// table passed with it.
template <class T, class Reader>
void ReadText(DsTable<T>& table, int argc, RValue* args, Reader read)
{
    // Both the container and the text are required, and this is checked before either is read.
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    T* container = Ds_Arg(table, args, 0);
    if (!container) return;
    const char* text = Arg_GetString(args, 1);
    // The reader fills the existing container, so its index stays the same for the script.
    read(container, text, LegacyArg(argc, args));
}

}  // namespace

DS_BUILTIN(F_DsStackWrite)
{
    if (CDS_Stack* c = Ds_Arg(g_DsStacks, args, 0)) SetText(result, DS_StackWrite(c));
}

DS_BUILTIN(F_DsStackRead) { ReadText(g_DsStacks, argc, args, DS_StackRead); }

DS_BUILTIN(F_DsQueueWrite)
{
    if (CDS_Queue* c = Ds_Arg(g_DsQueues, args, 0)) SetText(result, DS_QueueWrite(c));
}

DS_BUILTIN(F_DsQueueRead) { ReadText(g_DsQueues, argc, args, DS_QueueRead); }

DS_BUILTIN(F_DsListWrite)
{
    if (CDS_List* c = Ds_Arg(g_DsLists, args, 0)) SetText(result, DS_ListWrite(c));
}

DS_BUILTIN(F_DsListRead)
{
    // Covers the lookup and the parse as one step.
    DsLock lock;
    ReadText(g_DsLists, argc, args, DS_ListRead);
}

DS_BUILTIN(F_DsMapWrite)
{
    // Taken for writing too, unlike for lists, so the map cannot change while its text is made.
    DsLock lock;
    if (CDS_Map* c = Ds_Arg(g_DsMaps, args, 0)) SetText(result, DS_MapWrite(c));
}

DS_BUILTIN(F_DsMapRead)
{
    DsLock lock;
    ReadText(g_DsMaps, argc, args, DS_MapRead);
}

DS_BUILTIN(F_DsPriorityWrite)
{
    if (CDS_Priority* c = Ds_Arg(g_DsPriorities, args, 0)) SetText(result, DS_PriorityWrite(c));
}

DS_BUILTIN(F_DsPriorityRead) { ReadText(g_DsPriorities, argc, args, DS_PriorityRead); }

DS_BUILTIN(F_DsGridWrite)
{
    if (CDS_Grid* c = Ds_Arg(g_DsGrids, args, 0)) SetText(result, DS_GridWrite(c));
}

DS_BUILTIN(F_DsGridRead) { ReadText(g_DsGrids, argc, args, DS_GridRead); }
