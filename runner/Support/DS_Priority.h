#pragma once
// The priority queue behind the ds_priority built-ins: unsorted pairs, linear searches,
// removal by moving the last pair into the gap.
#include <cstdint>

#include "runner/Code/RValue.h"

class DS_GCProxy;

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The first pair whose value is equal gets the new priority.
    void ChangePriority(const RValue* value, const RValue* priority);
    // Removes the first pair whose value is equal.
    void DeleteValue(const RValue* value);
    // out (old content released) becomes the number 0, then, unless the queue is empty, takes
    // the value of the highest (lowest) priority, and that pair is removed. Among equal
    // priorities the lowest position wins.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    // Null when empty.
    RValue* FindMax();
    RValue* FindMin();
    // The priority of the first pair whose value is equal; null when none.
    RValue* FindPriority(const RValue* value);
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    // A null source clears; copying a queue into itself changes nothing.
    void Copy(const CDS_Priority* source);

    // Pair i is (values[i], priorities[i]); slots at and past count hold nothing that needs
    // releasing.
    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    int32_t FindExtreme(int sign) const;
    void DeleteExtreme(RValue* out, int sign);
    void RemoveAt(int32_t i);
    int32_t FindValue(const RValue* value) const;
};
