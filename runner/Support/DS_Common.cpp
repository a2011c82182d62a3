#include "runner/Support/DS_Common.h"

#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Mutex.h"
#include "runner/Support/DS_GCProxy.h"

double g_DsPrecision = 1e-08;
uint8_t g_DsChecks = 1;

Mutex& DsMutex()
{
    // Made by whichever thread locks first; never destroyed, so a late unlock at exit is safe.
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

bool DS_Equal(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_DsPrecision, false) == 0; }

int DS_Order(const RValue* a, const RValue* b, int direction)
{
    return RValue_Compare(a, b, g_DsPrecision, false) * direction;
}

void DS_MakeProxy(DS_GCProxy** proxy, int32_t kind, void* container)
{
    if (!*proxy) *proxy = new DS_GCProxy(kind, container);
}

void DS_ReleaseProxy(DS_GCProxy** proxy)
{
    if (!*proxy) return;
    (*proxy)->dsKind = -1;
    (*proxy)->container = nullptr;
    // Unreachable from now on; the collector frees it.
    ObjectContainer_Remove(*proxy);
    *proxy = nullptr;
}

void DS_CopyIntoSlow(DS_GCProxy* proxy, RValue* out, const RValue* source)
{
    if (proxy) GC_PushWriteTarget(proxy);
    RValue_CopyConstruct(out, source);
    if (proxy) GC_PopWriteTargets(1);
}

void DS_Store(DS_GCProxy* proxy, RValue* slot, const RValue* source)
{
    // Taken before the release: the source may be the slot itself or live inside what the
    // slot holds.
    RValue taken;
    DS_CopyInto(proxy, &taken, source);
    RValue_Free(slot);
    *slot = taken;
}

RValue* DS_ResizeValues(RValue* items, int32_t newCount)
{
    void* block = items;
    MemoryManager::SetLength(&block, static_cast<size_t>(newCount) * sizeof(RValue), __FILE__, __LINE__);
    return static_cast<RValue*>(block);
}

void DS_FreeValues(RValue* items) { MEM_FREE(items); }


void DS_SortPositions(int32_t* order, int32_t n, const RValue* base, int32_t stride, int direction)
{
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    if (n < 2) return;
    DsScratch<int32_t> scratch(n);
    int32_t* from = order;
    int32_t* to = scratch.p;
    auto at = [&](int32_t pos) { return base + static_cast<int64_t>(pos) * stride; };
    // Bottom-up: runs of width 1, 2, 4, ... are merged from one buffer into the other. The
    // right-hand value goes first only when the left-hand one orders strictly after it, which
    // keeps equal values in their order; every index stays inside its run whatever the
    // comparison answers.
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            int64_t mid = lo + width < n ? lo + width : n;
            int64_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (DS_Order(at(from[i]), at(from[j]), direction) > 0) to[k++] = from[j++];
                else to[k++] = from[i++];
            }
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        int32_t* t = from;
        from = to;
        to = t;
    }
    if (from != order) std::memcpy(order, from, static_cast<size_t>(n) * sizeof(int32_t));
}

void DS_ApplyOrder(RValue* base, int32_t stride, const int32_t* order, int32_t n)
{
    DsScratch<RValue> moved(n);
    for (int32_t j = 0; j < n; ++j) moved.p[j] = base[static_cast<int64_t>(order[j]) * stride];
    for (int32_t j = 0; j < n; ++j) base[static_cast<int64_t>(j) * stride] = moved.p[j];
}
