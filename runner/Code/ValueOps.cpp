/*
 * Applies the script operators to tagged values: compound assignments rewrite the left value in
 * place, and other forms step a value, build a new one or compare against a plain C++ number. The
 * compound forms choose by the kind of the left value, then by the right operand. A string on the
 * left is released only after its replacement has been computed. The forms that return new values
 * run the same compound assignment on a copy, so both share one set of rules. Errors go through
 * VM_Error, and the cleanup paths allow for it to throw.
 */
#include "runner/Code/ValueOps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/Code/RefString.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Code/ValueText.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

namespace {
// Integer arithmetic wraps, and never traps: a zero divisor is refused before we get here and
// the most negative value divided by -1 wraps to itself.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// The detour through unsigned keeps overflow defined, which signed arithmetic would not:
// Sub32(-2147483648, 1) gives 2147483647.
int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// A divisor of -1 becomes a wrapping negation, because the quotient of INT32_MIN does not fit in
// an int32.
int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Sub32(0, a) : a / b; }
int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

uint32_t KindOf(const RValue* v) { return RValue_GetKind(v); }
bool IsInteger(uint32_t k) { return k == KIND_INT32 || k == KIND_INT64; }
// Valid for the two integer kinds alone: whatever is not an int32 is read through v64.
int64_t IntOf(const RValue* v) { return KindOf(v) == KIND_INT32 ? v->v32 : v->v64; }

// The right operand read as a double.
double RightNumber(const RValue* right) { return KindOf(right) == KIND_NUMBER ? right->val : RValue_ToReal(right); }

// x arrives by value, so it has already been computed from the old content when a string on the
// left is released.
void SetReal(RValue* v, double x)
{
    RValue_Free(v);
    *v = RValue_Real(x);
}
// SetInt64 and SetInt32 free nothing, so they may be used only on a left value that owns no
// reference; their callers reach them with an int32 or int64 there.
void SetInt64(RValue* v, int64_t n) { *v = RValue_Int64(n); }
void SetInt32(RValue* v, int32_t n) { *v = RValue_Int32(n); }

// Takes over text, which must end in a zero at length. The new string object exists before the old
// value is freed.
void SetNewString(RValue* v, char* text, size_t length)
{
    RefCountedString* s = RefCountedString_Adopt(text, static_cast<int32_t>(length));
    RValue_Free(v);
    v->v64 = 0;
    v->pString = s;
    v->flags = 0;
    v->kind = KIND_STRING;
}

// String lengths are kept as int32 and the terminating zero needs a byte too, so 2147483646 passes
// and 2147483647 is refused.
bool TextFits(size_t length)
{
    if (length < static_cast<size_t>(INT32_MAX)) return true;
    VM_Error("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(length) + 1);
    return false;
}

char* AllocText(size_t length)
{
    return TextFits(length) ? static_cast<char*>(MEM_ALLOC_NOCLEAR(length + 1)) : nullptr;
}

// The joined text is built before SetNewString releases the old string, so b may point into left
// itself, as when a value is added to itself. A text that is too long leaves left unchanged.
void Concatenate(RValue* left, const char* b)
{
    const char* a = RValue_GetStringOrEmpty(left);
    if (!b) b = "";
    const size_t length = std::strlen(a) + std::strlen(b);
    if (!TextFits(length)) return;
    SetNewString(left, String_Concat(a, b), length);
}

// n copies of the right text, n = the left value as an int32.
void Repeat(RValue* left, const RValue* right)
{
    int32_t n = RValue_ToInt32(left);
    const char* unit = RValue_StringText(right);
    size_t lu = unit ? std::strlen(unit) : 0;
    // Besides giving the empty string, this test keeps a negative n from turning into a huge
    // size_t below.
    if (n <= 0 || lu == 0) {
        RValue_SetString(left, "");
        return;
    }
    // With n = 3 and the unit "ab", total is 6, the copies land at offsets 0, 2 and 4, and the
    // zero goes into the extra byte at offset 6.
    size_t total = lu * static_cast<size_t>(n);
    char* text = AllocText(total);
    if (!text) return;
    for (int32_t i = 0; i < n; ++i) std::memcpy(text + static_cast<size_t>(i) * lu, unit, lu);
    text[total] = 0;
    SetNewString(left, text, total);
}

// Returns the test as well as raising the error, so that integer callers skip the division even if
// VM_Error returns.
bool ZeroDivisor(const char* message, bool isZero)
{
    if (isZero) VM_Error("%s", message);
    return isZero;
}

// Works on its own copy, so left stays untouched; the copy is released if op throws and otherwise
// passes to the caller. right is not freed here, so it must own nothing, like the Numbers passed
// below.
template <typename Op>
RValue BinaryForm(const RValue* left, const RValue& right, Op op)
{
    RValue result;
    RValue_CopyConstruct(&result, left);
    try {
        op(&result, &right);
    } catch (...) {
        RValue_Free(&result);
        throw;
    }
    return result;
}

void TypeErrorWithNumber(const char* op, RValue* left, double x)
{
    RValue r = RValue_Real(x);
    RValue_ReportOpTypeError(op, left, &r);
}
}  // namespace

// Formats the message into a stack buffer and releases both operand texts before VM_Error, so a
// throw from there leaks nothing. Rendering can raise too, for instance on an undefined operand,
// hence the catch. Text beyond the 1024 bytes is cut off.
void RValue_ReportOpTypeError(const char* op, const RValue* left, const RValue* right)
{
    TextBuffer lt = {nullptr, 0, 0}, rt = {nullptr, 0, 0};
    char message[1024];
    try {
        TextBuffer_AppendValue(&lt, const_cast<RValue*>(left));
        TextBuffer_AppendValue(&rt, const_cast<RValue*>(right));
        std::snprintf(message, sizeof message, "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                      lt.data ? lt.data : "", static_cast<int>(KindOf(left)), rt.data ? rt.data : "",
                      static_cast<int>(KindOf(right)));
    } catch (...) {
        TextBuffer_Free(&lt);
        TextBuffer_Free(&rt);
        throw;
    }
    TextBuffer_Free(&lt);
    TextBuffer_Free(&rt);
    VM_Error("%s", message);
}

// A number or bool on the left keeps its kind and only val changes. An integer becomes a Number if
// the right side is one, and otherwise keeps its own width: int32 5 plus Number 0.5 gives Number
// 5.5, while int32 5 plus int64 2 gives int32 7.
void RValue_AddAssign(RValue* left, const RValue* right)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val += RightNumber(right); break;
    case KIND_STRING:
        if (KindOf(right) == KIND_STRING)
            Concatenate(left, RValue_StringText(right));
        else
            VM_Error("unable to add a number to string");
        break;
    case KIND_INT32:
        if (KindOf(right) == KIND_NUMBER)
            SetReal(left, left->v32 + right->val);
        else
            SetInt32(left, Add32(left->v32, RValue_ToInt32(right)));
        break;
    case KIND_INT64:
        if (KindOf(right) == KIND_NUMBER)
            SetReal(left, static_cast<double>(left->v64) + right->val);
        else
            SetInt64(left, Add64(left->v64, RValue_ToInt64(right)));
        break;
    default: RValue_ReportOpTypeError("+=", left, right); break;
    }
}

void RValue_SubAssign(RValue* left, const RValue* right)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val -= RightNumber(right); break;
    case KIND_STRING: {
        // Both sides are read before SetReal releases the string, so a conversion that throws
        // leaves left as it was, and right may be the same value as left.
        double l = RValue_ToReal(left);
        double r = RightNumber(right);
        SetReal(left, l - r);
        break;
    }
    case KIND_INT32:
        if (KindOf(right) == KIND_NUMBER)
            SetReal(left, left->v32 - right->val);
        else
            SetInt32(left, Sub32(left->v32, RValue_ToInt32(right)));
        break;
    case KIND_INT64:
        if (KindOf(right) == KIND_NUMBER)
            SetReal(left, static_cast<double>(left->v64) - right->val);
        else
            SetInt64(left, Sub64(left->v64, RValue_ToInt64(right)));
        break;
    default: RValue_ReportOpTypeError("-=", left, right); break;
    }
}

void RValue_MulAssign(RValue* left, const RValue* right)
{
    uint32_t kl = KindOf(left), kr = KindOf(right);
    // A string on the right means repetition, not arithmetic, so it must be caught before the
    // switch: 3 times "ab" gives "ababab". A string on the left ends in the type error.
    if (kr == KIND_STRING && (kl == KIND_NUMBER || kl == KIND_BOOL || IsInteger(kl))) {
        Repeat(left, right);
        return;
    }
    switch (kl) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val *= RightNumber(right); break;
    case KIND_INT32:
        // Unlike addition, a mixed integer pair widens to int64. Two int32 values stay in 32 bits,
        // so 65536 times 65536 wraps to 0.
        if (kr == KIND_INT32)
            SetInt32(left, Mul32(left->v32, right->v32));
        else if (kr == KIND_INT64)
            SetInt64(left, Mul64(left->v32, right->v64));
        else
            SetReal(left, left->v32 * RightNumber(right));
        break;
    case KIND_INT64:
        if (IsInteger(kr))
            SetInt64(left, Mul64(left->v64, IntOf(right)));
        else
            SetReal(left, static_cast<double>(left->v64) * RightNumber(right));
        break;
    default: RValue_ReportOpTypeError("*=", left, right); break;
    }
}

// Integer pairs truncate toward zero: int32 7 by int32 2 gives 3, but 3.5 once either side is a
// Number. Only integer pairs refuse a zero divisor; in doubles, 1 by 0 gives infinity.
void RValue_DivAssign(RValue* left, const RValue* right)
{
    static const char* const kDivideByZero = "unable to divide by 0";
    uint32_t kl = KindOf(left), kr = KindOf(right);
    switch (kl) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (kr == KIND_PTR)
            RValue_ReportOpTypeError("/=", left, right);
        else
            left->val /= RightNumber(right);
        break;
    case KIND_STRING: {
        double l = RValue_ToReal(left);
        double r = RightNumber(right);
        SetReal(left, l / r);
        break;
    }
    case KIND_INT32:
        if (kr == KIND_INT32) {
            if (!ZeroDivisor(kDivideByZero, right->v32 == 0)) SetInt32(left, Div32(left->v32, right->v32));
        } else if (kr == KIND_INT64) {
            if (!ZeroDivisor(kDivideByZero, right->v64 == 0)) SetInt64(left, Div64(left->v32, right->v64));
        } else {
            SetReal(left, left->v32 / RightNumber(right));
        }
        break;
    case KIND_INT64:
        if (kr == KIND_PTR) {
            RValue_ReportOpTypeError("/=", left, right);
        } else if (IsInteger(kr)) {
            if (!ZeroDivisor(kDivideByZero, IntOf(right) == 0)) SetInt64(left, Div64(left->v64, IntOf(right)));
        } else {
            SetReal(left, static_cast<double>(left->v64) / RightNumber(right));
        }
        break;
    default: RValue_ReportOpTypeError("/=", left, right); break;
    }
}

// The result takes the sign of the left side, with % and fmod alike: -7 by 3 gives -1. Two int32
// values give an int32 and other integer pairs an int64. Unlike division, a zero divisor is an
// error for doubles as well.
void RValue_ModAssign(RValue* left, const RValue* right)
{
    static const char* const kModByZero = "unable to mod by 0";
    uint32_t kl = KindOf(left), kr = KindOf(right);
    switch (kl) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (kr == KIND_PTR) {
            RValue_ReportOpTypeError("%=", left, right);
        } else {
            double r = RightNumber(right);
            ZeroDivisor(kModByZero, r == 0.0);
            left->val = std::fmod(left->val, r);
        }
        break;
    case KIND_STRING: {
        double l = RValue_ToReal(left);
        double r = RightNumber(right);
        ZeroDivisor(kModByZero, r == 0.0);
        SetReal(left, std::fmod(l, r));
        break;
    }
    case KIND_INT32:
    case KIND_INT64:
        if (kr == KIND_PTR) {
            RValue_ReportOpTypeError("%=", left, right);
        } else if (kl == KIND_INT32 && kr == KIND_INT32) {
            if (!ZeroDivisor(kModByZero, right->v32 == 0)) SetInt32(left, Rem32(left->v32, right->v32));
        } else if (IsInteger(kr)) {
            if (!ZeroDivisor(kModByZero, IntOf(right) == 0)) SetInt64(left, Rem64(IntOf(left), IntOf(right)));
        } else {
            double r = RightNumber(right);
            ZeroDivisor(kModByZero, r == 0.0);
            SetReal(left, std::fmod(static_cast<double>(IntOf(left)), r));
        }
        break;
    default: RValue_ReportOpTypeError("%=", left, right); break;
    }
}

// An integer on the left stays an integer, unlike in RValue_AddAssign with a Number: int32 5 plus
// 2 is int32 7.
void RValue_AddAssignInt(RValue* left, int32_t n)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val += n; break;
    case KIND_STRING: VM_Error("unable to add a number to string"); break;
    case KIND_INT32: SetInt32(left, Add32(left->v32, n)); break;
    case KIND_INT64: SetInt64(left, Add64(left->v64, n)); break;
    default: TypeErrorWithNumber("+=", left, n); break;
    }
}

void RValue_AddAssignInt64(RValue* left, int64_t n)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val += static_cast<double>(n); break;
    case KIND_STRING: VM_Error("unable to add a number to string"); break;
    // The left width decides, so only the low 32 bits of n count: 4294967297 adds 1.
    case KIND_INT32: SetInt32(left, Add32(left->v32, static_cast<int32_t>(n))); break;
    case KIND_INT64: SetInt64(left, Add64(left->v64, n)); break;
    default: {
        RValue r = RValue_Int64(n);
        RValue_ReportOpTypeError("+=", left, &r);
        break;
    }
    }
}

void RValue_AddAssignReal(RValue* left, double x)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    case KIND_BOOL: left->val += x; break;
    case KIND_STRING: VM_Error("unable to add a number to string"); break;
    // An integer left side turns into a Number even when x is whole.
    case KIND_INT32: SetReal(left, left->v32 + x); break;
    case KIND_INT64: SetReal(left, static_cast<double>(left->v64) + x); break;
    default: TypeErrorWithNumber("+=", left, x); break;
    }
}

// A string on the left joins directly. Otherwise the text is wrapped in a temporary string value
// that RValue_AddAssign reads as a number, and this function frees it on both the normal and the
// throwing path.
void RValue_AddAssignText(RValue* left, const char* text)
{
    uint32_t k = KindOf(left);
    if (k == KIND_STRING) {
        Concatenate(left, text);
        return;
    }
    RValue right;
    RValue_InitString(&right, text);
    try {
        if (k == KIND_NUMBER || k == KIND_BOOL || IsInteger(k))
            RValue_AddAssign(left, &right);
        else
            RValue_ReportOpTypeError("+=", left, &right);
    } catch (...) {
        RValue_Free(&right);
        throw;
    }
    RValue_Free(&right);
}

void RValue_OrAssignInt(RValue* left, int32_t n)
{
    switch (KindOf(left)) {
    case KIND_NUMBER:
    // The number goes through int64 and back to double: 4 with n = 3 gives 7. n is sign-extended,
    // so a negative n sets all the upper bits.
    case KIND_BOOL: left->val = static_cast<double>(Double_ToInt64(left->val) | static_cast<int64_t>(n)); break;
    case KIND_INT32: SetInt32(left, left->v32 | n); break;
    case KIND_INT64: SetInt64(left, left->v64 | static_cast<int64_t>(n)); break;
    default: TypeErrorWithNumber("|=", left, n); break;
    }
}

namespace {
// old is copied without taking a reference. That suffices for the number kinds, which own nothing;
// the string case hands its reference over. Any other kind raises the type error and answers
// undefined.
RValue Step(RValue* v, int delta, const char* op)
{
    RValue old = *v;
    switch (KindOf(v)) {
    case KIND_NUMBER: v->val += delta; return old;
    case KIND_BOOL:
        // ++ turns a bool into a number; -- keeps it a bool.
        if (delta > 0) v->kind = KIND_NUMBER;
        v->val += delta;
        return old;
    case KIND_STRING: {
        // SetReal must not be used here, as it would release the string that old still refers to.
        double x = RValue_ToReal(v);
        // The old string's reference moves to the answer.
        *v = RValue_Real(x + delta);
        return old;
    }
    case KIND_INT32: SetInt32(v, Add32(v->v32, delta)); return old;
    case KIND_INT64: SetInt64(v, Add64(v->v64, delta)); return old;
    default:
        RValue_ReportOpTypeError(op, v, v);
        return RValue_Undefined();
    }
}
}  // namespace

RValue RValue_PostIncrement(RValue* value) { return Step(value, 1, "++"); }
RValue RValue_PostDecrement(RValue* value) { return Step(value, -1, "--"); }

// n travels as a Number, so integers on the left do not stay integers: int32 7 minus 2 gives
// Number 5.
RValue RValue_SubInt(const RValue* left, int32_t n) { return BinaryForm(left, RValue_Real(n), RValue_SubAssign); }
RValue RValue_MulInt(const RValue* left, int32_t n) { return BinaryForm(left, RValue_Real(n), RValue_MulAssign); }
RValue RValue_ModInt(const RValue* left, int32_t n) { return BinaryForm(left, RValue_Real(n), RValue_ModAssign); }
RValue RValue_SubReal(const RValue* left, double x) { return BinaryForm(left, RValue_Real(x), RValue_SubAssign); }
RValue RValue_MulReal(const RValue* left, double x) { return BinaryForm(left, RValue_Real(x), RValue_MulAssign); }
RValue RValue_DivReal(const RValue* left, double x) { return BinaryForm(left, RValue_Real(x), RValue_DivAssign); }

namespace {
bool Less(const RValue* left, const RValue& right)
{
    // The unordered answer -2 is negative too, so r < 0 alone would rank undefined below a number.
    int r = RValue_Compare(left, &right, Math_Epsilon, true);
    return r != -2 && r < 0;
}
bool LessEqual(const RValue* left, const RValue& right)
{
    // Values within the tolerance compare as 0 and so pass here but not in Less: with a tolerance
    // of 0.01, 1.001 is less than or equal to 1.
    int r = RValue_Compare(left, &right, Math_Epsilon, true);
    return r != -2 && r <= 0;
}
}  // namespace

bool RValue_LessInt(const RValue* left, int32_t n) { return Less(left, RValue_Real(n)); }
bool RValue_LessEqualInt(const RValue* left, int32_t n) { return LessEqual(left, RValue_Real(n)); }
bool RValue_LessReal(const RValue* left, double x) { return Less(left, RValue_Real(x)); }
bool RValue_LessEqualReal(const RValue* left, double x) { return LessEqual(left, RValue_Real(x)); }
// n stays an int64 because a double cannot hold every integer beyond 2 to the 53rd power.
bool RValue_LessInt64(const RValue* left, int64_t n) { return Less(left, RValue_Int64(n)); }
bool RValue_LessEqualInt64(const RValue* left, int64_t n) { return LessEqual(left, RValue_Int64(n)); }
bool RValue_EqualInt(const RValue* left, int32_t n)
{
    RValue right = RValue_Real(n);
    // Equality uses the non-strict comparison, so an array or an unreadable text is merely unequal
    // and raises no error.
    return RValue_Compare(left, &right, Math_Epsilon, false) == 0;
}
