/*
 * Keeps script values in one contiguous array whose first count slots are live. Writers make the
 * proxy first when a value needs one, because the copy is handed that proxy, and grow the array
 * when it is full. Shifts and swaps move raw slots without touching references, so each live value
 * must end up in exactly one slot. Clear destroys nested structures, while Delete, Set and Copy
 * only release the values they drop.
 */
#include "runner/Support/DS_List.h"

#include <cstring>

#include "runner/Base/Common.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"

namespace {
// The largest index Set accepts: count and the capacity 16 beyond it must stay int32.
constexpr int32_t kMaxSetIndex = INT32_MAX - 17;
}  // namespace

CDS_List::~CDS_List()
{
    Clear();
    DS_FreeValues(items);
    items = nullptr;
    capacity = 0;
}

// Changes the storage only: count stays the caller's to keep right, and pointers into items taken
// earlier may go stale.
void CDS_List::Reserve(int32_t newCapacity)
{
    items = DS_ResizeValues(items, newCapacity);
    capacity = newCapacity;
}

void CDS_List::Add(const RValue* value)
{
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_LIST, this);
    if (count < capacity) {
        DS_CopyInto(proxy, &items[count], value);
        ++count;
        return;
    }
    // Grows by an eighth of the capacity, at least 16 slots: 100 becomes 116, 800 becomes 900. The
    // 64-bit sum stops at INT32_MAX instead of wrapping.
    int64_t step = capacity / 8 > 16 ? capacity / 8 : 16;
    int64_t grown = count + step < INT32_MAX ? count + step : INT32_MAX;
    if (grown <= count) return;
    // Copied before the storage moves: the value may be one of this list's own items.
    RValue taken;
    DS_CopyInto(proxy, &taken, value);
    Reserve(static_cast<int32_t>(grown));
    items[count++] = taken;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    if (index < 0 || index > count) return;
    // Keeps count + 16 within int32 for the Reserve below.
    if (count >= capacity && count > INT32_MAX - 16) return;
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_LIST, this);
    RValue taken;
    DS_CopyInto(proxy, &taken, value);
    if (count >= capacity) Reserve(count + 16);
    // Inserting at 1 in a list of 4 shifts slots 1 to 3 into 2 to 4. The old bits left at index
    // now belong to the next slot, so they are overwritten without a release.
    std::memmove(&items[index + 1], &items[index], static_cast<size_t>(count - index) * sizeof(RValue));
    items[index] = taken;
    ++count;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* old)
{
    if (index < 0) {
        VM_Error("DS_LIST index is negative (%d)\n", index);
        return old;
    }
    if (index > kMaxSetIndex) {
        VM_Error("DS_LIST index is too large (%d)\n", index);
        return old;
    }
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_LIST, this);
    // Copied before Reserve and the release below, since value may point into this list.
    RValue taken;
    DS_CopyInto(proxy, &taken, value);
    if (index >= count) {
        // With count 3, index 5 sets count to 6 and zeroes slots 3 to 5, so old then receives 0.
        int32_t oldCount = count;
        count = index + 1;
        if (count >= capacity) Reserve(count + 16);
        // Slots past the count hold nothing to release; skipped ones read as 0.
        for (int32_t i = oldCount; i < count; ++i) items[i] = RValue_Real(0.0);
    } else if (count >= capacity) {
        Reserve(count + 16);
    }
    if (old) RValue_Copy(old, &items[index]);
    RValue_Free(&items[index]);
    items[index] = taken;
    return old;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= count) return;
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_LIST, this);
    DS_Store(proxy, &items[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= count) return;
    RValue_Free(&items[index]);
    std::memmove(&items[index], &items[index + 1], static_cast<size_t>(count - index - 1) * sizeof(RValue));
    --count;
    // After the shift the last value sits in two slots; this drops the duplicate without releasing
    // it.
    items[count] = RValue_Real(0.0);
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_Equal(&items[i], value)) return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    if (count < 2) return;
    // Positions are sorted first, so items keeps its order until DS_ApplyOrder.
    DsScratch<int32_t> order(count);
    DS_SortPositions(order.p, count, items, 1, ascending ? 1 : -1);
    DS_ApplyOrder(items, 1, order.p, count);
}

void CDS_List::Shuffle()
{
    if (count <= 0) return;
    // Eight random swaps per item, counted in 64 bits because 8 * count passes int32 from 2^28
    // items.
    for (int64_t step = 0, steps = int64_t{8} * count; step < steps; ++step) {
        int32_t n = Random_Int(count);
        int32_t m = Random_Int(count);
        RValue t = items[n];
        items[n] = items[m];
        items[m] = t;
    }
}

void CDS_List::Clear()
{
    // Held through the nested destructions, which empty slots of the map and list tables.
    ScopedLock lock(DsMutex());
    // Restored at the end, so a nested Clear leaves the flag set for the outer one.
    bool wasInPass = inDestroyPass;
    inDestroyPass = true;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].kind & DS_MARKS) DS_DestroyNested(&items[i]);
        items[i].kind &= ~DS_MARKS;
        RValue_Free(&items[i]);
        items[i] = RValue_Undefined();
    }
    count = 0;
    DS_ReleaseProxy(&proxy);
    inDestroyPass = wasInPass;
}

void CDS_List::Copy(const CDS_List* source)
{
    // Without this, the loop below would release the very values about to be copied.
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    for (int32_t i = 0; i < count; ++i) RValue_Free(&items[i]);
    Reserve(source->capacity);
    count = source->count;
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_LIST, this);
    for (int32_t i = 0; i < capacity; ++i) DS_CopyInto(proxy, &items[i], &source->items[i]);
}
