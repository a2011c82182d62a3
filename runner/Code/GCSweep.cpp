// The sweep: frees the unmarked objects of the collected range, on the main thread or through
// the collector thread.
#include "runner/Code/GCCycleInternal.h"
#include "runner/Code/GCInternal.h"
#include "runner/Code/RefArray.h"
#include "runner/Platform/Console.h"

using namespace gccycle;

namespace gccycle {
void HoldSweptArray(RefDynamicArrayOfRValue* a)
{
    a->ClearWeakRefs();
    for (int32_t i = 0; i < a->length; ++i) {
        RValue_Free(&a->items[i]);
        a->items[i] = RValue_Undefined();
    }
    a->length = 0;
    a->generation = 0;
    GC_Append(s_gc.sweptArrays, s_gc.sweptArrayCount, s_gc.sweptArrayCapacity, a, 64);
}

void DeleteSweptArrays()
{
    for (int32_t i = 0; i < s_gc.sweptArrayCount; ++i) delete s_gc.sweptArrays[i];
    MEM_FREE(s_gc.sweptArrays);
    s_gc.sweptArrays = nullptr;
    s_gc.sweptArrayCount = s_gc.sweptArrayCapacity = 0;
}

void FreeOne(QBObjectBase* object, int32_t slot, int g, bool threaded)
{
    if (object->tableSlot != slot)
        g_ReleaseLog->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->tableSlot, slot);
    if (object->flags & OBJECT_FLAG_REMEMBERED) ForgetUpTo(object, g);
    NoteFreed(object);
    FreeSlotAt(object, slot);
    if (object->kind == OBJECT_KIND_SCRIPTREF || !threaded) {
        if (object->kind == OBJECT_KIND_ARRAY)
            HoldSweptArray(static_cast<RefDynamicArrayOfRValue*>(object));
        else
            GCFree_FreeSwept(object);
        return;
    }
    // The thread never touches main-thread structures: weak references and the table slot are
    // let go of here.
    object->ClearWeakRefs();
    GCFree_Queue(object);
}

constexpr int32_t kSweptMapsKept = 4096;

// Sweep of the collected range: frees every unmarked object of the generation or younger (on
// the main thread or through the thread's batch), going on from the cursor a word of the
// bitmap at a time; answers false when it stopped for time. Objects made in the meantime are
// marked, and nothing the game can reach is unmarked, so a sweep can wait between slices.
bool Sweep(int g, SliceClock& clock)
{
    const bool threaded = s_gc.sweepThreaded;
    const GCObjectTable& t = s_table;
    const int32_t hi = s_gc.rangeMax < static_cast<int32_t>(t.capacity) ? s_gc.rangeMax : static_cast<int32_t>(t.capacity);
    bool out = false;
    while (s_gc.cursor < hi && !out) {
        const int32_t first = s_gc.cursor;
        const int32_t base = first & ~31;
        const uint32_t w = static_cast<uint32_t>(base) >> 5;
        const uint32_t bits = PassedSlots(w);
        const int32_t last = base + 32 < hi ? base + 32 : hi;
        int64_t units = 1;
        if (bits != 0xFFFFFFFFu && ReadWordAhead(first, last, bits, threaded ? kAheadMap : kAheadStages) > 0) {
            for (int32_t s = first; s < last; ++s) {
                QBObjectBase* object = t.slots[s];
                if (!object || ((bits >> (s & 31)) & 1) || object->generation > g) continue;
                FreeOne(object, s, g, threaded);
                s_gc.swept += 1;
                units += 1;
            }
            // The maps of what it freed wait for the frame's idle time, but only so many: under
            // heavy garbage that time runs short, and the sweep pays as it goes.
            if (!threaded) GCFree_DeleteSweptMaps(kSweptMapsKept);
        }
        s_gc.cursor = last;
        out = clock.Out(units, s_gc.cursor);
    }
    if (threaded && !clock.leftToIdle) GCFree_SubmitWhenIdle(clock.finish ? INT64_MAX : clock.deadline);
    if (s_gc.cursor < hi) return false;
    // Past its end no release reaches them: they are deleted over the next slices.
    for (int32_t i = 0; i < s_gc.sweptArrayCount; ++i) GCFree_DeleteArrayLater(s_gc.sweptArrays[i]);
    s_gc.sweptArrayCount = 0;
    return true;
}

}  // namespace gccycle
