/*
 * Compares two script values, from a plain same-kind test to loose equality and ordering with
 * conversions. The two tests that return bool read their arguments in place and convert nothing.
 * Loose equality and less-than work on private values held in Owned, rewriting them through the
 * conversion helpers until both sides can be compared. Converting an object may run its script
 * methods, so scripts can notice the order of the steps. A nonzero answer means a conversion
 * failed; the verdict itself is in out.
 */
#include "runner/Object/JSCompare.h"

#include <cmath>
#include <cstring>

#include "runner/Code/JSNumber.h"
#include "runner/Code/RefString.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Code/ScriptError.h"

namespace {
bool IsNumeric(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64; }

// Kinds other than the two integers read val, which lets strict equality pass bools here as well;
// a string or an object must not reach it.
double NumberOf(const RValue* v)
{
    switch (RValue_GetKind(v)) {
    case KIND_INT32: return v->v32;
    case KIND_INT64: return static_cast<double>(v->v64);
    default: return v->val;
    }
}

// A null string and a null text both read as empty, so strcmp and strlen never get a null pointer.
const char* TextOf(const RValue* v) { return v->pString && v->pString->text ? v->pString->text : ""; }

bool SameText(const RValue* a, const RValue* b)
{
    if (a->pString == b->pString) return true;
    return std::strcmp(TextOf(a), TextOf(b)) == 0;
}

bool SameObject(const RValue* a, const RValue* b) { return a->pObj == b->pObj; }

// A value that owns what it holds, released however the comparison ends.
struct Owned {
    RValue v = RValue_Undefined();
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { RValue_Free(&v); }
};

// Replaces side with its number; false when the conversion failed.
bool ToNumberInPlace(Owned& side)
{
    // The result goes into a second value first, so a failed conversion leaves side as it was.
    Owned number;
    if (JS_ToNumber(&number.v, &side.v, false) != 0) return false;
    RValue_Copy(&side.v, &number.v);
    return true;
}

bool ToPrimitiveInPlace(Owned& side)
{
    Owned primitive;
    if (JS_ToPrimitive(&primitive.v, &side.v, PRIMITIVE_HINT_NUMBER) != 0) return false;
    RValue_Copy(&side.v, &primitive.v);
    return true;
}

// Decodes one code point and moves p past it. The bytes C3 A9 give extra 1, then 0xC3 & 0x1F = 3,
// then (3 << 6) | 0x29 = 0xE9. p must not stand on the terminating zero at the call; a sequence
// cut short by that zero ends the loop early.
uint32_t Utf8_Next(const unsigned char*& p)
{
    uint32_t c = *p++;
    if (c < 0x80) return c;
    const int extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c &= 0x3F >> extra;
    for (int i = 0; i < extra && *p; ++i) c = (c << 6) | (*p++ & 0x3F);
    return c;
}
}  // namespace

bool JS_SameValue(const RValue* left, const RValue* right)
{
    const uint32_t kind = RValue_GetKind(left);
    if (kind != RValue_GetKind(right) || kind > KIND_NULL) return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64: {
        // The stored payloads read as doubles, as the runtime compares them.
        const double a = left->val, b = right->val;
        // NaN is the same as NaN here, unlike in strict and loose equality; 0 and -0 are the same
        // too.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case KIND_STRING: return SameText(left, right);
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_OBJECT: return SameObject(left, right);
    default: return false;
    }
}

bool JS_StrictEquals(const RValue* left, const RValue* right)
{
    const uint32_t a = RValue_GetKind(left), b = RValue_GetKind(right);
    // Bools join the numbers, so true and int32 1 are strictly equal, while the string "1" and the
    // number 1 fall through to the kind test and differ.
    const bool aNumeric = IsNumeric(a) || a == KIND_BOOL, bNumeric = IsNumeric(b) || b == KIND_BOOL;
    if (aNumeric && bNumeric) return NumberOf(left) == NumberOf(right);
    if (a != b) return false;
    switch (a) {
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_STRING: return SameText(left, right);
    case KIND_OBJECT: return SameObject(left, right);
    default: return false;
    }
}

int JS_AbstractEquals(RValue* out, const RValue* leftIn, const RValue* rightIn)
{
    RValue_Free(out);
    *out = RValue_Real(0.0);
    Owned left, right;
    RValue_CopyConstruct(&left.v, leftIn);
    RValue_CopyConstruct(&right.v, rightIn);
    // Each step converts one side towards a number or a primitive, so a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        uint32_t a = RValue_GetKind(&left.v), b = RValue_GetKind(&right.v);
        // The integer kinds are numbers here too: int32 5 equals 5.0 loosely as it does strictly.
        if (IsNumeric(a)) a = KIND_NUMBER;
        if (IsNumeric(b)) b = KIND_NUMBER;
        if (a == b) {
            bool equal = false;
            switch (a) {
            case KIND_NUMBER: equal = NumberOf(&left.v) == NumberOf(&right.v); break;
            case KIND_STRING: equal = SameText(&left.v, &right.v); break;
            case KIND_UNDEFINED:
            case KIND_NULL: equal = true; break;
            case KIND_OBJECT: equal = SameObject(&left.v, &right.v); break;
            case KIND_BOOL: equal = left.v.val == right.v.val; break;
            default: break;
            }
            *out = RValue_Real(equal ? 1.0 : 0.0);
            return 0;
        }
        if ((a == KIND_UNDEFINED && b == KIND_NULL) || (a == KIND_NULL && b == KIND_UNDEFINED)) {
            *out = RValue_Real(1.0);
            return 0;
        }
        if (a == KIND_NUMBER && b == KIND_STRING) {
            if (!ToNumberInPlace(right)) {
                VM_ErrorMessage("Failed to convert right-hand-side of == to a number.");
                return 1;
            }
            continue;
        }
        // A bool on the left becomes a number whatever is on the right. For true == "1" the left
        // turns into 1, the next round converts "1" to 1, and the third compares two numbers.
        if ((a == KIND_STRING && b == KIND_NUMBER) || a == KIND_BOOL) {
            if (!ToNumberInPlace(left)) {
                VM_ErrorMessage("Failed to convert left-hand-side of == to a number.");
                return 1;
            }
            continue;
        }
        // Bools are gone before the object steps below, so an object against true becomes an
        // object against 1, and then its primitive against 1.
        if (b == KIND_BOOL) {
            if (!ToNumberInPlace(right)) {
                VM_ErrorMessage("Failed to convert right-hand-side of == to a number.");
                return 1;
            }
            continue;
        }
        if ((a == KIND_STRING || a == KIND_NUMBER) && b == KIND_OBJECT) {
            if (!ToPrimitiveInPlace(right)) {
                VM_ErrorMessage("Failed to convert right-hand-side of == to a primitive.");
                return 1;
            }
            continue;
        }
        if (a == KIND_OBJECT && (b == KIND_STRING || b == KIND_NUMBER)) {
            if (!ToPrimitiveInPlace(left) && !ToPrimitiveInPlace(left)) {
                VM_ErrorMessage("Failed to convert left-hand-side of == to a primitive.");
                return 1;
            }
            continue;
        }
        // Pairs that no step covers, such as null against 0, are unequal: out still holds the 0
        // set at the start and no error is raised.
        return 0;
    }
    return 0;
}

int JS_LessThan(RValue* out, const RValue* leftIn, const RValue* rightIn, bool leftFirst)
{
    Owned left, right;
    // valueOf and toString may have side effects, so the order of the two conversions matters, and
    // && keeps the second from running once the first has failed.
    const bool converted = leftFirst ? JS_ToPrimitive(&left.v, leftIn, PRIMITIVE_HINT_NUMBER) == 0 &&
                                           JS_ToPrimitive(&right.v, rightIn, PRIMITIVE_HINT_NUMBER) == 0
                                     : JS_ToPrimitive(&right.v, rightIn, PRIMITIVE_HINT_NUMBER) == 0 &&
                                           JS_ToPrimitive(&left.v, leftIn, PRIMITIVE_HINT_NUMBER) == 0;
    if (!converted) {
        VM_ErrorMessage("Comparison failed to convert left argument to primitive value.");
        return 1;
    }
    // Only the converted local values are read from here on; a failure above has left out
    // untouched.
    RValue_Free(out);
    if (RValue_GetKind(&left.v) == KIND_STRING && RValue_GetKind(&right.v) == KIND_STRING) {
        const char* l = TextOf(&left.v);
        const char* r = TextOf(&right.v);
        const size_t ln = std::strlen(l), rn = std::strlen(r);
        // When right is a prefix of left, or equal to it, left is not less: "ab" < "a" is false.
        // The next test is the mirror case.
        if (ln >= rn && std::memcmp(l, r, rn) == 0) {
            *out = RValue_Bool(false);
            return 0;
        }
        if (rn > ln && std::memcmp(l, r, ln) == 0) {
            *out = RValue_Bool(true);
            return 0;
        }
        const unsigned char* p = reinterpret_cast<const unsigned char*>(l);
        const unsigned char* q = reinterpret_cast<const unsigned char*>(r);
        while (*p && *q) {
            const uint32_t a = Utf8_Next(p), b = Utf8_Next(q);
            if (a != b) {
                *out = RValue_Bool(a < b);
                return 0;
            }
        }
        // Two texts that differ always differ before either ends once the prefixes are ruled out.
        *out = RValue_Bool(true);
        return 0;
    }
    if (!ToNumberInPlace(left) || !ToNumberInPlace(right)) {
        *out = RValue_Undefined();
        return 1;
    }
    const double a = NumberOf(&left.v), b = NumberOf(&right.v);
    // undefined instead of false lets the caller tell an unordered pair from a plain no; the
    // answer stays 0 because nothing failed.
    if (std::isnan(a) || std::isnan(b)) {
        *out = RValue_Undefined();
        return 0;
    }
    bool less;
    if (a == b)
        less = false;
    else if (a == INFINITY)
        less = false;
    else if (b == INFINITY)
        less = true;
    else if (b == -INFINITY)
        less = false;
    else if (a == -INFINITY)
        less = true;
    else
        less = a < b;
    *out = RValue_Bool(less);
    return 0;
}
