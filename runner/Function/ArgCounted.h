#pragma once
// Reading a built-in's arguments with the call's count in hand: an index at or past the count
// reads as undefined (and the getter reports it), never past the end of the caller's array.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"

class CountedArgs {
public:
    CountedArgs(int argc, RValue* args) : m_argc(argc), m_args(args) {}

    bool Bool(int i) const;
    // Within the count the inline getters read the caller's array (a plain number in place).
    double Float(int i) const { return InCount(i) ? Arg_GetFloat(m_args, i) : FloatOfOther(i); }
    int32_t Int32(int i) const { return InCount(i) ? Arg_GetInt32(m_args, i) : Int32OfOther(i); }
    // A plain number is read in place, as the getter reads it; other kinds go to the getter.
    uint32_t UInt32(int i) const
    {
        const RValue* v = Number(i);
        if (!v) return UInt32OfOther(i);
        return v->val < 0 ? static_cast<uint32_t>(Double_ToInt32(v->val)) : Double_ToUInt32(v->val);
    }
    void* PointerOrNumber(int i) const;
    const char* String(int i) const;
    // The value itself; undefined at or past the count.
    RValue* Value(int i) const;
    int Count() const { return m_argc; }

private:
    bool InCount(int i) const { return i >= 0 && i < m_argc && m_args; }
    const RValue* Number(int i) const
    {
        return InCount(i) && RValue_GetKind(&m_args[i]) == KIND_NUMBER ? &m_args[i] : nullptr;
    }
    double FloatOfOther(int i) const;
    int32_t Int32OfOther(int i) const;
    uint32_t UInt32OfOther(int i) const;
    // The array the getter reads; the index is moved into it when past the undefined run.
    RValue* Array(int* i) const;
    int m_argc;
    RValue* m_args;
};
