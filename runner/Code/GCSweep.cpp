#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// Arrays swept on the main thread: deleted only once every other object of the sweep has let
// go of its values, since a release may still reach an unreachable array.
RefDynamicArrayOfRValue** s_sweptArrays = nullptr;
int32_t s_sweptArrayCount = 0;
int32_t s_sweptArrayCapacity = 0;

void FreeSlotAt(QBObjectBase* object, int32_t slot)
{
    GCObjectTable& t = g_ObjectTable;
    t.slots[slot] = nullptr;
    if (t.freeSlotCount < t.capacity) t.freeSlots[t.freeSlotCount++] = static_cast<uint32_t>(slot);
    if (static_cast<uint32_t>(slot) < t.scanPos) t.scanPos = static_cast<uint32_t>(slot);
    t.count -= 1;
    object->tableSlot = -1;
}

void HoldSweptArray(RefDynamicArrayOfRValue* a)
{
    a->ClearWeakRefs();
    for (int32_t i = 0; i < a->length; ++i) {
        RValue_Free(&a->items[i]);
        a->items[i] = RValue_Undefined();
    }
    a->length = 0;
    a->generation = 0;
    if (s_sweptArrayCount == s_sweptArrayCapacity) {
        int32_t grown = s_sweptArrayCapacity ? s_sweptArrayCapacity * 2 : 64;
        s_sweptArrays = static_cast<RefDynamicArrayOfRValue**>(
            MEM_REALLOC(s_sweptArrays, static_cast<size_t>(grown) * sizeof(RefDynamicArrayOfRValue*)));
        s_sweptArrayCapacity = grown;
    }
    s_sweptArrays[s_sweptArrayCount++] = a;
}

void DeleteSweptArrays()
{
    for (int32_t i = 0; i < s_sweptArrayCount; ++i) delete s_sweptArrays[i];
    MEM_FREE(s_sweptArrays);
    s_sweptArrays = nullptr;
    s_sweptArrayCount = s_sweptArrayCapacity = 0;
}

void AppendToBatch(QBObjectBase* object)
{
    GCHandOff& h = g_GCHandOff;
    if (h.batchCount == h.batchCapacity) {
        int32_t grown = h.batchCapacity ? h.batchCapacity * 2 : 1;
        h.batch = static_cast<QBObjectBase**>(MEM_REALLOC(h.batch, static_cast<size_t>(grown) * sizeof(QBObjectBase*)));
        h.batchCapacity = grown;
    }
    h.batch[h.batchCount++] = object;
}

void FreeOne(QBObjectBase* object, int32_t slot, int g, bool threaded)
{
    if (object->tableSlot != slot)
        g_ReleaseLog->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->tableSlot, slot);
    for (int k = 0; k <= g; ++k) g_GCGenerations[k].ForgetObject(object);
    FreeSlotAt(object, slot);
    if (object->kind == OBJECT_KIND_SCRIPTREF || !threaded) {
        if (object->kind == OBJECT_KIND_ARRAY)
            HoldSweptArray(static_cast<RefDynamicArrayOfRValue*>(object));
        else
            GCObject_FreeNow(object, false);
        return;
    }
    // The thread never touches main-thread structures: weak references and the table slot are
    // let go of here.
    object->ClearWeakRefs();
    AppendToBatch(object);
}
}  // namespace

int32_t GC_Sweep(int g, uint32_t countAtStart)
{
    const bool threaded = GC_ThreadInUse();
    GCObjectTable& t = g_ObjectTable;
    int32_t lo = g_GCRangeMin;
    int32_t hi = g_GCRangeMax < static_cast<int32_t>(t.capacity) ? g_GCRangeMax : static_cast<int32_t>(t.capacity);
    int32_t freed = 0;
    uint32_t found = 0;
    for (int32_t w = lo >> 5; lo < hi && w <= (hi - 1) >> 5; ++w) {
        const int32_t base = w * 32;
        const uint32_t bits = static_cast<uint32_t>(w) < g_GC.bitmapWords ? g_GC.bitmap[w] : 0;
        const int32_t first = base > lo ? base : lo;
        const int32_t last = base + 32 < hi ? base + 32 : hi;
        if (bits == 0xFFFFFFFFu && first == base && last == base + 32) {
            found += 32;
        } else {
            for (int32_t s = first; s < last; ++s) {
                QBObjectBase* object = t.slots[s];
                if (!object) continue;
                found += 1;
                if ((bits >> (s & 31)) & 1) continue;
                if (object->generation > g) continue;
                FreeOne(object, s, g, threaded);
                freed += 1;
            }
        }
        if (found >= countAtStart) break;
    }
    DeleteSweptArrays();

    if (threaded) {
        GCHandOff& h = g_GCHandOff;
        if (h.batchCount == 0) {
            h.lastFreeTime.store(0, std::memory_order_relaxed);
        } else {
            h.batchSize = h.batchCount;
            h.submitted.fetch_add(1, std::memory_order_release);
        }
    }
    return freed;
}
