// ds_set_precision, ds_exists and the stack, queue and priority-queue built-ins. None of the
// container built-ins here takes "DsMutex": these kinds are used from the main thread only.
#include <cmath>

#include "runner/Function/Function_DsInternal.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"

namespace {
template <class T>
void Create(DsTable<T>& table, RValue* result)
{
    Ds_SetReal(result, table.Add(new T));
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
    table.slots[index] = nullptr;
    delete container;
}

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
    Ds_SetReal(result, 0);
    if (T* container = Ds_Arg(table, args, 0)) Ds_SetReal(result, container->Size());
}

template <class T>
void Empty(DsTable<T>& table, RValue* result, RValue* args)
{
    if (T* container = Ds_Arg(table, args, 0)) Ds_SetReal(result, container->Empty() ? 1 : 0);
}
}  // namespace

DS_BUILTIN(F_DsSetPrecision)
{
    g_DsPrecision = std::fabs(Arg_GetReal(args, 0));
}

DS_BUILTIN(F_DsExists)
{
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    bool live = false;
    {
        DsLock lock;
        switch (type) {
        case DS_KIND_MAP: live = g_DsMaps.Get(index) != nullptr; break;
        case DS_KIND_LIST: live = g_DsLists.Get(index) != nullptr; break;
        case DS_KIND_STACK: live = g_DsStacks.Get(index) != nullptr; break;
        case DS_KIND_QUEUE: live = g_DsQueues.Get(index) != nullptr; break;
        case DS_KIND_GRID: live = g_DsGrids.Get(index) != nullptr; break;
        case DS_KIND_PRIORITY: live = g_DsPriorities.Get(index) != nullptr; break;
        default: break;
        }
    }
    Ds_SetReal(result, live ? 1 : 0);
}

DS_BUILTIN(F_DsStackCreate)
{
    Create(g_DsStacks, result);
}

DS_BUILTIN(F_DsStackDestroy)
{
    Destroy(g_DsStacks, args);
}

DS_BUILTIN(F_DsStackClear)
{
    if (CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0)) stack->Clear();
}

DS_BUILTIN(F_DsStackCopy)
{
    Copy(g_DsStacks, args);
}

DS_BUILTIN(F_DsStackSize)
{
    Size(g_DsStacks, result, args);
}

DS_BUILTIN(F_DsStackEmpty)
{
    Empty(g_DsStacks, result, args);
}

DS_BUILTIN(F_DsStackPush)
{
    // Nothing to push counts as a bad index, as it always has.
    if (argc < 2) {
        Ds_RaiseBadIndex();
        return;
    }
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    if (!stack) return;
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

DS_BUILTIN(F_DsStackPop)
{
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    if (!stack || !stack->Pop(result)) Ds_SetCopy(result, nullptr);
}

DS_BUILTIN(F_DsStackTop)
{
    CDS_Stack* stack = Ds_Arg(g_DsStacks, args, 0);
    Ds_SetCopy(result, stack ? stack->Top() : nullptr);
}

DS_BUILTIN(F_DsQueueCreate)
{
    Create(g_DsQueues, result);
}

DS_BUILTIN(F_DsQueueDestroy)
{
    Destroy(g_DsQueues, args);
}

DS_BUILTIN(F_DsQueueClear)
{
    if (CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0)) queue->Clear();
}

DS_BUILTIN(F_DsQueueCopy)
{
    Copy(g_DsQueues, args);
}

DS_BUILTIN(F_DsQueueSize)
{
    Size(g_DsQueues, result, args);
}

DS_BUILTIN(F_DsQueueEmpty)
{
    Empty(g_DsQueues, result, args);
}

DS_BUILTIN(F_DsQueueEnqueue)
{
    if (argc < 1) return;
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    if (!queue) return;
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

DS_BUILTIN(F_DsQueueDequeue)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    if (!queue || !queue->Dequeue(result)) Ds_SetCopy(result, nullptr);
}

DS_BUILTIN(F_DsQueueHead)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    Ds_SetCopy(result, queue ? queue->Head() : nullptr);
}

DS_BUILTIN(F_DsQueueTail)
{
    CDS_Queue* queue = Ds_Arg(g_DsQueues, args, 0);
    Ds_SetCopy(result, queue ? queue->Tail() : nullptr);
}

DS_BUILTIN(F_DsPriorityCreate)
{
    Create(g_DsPriorities, result);
}

DS_BUILTIN(F_DsPriorityDestroy)
{
    Destroy(g_DsPriorities, args);
}

DS_BUILTIN(F_DsPriorityClear)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->Clear();
}

DS_BUILTIN(F_DsPriorityCopy)
{
    Copy(g_DsPriorities, args);
}

DS_BUILTIN(F_DsPrioritySize)
{
    Size(g_DsPriorities, result, args);
}

DS_BUILTIN(F_DsPriorityEmpty)
{
    Empty(g_DsPriorities, result, args);
}

DS_BUILTIN(F_DsPriorityAdd)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->Add(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityChangePriority)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    Ds_SetCopy(result, pq ? pq->FindPriority(&args[1]) : nullptr);
}

DS_BUILTIN(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteValue(&args[1]);
}

DS_BUILTIN(F_DsPriorityDeleteMin)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteMin(result);
}

DS_BUILTIN(F_DsPriorityFindMin)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    Ds_SetCopy(result, pq ? pq->FindMin() : nullptr);
}

DS_BUILTIN(F_DsPriorityDeleteMax)
{
    if (CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0)) pq->DeleteMax(result);
}

DS_BUILTIN(F_DsPriorityFindMax)
{
    CDS_Priority* pq = Ds_Arg(g_DsPriorities, args, 0);
    Ds_SetCopy(result, pq ? pq->FindMax() : nullptr);
}
