/*
 * Works at the end of one array, where count is both the size and the next free slot. Push copies
 * a value in; Pop hands the stored value over and leaves a plain number behind, so Clear and Copy
 * release just the first count slots. Pop leaves the capacity as it is.
 */
#include "runner/Support/DS_Stack.h"

#include "runner/Support/DS_Common.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value)
{
    // Here count + 16 would overflow, so the value is dropped without an error.
    if (count >= capacity && count > INT32_MAX - 16) return;
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_STACK, this);
    // Copied before the storage moves: the value may be one of this stack's own items.
    RValue taken;
    DS_CopyInto(proxy, &taken, value);
    if (count >= capacity) {
        capacity = count + 16;
        items = DS_ResizeValues(items, capacity);
    }
    items[count++] = taken;
}

bool CDS_Stack::Pop(RValue* out)
{
    if (count == 0) return false;
    --count;
    RValue taken = items[count];
    items[count] = RValue_Real(0.0);
    RValue_Free(out);
    *out = taken;
    return true;
}

RValue* CDS_Stack::Top() { return count > 0 ? &items[count - 1] : nullptr; }

void CDS_Stack::Clear()
{
    for (int32_t i = 0; i < count; ++i) RValue_Free(&items[i]);
    DS_FreeValues(items);
    items = nullptr;
    count = 0;
    capacity = 0;
    DS_ReleaseProxy(&proxy);
}

void CDS_Stack::Copy(const CDS_Stack* source)
{
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    // Has to come before count is replaced, or the wrong number of old items would be released.
    for (int32_t i = 0; i < count; ++i) RValue_Free(&items[i]);
    capacity = source->capacity;
    items = DS_ResizeValues(items, capacity);
    count = source->count;
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_STACK, this);
    for (int32_t i = 0; i < capacity; ++i) DS_CopyInto(proxy, &items[i], &source->items[i]);
}
