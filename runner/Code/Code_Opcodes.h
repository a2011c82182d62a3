#pragma once
// The bytecode's instruction words: opcodes, type nibbles, variable operand words, scopes,
// comparison kinds, break sub-operations, and the opcode numbering of bytecode before
// version 15. Shared by the interpreter, the loader and the assembler; no dependencies.
#include <cstdint>

// Bits 24-28 of an instruction word: the index into the handler table.
enum VMOpcode : uint8_t {
    VM_OP_PUSH = 0x00,
    VM_OP_PUSH_LOCAL = 0x01,
    VM_OP_PUSH_GLOBAL = 0x02,
    VM_OP_PUSH_BUILTIN = 0x03,
    VM_OP_PUSH_IMMEDIATE = 0x04,
    VM_OP_POP = 0x05,
    VM_OP_DUP = 0x06,
    VM_OP_CONV = 0x07,
    VM_OP_MUL = 0x08,
    VM_OP_DIV = 0x09,
    VM_OP_REM = 0x0A,
    VM_OP_MOD = 0x0B,
    VM_OP_ADD = 0x0C,
    VM_OP_SUB = 0x0D,
    VM_OP_AND = 0x0E,
    VM_OP_OR = 0x0F,
    VM_OP_XOR = 0x10,
    VM_OP_NEG = 0x11,
    VM_OP_NOT = 0x12,
    VM_OP_SHL = 0x13,
    VM_OP_SHR = 0x14,
    VM_OP_SET = 0x15,
    VM_OP_B = 0x16,
    VM_OP_BT = 0x17,
    VM_OP_BF = 0x18,
    VM_OP_CALL = 0x19,
    VM_OP_PUSHENV = 0x1A,
    VM_OP_POPENV = 0x1B,
    VM_OP_RET = 0x1C,
    VM_OP_EXIT = 0x1D,
    VM_OP_POPZ = 0x1E,
    VM_OP_BREAK = 0x1F,
};
constexpr int VM_OPCODE_COUNT = 32;

// Type nibbles. Bits 16-19 hold the type of the entry on top of the stack (conv: the source),
// bits 20-23 the type of the entry below it (conv: the target). 10 to 14 are unused.
enum VMType : uint8_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNDEFINED = 9,
    VM_TYPE_INT16 = 15,
};

// Flag bits of the instruction word (the top three bits of its top byte).
constexpr uint32_t VM_WORD_BRANCH = 1u << 29;    // bits 0-22 hold a signed word offset
constexpr uint32_t VM_WORD_OPERAND = 1u << 30;   // operand words follow
constexpr uint32_t VM_WORD_ONE_TYPE = 1u << 31;  // one type suffix when disassembled
constexpr uint32_t VM_WORD_FLAGS = VM_WORD_BRANCH | VM_WORD_OPERAND | VM_WORD_ONE_TYPE;
constexpr uint32_t VM_BRANCH_OFFSET_MASK = 0x007FFFFFu;
// pushenv: the with target is the struct on top of the stack (inside the branch field).
constexpr uint32_t VM_PUSHENV_STRUCT = 1u << 23;
// popenv leaving the block early: the whole type byte.
constexpr uint8_t VM_POPENV_EXIT_TYPES = 0xF0;
// shr: unsigned shift.
constexpr uint32_t VM_SHR_UNSIGNED = 1u << 15;
// dup: swap form; the count (minus one) is the low 15 bits, or for the swap form A = bits 0-10
// entries moved below B = bits 11-14 entries.
constexpr uint32_t VM_DUP_SWAP = 1u << 15;

// Top bytes of the forms the disassembler names; the other opcodes stand plain (two types).
constexpr uint8_t VM_TOP_PUSH = 0xC0;          // "push": operand follows
constexpr uint8_t VM_TOP_PUSHV = 0x80;         // "pushv": no operand, id -1
constexpr uint8_t VM_TOP_PUSH_LOCAL = 0xC1;    // "push.l"
constexpr uint8_t VM_TOP_PUSH_GLOBAL = 0xC2;   // "push.g"
constexpr uint8_t VM_TOP_PUSH_BUILTIN = 0xC3;  // "push.b"
constexpr uint8_t VM_TOP_PUSH_IMMEDIATE = 0x84;  // "push.i": the value is the low 16 bits
constexpr uint8_t VM_TOP_POP = 0x45;
constexpr uint8_t VM_TOP_POPV = 0x05;
constexpr uint8_t VM_TOP_DUP = 0x86;
constexpr uint8_t VM_TOP_CONV = 0x07;
constexpr uint8_t VM_TOP_SET = 0x15;
constexpr uint8_t VM_TOP_B = 0xB6;
constexpr uint8_t VM_TOP_BT = 0xB7;
constexpr uint8_t VM_TOP_BF = 0xB8;
constexpr uint8_t VM_TOP_CALLV = 0x99;  // callee value on the stack
constexpr uint8_t VM_TOP_CALL = 0xD9;   // function id operand
constexpr uint8_t VM_TOP_PUSHENV = 0xBA;
constexpr uint8_t VM_TOP_POPENV = 0xBB;
constexpr uint8_t VM_TOP_RET = 0x9C;
constexpr uint8_t VM_TOP_EXIT = 0x9D;
constexpr uint8_t VM_TOP_POPZ = 0x9E;
constexpr uint8_t VM_TOP_BREAK = 0xFF;

// Comparison kinds of set (bits 8-11): 1-6 typed with epsilon, 7-15 script semantics.
enum VMCompare : uint8_t {
    VM_CMP_LT = 1,
    VM_CMP_LE = 2,
    VM_CMP_EQ = 3,
    VM_CMP_NE = 4,
    VM_CMP_GE = 5,
    VM_CMP_GT = 6,
    VM_CMP_JS_LT = 7,
    VM_CMP_JS_GT = 8,
    VM_CMP_JS_LE = 9,
    VM_CMP_JS_GE = 10,
    VM_CMP_JS_IN = 11,
    VM_CMP_JS_EQ = 12,
    VM_CMP_JS_NE = 13,
    VM_CMP_JS_STRICT_EQ = 14,
    VM_CMP_JS_STRICT_NE = 15,
};

// Break sub-operations: the signed low 16 bits of a word whose top byte is 0xFF.
enum VMBreak : int16_t {
    VM_BREAK_TRAP = 0,
    VM_BREAK_CHKINDEX = -1,
    VM_BREAK_PUSHAF = -2,
    VM_BREAK_POPAF = -3,
    VM_BREAK_PUSHAC = -4,
    VM_BREAK_SETOWNER = -5,
    VM_BREAK_ISSTATICOK = -6,
    VM_BREAK_SETSTATIC = -7,
    VM_BREAK_SAVEAREF = -8,
    VM_BREAK_RESTOREAREF = -9,
    VM_BREAK_ISNULLVAL = -10,
};

// Scopes of push and pop (the instruction's signed low 16 bits, or an int32 popped from the
// stack); 0 and up are object indices and instance ids. The first five are the variable
// layer's TargetId values.
enum VMScope : int32_t {
    VM_SCOPE_SELF = -1,
    VM_SCOPE_OTHER = -2,
    VM_SCOPE_ALL = -3,
    VM_SCOPE_NOONE = -4,
    VM_SCOPE_GLOBAL = -5,
    VM_SCOPE_BUILTIN = -6,
    VM_SCOPE_LOCAL = -7,
    VM_SCOPE_LOCAL_OR_SELF = -8,     // read: local when set, else self; write: globalvar, else self
    VM_SCOPE_STACKTOP = -9,          // target value popped from the stack
    VM_SCOPE_MEMBER = -10,           // target and key values popped (computed member)
    VM_SCOPE_GLOBAL_CHAIN = -11,     // the global scope chain
    VM_SCOPE_LOCALS_CHAIN = -12,     // locals structs along their outer scope links
    VM_SCOPE_ARGUMENT = -13,         // id bits 0-7 argument number, bits 8-15 depth
    VM_SCOPE_UNSET = -14,
    VM_SCOPE_ARGUMENTS = -15,        // `argument` and `argument0` onward
    VM_SCOPE_STATIC = -16,           // the running code's statics struct
};

// Script-semantics mode of arithmetic and conversion (bits 8-11).
constexpr uint32_t VM_MODE_SHIFT = 8;
constexpr uint32_t VM_MODE_MASK = 0xFu << VM_MODE_SHIFT;
// conv: to bool through the script conversion (bit 8), to number (bit 9).
constexpr uint32_t VM_CONV_JS_BOOL = 1u << 8;
constexpr uint32_t VM_CONV_JS_NUMBER = 1u << 9;

// Variable operand word (type 5 of push and pop).
constexpr uint32_t VM_VAR_ID_MASK = 0x07FFFFFFu;
constexpr uint32_t VM_VAR_ARRAY_REF = 1u << 28;      // element taken as a reference
constexpr uint32_t VM_VAR_SCOPE_IN_WORD = 1u << 29;  // scope is the instruction's low 16 bits
constexpr uint32_t VM_VAR_INSTANCE_ID = 1u << 30;    // 100000 is added to the 16-bit scope
constexpr uint32_t VM_VAR_NO_INDEX = 1u << 31;       // no array index on the stack
constexpr int32_t VM_INSTANCE_ID_BASE = 100000;
// Function ids of call: a script is 100000 + index, an extension function 500000 + index;
// 499999 calls the script whose id is on top of the stack.
constexpr int32_t VM_CALL_SCRIPT_BASE = 100000;
constexpr int32_t VM_CALL_EXTENSION_BASE = 500000;
constexpr int32_t VM_CALL_SCRIPT_FROM_STACK = 499999;

// Interpreter stack entries are this wide for strings: a pointer.
constexpr uint32_t VM_STRING_ENTRY_SIZE = sizeof(void*);
constexpr uint32_t VM_VARIABLE_ENTRY_SIZE = 16;

constexpr uint32_t VM_Word(uint8_t topByte, uint8_t type1, uint8_t type2, uint16_t low)
{
    return uint32_t(topByte) << 24 | uint32_t(type2 & 0xF) << 20 | uint32_t(type1 & 0xF) << 16 | low;
}
constexpr uint8_t VM_WordTopByte(uint32_t w) { return uint8_t(w >> 24); }
constexpr VMOpcode VM_WordOpcode(uint32_t w) { return VMOpcode((w >> 24) & 0x1F); }
constexpr uint8_t VM_WordType1(uint32_t w) { return uint8_t((w >> 16) & 0xF); }
constexpr uint8_t VM_WordType2(uint32_t w) { return uint8_t((w >> 20) & 0xF); }
constexpr uint8_t VM_WordTypes(uint32_t w) { return uint8_t(w >> 16); }
constexpr int16_t VM_WordLow16(uint32_t w) { return int16_t(uint16_t(w)); }
constexpr uint32_t VM_WordMode(uint32_t w) { return (w & VM_MODE_MASK) >> VM_MODE_SHIFT; }
constexpr VMCompare VM_WordCompare(uint32_t w) { return VMCompare((w >> 8) & 0xF); }
constexpr bool VM_WordHasOperand(uint32_t w) { return (w & VM_WORD_OPERAND) != 0; }
constexpr bool VM_WordIsBranch(uint32_t w) { return (w & VM_WORD_BRANCH) != 0; }

// Branch form: byte distance from the instruction's own offset.
constexpr int32_t VM_WordBranchOffset(uint32_t w)
{
    const int32_t words = int32_t((w & VM_BRANCH_OFFSET_MASK) << 9) >> 9;
    return words * 4;
}
constexpr bool VM_BranchOffsetFits(int32_t byteOffset)
{
    return byteOffset % 4 == 0 && byteOffset / 4 >= -(1 << 22) && byteOffset / 4 < (1 << 22);
}
// Bits 23-31 of the word are taken from topWord (pushenv's struct bit among them).
constexpr uint32_t VM_BranchWord(uint32_t topWord, int32_t byteOffset)
{
    return (topWord & ~VM_BRANCH_OFFSET_MASK) | (uint32_t(byteOffset / 4) & VM_BRANCH_OFFSET_MASK);
}

// Operand bytes that follow the word when bit 30 is set, by type nibble.
constexpr uint32_t VM_OperandSize(uint8_t type)
{
    constexpr uint8_t kSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return kSize[type & 0xF];
}
// Width of a value stack entry of the type (0: the type has no entry).
constexpr uint32_t VM_StackEntrySize(uint8_t type)
{
    switch (type & 0xF) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64: return 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
    case VM_TYPE_INT16: return 4;
    case VM_TYPE_VARIABLE: return VM_VARIABLE_ENTRY_SIZE;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: return VM_STRING_ENTRY_SIZE;
    default: return 0;
    }
}
// Bytes of the instruction starting with w, operand included.
constexpr uint32_t VM_InstructionSize(uint32_t w)
{
    return 4 + (VM_WordHasOperand(w) ? VM_OperandSize(VM_WordType1(w)) : 0);
}

constexpr uint32_t VM_VariableOperand(int32_t id, uint32_t flags) { return (uint32_t(id) & VM_VAR_ID_MASK) | flags; }
constexpr int32_t VM_VariableOperandId(uint32_t operand) { return int32_t(operand & VM_VAR_ID_MASK); }

// Bytecode before version 15 numbers opcodes differently (the loader rewrites them in place):
// the old top byte keeps bits 29-31 and holds the old opcode in its low five bits; the
// comparison kind of set is part of the old opcode (17 + kind - 1).
constexpr VMOpcode VM_OpcodeFromOld(uint8_t oldOpcode)
{
    constexpr uint8_t kNew[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                  0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                  0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F};
    return VMOpcode(kNew[oldOpcode & 0x1F]);
}
// The old word of a new one, or false when the opcode has no old form (push.l, push.g, push.b,
// push.i, popz, and set with a script-semantics kind).
constexpr bool VM_WordToOld(uint32_t w, uint32_t* old)
{
    const uint8_t op = VM_WordOpcode(w);
    uint8_t o = 0;
    if (op == VM_OP_PUSH) o = 0;
    else if (op >= VM_OP_POP && op <= VM_OP_SHR) o = uint8_t(op - 4);
    else if (op == VM_OP_SET) {
        const uint8_t kind = VM_WordCompare(w);
        if (kind < VM_CMP_LT || kind > VM_CMP_GT) return false;
        o = uint8_t(0x10 + kind);
    } else if (op >= VM_OP_B && op <= VM_OP_EXIT) o = uint8_t(op + 1);
    else if (op == VM_OP_BREAK) o = 31;
    else return false;
    *old = (w & (VM_WORD_FLAGS | 0x00FFFFFFu)) | uint32_t(o) << 24;
    if (op == VM_OP_SET) *old &= 0xFFFF00FFu;
    return true;
}
// The instruction size of an old word while it is rewritten: the debugger-string type (7)
// carries no operand there.
constexpr uint32_t VM_OldInstructionSize(uint32_t w)
{
    const uint8_t type = VM_WordType1(w);
    return 4 + (VM_WordHasOperand(w) && type != VM_TYPE_DEBUG_STRING ? VM_OperandSize(type) : 0);
}
// The rewrite the loader makes of an old word.
constexpr uint32_t VM_WordFromOld(uint32_t w)
{
    const uint8_t op = uint8_t(w >> 24);
    const uint8_t opcode = VM_OpcodeFromOld(op);
    uint32_t n = (uint32_t((op & 0xE0) | opcode) << 24) | (w & 0x00FFFFFFu);
    if (opcode == VM_OP_SET) n = (n & 0xFFFF00FFu) | (uint32_t((op & 0x1F) - 0x10) << 8);
    return n;
}
