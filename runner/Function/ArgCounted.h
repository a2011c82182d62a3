#pragma once
// Reading a built-in's arguments with the call's count in hand: an index at or past the count
// reads as undefined (and the getter reports it), never past the end of the caller's array.
#include <cstdint>

#include "runner/Code/RValue.h"

class CountedArgs {
public:
    CountedArgs(int argc, RValue* args) : m_argc(argc), m_args(args) {}

    bool Bool(int i) const;
    double Float(int i) const;
    int32_t Int32(int i) const;
    uint32_t UInt32(int i) const;
    void* PointerOrNumber(int i) const;
    const char* String(int i) const;
    // The value itself; undefined at or past the count.
    RValue* Value(int i) const;
    int Count() const { return m_argc; }

private:
    // The array the getter reads; the index is moved into it when past the undefined run.
    RValue* Array(int* i) const;
    int m_argc;
    RValue* m_args;
};
