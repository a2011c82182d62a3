/*
 * Runs the arithmetic, bitwise, negation and conversion instructions on a value stack that grows
 * downwards: the right operand lies at sp, the left one above it, and a handler returns the new
 * sp. Binary sends script modes to ScriptBinary, takes plain numbers directly, and otherwise goes
 * through Resolve, Compute and PushResult. Operands are given up before an error is raised,
 * because the report may leave the run by an exception. The fused handlers near the end do several
 * instructions in one step and hand over to the plain handler of the first one when a value does
 * not fit.
 */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/Base/CLocale.h"
#include "runner/Code/JSNumber.h"
#include "runner/Code/RefString.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Object/JSConvert.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"

namespace {
constexpr uint32_t V = VM_VARIABLE_ENTRY_SIZE;

// The position of an operation is its index into the names of OpName and the rows of TextsOf, so a
// new one has to go into both at the same place.
enum class Op { Mul, Div, Rem, Mod, Add, Sub, And, Or, Xor, Shl, Shr };

const char* OpName(Op op)
{
    static const char* const kNames[] = {"DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                                         "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
    return kNames[int(op)];
}

// Effective operand types; B is a raw bool entry (a bool variable counts as a double).
enum T : uint8_t { TD = 0, TI32 = 2, TI64 = 3, TB = 4, TS = 6 };

// The type tells which field holds the operand: d for TD, i for TI32, TI64 and TB, s for TS. The
// text is borrowed from the stack entry, so that entry must stay unreleased until the result has
// been computed.
struct Operand {
    T t;
    double d;
    int64_t i;
    const char* s;  // text of a string operand ("" for a string without text)
};

// An error found while the operands are still on the stack: the operands are released before
// it is raised, since the run does not go on past it.
struct Failure {
    std::string script;  // a runtime error, raised first
    std::string fatal;   // then the interpreter's fatal error
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // A longer message is cut to 1023 characters and the terminator, which matters because some
    // messages quote a script's string of any length.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
}

void Raise(VMFrame* f, const Failure& e)
{
    // When both texts are set, the fatal one is reached only if the script error returns. An
    // integer plus an unreadable text sets just the first, a division by zero just the second.
    if (!e.script.empty()) VM_Error("%s", e.script.c_str());
    if (!e.fatal.empty()) VM_ExecError(f, "%s", e.fatal.c_str());
}

// Operand messages: ":1:" for the right-hand operand, ":2:" for the left, with the handler's
// exceptions.
void OperandError(Failure* e, Op op, int position, const char* what)
{
    // Multiply reports the bare text without its name or a position. An array on the left becomes
    // "Variable is malformed", while an array on the right stays "illegal array use".
    if (op == Op::Mul) {
        if (position == 2 && std::strcmp(what, "illegal array use") == 0) what = "Variable is malformed";
        else if (std::strcmp(what, "Malformed variable") == 0) what = "Variable is malformed";
        e->fatal = what;
        return;
    }
    // The right operand of a left shift loses its position: an undefined one gives "DoShl ::
    // undefined value", whereas an undefined left one gives "DoShl :2: undefined value".
    if (op == Op::Shl && position == 1) {
        e->fatal = Format("DoShl :: %s", what);
        return;
    }
    e->fatal = Format("%s :%d: %s", OpName(op), position, what);
}

// Reads an entry into the operand without taking a reference or changing the stack. On false the
// failure holds the text and the entry is still there, so the caller has to drop it. A raw float
// entry has no case here and ends in the default error.
bool Resolve(Failure* f, Op op, int position, uint8_t type, const uint8_t* at, Operand* o)
{
    o->s = nullptr;
    switch (type) {
    case VM_TYPE_DOUBLE: o->t = TD; o->d = VM_Read<double>(at); return true;
    case VM_TYPE_INT32: o->t = TI32; o->i = VM_Read<int32_t>(at); return true;
    case VM_TYPE_INT64: o->t = TI64; o->i = VM_Read<int64_t>(at); return true;
    // A raw bool is brought to 0 or 1, so that the bitwise operators in Compute can work on it as
    // a truth value. A bool held in a variable keeps its number and is treated as a double
    // instead.
    case VM_TYPE_BOOL: o->t = TB; o->i = VM_Read<int32_t>(at) != 0; return true;
    case VM_TYPE_STRING: {
        RefCountedString* s = VM_ReadString(at);
        o->t = TS;
        o->s = s && s->text ? s->text : "";
        return true;
    }
    case VM_TYPE_VARIABLE: {
        const RValue v = VM_ReadValue(at);
        switch (RValue_GetKind(&v)) {
        case KIND_NUMBER:
        case KIND_BOOL: o->t = TD; o->d = v.val; return true;
        case KIND_STRING: o->t = TS; o->s = v.pString && v.pString->text ? v.pString->text : ""; return true;
        case KIND_INT32: o->t = TI32; o->i = v.v32; return true;
        case KIND_INT64: o->t = TI64; o->i = v.v64; return true;
        case KIND_ARRAY: OperandError(f, op, position, "illegal array use"); return false;
        case KIND_PTR: OperandError(f, op, position, "illegal pointer use"); return false;
        case KIND_UNDEFINED: OperandError(f, op, position, "undefined value"); return false;
        default: OperandError(f, op, position, "Malformed variable"); return false;
        }
    }
    default: f->fatal = Format("%s :: Execution Error", OpName(op)); return false;
    }
}

// The string rule of the handlers that do not take strings: the text read as a double.
bool ParseStringOperand(Failure* f, const char* handler, Operand* o)
{
    // Other operand types pass through unchanged. A text such as "12" turns the operand into the
    // double 12; a text that is no number sets both the script error and the fatal one, the latter
    // under the handler's name.
    if (o->t != TS) return true;
    double d;
    if (!String_TryParseReal(o->s, &d)) {
        f->script = Format("unable to convert string \"%s\" to float", o->s);
        f->fatal = Format("%s :: Execution Engine - Cannot operate on string type", handler);
        return false;
    }
    o->t = TD;
    o->d = d;
    return true;
}

double AsDouble(const Operand& o) { return o.t == TD ? o.d : double(o.i); }
// Integers and raw bools already sit in i at 64 bits, so only a double needs converting.
int64_t AsInt64(const Operand& o) { return o.t == TD ? Double_ToInt64(o.d) : o.i; }

// As with an operand, t tells which field counts. A string here is a new reference that belongs to
// the result until PushResult puts it on the stack.
struct Result {
    T t;
    double d;
    int64_t i;
    RefCountedString* s;
};

// Keeps the low 32 bits, which is how int32 results overflow: 2147483647 + 1 is 2147483648 in 64
// bits and comes out as -2147483648.
int32_t Wrap32(int64_t x) { return int32_t(uint32_t(uint64_t(x))); }

RefCountedString* Repeat(const char* text, int64_t count)
{
    const size_t length = std::strlen(text);
    // A count of zero or less, like an empty text, gives an empty string here, before the division
    // by the length below could meet a zero.
    if (count <= 0 || length == 0) return RefCountedString_Create("");
    if (uint64_t(count) * length > 0x7FFFFFF0u) count = int64_t(0x7FFFFFF0u / length);
    const size_t total = size_t(count) * length;
    // The memory is not cleared, so each byte has to be written, the terminator included. For "ab"
    // three times, total is 6, the copies go to offsets 0, 2 and 4, and the zero goes to offset 6.
    // The buffer is then handed to the string and not freed here.
    char* out = static_cast<char*>(MEM_ALLOC_NOCLEAR(total + 1));
    for (int64_t k = 0; k < count; ++k) std::memcpy(out + size_t(k) * length, text, length);
    out[total] = 0;
    return RefCountedString_Adopt(out, int32_t(total));
}

RefCountedString* Concat(const char* a, const char* b)
{
    size_t length;
    char* out = String_Concat(a, b, &length);
    // The string takes its length as an int32, so a larger one is held at the maximum instead of
    // turning negative.
    return RefCountedString_Adopt(out, int32_t(length > 0x7FFFFFFF ? 0x7FFFFFFF : length));
}

// Integer result type of two integer operands: int32 only for int32 with int32.
T IntType(const Operand& l, const Operand& r) { return l.t == TI32 && r.t == TI32 ? TI32 : TI64; }

bool IsNumber(T t) { return t == TD || t == TI32 || t == TI64; }

// Works out a result from resolved operands without touching the stack. The operands come by value
// because texts may be replaced by their doubles on the way. On false the failure holds the
// message and no result string has been made, so the caller has nothing of the result to release.
bool Compute(Failure* f, Op op, uint32_t word, Operand l, Operand r, Result* out)
{
    out->s = nullptr;
    const char* name = OpName(op);
    // Strings first: add and multiply have rules of their own, the others read a double.
    if (op == Op::Add && (l.t == TS || r.t == TS)) {
        if (l.t == TS && r.t == TS) {
            out->t = TS;
            out->s = Concat(l.s, r.s);
            return true;
        }
        // Two strings are joined above; otherwise the text has to be on the right and a number on
        // the left. So 1 + "5" is worked out, while "5" + 1 and true + "5" are fatal.
        if (l.t == TS || r.t == TB || l.t == TB) {
            f->fatal = "DoAdd :: Execution Error";
            return false;
        }
        bool failed = false;
        // The left operand decides the type of the sum. A double drops the fraction of the text
        // before adding: 1.5 + "2.7" is 1.5 + 2, which gives 3.5.
        if (l.t == TD) {
            const double parsed = String_ParseReal(r.s, false, &failed);
            out->t = TD;
            out->d = l.d + Double_ToInt32(std::trunc(parsed));
        } else if (l.t == TI32) {
            out->t = TI32;
            // The sum is made in unsigned 64-bit arithmetic, where overflow is defined, and then
            // cut to the int32 type of the left operand.
            out->i = Wrap32(int64_t(uint64_t(l.i) + uint64_t(String_ParseInt64(r.s, false, &failed))));
        } else {
            out->t = TI64;
            out->i = int64_t(uint64_t(l.i) + uint64_t(String_ParseInt64(r.s, false, &failed)));
        }
        // This failure sets only the script text, so no fatal error follows it. The target is
        // named "int64" for an int32 on the left too, since the text is read at that width.
        if (failed) {
            f->script = Format("unable to convert string \"%s\" to %s", r.s, l.t == TD ? "float" : "int64");
            return false;
        }
        return true;
    }
    if (op == Op::Mul && (l.t == TS || r.t == TS)) {
        // Repetition needs the count on the left, as a double or an int32, and the text on the
        // right: 3 * "ab" gives "ababab", but "ab" * 3 and an int64 count are fatal. A double
        // count loses its fraction, so 2.9 repeats twice.
        if (r.t != TS || (l.t != TD && l.t != TI32)) {
            f->fatal = "DoMul :: Execution Error";
            return false;
        }
        out->t = TS;
        out->s = Repeat(r.s, l.t == TD ? Double_ToInt64(std::trunc(l.d)) : l.i);
        return true;
    }
    // From here on no operand is a string: each text has become a double or ended the operation.
    if (!ParseStringOperand(f, name, &l) || !ParseStringOperand(f, name, &r)) return false;

    const bool logical = op == Op::And || op == Op::Or || op == Op::Xor;
    // A raw bool is accepted by few operations. Two bools under and, or or xor give a bool; a bool
    // with a double under and or or is taken as 0 or 1 and gives a double, so 7.0 & true is 7 & 1,
    // or 1.0. Other pairings, such as true + 1 or a double xor a bool, are fatal.
    if (l.t == TB || r.t == TB) {
        if (logical && l.t == TB && r.t == TB) {
            out->t = TB;
            const bool a = l.i != 0, b = r.i != 0;
            out->i = op == Op::And ? (a && b) : op == Op::Or ? (a || b) : (a != b);
            return true;
        }
        const bool doubleWithBool = (l.t == TD && r.t == TB) || (l.t == TB && r.t == TD);
        if ((op == Op::And || op == Op::Or) && doubleWithBool) {
            const int64_t a = l.t == TB ? l.i : Double_ToInt64(l.d);
            const int64_t b = r.t == TB ? r.i : Double_ToInt64(r.d);
            out->t = TD;
            out->d = double(op == Op::And ? (a & b) : (a | b));
            return true;
        }
        f->fatal = op == Op::Sub ? std::string("DoSub:: Execution Error") : Format("%s :: Execution Error", name);
        return false;
    }
    if (!IsNumber(l.t) || !IsNumber(r.t)) {
        f->fatal = op == Op::Sub ? std::string("DoSub:: Execution Error") : Format("%s :: Execution Error", name);
        return false;
    }
    // A single double operand is enough to make the sum, difference, product, quotient or modulo a
    // double.
    const bool anyDouble = l.t == TD || r.t == TD;
    switch (op) {
    case Op::Mul:
    case Op::Add:
    case Op::Sub:
        if (anyDouble) {
            const double a = AsDouble(l), b = AsDouble(r);
            out->t = TD;
            out->d = op == Op::Mul ? a * b : op == Op::Add ? a + b : a - b;
        } else {
            // Unsigned operands keep overflow defined, and the low bits are the same as for signed
            // ones. With int32 operands 2147483647 * 2 is 4294967294, which Wrap32 turns into -2;
            // with an int64 on either side it stays 4294967294.
            const uint64_t a = uint64_t(l.i), b = uint64_t(r.i);
            const uint64_t x = op == Op::Mul ? a * b : op == Op::Add ? a + b : a - b;
            out->t = IntType(l, r);
            out->i = out->t == TI32 ? Wrap32(int64_t(x)) : int64_t(x);
        }
        return true;
    case Op::Div:
        // Division by a zero double follows the floating-point rules and gives an infinity or a
        // NaN. Only the integer division below has to refuse zero.
        if (anyDouble) {
            out->t = TD;
            out->d = AsDouble(l) / AsDouble(r);
            return true;
        }
        if (r.i == 0) {
            f->fatal = "DoDiv :: Divide by zero";
            return false;
        }
        out->t = IntType(l, r);
        // The smallest integer divided by -1 does not fit its type, which is undefined in C++ and
        // traps on some processors. Both widths answer the smallest integer itself, as wrapping
        // would.
        if (out->t == TI32) out->i = (l.i == INT32_MIN && r.i == -1) ? INT32_MIN : int32_t(l.i) / int32_t(r.i);
        else out->i = (l.i == INT64_MIN && r.i == -1) ? INT64_MIN : l.i / r.i;
        return true;
    // Gives the whole quotient, cut towards zero, and not what is left over: 7 by 2 is 3, and -7
    // by 2 is -3. The three branches differ in how the operands become integers and in the type of
    // the result.
    case Op::Rem: {
        int64_t a, b;
        if (l.t == TD && r.t == TD) {
            // The zero test looks at the divisor as an int32, so a divisor of 0.25 already counts
            // as a division by zero.
            if (Double_ToInt32(std::fabs(r.d)) == 0) {
                f->fatal = "DoRem :: Divide by zero";
                return false;
            }
            a = Double_ToInt64(l.d);
            b = Double_ToInt64(r.d);
            out->t = TD;
        } else if (r.t == TD) {
            // An integer by a double: the divisor is truncated to an int32.
            a = l.i;
            b = Double_ToInt32(r.d);
            out->t = TD;
        } else {
            a = AsInt64(l);
            b = r.i;
            // A double by an int32 gives a double, but a double by an int64 gives an int64: 7.0 by
            // 2 is 3.0 in the first case and the integer 3 in the second.
            out->t = l.t == TD ? (r.t == TI32 ? TD : TI64) : IntType(l, r);
        }
        // Needed although the first branch has tested its own divisor: a fraction in the second
        // branch, or an integer zero in the third, gets here untested.
        if (b == 0) {
            f->fatal = "DoRem :: Divide by zero";
            return false;
        }
        // Guards the one 64-bit quotient that overflows, as in the division above.
        const int64_t q = (a == INT64_MIN && b == -1) ? INT64_MIN : a / b;
        if (out->t == TD) out->d = double(q);
        else out->i = out->t == TI32 ? Wrap32(q) : q;
        return true;
    }
    case Op::Mod:
        if (anyDouble) {
            const double b = AsDouble(r);
            // A divisor closer to zero than 1e-10 is refused, under a different message from the
            // integer case. Otherwise fmod takes the sign of the left operand: -7.0 by 3.0 gives
            // -1.0.
            if (std::fabs(b) < 1e-10) {
                f->fatal = "DoMod :: Execution Error";
                return false;
            }
            out->t = TD;
            out->d = std::fmod(AsDouble(l), b);
            return true;
        }
        if (r.i == 0) {
            f->fatal = "DoMod :: Divide by zero";
            return false;
        }
        out->t = IntType(l, r);
        // Any integer is a multiple of -1, so the answer is 0. Asking the processor would overflow
        // for the smallest int64.
        out->i = r.i == -1 ? 0 : l.i % r.i;
        return true;
    case Op::And:
    case Op::Or:
    case Op::Xor: {
        // Doubles are combined as 64-bit integers and the result goes back to a double: 6.0 & 3 is
        // 6 & 3, or 2.0. Two int32 operands were widened with their sign, so cutting the result to
        // 32 bits loses nothing.
        const int64_t a = AsInt64(l), b = AsInt64(r);
        const int64_t x = op == Op::And ? (a & b) : op == Op::Or ? (a | b) : (a ^ b);
        if (anyDouble) {
            out->t = TD;
            out->d = double(x);
        } else {
            out->t = IntType(l, r);
            out->i = out->t == TI32 ? Wrap32(x) : x;
        }
        return true;
    }
    case Op::Shl:
    case Op::Shr: {
        const bool unsignedShift = op == Op::Shr && (word & VM_SHR_UNSIGNED);
        // Two int32 operands use just the low five bits of the count, so a shift by 33 moves by
        // one bit.
        if (l.t == TI32 && r.t == TI32) {
            const uint32_t count = uint32_t(r.i) & 31;
            int32_t x;
            if (op == Op::Shl) x = int32_t(uint32_t(l.i) << count);
            else x = int32_t(l.i) >> count;
            if (unsignedShift) x &= INT32_MAX;
            out->t = TI32;
            out->i = x;
            return true;
        }
        const int64_t a = AsInt64(l);
        // With any other pair the count runs from 0 to 255. C++ leaves shifts of 64 or more
        // undefined, so they are answered by hand: 0 to the left, and to the right the sign spread
        // over the whole number, -1 or 0.
        const uint32_t count = uint32_t(uint64_t(AsInt64(r)) & 255);
        int64_t x;
        if (op == Op::Shl) x = count >= 64 ? 0 : int64_t(uint64_t(a) << count);
        else x = count >= 64 ? (a < 0 ? -1 : 0) : a >> count;
        if (unsignedShift) x &= INT64_MAX;
        if (anyDouble) {
            out->t = TD;
            out->d = double(x);
        } else {
            out->t = TI64;
            out->i = x;
        }
        return true;
    }
    }
    return false;
}

// Writes the result in place of the operands: a value when either operand was a variable.
uint8_t* PushResult(uint8_t* sp, const Result& r, bool asValue)
{
    // The pointer passed in is already past both operands, and the result is written downwards
    // from it. Its width need not match theirs: a string product may replace a double and a
    // string.
    if (asValue) {
        RValue v = RValue_Undefined();
        switch (r.t) {
        case TD: v = RValue_Real(r.d); break;
        case TI32: v = RValue_Int32(int32_t(r.i)); break;
        case TI64: v = RValue_Int64(r.i); break;
        case TB: v = RValue_Bool(r.i != 0); break;
        case TS:
            v.kind = KIND_STRING;
            // The reference made by Concat or Repeat moves into the value; no further one is
            // taken.
            v.pString = r.s;
            break;
        }
        sp -= V;
        VM_WriteValue(sp, v);
        return sp;
    }
    // Raw entries have the width of their type: eight bytes for a double or int64, four for an
    // int32 or bool. The next instruction reads them by the type in its own word, so these widths
    // must agree with VM_BinaryResultType.
    switch (r.t) {
    case TD: sp -= 8; VM_Write(sp, r.d); break;
    case TI64: sp -= 8; VM_Write(sp, r.i); break;
    case TI32:
    case TB: sp -= 4; VM_Write(sp, int32_t(r.i)); break;
    case TS: sp -= VM_STRING_ENTRY_SIZE; VM_Write(sp, r.s); break;
    }
    return sp;
}

// Script-semantics messages per handler: unset left, unset right, failed left, failed right.
struct ScriptTexts {
    const char* unsetLeft;
    const char* unsetRight;
    const char* failLeft;
    const char* failRight;
};

const ScriptTexts& TextsOf(Op op)
{
    // Rows follow the order of Op. The third one is empty because HasScriptMode turns Rem away, so
    // ScriptBinary does not run for it.
    static const ScriptTexts kTexts[] = {
        {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
         "Could not convert left-hand-side of '*' operator to a number",
         "Could not convert right-hand-side of '*' operator to a number"},
        {"could not find lhs variable on div", "could not find lhs variable on div",
         "Could not convert left-hand-side of '/' operator to a number",
         "Could not convert right-hand-side of '/' operator to a number"},
        {"", "", "", ""},
        {"could not find lhs variable on mod", "could not find lhs variable on mod",
         "Could not convert left-hand-side of '%' operator to a number",
         "Could not convert right-hand-side of '%' operator to a number"},
        {"could not find variable before '+'", "could not find variable after '+'",
         "Could not convert left-hand-side of add operator to a number # 2",
         "Could not convert right-hand-side of add operator to a number # 2"},
        {"could not find variable before '-'", "could not find variable after '-'",
         "Could not convert left-hand-side of subtraction operator to a number",
         "Could not convert right-hand-side of subtraction operator to a number"},
        {"could not find variable before '&'", "could not find variable after '&'",
         "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"},
        {"could not find variable before '|'", "could not find variable after '|'",
         "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
        {"could not find variable before '^'", "could not find variable after '^'",
         "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"},
        {"could not find variable before '<<'", "could not find variable after '<<'",
         "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"},
        {"could not find variable before '>>'", "could not find variable after '>>'",
         "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"},
    };
    return kTexts[int(op)];
}

// Script addition (mode 1 of add) has texts of its own.
const ScriptTexts kScriptAddTexts = {"could not find variable before '+' operator",
                                     "could not find variable after '+' operator",
                                     "Could not convert left-hand-side of add operator to a number",
                                     "Could not convert right-hand-side of add operator to a number"};

// Holds what ScriptBinary has to release: the operands in left and right, their converted forms in
// a and b. The destructor covers the early returns as well as an exception thrown by a conversion
// or a report.
struct ValuePair {
    RValue left = RValue_Undefined();
    RValue right = RValue_Undefined();
    RValue a = RValue_Undefined();
    RValue b = RValue_Undefined();
    ~ValuePair()
    {
        RValue_Free(&left);
        RValue_Free(&right);
        RValue_Free(&a);
        RValue_Free(&b);
    }
};

// Accepts an int64 as well as a Number, since the callers read the outcome through RValue_ToReal.
// On false the type error has been reported, and the caller must stop without writing a result.
bool ToNumberOrFail(RValue* out, const RValue* v, const char* failText)
{
    if (JS_ToNumber(out, v, false) != 0 || RValue_GetKind(out) != KIND_NUMBER) {
        if (RValue_GetKind(out) == KIND_INT64) return true;
        VM_ReportTypeError(failText);
        return false;
    }
    return true;
}

bool ToInt32OrFail(RValue* out, const RValue* v, const char* failText, bool asUnsigned)
{
    // The unsigned form is asked for only by the left operand of an unsigned right shift; the
    // other bitwise operands are read as signed.
    if ((asUnsigned ? JS_ToUint32(out, v) : JS_ToInt32(out, v)) != 0) {
        VM_ReportTypeError(failText);
        return false;
    }
    return true;
}

// Does the operation by script rules and leaves one whole value in place of both operands. On an
// error it returns sp unmoved: the two entries keep their room on the stack but hold nothing, so a
// later release of the stack finds nothing to free twice.
uint8_t* ScriptBinary(Op op, uint32_t word, uint8_t* sp, VMFrame* f)
{
    const uint8_t rt = VM_WordType1(word), lt = VM_WordType2(word);
    const uint32_t mode = VM_WordMode(word);
    ValuePair p;
    const uint32_t rw = VM_ReadEntry(rt, sp, &p.right);
    const uint32_t lw = VM_ReadEntry(lt, sp + rw, &p.left);
    // The pair now owns what the entries held.
    const ScriptTexts& texts = op == Op::Add && mode == 1 ? kScriptAddTexts : TextsOf(op);
    // The pair owns the operands now; an error leaves entries that hold nothing, and the pair
    // releases the operands however the handler is left.
    VM_ClearEntry(rt, sp);
    VM_ClearEntry(lt, sp + rw);
    // The left operand is tested first, so when both are unset the report is about the left one.
    if (RValue_GetKind(&p.left) == KIND_UNSET) {
        VM_ThrowReferenceError(texts.unsetLeft);
        return sp;
    }
    if (RValue_GetKind(&p.right) == KIND_UNSET) {
        VM_ThrowReferenceError(texts.unsetRight);
        return sp;
    }
    RValue result = RValue_Undefined();
    // Mode 1 follows the script `+`: both sides become primitives, and one string among them makes
    // it a concatenation, so 1 + "2" is "12". Mode 2 skips this and goes to the numeric branch at
    // the end, where the same operands give 3.
    if (op == Op::Add && mode == 1) {
        if (JS_ToPrimitive(&p.a, &p.left, PRIMITIVE_HINT_NUMBER) != 0) {
            VM_ReportTypeError("Could not convert left-hand-side of add operator to a primitive");
            return sp;
        }
        if (JS_ToPrimitive(&p.b, &p.right, PRIMITIVE_HINT_NUMBER) != 0) {
            VM_ReportTypeError("Could not convert right-hand-side of add operator to a primitive");
            return sp;
        }
        if (RValue_GetKind(&p.a) == KIND_STRING || RValue_GetKind(&p.b) == KIND_STRING) {
            // The texts are needed only until Concat has built the new string, so they are
            // released right after it.
            RValue ta = RValue_Undefined(), tb = RValue_Undefined();
            JS_ToString(&ta, &p.a);
            JS_ToString(&tb, &p.b);
            result.kind = KIND_STRING;
            result.pString = Concat(RValue_GetStringOrEmpty(&ta), RValue_GetStringOrEmpty(&tb));
            RValue_Free(&ta);
            RValue_Free(&tb);
        } else {
            RValue na = RValue_Undefined(), nb = RValue_Undefined();
            const bool ok = ToNumberOrFail(&na, &p.a, texts.failLeft) && ToNumberOrFail(&nb, &p.b, texts.failRight);
            if (!ok) return sp;
            result = RValue_Real(RValue_ToReal(&na) + RValue_ToReal(&nb));
        }
    } else if (op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Shl || op == Op::Shr) {
        const bool unsignedShift = op == Op::Shr && (word & VM_SHR_UNSIGNED);
        if (!ToInt32OrFail(&p.a, &p.left, texts.failLeft, unsignedShift) ||
            !ToInt32OrFail(&p.b, &p.right, texts.failRight, false))
            return sp;
        // The step through int64 is needed because an unsigned operand can reach 4294967295, and
        // converting such a double straight to int32 is undefined.
        const int64_t a = int64_t(RValue_ToReal(&p.a));
        const int32_t b = int32_t(int64_t(RValue_ToReal(&p.b)));
        double x;
        switch (op) {
        case Op::And: x = int32_t(a) & b; break;
        case Op::Or: x = int32_t(a) | b; break;
        case Op::Xor: x = int32_t(a) ^ b; break;
        // Counts use their low five bits. The left shift works on an unsigned number because
        // moving bits into the sign could be undefined, and the unsigned right shift keeps its
        // result unsigned: -1 shifted by 0 gives 4294967295.
        case Op::Shl: x = int32_t(uint32_t(a) << (b & 31)); break;
        default: x = unsignedShift ? double(uint32_t(a) >> (b & 31)) : double(int32_t(a) >> (b & 31)); break;
        }
        result = RValue_Real(x);
    } else {
        if (!ToNumberOrFail(&p.a, &p.left, texts.failLeft) || !ToNumberOrFail(&p.b, &p.right, texts.failRight))
            return sp;
        const double a = RValue_ToReal(&p.a), b = RValue_ToReal(&p.b);
        double x;
        // All of this is done in doubles, so a division by zero gives an infinity or a NaN and not
        // the fatal error of the integer path. The default case is addition in mode 2.
        switch (op) {
        case Op::Mul: x = a * b; break;
        case Op::Div: x = a / b; break;
        case Op::Mod: x = std::fmod(a, b); break;
        case Op::Sub: x = a - b; break;
        default: x = a + b; break;
        }
        result = RValue_Real(x);
    }
    // The difference is signed because two narrow entries can take less room than one value; sp
    // then moves down instead of up.
    sp += ptrdiff_t(rw + lw) - ptrdiff_t(V);
    VM_WriteValue(sp, result);
    return sp;
}

// Decides which mode bits leave the plain route. Addition has two script modes, the bitwise and
// shift operations take any mode but 0, and the rest only mode 1. A mode not listed for an
// operation is run as if it were 0.
bool HasScriptMode(Op op, uint32_t mode)
{
    switch (op) {
    case Op::Rem: return false;
    case Op::Add: return mode == 1 || mode == 2;
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Sub: return mode == 1;
    default: return mode != 0;
    }
}

uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMFrame* f)
{
    if (HasScriptMode(op, VM_WordMode(word))) return ScriptBinary(op, word, sp, f);
    const uint8_t rt = VM_WordType1(word), lt = VM_WordType2(word);
    const uint32_t rw = VM_StackEntrySize(rt), lw = VM_StackEntrySize(lt);
    // The common case first: a double on one side and a double or int32 on the other, which
    // own nothing and give a double.
    if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div) {
        double a, b;
        bool aDouble, bDouble;
        // At least one side has to be a double. Two int32 numbers must go on to Compute to wrap:
        // 2147483647 + 1 would come out here as 2147483648.
        if (VM_ReadPlainNumber(lt, sp + rw, &a, &aDouble) && VM_ReadPlainNumber(rt, sp, &b, &bDouble) &&
            (aDouble || bDouble)) {
            const double x = op == Op::Add ? a + b : op == Op::Sub ? a - b : op == Op::Mul ? a * b : a / b;
            uint8_t* top = sp + rw + lw;
            // The result takes the form PushResult would give it, a whole value if either operand
            // was a variable and a raw double otherwise, since the following instruction was
            // encoded for that form.
            if (rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE) {
                top -= V;
                VM_WriteValue(top, RValue_Real(x));
            } else {
                top -= 8;
                VM_Write(top, x);
            }
            return top;
        }
    }
    Operand r, l;
    Failure failure;
    Result result{TD, 0, 0, nullptr};
    // The right operand is resolved first, so when neither can be used the message is about
    // position 1.
    if (!Resolve(&failure, op, 1, rt, sp, &r) || !Resolve(&failure, op, 2, lt, sp + rw, &l) ||
        !Compute(&failure, op, word, l, r, &result)) {
        // Both entries are popped before the error is raised. The messages may quote an operand's
        // text, but they were copied into the failure and outlive the release.
        sp = VM_DropEntry(lt, VM_DropEntry(rt, sp));
        Raise(f, failure);
        return sp;
    }
    // Released only now, because the operands given to Compute point at the text inside these
    // entries. A string result has a buffer of its own and is not affected.
    VM_ReleaseEntry(rt, sp);
    VM_ReleaseEntry(lt, sp + rw);
    return PushResult(sp + rw + lw, result, rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE);
}

// --- unary ------------------------------------------------------------------------------

double NegateNaN(double x)
{
    // A NaN comes back as one fixed NaN with a clear sign bit, not with its sign flipped. The bits
    // are copied because reading the integer through a double pointer would break the aliasing
    // rules.
    if (!std::isnan(x)) return -x;
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// Releases the entry and raises the string rule's errors when the text is no number.
bool ParseUnaryString(VMFrame* f, const char* handler, const char* text, double* out, uint8_t type, uint8_t* entry)
{
    Operand o{TS, 0, 0, text ? text : ""};
    Failure failure;
    // The outcome decides who deals with the entry. On failure it is released here and the caller
    // just steps over it; on success it is untouched, and the caller releases it when the number
    // is in hand.
    if (!ParseStringOperand(&failure, handler, &o)) {
        VM_ReleaseEntry(type, entry);
        Raise(f, failure);
        return false;
    }
    *out = o.d;
    return true;
}

// An operand neg or not cannot take: released and popped before the report.
uint8_t* FailUnary(VMFrame* f, const char* message, uint32_t word, uint8_t* sp)
{
    sp = VM_DropEntry(VM_WordType1(word), sp);
    VM_ExecError(f, "%s", message);
    return sp;
}

// Script forms of neg and not. The value moves out of the entry into v and the entry is cleared,
// so the guard object is its single owner and frees it on each way out, exceptions included. Error
// returns leave sp where it was, on an entry holding nothing.
uint8_t* UnaryScript(bool negate, uint32_t word, uint8_t* sp, VMFrame* f)
{
    const uint8_t type = VM_WordType1(word);
    const uint32_t mode = VM_WordMode(word);
    RValue v;
    const uint32_t width = VM_ReadEntry(type, sp, &v);
    VM_ClearEntry(type, sp);
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&v};
    if (RValue_GetKind(&v) == KIND_UNSET) {
        // Replaced before the throw, so that the guard has a plain undefined to free.
        v = RValue_Undefined();
        if (negate)
            VM_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-"
                                             : "could not find lhs variable in unary - #2");
        else
            VM_ThrowReferenceError(mode == 1 ? "could not find lhs variable in logical not"
                                             : "could not find lhs variable in binary not");
        return sp;
    }
    // Logical not takes any value by its truth and pushes a raw four-byte 1 or 0. The other forms
    // push a whole value.
    if (!negate && mode == 1) {
        const bool b = JS_ToBoolean(&v);
        sp += ptrdiff_t(width) - 4;
        VM_Write<int32_t>(sp, b ? 0 : 1);
        return sp;
    }
    RValue n = RValue_Undefined();
    double x;
    if (negate) {
        if (JS_ToNumber(&n, &v, false) != 0) {
            RValue_Free(&n);
            VM_ReportTypeError("Unary - could not convert expr to a number");
            return sp;
        }
        x = RValue_ToReal(&n);
        // Only mode 1 changes the sign. Mode 2 stops after the conversion, so the text "5" gives
        // 5.
        if (mode == 1) x = NegateNaN(x);
    } else {
        if (JS_ToInt32(&n, &v) != 0) {
            RValue_Free(&n);
            VM_ReportTypeError("Unary ~ could not convert expr to a number");
            return sp;
        }
        // The number goes through int64 before it is narrowed, then the bits are inverted: 5 gives
        // -6.
        x = double(~int32_t(int64_t(RValue_ToReal(&n))));
    }
    RValue_Free(&n);
    sp += ptrdiff_t(width) - ptrdiff_t(V);
    VM_WriteValue(sp, RValue_Real(x));
    return sp;
}
}  // namespace

// Tells from the instruction word alone which kind of entry the operation leaves, without seeing
// the operands. It repeats the type rules of Compute, so a change there needs the same change
// here. Undefined stands for a word that is no binary operation and for operand types that would
// end in an error.
uint8_t VM_BinaryResultType(uint32_t word)
{
    static constexpr Op kOps[] = {Op::Mul, Op::Div, Op::Rem, Op::Mod, Op::Add, Op::Sub,
                                  Op::And, Op::Or,  Op::Xor, Op::Shl, Op::Shr};
    const uint8_t opcode = VM_WordOpcode(word);
    if (opcode < VM_OP_MUL || opcode > VM_OP_SHR || opcode == VM_OP_NEG || opcode == VM_OP_NOT)
        return VM_TYPE_UNDEFINED;
    // Neg and not sit between xor and the shifts in the opcode order but are missing from the
    // table. Opcodes before them index it directly, while the left shift starts again at 9.
    const Op op = kOps[opcode < VM_OP_NEG ? opcode - VM_OP_MUL : opcode - VM_OP_SHL + 9];
    const uint8_t rt = VM_WordType1(word), lt = VM_WordType2(word);
    // A whole value comes out of each script mode that Binary hands over, and of any plain
    // operation with a variable on either side.
    if (HasScriptMode(op, VM_WordMode(word)) || rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE)
        return VM_TYPE_VARIABLE;
    // What Compute makes of operands of these types (Resolve takes no others).
    auto resolvable = [](uint8_t t) {
        return t == VM_TYPE_DOUBLE || t == VM_TYPE_INT32 || t == VM_TYPE_INT64 || t == VM_TYPE_BOOL ||
               t == VM_TYPE_STRING;
    };
    if (!resolvable(rt) || !resolvable(lt)) return VM_TYPE_UNDEFINED;
    if (op == Op::Add && (lt == VM_TYPE_STRING || rt == VM_TYPE_STRING)) {
        // A number plus a text keeps the number's type, so an int32 on the left gives an int32. A
        // text on the left needs another text on the right.
        if (lt == VM_TYPE_STRING) return rt == VM_TYPE_STRING ? VM_TYPE_STRING : VM_TYPE_UNDEFINED;
        return lt == VM_TYPE_BOOL ? uint8_t(VM_TYPE_UNDEFINED) : lt;
    }
    if (op == Op::Mul && (lt == VM_TYPE_STRING || rt == VM_TYPE_STRING))
        return rt == VM_TYPE_STRING && (lt == VM_TYPE_DOUBLE || lt == VM_TYPE_INT32) ? VM_TYPE_STRING
                                                                                   : VM_TYPE_UNDEFINED;
    // Other operations read a text as a double.
    const uint8_t l = lt == VM_TYPE_STRING ? uint8_t(VM_TYPE_DOUBLE) : lt;
    const uint8_t r = rt == VM_TYPE_STRING ? uint8_t(VM_TYPE_DOUBLE) : rt;
    if (l == VM_TYPE_BOOL || r == VM_TYPE_BOOL) {
        if ((op == Op::And || op == Op::Or || op == Op::Xor) && l == VM_TYPE_BOOL && r == VM_TYPE_BOOL)
            return VM_TYPE_BOOL;
        // One side is known to be a bool here, so a double on either side means exactly one of
        // each.
        const bool doubleWithBool = l == VM_TYPE_DOUBLE || r == VM_TYPE_DOUBLE;
        return (op == Op::And || op == Op::Or) && doubleWithBool ? VM_TYPE_DOUBLE : VM_TYPE_UNDEFINED;
    }
    // Integer results other than int32 with int32 are 64-bit, as wide as a double.
    if (l == VM_TYPE_DOUBLE || r == VM_TYPE_DOUBLE) return VM_TYPE_DOUBLE;
    return l == VM_TYPE_INT32 && r == VM_TYPE_INT32 ? VM_TYPE_INT32 : VM_TYPE_INT64;
}

// These handlers differ only in the operation they name. The instructions have no operand word,
// and the types and mode are read from the word itself in Binary.
VM_HANDLER(VM_DoMul) { (void)operand; return Binary(Op::Mul, word, sp, frame); }
VM_HANDLER(VM_DoDiv) { (void)operand; return Binary(Op::Div, word, sp, frame); }
VM_HANDLER(VM_DoRem) { (void)operand; return Binary(Op::Rem, word, sp, frame); }
VM_HANDLER(VM_DoMod) { (void)operand; return Binary(Op::Mod, word, sp, frame); }
VM_HANDLER(VM_DoAdd) { (void)operand; return Binary(Op::Add, word, sp, frame); }
VM_HANDLER(VM_DoSub) { (void)operand; return Binary(Op::Sub, word, sp, frame); }
VM_HANDLER(VM_DoAnd) { (void)operand; return Binary(Op::And, word, sp, frame); }
VM_HANDLER(VM_DoOr) { (void)operand; return Binary(Op::Or, word, sp, frame); }
VM_HANDLER(VM_DoXor) { (void)operand; return Binary(Op::Xor, word, sp, frame); }
VM_HANDLER(VM_DoShl) { (void)operand; return Binary(Op::Shl, word, sp, frame); }
VM_HANDLER(VM_DoShr) { (void)operand; return Binary(Op::Shr, word, sp, frame); }

VM_HANDLER(VM_DoNeg)
{
    (void)operand;
    // Modes 1 and 2 go to the script rules; any other mode negates the entry in place by its type.
    if (const uint32_t mode = VM_WordMode(word); mode == 1 || mode == 2) return UnaryScript(true, word, sp, frame);
    switch (VM_WordType1(word)) {
    case VM_TYPE_DOUBLE: VM_Write(sp, -VM_Read<double>(sp)); return sp;
    // Flipping the top bit changes the sign and nothing else, so a zero becomes -0 and a NaN keeps
    // its other bits.
    case VM_TYPE_FLOAT: VM_Write(sp, VM_Read<uint32_t>(sp) ^ 0x80000000u); return sp;
    case VM_TYPE_INT32:
    // Subtracting from an unsigned zero avoids signed overflow: the smallest int32 negates to
    // itself.
    case VM_TYPE_BOOL: VM_Write(sp, int32_t(0u - VM_Read<uint32_t>(sp))); return sp;
    case VM_TYPE_INT64: VM_Write(sp, int64_t(0ull - VM_Read<uint64_t>(sp))); return sp;
    case VM_TYPE_STRING: {
        RefCountedString* s = VM_ReadString(sp);
        double d;
        // A failed parse has already released the string, so what remains is to step over its
        // entry.
        if (!ParseUnaryString(frame, "DoNeg", s && s->text ? s->text : "", &d, VM_TYPE_STRING, sp))
            return sp + VM_STRING_ENTRY_SIZE;
        VM_ReleaseEntry(VM_TYPE_STRING, sp);
        // A string entry is replaced by a whole value, and the move of sp covers the difference in
        // width. The text "12" leaves the value -12.
        sp += ptrdiff_t(VM_STRING_ENTRY_SIZE) - ptrdiff_t(V);
        VM_WriteValue(sp, RValue_Real(-d));
        return sp;
    }
    case VM_TYPE_VARIABLE: {
        RValue v = VM_ReadValue(sp);
        switch (RValue_GetKind(&v)) {
        case KIND_NUMBER:
        case KIND_BOOL: v.val = -v.val; break;
        case KIND_INT32: v.v32 = int32_t(0u - uint32_t(v.v32)); break;
        case KIND_INT64: v.v64 = int64_t(0ull - uint64_t(v.v64)); break;
        case KIND_STRING: {
            double d;
            if (!ParseUnaryString(frame, "DoNeg", RValue_GetStringOrEmpty(&v), &d, VM_TYPE_VARIABLE, sp)) return sp + V;
            // v is a bitwise copy of the entry, so this gives up the one reference the stack held.
            // The entry is overwritten with the number below and must not be released again.
            RValue_Free(&v);
            v = RValue_Real(-d);
            break;
        }
        case KIND_ARRAY: return FailUnary(frame, "DoNeg :1: illegal array use", word, sp);
        case KIND_PTR: return FailUnary(frame, "DoNeg :1: illegal pointer use", word, sp);
        case KIND_UNDEFINED: return FailUnary(frame, "DoNeg :1: undefined value", word, sp);
        default: return FailUnary(frame, "DoNeg :1: Malformed variable", word, sp);
        }
        VM_WriteValue(sp, v);
        return sp;
    }
    default: return FailUnary(frame, "DoNeg :: Execution Error", word, sp);
    }
}

VM_HANDLER(VM_DoNot)
{
    (void)operand;
    // The script modes split here as in VM_DoNeg. What follows is the plain form, which inverts
    // bits for numbers and truth for a raw bool.
    if (const uint32_t mode = VM_WordMode(word); mode == 1 || mode == 2) return UnaryScript(false, word, sp, frame);
    switch (VM_WordType1(word)) {
    // The double is inverted as a 64-bit integer and turned back: 5.0 gives -6.0.
    case VM_TYPE_DOUBLE: VM_Write(sp, double(~Double_ToInt64(VM_Read<double>(sp)))); return sp;
    case VM_TYPE_FLOAT: VM_Write(sp, float(~Double_ToInt32(VM_Read<float>(sp)))); return sp;
    case VM_TYPE_INT32: VM_Write(sp, ~VM_Read<int32_t>(sp)); return sp;
    case VM_TYPE_INT64: VM_Write(sp, ~VM_Read<int64_t>(sp)); return sp;
    // A raw bool is negated as a truth value, so true gives 0. A bool inside a variable is
    // inverted as a number further down, where true gives -2.
    case VM_TYPE_BOOL: VM_Write(sp, int32_t(VM_Read<int32_t>(sp) == 0 ? 1 : 0)); return sp;
    case VM_TYPE_STRING: {
        RefCountedString* s = VM_ReadString(sp);
        double d;
        if (!ParseUnaryString(frame, "DoNot", s && s->text ? s->text : "", &d, VM_TYPE_STRING, sp))
            return sp + VM_STRING_ENTRY_SIZE;
        VM_ReleaseEntry(VM_TYPE_STRING, sp);
        sp += ptrdiff_t(VM_STRING_ENTRY_SIZE) - ptrdiff_t(V);
        // The text is inverted as a number, and the entry becomes a whole value: "5" gives -6.
        VM_WriteValue(sp, RValue_Real(double(~Double_ToInt64(d))));
        return sp;
    }
    case VM_TYPE_VARIABLE: {
        RValue v = VM_ReadValue(sp);
        switch (RValue_GetKind(&v)) {
        case KIND_NUMBER:
        case KIND_BOOL: v = RValue_Real(double(~Double_ToInt64(v.val))); break;
        case KIND_INT32: v.v32 = ~v.v32; break;
        case KIND_INT64: v.v64 = ~v.v64; break;
        case KIND_STRING: {
            double d;
            if (!ParseUnaryString(frame, "DoNot", RValue_GetStringOrEmpty(&v), &d, VM_TYPE_VARIABLE, sp)) return sp + V;
            // Frees the string through the copy, before the number takes its place in v and in the
            // entry.
            RValue_Free(&v);
            v = RValue_Real(double(~Double_ToInt64(d)));
            break;
        }
        case KIND_ARRAY: return FailUnary(frame, "DoNot :: illegal array use", word, sp);
        default: return FailUnary(frame, "DoNot :: Malformed variable", word, sp);
        }
        VM_WriteValue(sp, v);
        return sp;
    }
    default: return FailUnary(frame, "DoNot :: Execution Error", word, sp);
    }
}

// --- conversion -------------------------------------------------------------------------

namespace {
// The operand of a conversion after a variable has been opened: d belongs to a double, fl to a
// float, i to integers and bools, s to a string. The string is borrowed from the entry until
// VM_DoConv either moves it into the result or releases it.
struct ConvSource {
    uint8_t type;  // after resolving a variable
    double d;
    float fl;
    int64_t i;
    RefCountedString* s;
};

RefCountedString* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefCountedString* FormatText(const char* format, ...)
{
    char text[64];
    // Stands before the formatting and lives to the end of the function, because the decimal sign
    // printed by %g depends on the current locale.
    CLocaleScope c;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return RefCountedString_Create(text);
}
}  // namespace

namespace {
// A conversion that cannot be made releases its operand before the report (which may leave the
// run by an exception), so that the run's end releases only what lies below it.
uint8_t* FailConv(VMFrame* frame, const char* message, uint8_t from, uint8_t* sp)
{
    sp = VM_DropEntry(from, sp);
    VM_ExecError(frame, "%s", message);
    return sp;
}
}  // namespace

// Turns the top entry from the first type of the word into the second. The source is read
// completely before the result is written, since both occupy the same stretch of stack, and the
// source's reference is dropped at the end unless the result took it over.
VM_HANDLER(VM_DoConv)
{
    (void)operand;
    const uint8_t from = VM_WordType1(word), to = VM_WordType2(word);
    const uint32_t width = VM_StackEntrySize(from);
    // The script flags decide the result by themselves and the target type is not looked at: a raw
    // 1 or 0 for the bool flag, which wins if both are set, and a whole value for the number flag.
    if (word & (VM_CONV_JS_BOOL | VM_CONV_JS_NUMBER)) {
        RValue v;
        VM_ReadEntry(from, sp, &v);
        if (RValue_GetKind(&v) == KIND_UNSET) {
            VM_ThrowReferenceError("could not find lhs variable on conv");
            return sp;
        }
        if (word & VM_CONV_JS_BOOL) {
            const bool b = JS_ToBoolean(&v);
            RValue_Free(&v);
            sp += ptrdiff_t(width) - 4;
            VM_Write<int32_t>(sp, b ? 1 : 0);
            return sp;
        }
        RValue n = RValue_Undefined();
        if (JS_ToNumber(&n, &v, false) != 0) {
            RValue_Free(&n);
            RValue_Free(&v);
            // v shares its reference with the entry and has just been freed. Without the clearing,
            // the stack would still point at the freed value when the report leaves the run.
            VM_ClearEntry(from, sp);
            VM_ReportTypeError("DoConv - could not convert expr to a number");
            return sp;
        }
        RValue_Free(&v);
        sp += ptrdiff_t(width) - ptrdiff_t(V);
        VM_WriteValue(sp, n);
        return sp;
    }

    ConvSource s{from, 0, 0, 0, nullptr};
    RValue variable = RValue_Undefined();
    bool fromVariable = false;
    switch (from) {
    case VM_TYPE_DOUBLE: s.d = VM_Read<double>(sp); break;
    case VM_TYPE_FLOAT: s.fl = VM_Read<float>(sp); break;
    case VM_TYPE_INT32: s.i = VM_Read<int32_t>(sp); break;
    case VM_TYPE_INT64: s.i = VM_Read<int64_t>(sp); break;
    case VM_TYPE_BOOL: s.i = VM_Read<int32_t>(sp) != 0; break;
    case VM_TYPE_STRING: s.s = VM_ReadString(sp); break;
    case VM_TYPE_VARIABLE: {
        variable = VM_ReadValue(sp);
        fromVariable = true;
        switch (RValue_GetKind(&variable)) {
        case KIND_NUMBER:
        case KIND_BOOL: s.type = VM_TYPE_DOUBLE; s.d = variable.val; break;
        case KIND_STRING: s.type = VM_TYPE_STRING; s.s = variable.pString; break;
        case KIND_INT32: s.type = VM_TYPE_INT32; s.i = variable.v32; break;
        // The payload of a pointer or object is taken as a 64-bit integer, so a conversion to a
        // number works on those bits.
        case KIND_INT64:
        case KIND_PTR:
        case KIND_OBJECT: s.type = VM_TYPE_INT64; s.i = variable.v64; break;
        case KIND_UNDEFINED:
        case KIND_NULL:
            // Undefined and null have a meaning only as a bool. Any other target is fatal, a
            // variable included.
            if (to != VM_TYPE_BOOL) return FailConv(frame, "DoConv :1: illegal undefined/null use", from, sp);
            s.type = VM_TYPE_BOOL;
            s.i = variable.v32 != 0;
            break;
        case KIND_ARRAY: return FailConv(frame, "DoConv :1: illegal array use", from, sp);
        case KIND_UNSET: return FailConv(frame, "DoConv :1: Could not find variable", from, sp);
        default: return FailConv(frame, "DoConv :1: Malformed variable", from, sp);
        }
        break;
    }
    default: return FailConv(frame, "DoConv :: Execution Error", from, sp);
    }

    const char* text = s.s && s.s->text ? s.s->text : "";
    bool failed = false;
    bool moved = false;  // the string reference went into the result
    // The place of sp once the source is popped. Each case moves down from here by the width of
    // its own result.
    uint8_t* top = sp + width;
    auto asDouble = [&]() -> double {
        switch (s.type) {
        case VM_TYPE_DOUBLE: return s.d;
        case VM_TYPE_FLOAT: return s.fl;
        default: return double(s.i);
        }
    };
    switch (to) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT: {
        const double d = s.type == VM_TYPE_STRING ? String_ParseReal(text, false, &failed) : asDouble();
        if (to == VM_TYPE_DOUBLE) {
            top -= 8;
            VM_Write(top, d);
        } else {
            top -= 4;
            VM_Write(top, s.type == VM_TYPE_FLOAT ? s.fl : float(d));
        }
        break;
    }
    case VM_TYPE_INT32:
    case VM_TYPE_INT64: {
        int64_t x;
        switch (s.type) {
        case VM_TYPE_DOUBLE: x = to == VM_TYPE_INT32 ? Double_ToInt32(s.d) : Double_ToInt64(s.d); break;
        case VM_TYPE_FLOAT: x = to == VM_TYPE_INT32 ? Double_ToInt32(s.fl) : Double_ToInt64(s.fl); break;
        case VM_TYPE_STRING: x = String_ParseInt64(text, false, &failed); break;
        default: x = s.i; break;
        }
        if (to == VM_TYPE_INT32) {
            top -= 4;
            // Keeps the low 32 bits of an integer or a parsed text: 4294967297 becomes 1. A double
            // or float was already brought into int32 range by Double_ToInt32.
            VM_Write(top, int32_t(uint32_t(uint64_t(x))));
        } else {
            top -= 8;
            VM_Write(top, x);
        }
        break;
    }
    case VM_TYPE_BOOL: {
        bool b;
        // Truth depends on the source type: doubles and floats have to exceed 0.5, integers have
        // to exceed 0. So 0.5, -3.0 and -1 are false, while 0.6 and 1 are true.
        switch (s.type) {
        case VM_TYPE_DOUBLE: b = s.d > 0.5; break;
        case VM_TYPE_FLOAT: b = s.fl > 0.5f; break;
        case VM_TYPE_STRING: b = String_ParseBool(text, false, &failed); break;
        case VM_TYPE_BOOL: b = s.i != 0; break;
        default: b = s.i > 0; break;
        }
        top -= 4;
        VM_Write<int32_t>(top, b ? 1 : 0);
        break;
    }
    case VM_TYPE_VARIABLE: {
        RValue v = RValue_Undefined();
        // A raw int32 becomes a Number value, like a double or float, whereas an int64 stays an
        // int64.
        switch (s.type) {
        case VM_TYPE_DOUBLE:
        case VM_TYPE_FLOAT:
        case VM_TYPE_INT32: v = RValue_Real(asDouble()); break;
        case VM_TYPE_INT64: v = RValue_Int64(s.i); break;
        case VM_TYPE_BOOL: v = RValue_Bool(s.i != 0); break;
        case VM_TYPE_STRING:
            v.kind = KIND_STRING;
            v.pString = s.s;
            // The value now holds the source's reference, so the cleanup at the end must leave it
            // alone.
            moved = true;
            break;
        default: break;
        }
        if (fromVariable && !moved) {
            // A variable converted to a variable keeps what it held.
            moved = true;
            // Without this an int32 variable would come out as a Number and a bool as its double.
            v = variable;
        }
        top -= V;
        VM_WriteValue(top, v);
        break;
    }
    case VM_TYPE_STRING: {
        RefCountedString* out;
        switch (s.type) {
        // %g prints six significant digits, so 1234567 gives "1.23457e+06".
        case VM_TYPE_DOUBLE: out = FormatText("%g", s.d); break;
        case VM_TYPE_FLOAT: out = FormatText("%g", double(s.fl)); break;
        case VM_TYPE_INT32: out = FormatText("%d", int32_t(s.i)); break;
        case VM_TYPE_INT64: out = FormatText("%lld", static_cast<long long>(s.i)); break;
        case VM_TYPE_BOOL: out = RefCountedString_Create(s.i ? "true" : "false"); break;
        default:
            // A string converted to a string passes its reference on; no copy is made.
            out = s.s;
            moved = true;
            break;
        }
        top -= VM_STRING_ENTRY_SIZE;
        VM_Write(top, out);
        break;
    }
    default: return FailConv(frame, "DoConv :: Execution Error", from, sp);
    }
    // The order matters from here on. The message quotes the source's text, so it is built first;
    // then the source is released; the error comes last because it may not return.
    std::string parseError;
    if (failed)
        parseError = Format("unable to convert string \"%s\" to %s", text,
                            to == VM_TYPE_BOOL ? "bool" : (to == VM_TYPE_INT32 || to == VM_TYPE_INT64) ? "int64" : "float");
    // Only a variable or a string entry can own a reference. One that went into the result is
    // skipped, as releasing it would leave the stack with a dead string.
    if (!moved) {
        if (fromVariable) RValue_Free(&variable);
        else if (from == VM_TYPE_STRING && s.s) RefCountedString_Release(s.s);
    }
    // If the report returns, the run carries on with whatever the parser gave for the text.
    if (failed) VM_Error("%s", parseError.c_str());
    return top;
}

uint8_t* VM_DoConvVarToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // A number variable, the usual array index, owns nothing; the rest go the general way.
    const RValue v = VM_ReadValue(sp);
    const uint32_t kind = RValue_GetKind(&v);
    // An int64 has to go the general way as well, where its low 32 bits are kept.
    if (kind != KIND_NUMBER && kind != KIND_BOOL && kind != KIND_INT32) return VM_DoConv(word, sp, operand, frame);
    // The value shrinks to four bytes, so sp moves up by the rest. A number is converted by the
    // same call as in VM_DoConv, so both routes give the same index.
    sp += V - 4;
    VM_Write<int32_t>(sp, kind == KIND_INT32 ? v.v32 : Double_ToInt32(v.val));
    return sp;
}

// Does the push of a local and the following conversion to int32 in one step, without writing the
// value to the stack in between. If the local is missing or holds another kind, the plain handler
// does the push alone and the conversion then runs as the next instruction.
uint8_t* VM_DoFusedLocalToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // The operand pointer stands one word past the instruction, so one step back gives the push
    // itself, and word 1 from there names the variable.
    const uint32_t* local = reinterpret_cast<const uint32_t*>(operand) - 1;
    const RValue* cell = frame->locals ? VM_LocalCell(frame, VM_VariableOperandId(local[1]), false) : nullptr;
    const uint32_t kind = cell ? RValue_GetKind(cell) : KIND_UNSET;
    if (kind != KIND_NUMBER && kind != KIND_BOOL && kind != KIND_INT32)
        return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
    // The frame has to look as if the conversion had just been fetched. The push takes two words
    // and the conversion one: from a push at offset 40, the instruction offset becomes 48 and pc
    // 52.
    frame->instrIndex += 1;
    frame->instrOffset += 8;
    frame->pc = frame->instrOffset + 4;
    sp -= 4;
    VM_Write<int32_t>(sp, kind == KIND_INT32 ? cell->v32 : Double_ToInt32(cell->val));
    return sp;
}

uint8_t* VM_DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*)
{
    // The integer is read before sp moves, because the wider value is written over it.
    const int32_t n = VM_Read<int32_t>(sp);
    sp -= V - 4;
    VM_WriteValue(sp, RValue_Real(double(n)));
    return sp;
}

// add.v.v of two numbers (say two calls' results) without the general route; any other pair
// takes it.
uint8_t* VM_DoAddNumbers(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    double sum;
    if (!VM_SumOfNumbers(sp, &sum)) return VM_DoAdd(word, sp, operand, frame);
    // The left value's entry takes the sum; the right one needs no release, since a number owns
    // nothing.
    sp += V;
    VM_WriteValue(sp, RValue_Real(sum));
    return sp;
}

// One row of a handler table: the first source kind is fixed and the second runs from 0 to 2. The
// same definition stands again before the last tables, which C++ allows only while the two are
// identical, so change both together.
#define VM_FUSED_ROW(name, k) {name<k, 0>, name<k, 1>, name<k, 2>}

namespace {
// The sum, difference, product or quotient of two sources when it is the double the plain
// number path of Binary gives.
template <int kFirst, int kSecond>
VM_INLINE bool FusedArith(VMFrame* f, const uint32_t* first, double* x)
{
    // The words lie in running order: first source, second source, operation. Nothing is changed
    // here, so on false the caller can still run the instructions one by one.
    const uint32_t* second = first + VM_SourceWords(kFirst);
    const uint32_t op = second[VM_SourceWords(kSecond)];
    double a, b;
    bool aDouble, bDouble;
    // Needs a double on one side for the same reason as Binary: two integers have to wrap.
    if (!VM_ReadSource<kFirst>(f, first, &a, &aDouble) || !VM_ReadSource<kSecond>(f, second, &b, &bDouble) ||
        !(aDouble || bDouble))
        return false;
    // Any opcode that is not add, sub or mul is taken for a division, so these handlers may be
    // chosen only for those four operations.
    switch (VM_WordOpcode(op)) {
    case VM_OP_ADD: *x = a + b; return true;
    case VM_OP_SUB: *x = a - b; return true;
    case VM_OP_MUL: *x = a * b; return true;
    default: *x = a / b; return true;
    }
}

// Does two pushes, their operation and the pop into a local at once, and with kThenBranch also the
// branch that follows. The stack is not touched, so sp goes back as it came.
template <int kFirst, int kSecond, bool kThenBranch>
uint8_t* FusedArithToLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // The word position of the pop, counted from the first push. A push of a local takes two
    // words, so for two locals the pop is word 5, its variable word 6 and the branch word 7.
    constexpr int kPop = VM_SourceWords(kFirst) + VM_SourceWords(kSecond) + 1;
    const uint32_t* first = reinterpret_cast<const uint32_t*>(operand) - 1;
    double x;
    if (frame->locals && FusedArith<kFirst, kSecond>(frame, first, &x)) {
        // Only a cell holding nothing to release takes the number directly, as pop's fast form.
        RValue* cell = VM_LocalCell(frame, VM_VariableOperandId(first[kPop + 1]), true);
        if (cell && VM_CellTakesNumber(cell)) {
            *cell = RValue_Real(x);
            if constexpr (kThenBranch) {
                // VM_TakeBranch gets the offset of the branch and its word, as the frame still
                // stands at the first push.
                VM_TakeBranch(frame, frame->instrOffset + (kPop + 2) * 4, first[kPop + 2]);
                return sp;
            }
            // Moves the frame on to the pop, the fourth instruction, with pc past its two words.
            // For two locals the offset grows by 20 and pc ends 28 bytes after the first push.
            frame->instrIndex += 3;
            frame->instrOffset += kPop * 4;
            frame->pc = frame->instrOffset + 8;
            return sp;
        }
    }
    // Runs the first push alone. The frame position was not moved, so the remaining instructions
    // follow in the ordinary way.
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}

// Does two pushes and their operation in one step and leaves only the result on the stack. It is
// pushed as a whole value, the form Binary gives when an operand is a variable.
template <int kFirst, int kSecond>
uint8_t* FusedArithPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    constexpr int kOp = VM_SourceWords(kFirst) + VM_SourceWords(kSecond);
    double x;
    if (FusedArith<kFirst, kSecond>(frame, reinterpret_cast<const uint32_t*>(operand) - 1, &x)) {
        // The frame ends on the operation, two instructions on, and pc on the word after it.
        frame->instrIndex += 2;
        frame->instrOffset += kOp * 4;
        frame->pc = frame->instrOffset + 4;
        sp -= V;
        VM_WriteValue(sp, RValue_Real(x));
        return sp;
    }
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}
// A local, two sources and their operation, the local's operation with that result, pop.v.v to
// a local (`total = total + i * j`).
template <int kFirst, int kSecond>
uint8_t* FusedAccumulate(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // The word position of the outer operation: two words for the local, then both sources and the
    // inner operation. With two locals as sources it is word 7, the pop is word 8 and the pop's
    // variable word 9.
    constexpr int kOuter = 2 + VM_SourceWords(kFirst) + VM_SourceWords(kSecond) + 1;
    const uint32_t* local = reinterpret_cast<const uint32_t*>(operand) - 1;
    double t, x;
    bool tDouble;
    // With total 10, i 2 and j 3, t is 10 and x is 6, and an outer addition stores 16. If any of
    // these reads fails, nothing has been stored and the plain push of the local runs instead.
    if (VM_ReadSource<VM_SOURCE_LOCAL>(frame, local, &t, &tDouble) && FusedArith<kFirst, kSecond>(frame, local + 2, &x)) {
        RValue* cell = VM_LocalCell(frame, VM_VariableOperandId(local[kOuter + 2]), true);
        if (cell && VM_CellTakesNumber(cell)) {
            // x is a double, so Binary's plain path takes the outer operation too.
            const uint8_t op = VM_WordOpcode(local[kOuter]);
            *cell = RValue_Real(op == VM_OP_ADD ? t + x : op == VM_OP_SUB ? t - x : op == VM_OP_MUL ? t * x : t / x);
            // Five instructions on is the pop: three pushes and two operations come before it. Its
            // variable word is why pc stands eight bytes past the pop's own offset.
            frame->instrIndex += 5;
            frame->instrOffset += (kOuter + 1) * 4;
            frame->pc = frame->instrOffset + 8;
            return sp;
        }
    }
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}
}  // namespace

// Indexed by the kind of the first source, then by that of the second.
const VMHandlerFn g_VMFusedAccumulate[3][3] = {VM_FUSED_ROW(FusedAccumulate, 0), VM_FUSED_ROW(FusedAccumulate, 1),
                                                VM_FUSED_ROW(FusedAccumulate, 2)};

// Joins an operation whose operands are already on the stack with the pop that stores its result
// in a local, which saves pushing the result. If the operands are not plain numbers or the cell
// cannot take one directly, the ordinary operation runs and the pop follows by itself.
uint8_t* VM_DoFusedStackArithToLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const uint8_t rt = VM_WordType1(word), lt = VM_WordType2(word);
    const uint32_t rw = VM_StackEntrySize(rt), lw = VM_StackEntrySize(lt);
    double a, b;
    bool aDouble, bDouble;
    if (frame->locals && VM_ReadPlainNumber(lt, sp + rw, &a, &aDouble) && VM_ReadPlainNumber(rt, sp, &b, &bDouble) &&
        (aDouble || bDouble)) {
        // The operands own nothing: popping them needs no release.
        const uint32_t* pop = reinterpret_cast<const uint32_t*>(operand);
        // The operation has no operand word, so the operand pointer already stands on the pop, and
        // word 1 from there names its variable.
        RValue* cell = VM_LocalCell(frame, VM_VariableOperandId(pop[1]), true);
        if (cell && VM_CellTakesNumber(cell)) {
            const uint8_t op = VM_WordOpcode(word);
            *cell = RValue_Real(op == VM_OP_ADD ? a + b : op == VM_OP_SUB ? a - b : op == VM_OP_MUL ? a * b : a / b);
            // One instruction and one word on, the frame stands at the pop, with pc past its two
            // words.
            frame->instrIndex += 1;
            frame->instrOffset += 4;
            frame->pc = frame->instrOffset + 8;
            return sp + rw + lw;
        }
    }
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}

#define VM_FUSED_ROW(name, k) {name<k, 0>, name<k, 1>, name<k, 2>}
// The two forms of a pair of sources, without and with the branch.
#define VM_FUSED_PAIR(k, l) {FusedArithToLocal<k, l, false>, FusedArithToLocal<k, l, true>}
// Indexed by first source, second source and whether a branch follows (0 or 1), so the order
// inside VM_FUSED_PAIR must stay false, then true.
const VMHandlerFn g_VMFusedArithToLocal[3][3][2] = {
    {VM_FUSED_PAIR(0, 0), VM_FUSED_PAIR(0, 1), VM_FUSED_PAIR(0, 2)},
    {VM_FUSED_PAIR(1, 0), VM_FUSED_PAIR(1, 1), VM_FUSED_PAIR(1, 2)},
    {VM_FUSED_PAIR(2, 0), VM_FUSED_PAIR(2, 1), VM_FUSED_PAIR(2, 2)}};
const VMHandlerFn g_VMFusedArith[3][3] = {VM_FUSED_ROW(FusedArithPush, 0), VM_FUSED_ROW(FusedArithPush, 1),
                                           VM_FUSED_ROW(FusedArithPush, 2)};
