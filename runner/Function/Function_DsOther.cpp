// ds_set_precision, ds_exists and the stack, queue and priority-queue built-ins. None of the
// container built-ins here takes "DsMutex": these kinds are used from the main thread only.
#include <cmath>

#include "runner/Support/DS_Builtins.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Support/DS_TextForm.h"

namespace {
// The table receives a freshly allocated container and hands back its index, which is all the
// script ever sees. The matching delete is in Destroy.
template <class T>
void Create(DsTable<T>& table, RValue* result)
{
    RValue_SetReal(result, table.Add(new T));
}

// Unlike lists and maps, an empty slot is an error here too.
template <class T>
void Destroy(DsTable<T>& table, RValue* args)
{
    const int32_t index = Arg_GetInt32(args, 0);
    T* container = table.Get(index);
    if (!container) {
        Ds_RaiseBadIndex();
        return;
    }
    // The slot is emptied before the delete, so the table does not point at a container that is
    // being torn down.
    table.Empty(index);
    delete container;
}

// Both containers come from the same table and both must resolve before Copy runs; a bad source
// leaves the destination untouched.
template <class T>
void Copy(DsTable<T>& table, RValue* args)
{
    T* to = Ds_Arg(table, args, 0);
    if (!to) return;
    T* from = Ds_Arg(table, args, 1);
    if (!from) return;
    to->Copy(from);
}

template <class T>
void Size(DsTable<T>& table, RValue* result, RValue* args)
{
    // The default goes in first, so a bad index still answers 0.
    RValue_SetReal(result, 0);
    if (T* container = Ds_Arg(table, args, 0)) RValue_SetReal(result, container->Size());
}

// Writes 1 or 0 only for a live container; there is no default as there is in Size.
template <class T>
void Empty(DsTable<T>& table, RValue* result, RValue* args)
{
    if (T* container = Ds_Arg(table, args, 0)) RValue_SetReal(result, container->Empty() ? 1 : 0);
}
}  // namespace

BUILTIN(F_DsSetPrecision)
{
    // The sign is dropped, so -0.01 and 0.01 set the same precision. The value is a single global,
    // shared by all later users of it.
    g_DsPrecision = std::fabs(Arg_GetReal(args, 0));
}

BUILTIN(F_DsExists)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    // Stays false for a type that the switch does not know, so an unknown kind answers 0 and not
    // an error.
    bool live = false;
    {
        // Needed for the map and list tables, which change under this mutex; the other kinds are
        // simply looked up under it too. The block ends before the result is written, so the lock
        // is held for one lookup only.
        ScopedLock lock(DsMutex());
        switch (type) {
        // Get is used and not Ds_Arg, as a dead index is a normal answer here.
        case DS_KIND_MAP: live = g_DsMaps.Get(index) != nullptr; break;
        case DS_KIND_LIST: live = g_DsLists.Get(index) != nullptr; break;
        case DS_KIND_STACK: live = g_DsStacks.Get(index) != nullptr; break;
        case DS_KIND_QUEUE: live = g_DsQueues.Get(index) != nullptr; break;
        case DS_KIND_GRID: live = g_DsGrids.Get(index) != nullptr; break;
        case DS_KIND_PRIORITY: live = g_DsPriorities.Get(index) != nullptr; break;
        default: break;
        }
    }
    RValue_SetReal(result, live ? 1 : 0);
}

BUILTIN(F_DsStackCreate)
{
    Create(g_DsStacks, result);
}

BUILTIN(F_DsStackDestroy)
{
    Destroy(g_DsStacks, args);
}

BUILTIN(F_DsStackClear)
{
    if (CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0)) stack->Clear();
}

BUILTIN(F_DsStackCopy)
{
    Copy(g_DsStacks, args);
}

BUILTIN(F_DsStackSize)
{
    Size(g_DsStacks, result, args);
}

BUILTIN(F_DsStackEmpty)
{
    Empty(g_DsStacks, result, args);
}

BUILTIN(F_DsStackPush)
{
    // Nothing to push counts as a bad index, as it always has.
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    if (!stack) return;
    // Values go on from left to right, so after pushing 1, 2, 3 in one call the 3 is on top.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

BUILTIN(F_DsStackPop)
{
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    // Pop moves the value into the result itself and reports whether there was one. A bad index
    // and an empty stack share the fallback, which hands null to Ds_SetCopy.
    if (!stack || !stack->Pop(result)) Ds_SetCopy(result, nullptr);
}

BUILTIN(F_DsStackTop)
{
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    // Reads the top value without removing it; the result is set from the pointer while the stack
    // still holds the value.
    Ds_SetCopy(result, stack ? stack->Top() : nullptr);
}

BUILTIN(F_DsQueueCreate)
{
    Create(g_DsQueues, result);
}

BUILTIN(F_DsQueueDestroy)
{
    Destroy(g_DsQueues, args);
}

BUILTIN(F_DsQueueClear)
{
    if (CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0)) queue->Clear();
}

BUILTIN(F_DsQueueCopy)
{
    Copy(g_DsQueues, args);
}

BUILTIN(F_DsQueueSize)
{
    Size(g_DsQueues, result, args);
}

BUILTIN(F_DsQueueEmpty)
{
    Empty(g_DsQueues, result, args);
}

BUILTIN(F_DsQueueEnqueue)
{
    // Differs from F_DsStackPush: a call without arguments is ignored, and a call with only the
    // queue adds nothing and raises nothing for the missing value.
    if (argc < 1) return;
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    if (!queue) return;
    // Values join in argument order, so the leftmost of one call is dequeued before the others of
    // that call.
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

BUILTIN(F_DsQueueDequeue)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    // Same shape as F_DsStackPop: Dequeue fills the result, and the null fallback covers both a
    // bad index and a queue with nothing to give.
    if (!queue || !queue->Dequeue(result)) Ds_SetCopy(result, nullptr);
}

BUILTIN(F_DsQueueHead)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    // Head and Tail only look; the queue keeps its values, and a bad index becomes null just like
    // a missing value.
    Ds_SetCopy(result, queue ? queue->Head() : nullptr);
}

BUILTIN(F_DsQueueTail)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    Ds_SetCopy(result, queue ? queue->Tail() : nullptr);
}

BUILTIN(F_DsPriorityCreate)
{
    Create(g_DsPriorities, result);
}

BUILTIN(F_DsPriorityDestroy)
{
    Destroy(g_DsPriorities, args);
}

BUILTIN(F_DsPriorityClear)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->Clear();
}

BUILTIN(F_DsPriorityCopy)
{
    Copy(g_DsPriorities, args);
}

BUILTIN(F_DsPrioritySize)
{
    Size(g_DsPriorities, result, args);
}

BUILTIN(F_DsPriorityEmpty)
{
    Empty(g_DsPriorities, result, args);
}

BUILTIN(F_DsPriorityAdd)
{
    // The two arguments are passed on in script order, the value before its priority, as in
    // F_DsPriorityChangePriority.
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->Add(&args[1], &args[2]);
}

BUILTIN(F_DsPriorityChangePriority)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->ChangePriority(&args[1], &args[2]);
}

BUILTIN(F_DsPriorityFindPriority)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    // The answer is a priority looked up by value. When the queue index is bad, Ds_SetCopy gets
    // null.
    Ds_SetCopy(result, pq ? pq->FindPriority(&args[1]) : nullptr);
}

BUILTIN(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteValue(&args[1]);
}

BUILTIN(F_DsPriorityDeleteMin)
{
    // DeleteMin is given the result slot and there is no fallback here, unlike F_DsStackPop. What
    // an empty queue answers is therefore up to DeleteMin, and a bad index leaves the result
    // unwritten.
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteMin(result);
}

BUILTIN(F_DsPriorityFindMin)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    // Looks at the value without removing it, and passes null on for a bad index.
    Ds_SetCopy(result, pq ? pq->FindMin() : nullptr);
}

BUILTIN(F_DsPriorityDeleteMax)
{
    // Mirrors F_DsPriorityDeleteMin, including the missing fallback.
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteMax(result);
}

BUILTIN(F_DsPriorityFindMax)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    Ds_SetCopy(result, pq ? pq->FindMax() : nullptr);
}

BUILTIN(F_DsStackWrite)
{
    // Ds_SetWrittenText receives the text that the writer returns; with a bad index no text is
    // made and the result stays as it was.
    if (CDS_Stack* c = Ds_Arg(g_DsStacks, args, 0)) Ds_SetWrittenText(result, DS_StackWrite(c));
}

// The kind is chosen by the table and the reader function together, so the two must match.
BUILTIN(F_DsStackRead) { Ds_ReadText(g_DsStacks, argc, args, DS_StackRead); }

BUILTIN(F_DsQueueWrite)
{
    if (CDS_Queue* c = Ds_Arg(g_DsQueues, args, 0)) Ds_SetWrittenText(result, DS_QueueWrite(c));
}

BUILTIN(F_DsQueueRead) { Ds_ReadText(g_DsQueues, argc, args, DS_QueueRead); }

// Also carries ds_set_precision and ds_exists, which belong to no single kind. Push and enqueue
// have -1 as their count because they take any number of values, and so they check argc
// themselves.
static const BuiltinFunctionRow kStackQueueRows[] = {
    {"ds_set_precision", 1, F_DsSetPrecision},
    {"ds_exists", 2, F_DsExists},
    {"ds_stack_create", 0, F_DsStackCreate},
    {"ds_stack_destroy", 1, F_DsStackDestroy},
    {"ds_stack_clear", 1, F_DsStackClear},
    {"ds_stack_copy", 2, F_DsStackCopy},
    {"ds_stack_size", 1, F_DsStackSize},
    {"ds_stack_empty", 1, F_DsStackEmpty},
    {"ds_stack_push", -1, F_DsStackPush},
    {"ds_stack_pop", 1, F_DsStackPop},
    {"ds_stack_top", 1, F_DsStackTop},
    {"ds_stack_write", 1, F_DsStackWrite},
    {"ds_stack_read", 2, F_DsStackRead},
    {"ds_queue_create", 0, F_DsQueueCreate},
    {"ds_queue_destroy", 1, F_DsQueueDestroy},
    {"ds_queue_clear", 1, F_DsQueueClear},
    {"ds_queue_copy", 2, F_DsQueueCopy},
    {"ds_queue_size", 1, F_DsQueueSize},
    {"ds_queue_empty", 1, F_DsQueueEmpty},
    {"ds_queue_enqueue", -1, F_DsQueueEnqueue},
    {"ds_queue_dequeue", 1, F_DsQueueDequeue},
    {"ds_queue_head", 1, F_DsQueueHead},
    {"ds_queue_tail", 1, F_DsQueueTail},
    {"ds_queue_write", 1, F_DsQueueWrite},
    {"ds_queue_read", 2, F_DsQueueRead},
};

// The priority rows are added by a function of their own, so both must be called for all the
// built-ins here to be available.
void DsOther_AddStackQueueRows() { Function_AddTable(kStackQueueRows); }

BUILTIN(F_DsPriorityWrite)
{
    if (CDS_Priority* c = Ds_Arg(g_DsPriorities, args, 0)) Ds_SetWrittenText(result, DS_PriorityWrite(c));
}

BUILTIN(F_DsPriorityRead) { Ds_ReadText(g_DsPriorities, argc, args, DS_PriorityRead); }

// All counts are fixed, so these handlers read args[1] and args[2] without looking at argc.
static const BuiltinFunctionRow kPriorityRows[] = {
    {"ds_priority_create", 0, F_DsPriorityCreate},
    {"ds_priority_destroy", 1, F_DsPriorityDestroy},
    {"ds_priority_clear", 1, F_DsPriorityClear},
    {"ds_priority_copy", 2, F_DsPriorityCopy},
    {"ds_priority_size", 1, F_DsPrioritySize},
    {"ds_priority_empty", 1, F_DsPriorityEmpty},
    {"ds_priority_add", 3, F_DsPriorityAdd},
    {"ds_priority_change_priority", 3, F_DsPriorityChangePriority},
    {"ds_priority_find_priority", 2, F_DsPriorityFindPriority},
    {"ds_priority_delete_value", 2, F_DsPriorityDeleteValue},
    {"ds_priority_delete_min", 1, F_DsPriorityDeleteMin},
    {"ds_priority_find_min", 1, F_DsPriorityFindMin},
    {"ds_priority_delete_max", 1, F_DsPriorityDeleteMax},
    {"ds_priority_find_max", 1, F_DsPriorityFindMax},
    {"ds_priority_write", 1, F_DsPriorityWrite},
    {"ds_priority_read", 2, F_DsPriorityRead},
};

void DsOther_AddPriorityRows() { Function_AddTable(kPriorityRows); }
