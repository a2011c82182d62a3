#pragma once
// The queue behind the ds_queue built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"

class DS_GCProxy;

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head value into out (whose old content is released) and empties its slot;
    // false, with out untouched, when the queue is empty. Compacts the storage once more than
    // half of it lies before the head.
    bool Dequeue(RValue* out);
    // The oldest and the newest value; null when empty.
    RValue* Head();
    RValue* Tail();
    int32_t Size() const { return tail - head; }
    bool Empty() const { return tail == head; }
    // Releases every value, frees the storage and lets go of the proxy.
    void Clear();
    // A null source clears; copying a queue into itself changes nothing.
    void Copy(const CDS_Queue* source);

    // The live values are items[head .. tail - 1]; every other slot holds nothing that needs
    // releasing.
    int32_t tail = 0;
    int32_t head = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};
