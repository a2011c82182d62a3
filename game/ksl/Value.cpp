/*
 * Handles the kinds that the inline paths of Value leave to the runtime. Each routine joins the
 * two words into a local RValue, runs the runtime operation on it and, where a value results,
 * splits it again for the caller to store. Ownership travels with those words, since a bare RValue
 * releases nothing at scope end.
 */
#include "game/ksl/Value.h"

#include "game/ksl/WriteTarget.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Code/ValueOps.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/MemoryManager.h"

namespace ksl {

Value Value::Null()
{
    RValue null = RValue_Undefined();
    null.kind = KIND_NULL;
    return Adopt(null);
}

std::string Value::str() const
{
    char* text = nullptr;
    int capacity = 0;
    // Holds the address of text, not its value, so it frees whichever buffer the append leaves
    // there, even if building the std::string throws.
    struct Free {
        char** p;
        ~Free() { MEM_FREE(*p); }
    } free{&text};
    RValue copy = v;
    RValue_AppendText(&text, &capacity, &copy);
    return text ? std::string(text) : std::string();
}

int32_t Value::length() const { return kind() == KIND_ARRAY && v.pArray ? Array_Length(v.pArray) : 0; }

Value::Parts Value::CopySlow(Parts source)
{
    RValue out = Join(source);
    // An array's copy takes a count for copy-on-write; like an object's, it needs no write
    // barrier (see Plain).
    if (RValue_GetKind(&out) == KIND_ARRAY) {
        // Both values then share one array, so the source words are returned unchanged; a null
        // array has nothing to count.
        if (out.pArray) {
            out.pArray->refCount += 1;
            Array_SetOwnerIfNone(out.pArray);
        }
        return source;
    }
    // A separate source keeps the construction from reading the value it is overwriting.
    const RValue from = out;
    RValue_CopyConstruct(&out, &from);
    return Split(out);
}

Value::Parts Value::AssignSlow(Parts target, Parts source)
{
    RValue to = Join(target);
    const RValue from = Join(source);
    RValue_Assign(&to, &from);
    return Split(to);
}

void Value::ReleaseSlow(Parts value)
{
    RValue held = Join(value);
    RValue_FreeSlow(&held);
}

namespace {
// The by-value parameter gives convert an address without exposing the caller's Value; no
// reference is taken or dropped.
template <class T>
T Converted(const RValue x, T (*convert)(const RValue*))
{
    return convert(&x);
}
}  // namespace

double Value::ToRealSlow(Parts value) { return Converted(Join(value), RValue_ToReal); }
int32_t Value::ToInt32Slow(Parts value) { return Converted(Join(value), RValue_ToInt32); }
int64_t Value::ToInt64Slow(Parts value) { return Converted(Join(value), RValue_ToInt64); }
bool Value::ToBoolSlow(Parts value) { return Converted(Join(value), RValue_ToBool); }

Value::Parts Value::ApplySlow(Op op, Parts left, Parts right)
{
    RValue l = Join(left);
    const RValue r = Join(right);
    switch (op) {
    case Op::Add: RValue_AddAssign(&l, &r); break;
    case Op::Sub: RValue_SubAssign(&l, &r); break;
    case Op::Mul: RValue_MulAssign(&l, &r); break;
    case Op::Div: RValue_DivAssign(&l, &r); break;
    case Op::Mod: RValue_ModAssign(&l, &r); break;
    }
    return Split(l);
}

// The copy sits in out while the operator runs, so an exception releases it and the left operand
// stays untouched. Release then hands the result over without freeing it.
Value::Parts Value::BinarySlow(Op op, Parts left, Parts right)
{
    Value out;
    out.Set(CopySlow(left));
    out.Set(ApplySlow(op, Split(out.v), right));
    return Split(out.Release());
}

Value::Parts Value::StepSlow(Parts value, int32_t n)
{
    RValue x = Join(value);
    RValue_AddAssignInt(&x, n);
    return Split(x);
}

// The raw order is passed on: a result outside -1, 0 and 1, such as -2, makes ==, <, <=, > and >=
// all false.
int Value::CompareSlow(Parts a, Parts b, bool strict)
{
    const RValue x = Join(a), y = Join(b);
    return RValue_Compare(&x, &y, Math_Epsilon, strict);
}

}  // namespace ksl
