/*
 * Compares two script values, giving 0 for equal, -1 or 1 for an order, and -2 where undefined
 * meets a number, bool, integer or struct. RValue_Compare first deals with unset operands, then
 * looks both kinds up in a constant table and runs the comparison that the rule names. Mixed pairs
 * share one helper for both operand orders, which negates its result when the operands are
 * swapped. A text that cannot be parsed gives 1 on either side, so that pair is unequal both ways.
 */
#include "runner/Code/ValueCompare.h"

#include <cmath>
#include <cstdint>

#include "runner/Code/RefArray.h"
#include "runner/Code/ScriptError.h"

double Math_Epsilon = 0.00001;

namespace {
enum Rule : uint8_t {
    // Must stay the zero value: table cells that the constructor does not set are zeroed and so
    // mean this rule.
    R_OTHER,
    R_REAL_REAL,
    R_REAL_INT32,
    R_INT32_REAL,
    R_REAL_INT64,
    R_INT64_REAL,
    R_REAL_STRING,
    R_STRING_REAL,
    R_STRING_STRING,
    R_STRING_INT32,
    R_INT32_STRING,
    R_STRING_INT64,
    R_INT64_STRING,
    R_STRING_BOOL,
    R_BOOL_STRING,
    R_INT_INT,      // int32 or int64 against int32 or int64
    R_INT_BOOL,     // int32 or int64 against bool
    R_BOOL_INT,
    R_ARRAY_ARRAY,
    R_ARRAY_UNDEFINED,
    R_UNDEFINED_ARRAY,
    R_ARRAY_SCALAR,
    R_SCALAR_ARRAY,
    R_ADDRESS,      // ptr against ptr, struct against struct
    R_UNORDERED,    // undefined against number, struct, int32, int64, bool
    R_UNDEFINED_UNDEFINED,
};

// Kinds from 16 up have no row; RValue_Compare gives them R_OTHER instead of indexing past the
// table.
constexpr int kKinds = 16;

struct RuleTable {
    Rule rule[kKinds][kKinds];
    constexpr RuleTable() : rule{}
    {
        // A bool keeps its value in val as a double, so numbers and bools can share one rule in
        // all four pairings.
        const uint32_t realLike[] = {KIND_NUMBER, KIND_BOOL};
        for (uint32_t a : realLike)
            for (uint32_t b : realLike) rule[a][b] = R_REAL_REAL;
        rule[KIND_NUMBER][KIND_INT32] = R_REAL_INT32;
        rule[KIND_INT32][KIND_NUMBER] = R_INT32_REAL;
        rule[KIND_NUMBER][KIND_INT64] = R_REAL_INT64;
        rule[KIND_INT64][KIND_NUMBER] = R_INT64_REAL;
        rule[KIND_NUMBER][KIND_STRING] = R_REAL_STRING;
        rule[KIND_STRING][KIND_NUMBER] = R_STRING_REAL;
        rule[KIND_STRING][KIND_STRING] = R_STRING_STRING;
        rule[KIND_STRING][KIND_INT32] = R_STRING_INT32;
        rule[KIND_INT32][KIND_STRING] = R_INT32_STRING;
        rule[KIND_STRING][KIND_INT64] = R_STRING_INT64;
        rule[KIND_INT64][KIND_STRING] = R_INT64_STRING;
        rule[KIND_STRING][KIND_BOOL] = R_STRING_BOOL;
        rule[KIND_BOOL][KIND_STRING] = R_BOOL_STRING;
        const uint32_t ints[] = {KIND_INT32, KIND_INT64};
        for (uint32_t a : ints) {
            for (uint32_t b : ints) rule[a][b] = R_INT_INT;
            rule[a][KIND_BOOL] = R_INT_BOOL;
            rule[KIND_BOOL][a] = R_BOOL_INT;
        }
        rule[KIND_ARRAY][KIND_ARRAY] = R_ARRAY_ARRAY;
        rule[KIND_ARRAY][KIND_UNDEFINED] = R_ARRAY_UNDEFINED;
        rule[KIND_UNDEFINED][KIND_ARRAY] = R_UNDEFINED_ARRAY;
        // Strings are left out on purpose of the table's layout: a string against an array or
        // undefined stays R_OTHER.
        const uint32_t scalars[] = {KIND_NUMBER, KIND_OBJECT, KIND_INT32, KIND_INT64, KIND_BOOL};
        for (uint32_t s : scalars) {
            rule[KIND_ARRAY][s] = R_ARRAY_SCALAR;
            rule[s][KIND_ARRAY] = R_SCALAR_ARRAY;
            rule[KIND_UNDEFINED][s] = R_UNORDERED;
            rule[s][KIND_UNDEFINED] = R_UNORDERED;
        }
        rule[KIND_PTR][KIND_PTR] = R_ADDRESS;
        rule[KIND_OBJECT][KIND_OBJECT] = R_ADDRESS;
        rule[KIND_UNDEFINED][KIND_UNDEFINED] = R_UNDEFINED_UNDEFINED;
    }
};
// Evaluated at compile time, so a kind constant too large for the table would stop the build.
constexpr RuleTable kRules;

// Compares instead of subtracting, which could overflow at the ends of the integer range.
template <typename T>
int Order(T a, T b) { return a == b ? 0 : a < b ? -1 : 1; }

// With an epsilon of 0.00001, a difference of 0.000005 gives 0 and one of -0.1 gives -1. A NaN
// difference fails both tests and gives 1.
int WithinEpsilon(double d, double epsilon) { return epsilon >= std::fabs(d) ? 0 : d < 0 ? -1 : 1; }

// Single precision, as the original comparison of a number with an int32 does.
int RealAgainstInt32Float(float a, float b, double epsilon)
{
    // Floats hold 24 significant bits, so the int32 16777217 becomes 16777216 and equals that
    // number even with an epsilon of 0.
    float d = a - b;
    return epsilon >= std::fabs(d) ? 0 : d < 0 ? -1 : 1;
}

// A parsed text is compared without tolerance.
int RealAgainstParsed(double a, double b)
{
    double d = a - b;
    // Subtracting infinities of the same sign gives NaN; they count as equal here. Other NaN
    // differences give 1.
    if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;
    return d == 0.0 ? 0 : d < 0 ? -1 : 1;
}

const char* TextOf(const RValue* v) { return RValue_StringText(v); }

// Orders by unsigned bytes, so bytes from 0x80 up come after ASCII. A prefix comes first, since
// its terminator is the smaller byte: "ab" against "abc" gives -1.
int CompareTexts(const char* a, const char* b)
{
    // A string without text orders as the empty text.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    while (*p && *p == *q) { ++p; ++q; }
    return *p == *q ? 0 : *p < *q ? -1 : 1;
}

// Reads only the 32-bit payload of an int32 and widens it with its sign.
int64_t IntOf(const RValue* v) { return RValue_GetKind(v) == KIND_INT32 ? v->v32 : v->v64; }

// Works out the order as if the text came first. For the int32 5 against "7", parsing gives 7, the
// order is 1, and the negation makes it -1. The failure result is not negated.
int StringAgainstInt(const RValue* s, const RValue* n, bool strict, bool stringFirst)
{
    bool failed = false;
    int64_t parsed = String_ParseInt64(TextOf(s) ? TextOf(s) : "", strict, &failed);
    if (failed) return 1;
    int r;
    if (RValue_GetKind(n) == KIND_INT32)
        r = Order<int32_t>(static_cast<int32_t>(parsed), n->v32);
    else
        r = Order<int64_t>(parsed, n->v64);
    return stringFirst ? r : -r;
}

int StringAgainstBool(const RValue* s, const RValue* b, bool strict, bool stringFirst)
{
    bool failed = false;
    bool parsed = String_ParseBool(TextOf(s) ? TextOf(s) : "", strict, &failed);
    if (failed) return 1;
    // Compares numbers, not truth: "true" parses to 1, so against a bool that holds 2 it gives -1.
    int r = Order<int64_t>(parsed ? 1 : 0, Double_ToInt64(b->val));
    return stringFirst ? r : -r;
}

// The integer is not reduced to true or false first, so 2 against true, held as 1, gives 1.
int IntAgainstBool(const RValue* n, const RValue* b, bool intFirst)
{
    int r = RValue_GetKind(n) == KIND_INT32 ? Order<int32_t>(n->v32, Double_ToInt32(b->val))
                                             : Order<int64_t>(n->v64, Double_ToInt64(b->val));
    return intFirst ? r : -r;
}

int ArrayAgainstScalar(bool strict)
{
    // When the error is suppressed, the call returns and the pair is unequal, as in the lenient
    // case.
    if (strict) VM_Error("Illegal array use");
    return 1;
}

// Kinds not listed, such as strings, pointers and undefined, meet an unset value without an error;
// the pair then ends as R_OTHER with the result 1.
bool UnsetMeetsError(uint32_t other)
{
    switch (other) {
    case KIND_NUMBER:
    case KIND_ARRAY:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_UNSET: return true;
    default: return false;
    }
}
}  // namespace

int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict)
{
    uint32_t ka = RValue_GetKind(a), kb = RValue_GetKind(b);
    // Tested from both sides, so that the error does not depend on the operand order.
    if ((ka == KIND_UNSET && UnsetMeetsError(kb)) || (kb == KIND_UNSET && UnsetMeetsError(ka))) {
        VM_Error("Cannot compare unset variables");
        // Reached only while errors are suppressed; the operands then count as equal.
        return 0;
    }
    Rule rule = ka < kKinds && kb < kKinds ? kRules.rule[ka][kb] : R_OTHER;
    switch (rule) {
    case R_REAL_REAL: return RValue_CompareReals(a->val, b->val, epsilon);
    case R_REAL_INT32: return RealAgainstInt32Float(static_cast<float>(a->val), static_cast<float>(b->v32), epsilon);
    case R_INT32_REAL: return RealAgainstInt32Float(static_cast<float>(a->v32), static_cast<float>(b->val), epsilon);
    case R_REAL_INT64: return WithinEpsilon(a->val - static_cast<double>(b->v64), epsilon);
    case R_INT64_REAL: return WithinEpsilon(static_cast<double>(a->v64) - b->val, epsilon);
    case R_REAL_STRING:
    case R_STRING_REAL: {
        const RValue* s = rule == R_REAL_STRING ? b : a;
        bool failed = false;
        double parsed = String_ParseReal(TextOf(s) ? TextOf(s) : "", strict, &failed);
        if (failed) return 1;
        return rule == R_REAL_STRING ? RealAgainstParsed(a->val, parsed) : RealAgainstParsed(parsed, b->val);
    }
    case R_STRING_STRING: return CompareTexts(TextOf(a), TextOf(b));
    case R_STRING_INT32:
    case R_STRING_INT64: return StringAgainstInt(a, b, strict, true);
    case R_INT32_STRING:
    case R_INT64_STRING: return StringAgainstInt(b, a, strict, false);
    case R_STRING_BOOL: return StringAgainstBool(a, b, strict, true);
    case R_BOOL_STRING: return StringAgainstBool(b, a, strict, false);
    case R_INT_INT: return Order<int64_t>(IntOf(a), IntOf(b));
    case R_INT_BOOL: return IntAgainstBool(a, b, true);
    case R_BOOL_INT: return IntAgainstBool(b, a, false);
    // Arrays are equal only when they are the same object; elements are not looked at. Two values
    // with null array pointers are unequal.
    case R_ARRAY_ARRAY: return a->pArray && a->pArray == b->pArray ? 0 : 1;
    // An array value with a null pointer equals undefined.
    case R_ARRAY_UNDEFINED: return a->pArray ? 1 : 0;
    case R_UNDEFINED_ARRAY: return b->pArray ? 1 : 0;
    case R_ARRAY_SCALAR:
    case R_SCALAR_ARRAY: return ArrayAgainstScalar(strict);
    case R_ADDRESS: {
        uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr), pb = reinterpret_cast<uintptr_t>(b->ptr);
        // The lower address counts as the greater: 0x1000 against 0x2000 gives 1.
        return pa == pb ? 0 : pa < pb ? 1 : -1;
    }
    // Kept apart from -1, 0 and 1, so that a caller can tell a pair without order from a smaller
    // operand.
    case R_UNORDERED: return -2;
    case R_UNDEFINED_UNDEFINED: return 0;
    case R_OTHER: break;
    }
    // A number on the left gives -1 and anything else 1: a number against a pointer gives -1 and
    // the reverse 1, while a string against an array gives 1 both ways.
    return ka == KIND_NUMBER ? -1 : 1;
}
