// Recognises the instruction sequences the fast loop runs as one step: picks their fused
// handlers and builds the loop's own form of them (VM_ExecFast.h).
#include <cstring>

#include "runner/VM/VM_ExecFast.h"
#include "runner/Platform/MemoryManager.h"

namespace {
// add, sub, mul or div without script semantics.
bool IsArith(uint32_t w)
{
    const uint8_t op = VM_WordOpcode(w);
    // An operand or any mode bits rule the word out, so callers can treat a match as exactly one
    // word long.
    return (op == VM_OP_ADD || op == VM_OP_SUB || op == VM_OP_MUL || op == VM_OP_DIV) && !VM_WordHasOperand(w) &&
           VM_WordMode(w) == 0;
}

// The stack type a source pushes and its instruction's words.
constexpr uint8_t SourceType(int kind)
{
    // These must equal the type fields of the operation that consumes the two sources; Recognise
    // refuses the sequence otherwise.
    return kind == VM_SOURCE_IS_IMMEDIATE || kind == VM_SOURCE_IS_INT_LITERAL ? VM_TYPE_INT32
           : kind == VM_SOURCE_IS_DOUBLE_LITERAL                          ? VM_TYPE_DOUBLE
                                                                      : VM_TYPE_VARIABLE;
}
constexpr int SourceWords(int kind)
{
    // An immediate sits inside the push word, a double literal adds two words to it, and the rest
    // add one.
    return kind == VM_SOURCE_IS_IMMEDIATE ? 1 : kind == VM_SOURCE_IS_DOUBLE_LITERAL ? 3 : 2;
}
constexpr bool IsLiteral(int kind) { return kind == VM_SOURCE_IS_INT_LITERAL || kind == VM_SOURCE_IS_DOUBLE_LITERAL; }

// A sequence that starts with two sources (accumulate: with a local and then two sources).
struct Shape {
    // NONE means nothing was recognised. The other members may be filled in even then, so test
    // form first.
    enum Form { NONE, ACCUMULATE, COMPARE_BRANCH, ARITH_TO_LOCAL, ARITH } form = NONE;
    // Left is pushed first and lies below right on the stack, so it is matched against the
    // operation's second type and right against the first.
    VMSourceInstruction left = VM_SOURCE_IS_NONE, right = VM_SOURCE_IS_NONE;
    const uint32_t* first = nullptr;  // the first source
    const uint32_t* third = nullptr;  // the instruction after the two sources
    // Set only for ARITH_TO_LOCAL, when an unconditional branch follows the pop.
    bool thenBranch = false;
};

bool AccumulateShape(const uint32_t* at, const uint32_t* end, Shape* s)
{
    // Writes *s only on success, so after a failure Recognise goes on with a fresh Shape. For
    // local, local, immediate the words are: second at 2, third at 4, inner at 5, outer at 6, pop
    // at 7 and 8, nine in all.
    if (VM_SourceKind(at, end) != VM_SOURCE_LOCAL || at + 2 >= end) return false;
    const uint32_t* second = at + 2;
    const VMSourceKind left = VM_SourceKind(second, end);
    if (left == VM_SOURCE_NONE || second + VM_SourceWords(left) >= end) return false;
    const uint32_t* third = second + VM_SourceWords(left);
    const VMSourceKind right = VM_SourceKind(third, end);
    if (right == VM_SOURCE_NONE) return false;
    const uint32_t* inner = third + VM_SourceWords(right);
    // The inner operation, the outer one and the pop's two words.
    if (inner + 3 >= end) return false;
    if (!IsArith(inner[0]) || VM_WordType2(inner[0]) != VM_SourceType(left) ||
        VM_WordType1(inner[0]) != VM_SourceType(right))
        return false;
    // The inner result is a variable entry only when a source is one.
    if (left == VM_SOURCE_IMMEDIATE && right == VM_SOURCE_IMMEDIATE) return false;
    // The outer operation combines the first local, still on the stack, with the inner result, so
    // both of its types must be variable.
    if (!IsArith(inner[1]) || VM_WordTypes(inner[1]) != (VM_TYPE_VARIABLE << 4 | VM_TYPE_VARIABLE)) return false;
    if (!VM_IsLocalPop(inner[2], inner[3])) return false;
    *s = {Shape::ACCUMULATE, VMSourceInstruction(left), VMSourceInstruction(right), second, inner, false};
    return true;
}

// Literal sources only go into comparisons.
Shape Recognise(const uint32_t* at, const uint32_t* end)
{
    Shape s;
    if (AccumulateShape(at, end, &s)) return s;
    const VMSourceInstruction left = VM_SourceInstruction(at, end);
    if (left == VM_SOURCE_IS_NONE) return s;
    const uint32_t* second = at + SourceWords(left);
    // Each step checks the end before the next word is read, since a source may be the last thing
    // in the code.
    if (second >= end) return s;
    const VMSourceInstruction right = VM_SourceInstruction(second, end);
    if (right == VM_SOURCE_IS_NONE) return s;
    const uint32_t* third = second + SourceWords(right);
    if (third >= end) return s;
    const uint32_t w = *third;
    if (VM_WordHasOperand(w) || VM_WordType2(w) != SourceType(left) || VM_WordType1(w) != SourceType(right)) return s;
    // May equal end, so every use below tests it before reading.
    const uint32_t* fourth = third + 1;
    s.left = left;
    s.right = right;
    s.first = at;
    s.third = third;
    if (VM_WordOpcode(w) == VM_OP_SET) {
        const int kind = VM_WordCompare(w);
        const uint8_t branch = fourth < end ? VM_WordOpcode(*fourth) : 0;
        // A comparison without a conditional branch behind it has no shape of its own and leaves
        // form at NONE.
        if (kind >= VM_CMP_LT && kind <= VM_CMP_GT && (branch == VM_OP_BT || branch == VM_OP_BF))
            s.form = Shape::COMPARE_BRANCH;
        return s;
    }
    if (IsLiteral(left) || IsLiteral(right) || !IsArith(w)) return s;
    if (fourth + 1 < end && VM_IsLocalPop(fourth[0], fourth[1])) {
        s.form = Shape::ARITH_TO_LOCAL;
        // Only the opcode is looked at here; Translate checks the target.
        s.thenBranch = fourth + 2 < end && VM_WordOpcode(fourth[2]) == VM_OP_B;
        return s;
    }
    // The result stays on the stack. VM_FusedHandler has a handler for this, while Translate gives
    // it no fast form.
    s.form = Shape::ARITH;
    return s;
}

VMFastOperand Operand(VMSourceInstruction kind, const uint32_t* at)
{
    // Locals and arguments fill id, constants fill value. An int32 fits a double exactly, and
    // isDouble records which kind of constant it was.
    VMFastOperand o = {0, false, 0.0};
    switch (kind) {
    case VM_SOURCE_IS_LOCAL: o.id = VM_VariableOperandId(at[1]); break;
    case VM_SOURCE_IS_ARGUMENT: o.id = int32_t(at[1] & 0xFF); break;
    case VM_SOURCE_IS_IMMEDIATE: o.value = VM_WordLow16(at[0]); break;
    case VM_SOURCE_IS_INT_LITERAL: o.value = VM_Read<int32_t>(reinterpret_cast<const uint8_t*>(at + 1)); break;
    default:
        o.value = VM_Read<double>(reinterpret_cast<const uint8_t*>(at + 1));
        o.isDouble = true;
        break;
    }
    return o;
}
// Where the fast form reads a source from.
VMFastSource FastSource(VMSourceInstruction kind)
{
    // Immediates and both literals become one constant source, because Operand has already decoded
    // their value.
    return kind == VM_SOURCE_IS_LOCAL ? VM_FAST_LOCAL : kind == VM_SOURCE_IS_ARGUMENT ? VM_FAST_ARGUMENT : VM_FAST_CONSTANT;
}

// The instruction index at a branch target, as DoBranch checks it; false for one that is none.
bool TargetIndex(int32_t target, int32_t length, const int32_t* wordMap, int32_t* index)
{
    // Targets are byte offsets: 12 looks up wordMap[3], 14 is refused as unaligned. A negative
    // entry marks a word where no instruction starts. The range test must come before the lookup,
    // and since target may equal length, the map needs an entry for the end of the code too.
    if (target < 0 || target > length || (target & 3) || wordMap[target / 4] < 0) return false;
    *index = wordMap[target / 4];
    return true;
}

// The fast form of the sequence at `at`; kind none when there is none.
VMFastOp Translate(const uint32_t* words, const uint32_t* at, const uint32_t* end, int32_t length,
                   const int32_t* wordMap)
{
    // Zeroed, and kind is set only once everything has matched. An early return may leave other
    // fields filled, so kind alone decides whether the entry is usable.
    VMFastOp op = {};
    const auto offsetOf = [&](const uint32_t* p) { return int32_t(p - words) * 4; };
    // A branch takes one word, a pop two.
    const auto landAfter = [&](const uint32_t* last, int32_t size) {
        // For a branch at word 5, lastAt is 20, nextPc 24 and nextIndex wordMap[6]. Call this
        // before working out jumpPc, which is relative to lastAt.
        op.lastAt = offsetOf(last);
        op.nextPc = op.lastAt + size;
        op.nextIndex = wordMap[op.nextPc / 4];
    };
    if (VM_WordOpcode(*at) == VM_OP_B) {
        landAfter(at, 4);
        // Offsets count from the branch instruction itself, not from the one after it.
        if (TargetIndex(op.lastAt + VM_WordBranchOffset(*at), length, wordMap, &op.jumpIndex)) {
            op.kind = VM_FastKind(VM_FAST_BRANCH);
            op.jumpPc = op.lastAt + VM_WordBranchOffset(*at);
        }
        return op;
    }
    const Shape s = Recognise(at, end);
    if (s.form == Shape::NONE || s.form == Shape::ARITH) return op;
    op.a = Operand(s.left, s.first);
    op.b = Operand(s.right, s.first + SourceWords(s.left));
    op.op = VM_WordOpcode(s.third[0]);
    const auto kindOf = [&](int form, int variant) {
        return VM_FastKind(form, FastSource(s.left), FastSource(s.right), variant);
    };
    switch (s.form) {
    case Shape::COMPARE_BRANCH: {
        const uint32_t* branch = s.third + 1;
        // bf branches when the comparison fails.
        const int compare = VM_WordCompare(s.third[0]);
        // Folding bt and bf into one condition leaves the fast form with a single case: jump when
        // it holds, otherwise go on at nextPc.
        const int jumpWhen = VM_WordOpcode(*branch) == VM_OP_BT ? compare : VM_NegatedCompare(compare);
        landAfter(branch, 4);
        op.jumpPc = op.lastAt + VM_WordBranchOffset(*branch);
        if (TargetIndex(op.jumpPc, length, wordMap, &op.jumpIndex))
            op.kind = kindOf(VM_FAST_COMPARE_BRANCH, jumpWhen - VM_CMP_LT);
        return op;
    }
    case Shape::ARITH_TO_LOCAL: {
        const uint32_t* pop = s.third + 1;
        op.dest = VM_VariableOperandId(pop[1]);
        if (!s.thenBranch) {
            landAfter(pop, 8);
            op.kind = kindOf(VM_FAST_ARITH_TO_LOCAL, VM_ArithIndex(op.op));
            return op;
        }
        // The branch is now the last instruction of the sequence. With a bad target the kind stays
        // none; there is no fallback to the form without the branch.
        landAfter(pop + 2, 4);
        op.jumpPc = op.lastAt + VM_WordBranchOffset(pop[2]);
        if (TargetIndex(op.jumpPc, length, wordMap, &op.jumpIndex)) op.kind = kindOf(VM_FAST_ARITH_TO_LOCAL_BRANCH, VM_ArithIndex(op.op));
        return op;
    }
    default: {
        // The accumulated local comes from at, because s.first already points past it. op.op holds
        // the inner operation and outer the second one, so the kind needs no variant.
        op.local = VM_VariableOperandId(at[1]);
        op.outer = VM_WordOpcode(s.third[1]);
        op.dest = VM_VariableOperandId(s.third[3]);
        landAfter(s.third + 2, 8);
        op.kind = kindOf(VM_FAST_ACCUMULATE, 0);
        return op;
    }
    }
}
}  // namespace

VMSourceInstruction VM_SourceInstruction(const uint32_t* at, const uint32_t* end)
{
    const VMSourceKind kind = VM_SourceKind(at, end);
    // The shared kinds keep their numeric values, so a plain cast is enough; literals are tried
    // only when none of those matches. The caller must make sure at is before end.
    if (kind != VM_SOURCE_NONE) return VMSourceInstruction(kind);
    const uint32_t w = at[0];
    if (VM_WordOpcode(w) != VM_OP_PUSH || !VM_WordHasOperand(w)) return VM_SOURCE_IS_NONE;
    // A literal counts only if all its data words lie within the code.
    if (VM_WordType1(w) == VM_TYPE_INT32 && at + 1 < end) return VM_SOURCE_IS_INT_LITERAL;
    if (VM_WordType1(w) == VM_TYPE_DOUBLE && at + 2 < end) return VM_SOURCE_IS_DOUBLE_LITERAL;
    return VM_SOURCE_IS_NONE;
}

VMHandlerFn VM_FusedHandler(const uint32_t* at, const uint32_t* end)
{
    if (IsArith(*at) && (VM_WordType1(*at) == VM_TYPE_VARIABLE || VM_WordType2(*at) == VM_TYPE_VARIABLE) &&
        at + 2 < end && VM_IsLocalPop(at[1], at[2]))
        return VM_DoFusedStackArithToLocal;
    if (VMHandlerFn named = VM_FusedNamedHandler(at, end)) return named;
    // The conversion is one word, so an element push would occupy at[3] and at[4]. Without one,
    // only the local and its conversion are fused.
    if (VM_SourceKind(at, end) == VM_SOURCE_LOCAL && at + 2 < end && VM_WordOpcode(at[2]) == VM_OP_CONV &&
        !VM_WordHasOperand(at[2]) && (at[2] & VM_MODE_MASK) == 0 && VM_WordTypes(at[2]) == 0x25)
        return at + 4 < end && VM_IsLocalElementPush(at[3], at[4]) ? VM_DoFusedLocalElement : VM_DoFusedLocalToInt;
    const Shape s = Recognise(at, end);
    // The fused handlers take the first three source kinds; literals only run in the fast form.
    if (s.form == Shape::NONE || IsLiteral(s.left) || IsLiteral(s.right)) return nullptr;
    switch (s.form) {
    case Shape::ACCUMULATE: return g_VMFusedAccumulate[s.left][s.right];
    case Shape::COMPARE_BRANCH: return g_VMFusedCompareBranch[s.left][s.right];
    case Shape::ARITH_TO_LOCAL: return g_VMFusedArithToLocal[s.left][s.right][s.thenBranch ? 1 : 0];
    default: return g_VMFusedArith[s.left][s.right];
    }
}

VMFastOp* VM_TranslateFast(const uint32_t* words, int32_t length, const int32_t* wordMap, int32_t count)
{
    // The caller owns the array, which is indexed by instruction. The extra last entry stays
    // zeroed, so an index equal to count still finds a valid element.
    VMFastOp* ops = static_cast<VMFastOp*>(MEM_ALLOC(sizeof(VMFastOp) * size_t(count + 1)));
    std::memset(static_cast<void*>(ops), 0, sizeof(VMFastOp) * size_t(count + 1));
    // A trailing partial word is dropped: length 14 gives 12. Zero or negative lengths skip the
    // loop and return only zeroed entries.
    const int32_t bytes = length > 0 ? (length & ~3) : 0;
    const uint32_t* end = words + bytes / 4;
    for (int32_t at = 0, i = 0; at < bytes; ++i) {
        ops[i] = Translate(words, words + at / 4, end, length, wordMap);
        // Advances by one instruction, not by the whole sequence, so a jump into the middle of a
        // fused sequence still finds its own entry. count must cover every instruction walked
        // here.
        at += int32_t(VM_InstructionSize(words[at / 4]));
    }
    return ops;
}
