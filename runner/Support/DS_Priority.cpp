/*
 * Keeps values and their priorities in two parallel arrays that share one index and one count, so
 * an edit has to touch both sides. New pairs go to the end, and lookups scan from slot 0. Removing
 * a single pair ends in RemoveAt, which keeps the live pairs packed in the first count slots. The
 * proxy is made before a value that needs one is copied in, because the copy and store calls take
 * it as an argument.
 */
#include "runner/Support/DS_Priority.h"

#include "runner/Code/ValueCompare.h"
#include "runner/Support/DS_Common.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    // A full queue this close to the int32_t limit drops the pair silently, since count + 16 would
    // overflow.
    if (count >= valueCapacity && count > INT32_MAX - 16) return;
    if (DS_NeedsProxy(value) || DS_NeedsProxy(priority)) DS_MakeProxy(&proxy, DS_KIND_PRIORITY, this);
    // Copied before the storage moves: either may be one of this queue's own slots.
    RValue v, p;
    DS_CopyInto(proxy, &v, value);
    DS_CopyInto(proxy, &p, priority);
    if (count >= valueCapacity) {
        valueCapacity = priorityCapacity = count + 16;
        values = DS_ResizeValues(values, valueCapacity);
        priorities = DS_ResizeValues(priorities, priorityCapacity);
    }
    values[count] = v;
    priorities[count] = p;
    ++count;
}

int32_t CDS_Priority::FindValue(const RValue* value) const
{
    for (int32_t i = 0; i < count; ++i)
        if (DS_Equal(&values[i], value)) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    int32_t i = FindValue(value);
    // An unknown value changes nothing; no pair is added for it.
    if (i < 0) return;
    if (DS_NeedsProxy(priority)) DS_MakeProxy(&proxy, DS_KIND_PRIORITY, this);
    DS_Store(proxy, &priorities[i], priority);
}

// Needs 0 <= i < count. Removing slot 1 from A, B, C, D leaves A, D, C, so positions do not keep
// the order of insertion.
void CDS_Priority::RemoveAt(int32_t i)
{
    RValue_Free(&values[i]);
    RValue_Free(&priorities[i]);
    --count;
    values[i] = values[count];
    priorities[i] = priorities[count];
    // The vacated slot still duplicates the pair just moved; a plain number there leaves each
    // value with one owner.
    values[count] = RValue_Real(0.0);
    priorities[count] = RValue_Real(0.0);
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    int32_t i = FindValue(value);
    if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::FindExtreme(int sign) const
{
    if (count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i) {
        int c = RValue_Compare(&priorities[i], &priorities[best], g_DsPrecision, false);
        // The strict comparison keeps the earlier slot on a tie: priorities 5, 9, 9 with sign 1
        // give slot 1.
        if (sign > 0 ? c > 0 : c < 0) best = i;
    }
    return best;
}

void CDS_Priority::DeleteExtreme(RValue* out, int sign)
{
    RValue_Free(out);
    *out = RValue_Real(0.0);
    int32_t i = FindExtreme(sign);
    if (i < 0) return;
    // The value moves out; only the priority is released.
    *out = values[i];
    // Without this, RemoveAt would release the value that out now owns.
    values[i] = RValue_Real(0.0);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* out) { DeleteExtreme(out, 1); }
void CDS_Priority::DeleteMin(RValue* out) { DeleteExtreme(out, -1); }

RValue* CDS_Priority::FindMax()
{
    int32_t i = FindExtreme(1);
    return i < 0 ? nullptr : &values[i];
}

RValue* CDS_Priority::FindMin()
{
    int32_t i = FindExtreme(-1);
    return i < 0 ? nullptr : &values[i];
}

RValue* CDS_Priority::FindPriority(const RValue* value)
{
    int32_t i = FindValue(value);
    return i < 0 ? nullptr : &priorities[i];
}

void CDS_Priority::Clear()
{
    for (int32_t i = 0; i < count; ++i) {
        RValue_Free(&values[i]);
        RValue_Free(&priorities[i]);
    }
    DS_FreeValues(values);
    DS_FreeValues(priorities);
    values = priorities = nullptr;
    count = valueCapacity = priorityCapacity = 0;
    DS_ReleaseProxy(&proxy);
}

void CDS_Priority::Copy(const CDS_Priority* source)
{
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    // Runs while count still describes the old pairs; further down it takes the source's number.
    for (int32_t i = 0; i < count; ++i) {
        RValue_Free(&values[i]);
        RValue_Free(&priorities[i]);
    }
    valueCapacity = source->valueCapacity;
    priorityCapacity = source->priorityCapacity;
    values = DS_ResizeValues(values, valueCapacity);
    priorities = DS_ResizeValues(priorities, priorityCapacity);
    count = source->count;
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_PRIORITY, this);
    // Covers the whole capacity, not just count, so the spare slots are filled as well.
    for (int32_t i = 0; i < valueCapacity; ++i) DS_CopyInto(proxy, &values[i], &source->values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i) DS_CopyInto(proxy, &priorities[i], &source->priorities[i]);
}
