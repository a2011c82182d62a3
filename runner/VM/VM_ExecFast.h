#pragma once
// The fast loop's own form of a code entry, made once per bytecode beside the handler table:
// per instruction, the sequence starting there that the loop runs itself with the program
// counter in a register (compare and branch, arithmetic into a local, a plain branch), its
// operands decoded and its branch target checked. Where the operands turn out not to be plain
// numbers the loop runs the instruction's handler instead, so behaviour stays the handlers'.
#include <cstdint>

#include "runner/VM/VM_ExecInternal.h"

// What a source's number is read from in the fast form; the values match VMSourceKind's, a
// literal (pushi.e, push.i, push.d) being a constant.
enum VMFastSource : uint8_t { VM_FAST_LOCAL = VM_SOURCE_LOCAL, VM_FAST_CONSTANT = VM_SOURCE_IMMEDIATE, VM_FAST_ARGUMENT = VM_SOURCE_ARGUMENT };

// The sequences the loop runs itself.
enum VMFastForm : uint8_t {
    VM_FAST_NONE,                   // the handler runs
    VM_FAST_BRANCH,                 // b
    VM_FAST_COMPARE_BRANCH,         // two sources, set lt..gt, bt or bf
    VM_FAST_ARITH_TO_LOCAL,         // two sources, add/sub/mul/div, pop.v.v to a local
    VM_FAST_ARITH_TO_LOCAL_BRANCH,  // the same, then b
    VM_FAST_ACCUMULATE,             // pushloc.v, two sources, their operation, another, pop.v.v to a local
};
// An instruction's fast kind: its form and, for the forms with two sources, their kinds and
// the variant (of a compare and branch the comparison that takes the branch, 0..5 for
// VM_CMP_LT..VM_CMP_GT; of arithmetic into a local the operation, 0..3 for add, sub, mul, div),
// so that the loop's one dispatch lands on code made for exactly that case.
constexpr uint8_t VM_FastKind(int form, int a = 0, int b = 0, int variant = 0)
{
    switch (form) {
    case VM_FAST_COMPARE_BRANCH: return uint8_t(2 + variant * 9 + a * 3 + b);
    case VM_FAST_ARITH_TO_LOCAL: return uint8_t(56 + variant * 9 + a * 3 + b);
    case VM_FAST_ARITH_TO_LOCAL_BRANCH: return uint8_t(92 + variant * 9 + a * 3 + b);
    case VM_FAST_ACCUMULATE: return uint8_t(128 + a * 3 + b);
    default: return uint8_t(form);
    }
}
// The comparison that holds exactly when the given one does not (for a difference that is a number).
constexpr int VM_NegatedCompare(int kind)
{
    switch (kind) {
    case VM_CMP_LT: return VM_CMP_GE;
    case VM_CMP_LE: return VM_CMP_GT;
    case VM_CMP_EQ: return VM_CMP_NE;
    case VM_CMP_NE: return VM_CMP_EQ;
    case VM_CMP_GE: return VM_CMP_LT;
    default: return VM_CMP_LE;
    }
}
// The arith index of an operation's opcode (add, sub, mul, div).
constexpr int VM_ArithIndex(uint8_t opcode)
{
    return opcode == VM_OP_ADD ? 0 : opcode == VM_OP_SUB ? 1 : opcode == VM_OP_MUL ? 2 : 3;
}

// The kinds of source instruction the sequences start from.
enum VMSourceInstruction : uint8_t {
    VM_SOURCE_IS_LOCAL = VM_SOURCE_LOCAL,
    VM_SOURCE_IS_IMMEDIATE = VM_SOURCE_IMMEDIATE,  // pushi.e
    VM_SOURCE_IS_ARGUMENT = VM_SOURCE_ARGUMENT,
    VM_SOURCE_IS_INT_LITERAL,     // push.i
    VM_SOURCE_IS_DOUBLE_LITERAL,  // push.d
    VM_SOURCE_IS_NONE,
};

struct VMFastOperand {
    int32_t id;      // local id or argument number
    bool isDouble;   // of a constant
    double value;    // of a constant
};

struct VMFastOp {
    uint8_t kind;      // VM_FastKind
    uint8_t op;        // the operation on the two sources
    uint8_t outer;     // accumulate: the operation on the first local and that result
    int32_t local;     // accumulate: the first local
    int32_t dest;      // the local the pop writes
    int32_t lastAt;    // offset of the sequence's last instruction
    int32_t nextPc, nextIndex;  // past the sequence
    int32_t jumpPc, jumpIndex;  // the branch's target
    VMFastOperand a, b;
};

// The source kind of the instruction at `at`, literals included.
VMSourceInstruction VM_SourceInstruction(const uint32_t* at, const uint32_t* end);
// The fused handler for the sequence starting at the word, or null.
VMHandlerFn VM_FusedHandler(const uint32_t* at, const uint32_t* end);
// The fast form of every instruction (count of them, plus the spare entry at the end).
VMFastOp* VM_TranslateFast(const uint32_t* words, int32_t length, const int32_t* wordMap, int32_t count);
