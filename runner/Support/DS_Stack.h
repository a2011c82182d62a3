#pragma once
// The stack behind the ds_stack built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"

class DS_GCProxy;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top value into out (whose old content is released) and empties its slot;
    // false, with out untouched, when the stack is empty.
    bool Pop(RValue* out);
    // Null when empty.
    RValue* Top();
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases every value, frees the storage and lets go of the proxy.
    void Clear();
    // A null source clears; copying a stack into itself changes nothing.
    void Copy(const CDS_Stack* source);

    int32_t count = 0;
    int32_t capacity = 0;
    // The top is items[count - 1]; slots at and past count hold nothing that needs releasing.
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};
