/*
 * Executes the stack machine's control instructions: comparisons, branches, calls, stack
 * duplication, with-loops and breaks. A handler takes the instruction word, the stack pointer and
 * the frame and returns the new stack pointer; the stack grows downwards, so the last entry pushed
 * lies at sp. Operands own references, so each path must release or hand on what it pops, usually
 * before raising an error, because raising may not return. Calls sort their target into built-in,
 * extension, script or method. PushEnv leaves a record on the stack that PopEnv later walks and
 * removes. Branches move pc and instrIndex together.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Base/DataFormat.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/Code/Code_Main.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ScriptFrame.h"
#include "runner/Code/Statics.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/Code/With.h"
#include "runner/VM/VM_Stop.h"
#include "runner/Base/Profiler.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/JSCompare.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/Object_Main.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"

namespace {
// The stride of one variable entry: argument i of a call lies at its first argument plus i * V.
constexpr uint32_t V = VM_VARIABLE_ENTRY_SIZE;
// Must be a power of two, because CountBranch uses this value minus one as a bit mask.
constexpr int32_t kPumpEvery = VM_PUMP_EVERY;
VMMessagePump s_messagePump = nullptr;

QBObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<QBObjectBase*>(instance); }
CInstance* AsInstance(QBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// --- Comparison -------------------------------------------------------------------------

enum class CmpType { Double, Int32, Int64, Bool, String, Pointer, Undefined };

// A borrowed view of one stack operand. It holds no reference, so s and p are good just as long as
// the stack entry behind them has not been released.
struct CmpOperand {
    CmpType type;
    bool isArray;
    double d;
    int64_t i;  // int32, int64 and bool, and the payload of undefined
    const char* s;
    const void* p;
};

// Reads one operand; answers its width, or 0 when the variable is malformed.
uint32_t ResolveOperand(uint8_t type, const uint8_t* at, CmpOperand* o)
{
    // d and i get no default: each is set by the cases whose type uses it, so a reader has to look
    // at type before touching either.
    o->isArray = false;
    o->s = nullptr;
    o->p = nullptr;
    switch (type) {
    case VM_TYPE_DOUBLE: o->type = CmpType::Double; o->d = VM_Read<double>(at); return 8;
    case VM_TYPE_FLOAT: o->type = CmpType::Double; o->d = VM_Read<float>(at); return 4;
    case VM_TYPE_INT32:
    // A 16-bit operand is read as a whole 32-bit entry and is compared as an int32 from here on.
    case VM_TYPE_INT16: o->type = CmpType::Int32; o->i = VM_Read<int32_t>(at); return 4;
    case VM_TYPE_INT64: o->type = CmpType::Int64; o->i = VM_Read<int64_t>(at); return 8;
    // Normalised to 0 or 1, so that a stored 2 and a stored 1 compare as equal.
    case VM_TYPE_BOOL: o->type = CmpType::Bool; o->i = VM_Read<int32_t>(at) != 0; return 4;
    case VM_TYPE_STRING: {
        RefCountedString* s = VM_ReadString(at);
        o->type = CmpType::String;
        o->s = s ? s->text : nullptr;
        return VM_STRING_ENTRY_SIZE;
    }
    case VM_TYPE_VARIABLE: {
        // The value is not freed here; the stack entry keeps the reference, and VM_DoSet releases
        // it after the comparison.
        const RValue v = VM_ReadValue(at);
        switch (RValue_GetKind(&v)) {
        case KIND_NUMBER:
        // A boolean inside a variable compares as a double, unlike a typed boolean entry. It can
        // therefore be ordered against an int64, which NumericDifference refuses for
        // CmpType::Bool.
        case KIND_BOOL: o->type = CmpType::Double; o->d = v.val; return V;
        case KIND_STRING: o->type = CmpType::String; o->s = v.pString ? v.pString->text : nullptr; return V;
        case KIND_INT32: o->type = CmpType::Int32; o->i = v.v32; return V;
        case KIND_INT64: o->type = CmpType::Int64; o->i = v.v64; return V;
        // Marked apart from other pointers because TypedCompare refuses to order an array against
        // most things that are not arrays.
        case KIND_ARRAY: o->type = CmpType::Pointer; o->isArray = true; o->p = v.ptr; return V;
        case KIND_PTR:
        case KIND_OBJECT: o->type = CmpType::Pointer; o->p = v.ptr; return V;
        // The payload is kept because two undefined values are compared by it.
        case KIND_UNDEFINED: o->type = CmpType::Undefined; o->i = v.v32; return V;
        default: return 0;
        }
    }
    default: return 0;
    }
}

bool IsNumeric(CmpType t) { return t == CmpType::Double || t == CmpType::Int32 || t == CmpType::Int64 || t == CmpType::Bool; }

// Turns a left-minus-right difference into the answer for one comparison kind. Numbers pass
// Math_Epsilon as the tolerance; strings and pointers pass -1, 0 or 1 with a tolerance of 0, so
// they have to match exactly.
VM_INLINE bool Decide(int kind, double d, double epsilon) { return VM_Decide(kind, d, epsilon); }

// A number pair: false when the pair is not one the typed comparison orders.
bool NumericDifference(const CmpOperand& l, const CmpOperand& r, double* d, bool* nanOne)
{
    *nanOne = false;
    const bool lInt = l.type == CmpType::Int32 || l.type == CmpType::Int64 || l.type == CmpType::Bool;
    const bool rInt = r.type == CmpType::Int32 || r.type == CmpType::Int64 || r.type == CmpType::Bool;
    // An int64 and a typed boolean have no order here. The caller answers true for "not equal" and
    // false for every other kind.
    if ((l.type == CmpType::Int64 && r.type == CmpType::Bool) || (l.type == CmpType::Bool && r.type == CmpType::Int64))
        return false;
    // The subtraction is done in 128 bits because two int64 values can differ by more than an
    // int64 holds: the largest int64 minus -1 gives 2^63 here instead of wrapping to a negative
    // number.
    if (lInt && rInt) {
        *d = double(__int128(l.i) - __int128(r.i));
        return true;
    }
    if (l.type == CmpType::Double && r.type == CmpType::Double) {
        // A NaN difference has three causes. Two NaN operands give twice the epsilon, a difference
        // outside the tolerance; two infinities of the same sign give 0, so they count as equal; a
        // single NaN sets nanOne, and the caller then accepts "not equal" alone.
        double x = l.d - r.d;
        if (std::isnan(x)) {
            if (std::isnan(l.d) && std::isnan(r.d)) x = 2 * Math_Epsilon;
            else if (std::isinf(l.d) && std::isinf(r.d)) x = 0;
            else *nanOne = true;
        }
        *d = x;
        return true;
    }
    // One side is a double and the other an integer or boolean, so both are widened to double. An
    // int64 beyond 2^53 can lose its low bits here.
    const double a = l.type == CmpType::Double ? l.d : double(l.i);
    const double b = r.type == CmpType::Double ? r.d : double(r.i);
    double x = a - b;
    if (std::isnan(x)) *nanOne = true;
    // A typed boolean against a double compares by the difference as an int32, so no fraction of
    // it reaches the epsilon test. With a NaN the result is of no use, but nanOne is already set
    // and is looked at first.
    if (l.type == CmpType::Bool || r.type == CmpType::Bool) x = Double_ToInt32(x);
    *d = x;
    return true;
}

// Parses a string against the number type of the other side; false when it does not parse.
bool ParseAgainst(const char* text, CmpType other, bool report, CmpOperand* out)
{
    // Overwrites the operand's type and its number while leaving its text pointer alone. An int32
    // partner also parses as int64, so "5000000000" against an int32 keeps its full value and the
    // 128-bit subtraction still orders it.
    bool failed = false;
    switch (other) {
    case CmpType::Double: out->type = CmpType::Double; out->d = String_ParseReal(text, report, &failed); break;
    case CmpType::Int32:
    case CmpType::Int64: out->type = CmpType::Int64; out->i = String_ParseInt64(text, report, &failed); break;
    // The caller passes numeric types alone, so what is left for this case is a boolean partner.
    default: out->type = CmpType::Bool; out->i = String_ParseBool(text, report, &failed); break;
    }
    return !failed;
}

// Errors are left in the texts, to be raised once the operands are released.
bool TypedCompare(int kind, CmpOperand l, CmpOperand r, std::string* scriptError, std::string* fatalError)
{
    const bool equality = kind == VM_CMP_EQ || kind == VM_CMP_NE;
    // Ordering an array against a non-array is an error unless the other side is undefined. Two
    // arrays go on to the address comparison below, and equality tests skip this check altogether.
    if (!equality && ((l.isArray && !r.isArray && r.type != CmpType::Undefined) ||
                      (r.isArray && !l.isArray && l.type != CmpType::Undefined))) {
        *fatalError = "illegal array use";
        return false;
    }
    // Two undefined values compare by their payloads. Widening one side to 64 bits keeps the
    // subtraction from overflowing.
    if (l.type == CmpType::Undefined && r.type == CmpType::Undefined)
        return Decide(kind, double(int32_t(l.i) - int64_t(int32_t(r.i))), Math_Epsilon);
    // Set when exactly one side is a string and the other a number; the string is then parsed to
    // suit the number.
    const CmpOperand* text = IsNumeric(l.type) && r.type == CmpType::String   ? &r
                             : l.type == CmpType::String && IsNumeric(r.type) ? &l
                                                                                : nullptr;
    if (text) {
        // Taken before ParseAgainst rewrites the operand in place. Both operands were passed by
        // value, so the rewriting does not reach the caller's copies.
        const CmpType against = text == &r ? l.type : r.type;
        const char* s = text->s ? text->s : "";
        if (!ParseAgainst(s, against, false, text == &r ? &r : &l)) {
            // A string that does not parse is simply unequal to the number: "abc" == 3 is false
            // and "abc" != 3 is true. Asking which of them is less has no answer and leaves an
            // error text.
            if (!equality)
                *scriptError = std::string("unable to convert string \"") + s + "\" to " +
                               (against == CmpType::Double ? "float" : against == CmpType::Bool ? "bool" : "int64");
            return kind == VM_CMP_NE;
        }
    }
    if (IsNumeric(l.type) && IsNumeric(r.type)) {
        double d;
        bool nanOne;
        if (!NumericDifference(l, r, &d, &nanOne)) return kind == VM_CMP_NE;
        if (nanOne) return kind == VM_CMP_NE;
        return Decide(kind, d, Math_Epsilon);
    }
    if (l.type == CmpType::String && r.type == CmpType::String) {
        // A null text counts as the empty string. Strings are ordered by their bytes, without
        // regard to locale or letter case.
        const unsigned char* a = reinterpret_cast<const unsigned char*>(l.s ? l.s : "");
        const unsigned char* b = reinterpret_cast<const unsigned char*>(r.s ? r.s : "");
        const int c = std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
        return Decide(kind, c < 0 ? -1.0 : (c > 0 ? 1.0 : 0.0), 0.0);
    }
    if (l.type == CmpType::Pointer && r.type == CmpType::Pointer) {
        // Objects, arrays and raw pointers compare by address: equal means the same object, and an
        // ordering says nothing about the contents.
        const uintptr_t a = reinterpret_cast<uintptr_t>(l.p), b = reinterpret_cast<uintptr_t>(r.p);
        return Decide(kind, a < b ? -1.0 : (a > b ? 1.0 : 0.0), 0.0);
    }
    // What remains are pairs with nothing in common, such as undefined against a number. For those
    // "not equal" holds, and less, greater and equal are all false.
    return kind == VM_CMP_NE;
}

// The comparison kinds that follow JavaScript rules. Returns false when no answer could be made
// and then leaves *answer as it was; the operands remain the caller's to release.
bool ScriptCompare(int kind, const RValue* l, const RValue* r, bool* answer)
{
    // Unset marks a variable that does not exist, which differs from one holding undefined. Each
    // group of kinds raises its own reference error for it.
    const bool lUnset = RValue_GetKind(l) == KIND_UNSET, rUnset = RValue_GetKind(r) == KIND_UNSET;
    RValue out = RValue_Undefined();
    switch (kind) {
    case VM_CMP_JS_LT:
    case VM_CMP_JS_GT:
    case VM_CMP_JS_LE:
    case VM_CMP_JS_GE: {
        if (lUnset || rUnset) {
            VM_ThrowReferenceError("could not find lhs variable on assignment");
            return false;
        }
        // All four orderings are built from less-than. a > b asks b < a, and a <= b asks b < a and
        // negates: for 3 <= 5 it asks 5 < 3, gets false and answers true. The last argument tells
        // JS_LessThan whether its first operand is the left one, so that conversions still run
        // from left to right.
        const bool swap = kind == VM_CMP_JS_GT || kind == VM_CMP_JS_LE;
        if (JS_LessThan(&out, swap ? r : l, swap ? l : r, !swap) != 0) return false;
        // A result that is no boolean means the two have no order, as with NaN. It has to be
        // caught before the negation below, or NaN <= 1 would come out true.
        if (RValue_GetKind(&out) != KIND_BOOL) {
            *answer = false;
        } else {
            const bool less = out.val != 0;
            *answer = (kind == VM_CMP_JS_LT || kind == VM_CMP_JS_GT) ? less : !less;
        }
        return true;
    }
    case VM_CMP_JS_EQ:
    case VM_CMP_JS_NE:
        if (lUnset) return VM_ThrowReferenceError("could not find variable before comparison"), false;
        if (rUnset) return VM_ThrowReferenceError("could not find variable after comparison"), false;
        // A nonzero return means the comparison failed, so out holds no answer.
        if (JS_AbstractEquals(&out, l, r) != 0) return false;
        *answer = (RValue_ToReal(&out) != 0) == (kind == VM_CMP_JS_EQ);
        return true;
    case VM_CMP_JS_STRICT_EQ:
    case VM_CMP_JS_STRICT_NE:
        if (lUnset) return VM_ThrowReferenceError("could not find variable before '==='/'!=='"), false;
        if (rUnset) return VM_ThrowReferenceError("could not find variable after '==='/'!=='"), false;
        *answer = JS_StrictEquals(l, r) == (kind == VM_CMP_JS_STRICT_EQ);
        return true;
    case VM_CMP_JS_IN: {
        if (lUnset) return VM_ThrowReferenceError("could not find variable before 'in'"), false;
        if (rUnset) return VM_ThrowReferenceError("could not find variable after 'in'"), false;
        if (RValue_GetKind(r) != KIND_OBJECT || !r->pObj) {
            VM_ReportTypeError("right-hand side of in operator must be an object");
            return false;
        }
        // Owned by this block once converted, so the failure path and the normal path both free
        // it.
        RValue name = RValue_Undefined();
        if (JS_ToString(&name, l) != 0) {
            RValue_Free(&name);
            VM_ReportTypeError("could not convert left-hand side of in operator to a string");
            return false;
        }
        // Starts as unset, and the answer is whether it is still unset after the lookup. A
        // property that exists but holds undefined therefore counts as present.
        RValue member = RValue_Unset();
        JS_GetProperty(r->pObj, &member, RValue_GetStringOrEmpty(&name));
        RValue_Free(&name);
        *answer = RValue_GetKind(&member) != KIND_UNSET;
        return true;
    }
    // Reached for a kind no case handles, and no error has been raised. VM_DoSet knows this from
    // the kind's range and reports it itself.
    default: return false;
    }
}

// --- Calls ------------------------------------------------------------------------------

void ReleaseArguments(uint8_t* args, int argc)
{
    // Gives up the references without moving the stack pointer, so the caller can still work out
    // the result's slot from the same address. An argc of 0 does nothing.
    for (int i = 0; i < argc; ++i) VM_ReleaseEntry(VM_TYPE_VARIABLE, args + size_t(i) * V);
}

// The arguments where the routine can read them as values: in place when aligned, else in a
// copy whose contents go back afterwards. A routine whose row names more arguments than were
// pushed (reads) finds undefined in the missing ones instead of what lies above the call on the
// stack; it is still handed the count pushed, so that its own check raises its error.
class AlignedArguments {
public:
    // at is the first argument on the stack, argc the number pushed and reads the number the
    // routine may look at. A reads at or below argc changes nothing, because the larger of the two
    // is taken.
    AlignedArguments(uint8_t* at, int argc, int reads = 0) : m_at(at), m_argc(argc), m_size(std::max(argc, reads))
    {
        // The stack can be used directly when its address suits an RValue and no argument is
        // missing. Missing ones force a copy even on an aligned stack, since writing undefined in
        // place would overwrite entries that belong to somebody else.
        if (m_size <= 0 || (m_size == argc && (reinterpret_cast<uintptr_t>(at) & (alignof(RValue) - 1)) == 0)) {
            m_values = reinterpret_cast<RValue*>(at);
            return;
        }
        // Up to kLocal values fit inside the object itself; more than that go to the heap.
        m_values = m_size <= kLocal ? m_local : static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(m_size)));
        // A bitwise move that takes no references. Until the destructor copies the values back,
        // the stack still holds the old bits, so the stack arguments must not be released while
        // this object lives.
        if (argc > 0) std::memcpy(static_cast<void*>(m_values), at, size_t(argc) * V);
        for (int i = std::max(argc, 0); i < m_size; ++i) m_values[i] = RValue_Undefined();
        m_copied = true;
    }
    ~AlignedArguments()
    {
        if (!m_copied) return;
        // The routine may have replaced an argument and freed the old one, so the current bits
        // return to the stack for the caller to release. Values past argc have no stack slot and
        // are freed here instead.
        if (m_argc > 0) std::memcpy(m_at, static_cast<const void*>(m_values), size_t(m_argc) * V);
        for (int i = std::max(m_argc, 0); i < m_size; ++i) RValue_Free(&m_values[i]);
        if (m_values != m_local) MEM_FREE(m_values);
    }
    // A copy would write back and free the same values a second time.
    AlignedArguments(const AlignedArguments&) = delete;
    AlignedArguments& operator=(const AlignedArguments&) = delete;
    RValue* Values() { return m_values; }

private:
    static constexpr int kLocal = 16;
    uint8_t* m_at;
    int m_argc;
    int m_size;
    RValue* m_values;
    RValue m_local[kLocal];
    bool m_copied = false;
};

// What a call into native code saves and puts back however it ends.
struct NativeCallState {
    VMFrame* frame;
    ScriptFrame* scriptHead;
    int64_t owner;
    const char* builtinName;
    // Called by hand and not from a destructor, because it has to run before the arguments are
    // released, on the normal path as well as on the error path.
    void Restore() const
    {
        g_VMCurrentFrame = frame;
        ScriptFrame_Restore(scriptHead);
        g_CurrentArrayOwner = owner;
        g_CurrentBuiltinName = builtinName;
    }
};

// Runs a native routine over the arguments on the stack; the result takes the last argument's
// slot unless an exception is pending.
uint8_t* CallNative(BuiltinRoutine routine, const char* name, CInstance* self, CInstance* other, int argc, uint8_t* sp,
                    VMFrame* f, int reads = 0)
{
    // Saved before ScriptFrame_Push, so that Restore takes the local scriptFrame off the chain
    // again. That frame lives in this C++ call and must not stay linked once the call has ended.
    const NativeCallState saved{f, g_ScriptFrameHead, g_CurrentArrayOwner, g_CurrentBuiltinName};
    ScriptFrame scriptFrame;
    ScriptFrame_Push(&scriptFrame, name, -1);
    g_CurrentBuiltinName = name;
    // Notes in the frame where the arguments lie and how many there are while native code runs.
    f->nativeCallAt = sp;
    f->nativeCallArgc = argc;
    RValue result = RValue_Undefined();
    // Pairs the push with its pop even when the routine throws. It is declared after args, so the
    // write target is popped before the arguments are copied back.
    struct NullWriteTarget {
        NullWriteTarget() { GC_PushWriteTarget(nullptr); }
        ~NullWriteTarget() { GC_PopWriteTargets(1); }
    };
    try {
        // Inside the try, so that a stop releases the arguments as an error does.
        VM_CheckStop();
        ArgScratchScope scratch;
        AlignedArguments args(sp, argc, reads);
        NullWriteTarget target;
        routine(&result, self, other, argc, args.Values());
    } catch (...) {
        // The arguments are the call's own; nothing else releases them once the error leaves.
        saved.Restore();
        RValue_Free(&result);
        // Unwinding has already destroyed args, so the stack holds the arguments as the routine
        // left them and these are the right ones to release.
        ReleaseArguments(sp, argc);
        throw;
    }
    saved.Restore();
    ReleaseArguments(sp, argc);
    if (g_VMExceptionPending) {
        RValue_Free(&result);
        return sp;
    }
    // The arguments are popped and one entry is pushed. With three arguments the result lands at
    // the old sp + 2 * V; with none it lands at sp - V, a new entry.
    sp += size_t(argc) * V;
    sp -= V;
    VM_WriteValue(sp, result);
    return sp;
}

VMExtensionCall s_extensionCall = nullptr;
// Set just before CallNative and read first thing in the routine, because a nested extension call
// on the same thread would overwrite it.
thread_local int32_t t_extensionFunction = 0;

// A built-in routine over the installed call; the function number rides in a thread-local,
// read before anything else can run.
BUILTIN(ExtensionRoutine)
{
    const int32_t function = t_extensionFunction;
    if (!s_extensionCall) {
        VM_Error("not implemented: extension function %d", function);
        return;
    }
    s_extensionCall(self, other, function, argc, args, result);
}

// Runs an extension through the same path as a built-in, so it gets the same saving of state,
// release of arguments and placing of the result.
uint8_t* CallExtension(int32_t id, int argc, uint8_t* sp, VMFrame* f)
{
    t_extensionFunction = id - VM_CALL_EXTENSION_BASE;
    return CallNative(ExtensionRoutine, "extension function", f->self, f->other, argc, sp, f);
}

uint8_t* CallBuiltin(int32_t id, int argc, uint8_t* sp, VMFrame* f)
{
    if (id < 0 || id >= Function_Count()) {
        // The arguments are dropped before the report, since nothing would release them if the
        // report throws.
        sp = VM_DropArguments(argc, sp);
        VM_ExecError(f, "DoCall :: function index %d out of range", id);
        return sp;
    }
    const BuiltinFunctionEntry& entry = Function_Entries()[id];
    VM_CheckNativeStack(entry.Name());
    BuiltinRoutine routine = entry.routine ? entry.routine : Function_NotImplemented;
    const ProfilerScope profile(kProfileBuiltin, uint32_t(id));
    // The row's own argument count goes along as reads, so a call with too few arguments sees
    // undefined in the missing places.
    return CallNative(routine, entry.Name(), f->self, f->other, argc, sp, f, entry.argc);
}

bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The values of a bound method's "[[BoundArgs]]" struct (its flat slots, in order) go in front
// of the call's arguments, into the freed callee and self slots and below them. Answers the new
// first argument; sp and argc follow.
uint8_t* PrependBoundArguments(const CScriptRef* method, uint8_t*& sp, int& argc, VMFrame* f)
{
    uint8_t* args = sp + 2 * V;
    const int32_t id = Variable_FindSlotForName("[[BoundArgs]]");
    const RValue* cell = id >= 0 ? method->FindOwnCell(id) : nullptr;
    // No struct, or one without slots, means nothing is bound: sp and argc stay as they are and
    // the arguments begin above the callee and self slots.
    if (!cell || RValue_GetKind(cell) != KIND_OBJECT || !cell->pObj || !cell->pObj->slots) return args;
    const QBObjectBase* bound = cell->pObj;
    const size_t n = bound->slotCount;
    // Two bound values fit into the two freed slots. Each further one needs a new entry, and the
    // addresses are worked out again because VM_EnsureStack may answer a different stack pointer.
    if (n > 2) {
        sp = VM_EnsureStack(f, sp, (n - 2) * V + VM_STACK_LOW_WATER);
        args = sp + 2 * V;
    }
    // With three bound values and two pushed, args becomes sp + 2V - 3V = sp - V, argc becomes 5
    // and sp moves down to args. With one bound value args is sp + V and sp stays where it is.
    args -= n * V;
    for (size_t i = 0; i < n; ++i) {
        RValue copy;
        // Each value gets a reference of its own, because the call releases its arguments while
        // the method keeps the bound originals for the next call.
        RValue_CopyConstruct(&copy, &bound->slots[i]);
        VM_WriteValue(args + i * V, copy);
    }
    argc += int(n);
    if (args < sp) sp = args;
    return args;
}

// A call.v that cannot be made: its arguments are released before the script error (the callee
// and self slots are already given up); where the error is held back the call gives undefined.
uint8_t* FailCallValue(uint8_t* args, int argc, const char* format, ...) __attribute__((format(printf, 3, 4)));
uint8_t* FailCallValue(uint8_t* args, int argc, const char* format, ...)
{
    ReleaseArguments(args, argc);
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    VM_Error("%s", text);
    // The undefined result takes the last argument's slot or, with no arguments, the freed slot
    // just below args.
    uint8_t* top = args + size_t(argc) * V - V;
    VM_WriteValue(top, RValue_Undefined());
    return top;
}

// Calls whatever value lies on the stack. The layout from sp upwards is callee, self, then argc
// arguments. A number is first made into a method, and a method then runs as a script, a built-in
// routine or a compiled routine, in that order of preference.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMFrame* f)
{
    int argc = uint16_t(word);
    RValue callee = VM_ReadValue(sp);
    RValue selfValue = VM_ReadValue(sp + V);
    uint8_t* args = sp + 2 * V;
    // Frees both locals on every way out, errors included. It holds their addresses, so when
    // callee is replaced by a method made from a number, the method is what gets freed.
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RValue_Free(a);
            RValue_Free(b);
        }
    } release{&callee, &selfValue};
    // The callee and self slots are given up at once; the arguments stay where they are.
    VM_WriteValue(sp, RValue_Undefined());
    // With both slots now undefined, the references belong to the locals alone and a later release
    // of the slots cannot free them again.
    VM_WriteValue(sp + V, RValue_Undefined());

    // The kind of the callee as it was pushed. It is not updated when a number turns into a
    // method, and the report at the end depends on it.
    const uint32_t kind = RValue_GetKind(&callee);
    if (IsNumberKind(kind)) {
        const int32_t id = RValue_ToInt32(&callee);
        // A number is accepted as a built-in index, or as a script id when a script with that id
        // exists.
        const bool names =
            id >= 0 && (id < Function_Count() || (id >= VM_CALL_SCRIPT_BASE && Script_Exists(id)));
        if (!names) return FailCallValue(args, argc, "attempting to call invalid function with script index %d", id);
        RValue made = RValue_Undefined();
        // The method is made with the frame's self and other; once it replaces the number, the
        // rest of the function handles both spellings of a call alike.
        Method_FromFunctionId(&made, f->self, f->other, id);
        RValue_Free(&callee);
        callee = made;
    }
    if (RValue_GetKind(&callee) == KIND_OBJECT && callee.pObj && callee.pObj->kind == OBJECT_KIND_SCRIPTREF) {
        CScriptRef* method = static_cast<CScriptRef*>(callee.pObj);
        // A self bound into the method wins over the one pushed with the call.
        QBObjectBase* bound = RValue_GetKind(&method->boundValue) == KIND_OBJECT ? method->boundValue.pObj : nullptr;
        if (bound) args = PrependBoundArguments(method, sp, argc, f);
        QBObjectBase* chosen = bound;
        // Without a bound self the pushed one decides: an object is used directly, a number is
        // looked up as an instance, and undefined or unset leaves chosen null, which means the
        // frame keeps its current self.
        if (!chosen) {
            const uint32_t sk = RValue_GetKind(&selfValue);
            if ((sk == KIND_OBJECT || sk == KIND_PTR) && selfValue.ptr)
                chosen = static_cast<QBObjectBase*>(selfValue.ptr);
            else if (sk != KIND_UNDEFINED && sk != KIND_UNSET)
                chosen = AsObject(Instance_FirstForTarget(RValue_ToInt32(&selfValue)));
        }
        if (method->script) {
            CCode* code = method->script->code;
            QBObjectBase* locals = nullptr;
            // Code that keeps no locals and sees no outer scope runs as a plain call does: no
            // struct to make and free per call.
            const bool needsLocals =
                code && !(code->flags & 4u) &&
                ((code->flags & 3u) || code->localsCount != 0 || RValue_GetKind(&method->scopeValue) == KIND_OBJECT ||
                 !DataFormat::NewCodeLayout(code->constants->version));
            if (needsLocals) {
                locals = VM_NewLocals(code->constants->maxLocals);
                // Links the new locals to the scope the method was made in, so the code can reach
                // the outer variables.
                if (RValue_GetKind(&method->scopeValue) == KIND_OBJECT) locals->outerScope = method->scopeValue.pObj;
            }
            uint8_t* at = VM_CallScript(code, method->script->name, argc, args, f, locals);
            // Without a code buffer the frame is left untouched. Otherwise the chosen self is put
            // in after VM_CallScript, which thus still saw the caller's self, and the array owner
            // is then set to match the new one.
            if (code && code->codeBuffer) {
                if (!(code->flags & 2u)) f->localsOwned = 0;
                if (chosen) f->self = AsInstance(chosen);
                g_CurrentArrayOwner = int64_t(intptr_t(f->self));
            }
            return at;
        }
        if (method->builtinRoutine) {
            // A self given as a number that finds no instance fails the call of a built-in. A
            // script call in the same position goes on with the frame's self.
            if (!chosen && RValue_GetKind(&selfValue) != KIND_UNDEFINED && RValue_GetKind(&selfValue) != KIND_UNSET &&
                !((RValue_GetKind(&selfValue) == KIND_OBJECT || RValue_GetKind(&selfValue) == KIND_PTR)))
                return FailCallValue(args, argc, "Unable to get object for index %d\n", RValue_ToInt32(&selfValue));
            return CallNative(method->builtinRoutine, g_CurrentBuiltinName, chosen ? AsInstance(chosen) : f->self,
                              f->other, argc, args, f);
        }
        if (method->compiledRoutine) {
            RValue result = RValue_Undefined();
            {
                // The enclosing braces matter: this object must write the values back to the stack
                // before ReleaseArguments below releases them.
                AlignedArguments values(args, argc);
                // A compiled routine takes an array of pointers to its arguments. Up to 64 fit in
                // the local array; a longer list comes from the heap and is freed on both ways
                // out.
                RValue* pointers[64];
                RValue** list = argc <= 64 ? pointers : static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * size_t(argc)));
                for (int i = 0; i < argc; ++i) list[i] = &values.Values()[i];
                const NativeCallState saved{f, g_ScriptFrameHead, g_CurrentArrayOwner, g_CurrentBuiltinName};
                try {
                    method->compiledRoutine(chosen ? AsInstance(chosen) : f->self, f->other, &result, argc, list);
                } catch (...) {
                    saved.Restore();
                    if (list != pointers) MEM_FREE(list);
                    RValue_Free(&result);
                    throw;
                }
                saved.Restore();
                if (list != pointers) MEM_FREE(list);
            }
            ReleaseArguments(args, argc);
            if (g_VMExceptionPending) {
                RValue_Free(&result);
                return sp;
            }
            uint8_t* top = args + size_t(argc) * V - V;
            VM_WriteValue(top, result);
            return top;
        }
        return FailCallValue(args, argc, "%s", "Invalid callv target #1");
    }
    // The arguments go before the report; the call gives undefined when the report returns.
    ReleaseArguments(args, argc);
    // An unset callee is a name that does not exist and gives a reference error. Any other value
    // that cannot be called is a type error, which g_VMBadRefsIgnore silences.
    if (kind == KIND_UNSET) {
        VM_ThrowReferenceError("Invalid callv target");
    } else if (!g_VMBadRefsIgnore) {
        VM_ReportTypeError("Invalid callv target #2");
    }
    uint8_t* top = args + size_t(argc) * V - V;
    VM_WriteValue(top, RValue_Undefined());
    return top;
}

// --- with -------------------------------------------------------------------------------

uint8_t* PushWord(uint8_t* sp, intptr_t w)
{
    // Entries of a with record are pointer-sized words, not variable entries, so sizeof(intptr_t)
    // is their stride.
    sp -= sizeof(intptr_t);
    VM_Write(sp, w);
    return sp;
}

// Self goes first and other second, so other ends up at the lower address. VM_DoPopEnv reads them
// back in that order once the words above are gone.
uint8_t* PushWithRecord(uint8_t* sp, CInstance* savedSelf, CInstance* savedOther)
{
    sp = PushWord(sp, intptr_t(savedSelf));
    return PushWord(sp, intptr_t(savedOther));
}

// Used when there is nobody to run the body for. The branch target is the closing PopEnv, which
// expects a record, so one is pushed with a zero word on top: PopEnv then finds no next instance
// and puts self and other back.
uint8_t* SkipWithBody(uint32_t word, uint8_t* sp, VMFrame* f)
{
    sp = PushWithRecord(sp, f->self, f->other);
    sp = PushWord(sp, 0);
    const int32_t target = f->instrOffset + VM_WordBranchOffset(word);
    f->pc = target;
    f->instrIndex = target >= 0 && target <= f->codeLength ? f->wordMap[target / 4] : -1;
    if (f->instrIndex < 0) {
        VM_ExecError(f, "DoPushEnv :: branch target %d is not an instruction", target);
        // The map has an entry for the end of the code as well, and that is where execution is
        // sent when the target is no instruction.
        f->instrIndex = f->wordMap[f->codeLength / 4];
    }
    return sp;
}

// A struct gets one pass. The zero word tells PopEnv that nothing follows, and the caller has
// already taken the struct's own entry off the stack.
uint8_t* EnterStruct(uint8_t* sp, VMFrame* f, QBObjectBase* object)
{
    sp = PushWithRecord(sp, f->self, f->other);
    sp = PushWord(sp, 0);
    f->other = f->self;
    f->self = AsInstance(object);
    return sp;
}

// Moves pc and instrIndex together; setting one alone would leave them naming different
// instructions. The end of the code is a legal target. A target that is negative, beyond the end,
// not a multiple of 4 or inside an instruction is reported and the frame stays put.
void BranchTo(VMFrame* f, int32_t target, const char* handler)
{
    if (target < 0 || target > f->codeLength || (target & 3) || f->wordMap[target / 4] < 0) {
        VM_ExecError(f, "%s :: branch target %d is not an instruction", handler, target);
        return;
    }
    f->pc = target;
    f->instrIndex = f->wordMap[target / 4];
}

void CountBranch()
{
    // The count goes up first, then its low bits are tested: with an interval of 8 the mask would
    // be 7 and the pump would run at branches 8, 16, 24 and so on.
    if ((++g_VMCounters.branches & (kPumpEvery - 1)) == 0) VM_RunMessagePump();
}

// A comparison that cannot be made releases and pops both operands before its report.
uint8_t* FailSet(VMFrame* f, const char* message, uint32_t word, uint8_t* sp)
{
    // The right operand lies on top, so it is dropped first, and its result is where the left one
    // begins.
    sp = VM_DropEntry(VM_WordType2(word), VM_DropEntry(VM_WordType1(word), sp));
    VM_ExecError(f, "%s", message);
    return sp;
}
}  // namespace

void VM_SetExtensionCall(VMExtensionCall call) { s_extensionCall = call; }

// Compares the two top entries, right one on top, and replaces them with a 32-bit 1 or 0. Kinds
// from VM_CMP_LT to VM_CMP_GT use the typed comparison; all others go to ScriptCompare.
VM_HANDLER(VM_DoSet)
{
    (void)operand;
    const int kind = VM_WordCompare(word);
    const uint8_t rightType = VM_WordType1(word), leftType = VM_WordType2(word);
    bool answer = false;
    uint32_t rightWidth, leftWidth;
    if (kind >= VM_CMP_LT && kind <= VM_CMP_GT) {
        // Two plain numbers that own nothing; NaN goes the long way.
        double a, b;
        bool aDouble, bDouble;
        if (VM_ReadPlainNumber(rightType, sp, &b, &bDouble) &&
            VM_ReadPlainNumber(leftType, sp + VM_StackEntrySize(rightType), &a, &aDouble)) {
            const double d = a - b;
            // False when the difference is NaN, which also happens for infinity minus infinity.
            // Those cases need the rules in NumericDifference.
            if (d == d) {
                // The 4-byte answer ends where the left operand ended. Two 8-byte doubles give sp
                // + 16 - 4 = sp + 12; two 4-byte integers give sp + 4.
                sp += ptrdiff_t(VM_StackEntrySize(rightType) + VM_StackEntrySize(leftType)) - 4;
                VM_Write<int32_t>(sp, Decide(kind, d, Math_Epsilon) ? 1 : 0);
                return sp;
            }
        }
        CmpOperand right, left;
        rightWidth = ResolveOperand(rightType, sp, &right);
        if (!rightWidth) return FailSet(frame, "DoSet :1: Malformed variable", word, sp);
        leftWidth = ResolveOperand(leftType, sp + rightWidth, &left);
        if (!leftWidth) return FailSet(frame, "DoSet :2: Malformed variable", word, sp);
        // Errors are collected as text because the operands' strings are still borrowed from the
        // stack while the comparison runs.
        std::string scriptError, fatalError;
        answer = TypedCompare(kind, left, right, &scriptError, &fatalError);
        if (!scriptError.empty() || !fatalError.empty()) {
            if (!scriptError.empty()) {
                VM_DropEntry(leftType, VM_DropEntry(rightType, sp));
                VM_Error("%s", scriptError.c_str());
            }
            if (!fatalError.empty()) return FailSet(frame, fatalError.c_str(), word, sp);
        }
    } else {
        RValue right, left;
        rightWidth = VM_ReadEntry(rightType, sp, &right);
        leftWidth = VM_ReadEntry(leftType, sp + rightWidth, &left);
        bool compared;
        try {
            compared = ScriptCompare(kind, &left, &right, &answer);
        } catch (...) {
            // Nothing runs on past the error with these operands.
            VM_ReleaseEntry(rightType, sp);
            VM_ReleaseEntry(leftType, sp + rightWidth);
            throw;
        }
        // A failed script comparison raised its error; with errors held back it answers false.
        if (!compared && !g_SuppressErrors && (kind < VM_CMP_JS_LT || kind > VM_CMP_JS_STRICT_NE))
            return FailSet(frame, "DoSet :: Execution Error", word, sp);
    }
    // The operands are released after the comparison is over, because it read their text and
    // pointers without holding references.
    VM_ReleaseEntry(rightType, sp);
    VM_ReleaseEntry(leftType, sp + rightWidth);
    sp += ptrdiff_t(rightWidth + leftWidth) - 4;
    VM_Write<int32_t>(sp, answer ? 1 : 0);
    return sp;
}

VM_HANDLER(VM_DoBranch)
{
    (void)operand;
    CountBranch();
    // Branch offsets count from the start of the branch instruction itself, not from the one after
    // it.
    BranchTo(frame, frame->instrOffset + VM_WordBranchOffset(word), "DoBranch");
    return sp;
}

void VM_SetMessagePump(VMMessagePump pump) { s_messagePump = pump; }
// The stop check comes first and does not depend on a pump being installed, so a loop made of
// nothing but branches can still be stopped.
void VM_RunMessagePump()
{
    VM_CheckStop();
    if (s_messagePump) s_messagePump();
}

// Takes a branch that lies at a given offset, for a caller whose frame does not stand on it.
// instrOffset is moved to the branch first, so the frame names the instruction that is really
// being executed.
void VM_TakeBranch(VMFrame* frame, int32_t at, uint32_t word)
{
    CountBranch();
    frame->instrOffset = at;
    BranchTo(frame, at + VM_WordBranchOffset(word), "DoBranch");
}

VM_HANDLER(VM_DoBranchTrue)
{
    (void)operand;
    CountBranch();
    // The condition is the 32-bit entry that a comparison leaves. It is popped whether or not the
    // branch is taken.
    const int32_t value = VM_Read<int32_t>(sp);
    if (value != 0) BranchTo(frame, frame->instrOffset + VM_WordBranchOffset(word), "DoBranchTrue");
    return sp + 4;
}

VM_HANDLER(VM_DoBranchFalse)
{
    (void)operand;
    CountBranch();
    const int32_t value = VM_Read<int32_t>(sp);
    if (value == 0) BranchTo(frame, frame->instrOffset + VM_WordBranchOffset(word), "DoBranchFalse");
    return sp + 4;
}

// Skips the type and range sorting of VM_DoCall, so it must be used just for call words whose
// operand is a built-in index. CallBuiltin still checks that index against the table.
uint8_t* VM_DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    return CallBuiltin(VM_Read<int32_t>(operand), uint16_t(word), sp, frame);
}

// Sorts a call by its target. A variable type means the callee is a value on the stack; otherwise
// the operand holds an id, and ids fall into ranges: built-ins below VM_CALL_SCRIPT_BASE, then
// scripts, then extensions from VM_CALL_EXTENSION_BASE upwards.
VM_HANDLER(VM_DoCall)
{
    const uint8_t type = VM_WordType1(word);
    if (type == VM_TYPE_VARIABLE) return CallValue(word, sp, frame);
    if (type != VM_TYPE_INT32) {
        VM_ExecError(frame, "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t id = VM_Read<int32_t>(operand);
    int argc = uint16_t(word);
    if (id >= 0 && id < VM_CALL_SCRIPT_BASE) return CallBuiltin(id, argc, sp, frame);
    // 500000 is extension function 0, as the name lookup answers it.
    if (id >= VM_CALL_EXTENSION_BASE) return CallExtension(id, argc, sp, frame);
    // The id comes from the top stack entry, which counts as one of the arguments: a call with
    // argc 3 takes the id from the first and passes two on to the script.
    if (id == VM_CALL_SCRIPT_FROM_STACK) {
        RValue callee = VM_ReadValue(sp);
        try {
            // Gives Arg_GetInt32 an aligned value. Its destructor has run by the time the catch
            // block drops the entries, so nothing is written over them afterwards.
            AlignedArguments value(sp, 1);
            id = Arg_GetInt32(value.Values(), 0);
        } catch (...) {
            // The callee and the arguments are the call's own.
            VM_DropArguments(argc > 0 ? argc : 1, sp);
            throw;
        }
        RValue_Free(&callee);
        sp += V;
        if (argc > 0) --argc;
    }
    if (id >= VM_CALL_SCRIPT_BASE && id < VM_CALL_EXTENSION_BASE) return VM_CallScriptId(id, argc, sp, frame);
    // An id that fits no range, including one read from the stack, ends up here.
    return VM_FailMissingScript(argc, sp, frame);
}

VM_HANDLER(VM_DoDup)
{
    (void)operand;
    const uint8_t type = VM_WordType1(word);
    const uint32_t width = VM_StackEntrySize(type);
    // The swap bit chooses between two unrelated jobs: copying entries, or exchanging two groups
    // of them.
    if (!(word & VM_DUP_SWAP)) {
        if (width == 0 || type == VM_TYPE_INT16) return sp;
        // The low 15 bits hold the number of entries minus one, so 0 duplicates one entry and 2
        // duplicates three.
        const uint32_t count = (word & 0x7FFF) + 1;
        const size_t bytes = size_t(count) * width;
        uint8_t* to = sp - bytes;
        // The block is copied whole below the old top, which keeps the order of the entries.
        std::memcpy(to, sp, bytes);
        // The bits copied above share the originals' references. Each copy needs one of its own,
        // or releasing both entries would give up the same reference twice.
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* at = to + size_t(i) * width;
            if (type == VM_TYPE_VARIABLE) {
                RValue original = VM_ReadValue(at), copy;
                RValue_CopyConstruct(&copy, &original);
                VM_WriteValue(at, copy);
            } else if (type == VM_TYPE_STRING || type == VM_TYPE_DEBUG_STRING) {
                if (RefCountedString* s = VM_ReadString(at)) RefCountedString_AddRef(s);
            }
        }
        return to;
    }
    if (type != VM_TYPE_INT32 && type != VM_TYPE_VARIABLE) {
        VM_ExecError(frame, "Argument type %d currently unhandled by DoDup swap mode", type);
        return sp;
    }
    // The low 11 bits give the size of the upper group and the next 4 bits that of the lower
    // group, both counted in entries of this type.
    const size_t a = (word & 0x7FF) * width, b = ((word >> 11) & 0xF) * width;
    uint8_t local[256];
    uint8_t* saved = a <= sizeof local ? local : static_cast<uint8_t*>(MEM_ALLOC(a));
    // With a = 1 and b = 2 entries, x y z from the top becomes y z x. The entries just change
    // places, so no reference is taken or released. The middle step is a memmove because its
    // ranges overlap when b is larger than a.
    std::memcpy(saved, sp, a);
    std::memmove(sp, sp + a, b);
    std::memcpy(sp + b, saved, a);
    if (saved != local) MEM_FREE(saved);
    return sp;
}

// Starts a with block. It pushes the current self and other, then a list of the instances still to
// come, and makes the first one self. A zero word ends a short list, and -1 on top marks a list
// kept on the heap.
VM_HANDLER(VM_DoPushEnv)
{
    (void)operand;
    if (word & VM_PUSHENV_STRUCT) {
        RValue value = VM_ReadValue(sp);
        if (RValue_GetKind(&value) != KIND_OBJECT || !value.pObj) {
            sp = VM_DropEntry(VM_TYPE_VARIABLE, sp);
            VM_ExecError(frame, "FOo");
            return sp;
        }
        RValue_Free(&value);
        return EnterStruct(sp + V, frame, value.pObj);
    }
    int32_t target = VM_Read<int32_t>(sp);
    sp += 4;
    if (target == VM_SCOPE_STACKTOP) {
        RValue value = VM_ReadValue(sp);
        sp += V;
        const uint32_t kind = RValue_GetKind(&value);
        if (kind == KIND_OBJECT && value.pObj) {
            RValue_Free(&value);
            return EnterStruct(sp, frame, value.pObj);
        }
        // A number or a string can still name a target; anything else is reported and, if the
        // report returns, the body is skipped.
        if (!IsNumberKind(kind) && kind != KIND_STRING) {
            RValue_Free(&value);
            VM_Error("invalid with reference");
            return SkipWithBody(word, sp, frame);
        }
        target = RValue_ToInt32(&value);
        RValue_Free(&value);
    }
    // Kept before the frame is changed, since the record must hold the values that PopEnv will put
    // back.
    CInstance* const self = frame->self;
    CInstance* const other = frame->other;
    switch (target) {
    case VM_SCOPE_SELF:
    case VM_SCOPE_BUILTIN:
        sp = PushWithRecord(sp, self, other);
        // Self stays the same, but inside the body other also means self.
        frame->other = self;
        return PushWord(sp, 0);
    case VM_SCOPE_OTHER:
        sp = PushWithRecord(sp, self, other);
        // Self and other trade places for the single pass.
        frame->self = other;
        frame->other = self;
        return PushWord(sp, 0);
    case VM_SCOPE_GLOBAL: VM_ExecError(frame, "Cannot use global in with statement"); return sp;
    case VM_SCOPE_LOCAL: VM_ExecError(frame, "Cannot use local in with statement"); return sp;
    default: break;
    }
    if (target >= VM_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(target);
        // An id whose instance is gone or no longer live is no error; the block runs zero times.
        if (!Instance_IsLive(instance)) return SkipWithBody(word, sp, frame);
        sp = PushWithRecord(sp, self, other);
        frame->self = instance;
        frame->other = self;
        return PushWord(sp, 0);
    }
    // The negative numbers with a meaning were handled above, so apart from VM_SCOPE_ALL the rest
    // match nothing.
    if (target != VM_SCOPE_ALL && target < 0) return SkipWithBody(word, sp, frame);

    WithState state;
    CInstance* first = self;
    CInstance* firstOther = other;
    const RValue targetValue = RValue_Real(target);
    // Collects the matching instances into a list before the body runs, so the number of passes is
    // fixed at the start.
    const int passes = With_Begin(&state, &first, &firstOther, &targetValue);
    if (passes <= 0) {
        MEM_FREE(state.list);
        return SkipWithBody(word, sp, frame);
    }
    sp = PushWithRecord(sp, self, other);
    frame->other = self;
    CInstance** list = state.list;  // list[0] null, list[1..passes] in collection order
    // With one or two instances the pointers go straight into the frame and onto the stack, and
    // the list is freed at once instead of by PopEnv.
    if (passes == 1) {
        frame->self = list[1];
        MEM_FREE(list);
        return PushWord(sp, 0);
    }
    if (passes == 2) {
        frame->self = list[1];
        CInstance* second = list[2];
        MEM_FREE(list);
        // The zero goes below the second instance: PopEnv first pops the instance and runs the
        // body again, then pops the zero and finishes.
        sp = PushWord(sp, 0);
        return PushWord(sp, intptr_t(second));
    }
    // Three or more run from the last collected back to the first.
    frame->self = list[passes];
    // From the top the words are -1, the cursor and the list's start. The cursor points at the
    // instance already running, since PopEnv steps back before it reads. With three passes self is
    // list[3], then list[2], then list[1], and the null in list[0] ends the loop.
    sp = PushWord(sp, intptr_t(list));
    sp = PushWord(sp, intptr_t(list + passes));
    return PushWord(sp, -1);
}

VM_HANDLER(VM_DoPopEnv)
{
    (void)operand;
    const intptr_t w = VM_Read<intptr_t>(sp);
    // The exit form leaves the loop early: it discards the instances still waiting, frees a heap
    // list if there is one, and restores self and other without branching back.
    if (VM_WordTypes(word) == VM_POPENV_EXIT_TYPES) {
        if (w == -1) {
            MEM_FREE(reinterpret_cast<void*>(VM_Read<intptr_t>(sp + 2 * sizeof(intptr_t))));
            sp += 3 * sizeof(intptr_t);
        } else {
            intptr_t v;
            // Pops up to and including the zero word, so that sp then points at the saved other.
            do {
                v = VM_Read<intptr_t>(sp);
                sp += sizeof(intptr_t);
            } while (v != 0);
        }
        frame->other = reinterpret_cast<CInstance*>(VM_Read<intptr_t>(sp));
        frame->self = reinterpret_cast<CInstance*>(VM_Read<intptr_t>(sp + sizeof(intptr_t)));
        return sp + 2 * sizeof(intptr_t);
    }
    CInstance* next;
    if (w == -1) {
        // Steps back one instance and stores the new position on the stack for the next time
        // round. The three words stay in place until the null is reached.
        CInstance** cursor = reinterpret_cast<CInstance**>(VM_Read<intptr_t>(sp + sizeof(intptr_t))) - 1;
        VM_Write(sp + sizeof(intptr_t), intptr_t(cursor));
        next = *cursor;
        if (!next) {
            MEM_FREE(reinterpret_cast<void*>(VM_Read<intptr_t>(sp + 2 * sizeof(intptr_t))));
            sp += 3 * sizeof(intptr_t);
        }
    } else {
        // Takes one word off the stack: either the next instance or the zero that ends the list,
        // so the zero is gone before the saved pair is read.
        next = reinterpret_cast<CInstance*>(w);
        sp += sizeof(intptr_t);
    }
    if (!next) {
        frame->other = reinterpret_cast<CInstance*>(VM_Read<intptr_t>(sp));
        frame->self = reinterpret_cast<CInstance*>(VM_Read<intptr_t>(sp + sizeof(intptr_t)));
        return sp + 2 * sizeof(intptr_t);
    }
    frame->self = next;
    // More to do: the branch goes back to the start of the body with the rest of the record still
    // on the stack.
    BranchTo(frame, frame->instrOffset + VM_WordBranchOffset(word), "DoPopEnv");
    return sp;
}

VM_HANDLER(VM_DoPopNull)
{
    // Two slots of the handler table lead here, so break words have to be told apart by their top
    // byte before the word is read as a pop.
    if (VM_WordTopByte(word) == VM_TOP_BREAK) return VM_DoBreak(word, sp, operand, frame, true);
    const uint8_t type = VM_WordType1(word);
    if (type == VM_TYPE_VARIABLE) {
        RValue v = VM_ReadValue(sp);
        if (RValue_GetKind(&v) == KIND_UNSET) {
            VM_ThrowReferenceError("DoPopNull : Could not find variable");
            return sp + V;
        }
    }
    // A 16-bit type takes no room on the stack in this instruction.
    const uint32_t width = type == VM_TYPE_INT16 ? 0 : VM_StackEntrySize(type);
    VM_ReleaseEntry(type, sp);
    return sp + width;
}

namespace {
// A break word stands over the instruction (or the debug loop stopped before it): pause when
// the debugger wants to, then run the real instruction with every break word out of the way.
uint8_t* BreakpointTrap(uint8_t* sp, VMFrame* frame, bool reexecute)
{
    // instrOffset counts bytes and words is an array of 32-bit words.
    const uint32_t* at = frame->words + frame->instrOffset / 4;
    // Without a hook to ask, every trap pauses.
    const bool pause = !g_VMDebugHooks.trapPauses || g_VMDebugHooks.trapPauses(VM_FindBreakpoint(at));
    if (pause && g_VMDebugHooks.paused) g_VMDebugHooks.paused();
    if (reexecute) frame->pc = frame->instrOffset;
    VM_RestoreBreakpointWords();
    if (pause && g_VMDebugServer && g_VMDebugHooks.waitWhilePaused) {
        g_VMDebugHooks.waitWhilePaused();
        // The debugger may have set breakpoints meanwhile.
        VM_RestoreBreakpointWords();
    }
    // Read after the break words have been taken away; earlier it could still have been the trap
    // itself.
    const uint32_t real = *at;
    // A trap word of the code itself: nothing lies under it.
    if (VM_WordTopByte(real) == VM_TOP_BREAK && VM_WordLow16(real) == VM_BREAK_TRAP) {
        frame->pc = frame->instrOffset + int32_t(VM_InstructionSize(real));
        return sp;
    }
    // pc is set past the instruction before its handler runs, so a branch or call in that handler
    // can replace it.
    frame->pc = frame->instrOffset + int32_t(VM_InstructionSize(real));
    frame->instrSp = sp;
    sp = g_VMOpcodeHandlers[VM_WordOpcode(real)](real, sp, reinterpret_cast<const uint8_t*>(at + 1), frame);
    // Puts the break words back once the instruction has run, unless they are suspended.
    if (!VM_BreakpointsSuspended()) VM_ApplyBreakpoints();
    return sp;
}
}  // namespace

uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame, bool reexecute)
{
    (void)operand;
    (void)reexecute;
    // Read as a signed 16-bit number, because it selects the operation.
    const int16_t op = VM_WordLow16(word);
    switch (op) {
    case VM_BREAK_TRAP: return BreakpointTrap(sp, frame, reexecute);
    case VM_BREAK_CHKINDEX:
    case VM_BREAK_PUSHAF:
    case VM_BREAK_POPAF:
    case VM_BREAK_PUSHAC:
    case VM_BREAK_SETOWNER:
    case VM_BREAK_SAVEAREF:
    case VM_BREAK_RESTOREAREF: return VM_BreakArray(op, sp, frame);
    case VM_BREAK_ISSTATICOK: {
        // Pushes 1 if this code's statics carry the initialised mark, else 0. Code without a
        // statics object counts as not initialised.
        QBObjectBase* statics = Statics_OfCode(frame->code);
        const RValue* cell = statics ? statics->FindOwnCell(STATICS_INITIALISED_SLOT) : nullptr;
        sp -= 4;
        VM_Write<int32_t>(sp, cell && RValue_GetKind(cell) != KIND_UNSET ? 1 : 0);
        return sp;
    }
    case VM_BREAK_SETSTATIC:
        if (QBObjectBase* statics = Statics_OfCode(frame->code)) {
            // Stores 1.0 in the slot that VM_BREAK_ISSTATICOK looks at; the old value is freed
            // first because the assignment would lose it.
            RValue* cell = statics->GetSlot(STATICS_INITIALISED_SLOT);
            RValue_Free(cell);
            *cell = RValue_Real(1.0);
        }
        return sp;
    case VM_BREAK_ISNULLVAL: {
        const RValue v = VM_ReadValue(sp);
        const uint32_t kind = RValue_GetKind(&v);
        // The tested value stays on the stack and the answer is pushed on top of it. Both
        // undefined and a null pointer count as null.
        const bool isNull = kind == KIND_UNDEFINED || (kind == KIND_PTR && !v.ptr);
        sp -= 4;
        VM_Write<int32_t>(sp, isNull ? 1 : 0);
        return sp;
    }
    default: VM_ExecError(frame, "Unhandled break instruction %08x", word); return sp;
    }
}

// Indexed by the opcode taken from the instruction word, so the order of the rows is part of the
// instruction format and must not change.
const VMHandlerFn g_VMOpcodeHandlers[VM_OPCODE_COUNT] = {
    VM_Push,       VM_DoPushLocal, VM_DoPushGlobal, VM_DoPushBuiltin, VM_DoPushImmediate, VM_Pop,
    VM_DoDup,      VM_DoConv,      VM_DoMul,        VM_DoDiv,         VM_DoRem,           VM_DoMod,
    VM_DoAdd,      VM_DoSub,       VM_DoAnd,        VM_DoOr,          VM_DoXor,           VM_DoNeg,
    VM_DoNot,      VM_DoShl,       VM_DoShr,        VM_DoSet,         VM_DoBranch,        VM_DoBranchTrue,
    VM_DoBranchFalse, VM_DoCall,   VM_DoPushEnv,    VM_DoPopEnv,      VM_DoRet,           VM_DoExit,
    VM_DoPopNull,  VM_DoPopNull,
};

namespace {
// DoSet's path for two plain numbers (NaN goes the long way) and the branch that reads its
// answer, without the 0/1 entry between them.
template <int kFirst, int kSecond>
uint8_t* FusedCompareBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // operand points just behind the first word, so one step back gives the start of the sequence:
    // first source, second source, compare, branch.
    const uint32_t* first = reinterpret_cast<const uint32_t*>(operand) - 1;
    const uint32_t* second = first + VM_SourceWords(kFirst);
    const uint32_t* set = second + VM_SourceWords(kSecond);
    const uint32_t* branch = set + 1;
    double a, b;
    bool aDouble, bDouble;
    // Both sources are read where they are, without pushing them. If either is no plain number,
    // nothing has been changed yet and the first instruction can run in the ordinary way below.
    if (VM_ReadSource<kFirst>(frame, first, &a, &aDouble) && VM_ReadSource<kSecond>(frame, second, &b, &bDouble)) {
        const double d = a - b;
        if (d == d) {
            const bool answer = Decide(VM_WordCompare(*set), d, Math_Epsilon);
            const bool onTrue = VM_WordOpcode(*branch) == VM_OP_BT;
            // With a two-word first source and a one-word second, the branch lies 2 + 1 + 1 = 4
            // words in, so at is instrOffset + 16.
            const int32_t at = frame->instrOffset + int32_t(branch - first) * 4;
            CountBranch();
            // Set up as if the branch had not been taken: the frame stands on the branch and
            // continues behind it, with instrIndex moved over the three further instructions of
            // the sequence. BranchTo then overwrites pc and instrIndex if the branch is taken.
            frame->instrOffset = at;
            frame->pc = at + 4;
            frame->instrIndex += 3;
            if (answer == onTrue)
                BranchTo(frame, at + VM_WordBranchOffset(*branch), onTrue ? "DoBranchTrue" : "DoBranchFalse");
            // Two pushes, a compare and a branch leave the stack as they found it, so sp is
            // unchanged.
            return sp;
        }
    }
    return g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, operand, frame);
}
}  // namespace

#define VM_FUSED_ROW(name, k) {name<k, 0>, name<k, 1>, name<k, 2>}
// Indexed by the source kind of the first operand, then by that of the second; the kinds are the
// numbers 0 to 2 that VM_ReadSource and VM_SourceWords take.
const VMHandlerFn g_VMFusedCompareBranch[3][3] = {VM_FUSED_ROW(FusedCompareBranch, 0),
                                                   VM_FUSED_ROW(FusedCompareBranch, 1),
                                                   VM_FUSED_ROW(FusedCompareBranch, 2)};
