#pragma once
// How the fast loop (VM_ExecLoop.cpp) runs the fast forms of VM_ExecFast.h: each as its fused
// handler and the single handlers run it when the operands are plain numbers, with the program
// counter, the branch count and the last local written kept in registers between handlers.
#include "runner/VM/VM_ExecFast.h"
#include "runner/Code/ValueCompare.h"

namespace vmfast {

// What the fast loop keeps in registers while the fast forms run; the frame and the counters
// get it back before a handler or the message pump runs.
struct FastRegs {
    int32_t pc, index;
    uint64_t branches;  // g_VMCounters.branches
    // The frame's local cache belongs to the current locals (which exist): the fast forms read
    // it without the owner checks, as only handlers change it.
    bool cached;
    // The cell the last fast form wrote and the number it holds, so that the next read of it
    // need not wait for the store.
    const RValue* lastCell;
    double lastValue;
};

// One source's number, as the handler that pops it would read it; false where it is no plain
// number (or would raise). The fast forms take local cells from the cache alone: a miss runs the
// handler, which fills it, and nothing here calls out while numbers are held.
VM_INLINE RValue* CachedCell(VMFrame* f, const FastRegs& r, int32_t id)
{
    return r.cached ? VM_CacheWayCell(f->localCache[id & 15], id) : nullptr;
}
VM_INLINE bool ReadCell(const FastRegs& r, const RValue* cell, double* out, bool* isDouble)
{
    if (cell && cell == r.lastCell) {
        *out = r.lastValue;
        *isDouble = true;
        return true;
    }
    return cell && VM_ReadPlainNumber(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(cell), out, isDouble);
}
VM_INLINE void WriteCell(FastRegs* r, RValue* cell, double x)
{
    *cell = RValue_Real(x);
    r->lastCell = cell;
    r->lastValue = x;
}
template <int kSource>
VM_INLINE bool ReadFast(VMFrame* f, const FastRegs& r, const VMFastOperand& s, double* out, bool* isDouble)
{
    if constexpr (kSource == VM_FAST_LOCAL) {
        return ReadCell(r, CachedCell(f, r, s.id), out, isDouble);
    } else if constexpr (kSource == VM_FAST_ARGUMENT) {
        return s.id < f->argc &&
               VM_ReadPlainNumber(VM_TYPE_VARIABLE, f->args + size_t(s.id) * VM_VARIABLE_ENTRY_SIZE, out, isDouble);
    } else {
        *out = s.value;
        *isDouble = s.isDouble;
        return true;
    }
}
template <int kArith>
VM_INLINE double Apply(double a, double b)
{
    if constexpr (kArith == 0) return a + b;
    else if constexpr (kArith == 1) return a - b;
    else if constexpr (kArith == 2) return a * b;
    else return a / b;
}
VM_INLINE double Apply(uint8_t op, double a, double b)
{
    switch (op) {
    case VM_OP_ADD: return Apply<0>(a, b);
    case VM_OP_SUB: return Apply<1>(a, b);
    case VM_OP_MUL: return Apply<2>(a, b);
    default: return Apply<3>(a, b);
    }
}

VM_INLINE void SaveRegs(VMFrame* f, const FastRegs& r)
{
    f->pc = r.pc;
    f->instrIndex = r.index;
    g_VMCounters.branches = r.branches;
}
VM_INLINE void LoadRegs(const VMFrame* f, FastRegs* r)
{
    r->pc = f->pc;
    r->index = f->instrIndex;
    r->branches = g_VMCounters.branches;
    r->cached = f->locals && VM_LocalCacheCurrent(f);
    r->lastCell = nullptr;
    r->lastValue = 0;
}

// Moves past the sequence or to its branch target; a branch counts as the branch handlers
// count it, and when the message pump is due the frame shows where the run stands.
VM_INLINE void Land(VMFrame* f, const VMFastOp& op, bool jump, bool counted, FastRegs* r)
{
    r->pc = jump ? op.jumpPc : op.nextPc;
    r->index = jump ? op.jumpIndex : op.nextIndex;
    if (counted && (++r->branches & (VM_PUMP_EVERY - 1)) == 0) {
        f->instrOffset = op.lastAt;
        SaveRegs(f, *r);
        VM_RunMessagePump();
        LoadRegs(f, r);
    }
}

// The sequences run as their fused handlers and the single handlers run them when the
// operands are plain numbers; false, having changed nothing the handlers would not, otherwise.
template <int kA, int kB, int kJumpWhen>
VM_INLINE bool CompareBranch(VMFrame* f, const VMFastOp& op, FastRegs* r)
{
    double a, b;
    bool aDouble, bDouble;
    if (!ReadFast<kA>(f, *r, op.a, &a, &aDouble) || !ReadFast<kB>(f, *r, op.b, &b, &bDouble)) return false;
    const double d = a - b;
    if (d != d) return false;
    Land(f, op, VM_Decide(kJumpWhen, d, Math_Epsilon), true, r);
    return true;
}
template <int kA, int kB, int kArith, bool kThenBranch>
VM_INLINE bool ArithToLocal(VMFrame* f, const VMFastOp& op, FastRegs* r)
{
    double a, b;
    bool aDouble, bDouble;
    RValue* from = nullptr;
    if constexpr (kA == VM_FAST_LOCAL) {
        from = CachedCell(f, *r, op.a.id);
        if (!ReadCell(*r, from, &a, &aDouble)) return false;
    } else if (!ReadFast<kA>(f, *r, op.a, &a, &aDouble)) {
        return false;
    }
    if (!ReadFast<kB>(f, *r, op.b, &b, &bDouble) || !(aDouble || bDouble)) return false;
    // x = x op y writes the cell it read, which holds a plain number.
    RValue* cell = kA == VM_FAST_LOCAL && op.dest == op.a.id ? from : CachedCell(f, *r, op.dest);
    if (!cell || (cell != from && !VM_CellTakesNumber(cell))) return false;
    WriteCell(r, cell, Apply<kArith>(a, b));
    Land(f, op, kThenBranch, kThenBranch, r);
    return true;
}
template <int kA, int kB>
VM_INLINE bool Accumulate(VMFrame* f, const VMFastOp& op, FastRegs* r)
{
    double t, a, b;
    bool tDouble, aDouble, bDouble;
    if (!ReadCell(*r, CachedCell(f, *r, op.local), &t, &tDouble) || !ReadFast<kA>(f, *r, op.a, &a, &aDouble) ||
        !ReadFast<kB>(f, *r, op.b, &b, &bDouble) || !(aDouble || bDouble))
        return false;
    const double x = Apply(op.op, a, b);
    RValue* cell = CachedCell(f, *r, op.dest);
    if (!cell || !VM_CellTakesNumber(cell)) return false;
    WriteCell(r, cell, Apply(op.outer, t, x));
    Land(f, op, false, false, r);
    return true;
}

#define VM_FAST_CASE(form, arith, fn, a, b, ...) \
    case VM_FastKind(form, a, b, arith): return fn<a, b __VA_ARGS__>(f, op, r);
#define VM_FAST_CASES(form, arith, fn, ...)              \
    VM_FAST_CASE(form, arith, fn, 0, 0, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 0, 1, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 0, 2, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 1, 0, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 1, 1, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 1, 2, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 2, 0, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 2, 1, __VA_ARGS__)     \
    VM_FAST_CASE(form, arith, fn, 2, 2, __VA_ARGS__)
#define VM_FAST_ARITH_CASES(form, branch)                   \
    VM_FAST_CASES(form, 0, ArithToLocal, , 0, branch)       \
    VM_FAST_CASES(form, 1, ArithToLocal, , 1, branch)       \
    VM_FAST_CASES(form, 2, ArithToLocal, , 2, branch)       \
    VM_FAST_CASES(form, 3, ArithToLocal, , 3, branch)

// Runs the instruction's fast form; false when the handler has to run it.
VM_INLINE bool RunFastOp(VMFrame* f, const VMFastOp& op, FastRegs* r)
{
    switch (op.kind) {
    case VM_FAST_BRANCH: Land(f, op, true, true, r); return true;
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 0, CompareBranch, , VM_CMP_LT)
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 1, CompareBranch, , VM_CMP_LE)
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 2, CompareBranch, , VM_CMP_EQ)
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 3, CompareBranch, , VM_CMP_NE)
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 4, CompareBranch, , VM_CMP_GE)
    VM_FAST_CASES(VM_FAST_COMPARE_BRANCH, 5, CompareBranch, , VM_CMP_GT)
    VM_FAST_ARITH_CASES(VM_FAST_ARITH_TO_LOCAL, false)
    VM_FAST_ARITH_CASES(VM_FAST_ARITH_TO_LOCAL_BRANCH, true)
    VM_FAST_CASES(VM_FAST_ACCUMULATE, 0, Accumulate)
    case VM_FAST_NONE: return false;
    // The translation makes no other kinds; saying so spares the dispatch a range check.
    default: __builtin_unreachable();
    }
}
#undef VM_FAST_ARITH_CASES
#undef VM_FAST_CASES
#undef VM_FAST_CASE

}  // namespace vmfast
