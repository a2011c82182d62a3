/*
 * Lets the argument getters run on an index outside the call's count by giving them a shared run
 * of undefined values instead of the caller's array. Each reader first asks Array for the array to
 * use, then passes it on with the index, which Array may have changed.
 */
#include "runner/Function/ArgCounted.h"

#include "runner/Function/ArgGetters.h"

namespace {
// As many undefined values as any built-in reads, so that a getter given index i still names
// argument i + 1 in its message.
constexpr int kMaxArgs = 32;
RValue* Undefined()
{
    static RValue values[kMaxArgs] = {};
    static bool made = false;
    if (!made) {
        for (RValue& v : values) v = RValue_Undefined();
        made = true;
    }
    return values;
}
}  // namespace

RValue* CountedArgs::Array(int* i) const
{
    if (*i >= 0 && *i < m_argc && m_args) return m_args;
    if (*i < 0 || *i >= kMaxArgs) *i = kMaxArgs - 1;
    return Undefined();
}

// Array runs in its own statement because it may change i, and the order in which call arguments
// are evaluated is not fixed.
bool CountedArgs::Bool(int i) const { RValue* a = Array(&i); return Arg_GetBool(a, i); }
double CountedArgs::FloatOfOther(int i) const { RValue* a = Array(&i); return Arg_GetFloat(a, i); }
int32_t CountedArgs::Int32OfOther(int i) const { RValue* a = Array(&i); return Arg_GetInt32(a, i); }
uint32_t CountedArgs::UInt32OfOther(int i) const { RValue* a = Array(&i); return Arg_GetUInt32(a, i); }
void* CountedArgs::PointerOrNumber(int i) const { RValue* a = Array(&i); return Arg_GetPointerOrNumber(a, i); }
const char* CountedArgs::String(int i) const { RValue* a = Array(&i); return Arg_GetString(a, i); }
RValue* CountedArgs::Value(int i) const { RValue* a = Array(&i); return &a[i]; }
