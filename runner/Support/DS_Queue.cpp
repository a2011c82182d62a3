/*
 * Slides a window of live values along one array: Enqueue writes at tail and Dequeue takes from
 * head, so both indexes climb until Dequeue shifts the live values back to slot 0. Slots in front
 * of head are not reused before that shift. Clear and Copy use the same window to know what to
 * release.
 */
#include "runner/Support/DS_Queue.h"

#include <cstring>

#include "runner/Support/DS_Common.h"

CDS_Queue::~CDS_Queue() { Clear(); }

void CDS_Queue::Enqueue(const RValue* value)
{
    // The limit applies to tail, not to the number of live values; past it the new value is
    // dropped.
    if (tail >= capacity && tail > INT32_MAX - 16) return;
    if (DS_NeedsProxy(value)) DS_MakeProxy(&proxy, DS_KIND_QUEUE, this);
    // Copied before the storage moves: the value may be one of this queue's own items.
    RValue taken;
    DS_CopyInto(proxy, &taken, value);
    if (tail >= capacity) {
        capacity = tail + 16;
        items = DS_ResizeValues(items, capacity);
    }
    items[tail++] = taken;
}

bool CDS_Queue::Dequeue(RValue* out)
{
    if (head == tail) return false;
    RValue taken = items[head];
    items[head] = RValue_Real(0.0);
    ++head;
    // With tail 40 and head 21, 20 < 21 holds: the 19 live values move to slots 0 to 18 and tail
    // becomes 19, while capacity stays.
    if (head > 16 && tail / 2 < head) {
        // The live values move to the front; the slots they leave would otherwise hold a
        // second, unreleasable copy of each.
        int32_t live = tail - head;
        std::memmove(items, &items[head], static_cast<size_t>(live) * sizeof(RValue));
        for (int32_t i = live; i < tail; ++i) items[i] = RValue_Real(0.0);
        tail = live;
        head = 0;
    }
    RValue_Free(out);
    *out = taken;
    return true;
}

RValue* CDS_Queue::Head() { return head != tail ? &items[head] : nullptr; }

RValue* CDS_Queue::Tail() { return head != tail ? &items[tail - 1] : nullptr; }

void CDS_Queue::Clear()
{
    for (int32_t i = head; i < tail; ++i) RValue_Free(&items[i]);
    DS_FreeValues(items);
    items = nullptr;
    head = tail = 0;
    capacity = 0;
    DS_ReleaseProxy(&proxy);
}

void CDS_Queue::Copy(const CDS_Queue* source)
{
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    for (int32_t i = head; i < tail; ++i) RValue_Free(&items[i]);
    capacity = source->capacity;
    items = DS_ResizeValues(items, capacity);
    tail = source->tail;
    head = source->head;
    if (source->proxy) DS_MakeProxy(&proxy, DS_KIND_QUEUE, this);
    // Slots keep their positions, so the head and tail taken from the source fit.
    for (int32_t i = 0; i < capacity; ++i) DS_CopyInto(proxy, &items[i], &source->items[i]);
}
