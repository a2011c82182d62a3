#pragma once
// What the interpreter's files share: the run frame, the call record on the value stack, typed
// access to stack entries (which sit at any 4-byte boundary, so every access copies), and the
// handlers.
#include <cstdint>
#include <cstring>

#include "runner/VM/VM_Breakpoints.h"
#include "runner/Code/RValue.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/VM/VM_Frame.h"
#include "runner/VM/VM_StackMap.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Access.h"

class CCode;
class CInstance;
class QBObjectBase;
struct RefCountedString;
struct TryRecord;
struct VMFastOp;

// The small helpers of the hot paths; -O2 leaves some of them out of line otherwise.
#define VM_INLINE inline __attribute__((always_inline))

constexpr int32_t VM_STACK_BLOCK_SIZE = 32768;
constexpr int32_t VM_STACK_GROW_STEP = 16384;
constexpr int32_t VM_STACK_LOW_WATER = 1024;
constexpr intptr_t VM_CALL_MARKER = 0xAABBCCDD;

// Written on the value stack below the arguments of each call: what the caller's frame
// state does not give again from its code. Distances are from the end of the stack block,
// which stays put relative to the used part when the block grows.
struct VMCallRecord {
    intptr_t marker;
    int32_t pc;
    int32_t argc;
    intptr_t baseDistance;  // -1: none
    intptr_t argsDistance;
    CInstance* self;
    CInstance* other;
    // The caller's code; its buffers and name come back from it. Null in the base record of a
    // run.
    CCode* code;
    TryRecord* tryRecord;
    QBObjectBase* locals;
    int32_t localsOwned;
    int32_t spare;
    // Self's prototype before a constructor's call; written only for those.
    QBObjectBase* selfPrototype;
    // Where the caller's stack continues once the call's arguments are gone (the arguments may
    // have moved down to keep them 8-byte aligned).
    intptr_t aboveDistance;
};
static_assert(sizeof(VMCallRecord) % 8 == 0, "the record keeps 8-byte entries aligned");

// Try block of bytecode, linked from the call record of the call that opened it.
struct TryRecord {
    TryRecord* previous;
    CInstance* self;
    CInstance* other;
    intptr_t stackDistance;  // from the end of the stack block
    int32_t catchTarget;     // byte offset, -1 none
    int32_t finallyTarget;
    int32_t argc;
    intptr_t argsDistance;
};

// Interpreter globals (main thread only). The current argument area and count are
// g_ArgumentArea and g_ArgumentCount of the variable layer.
extern VMFrame* g_VMCurrentFrame;
extern VMCounters g_VMCounters;

// Exception state.
extern bool g_VMExceptionPending;
extern RValue g_VMPendingException;
extern VMFrame* g_VMResumeFrame;
extern intptr_t g_VMResumeStackDistance;
extern int32_t g_VMResumeArgc;
extern intptr_t g_VMResumeArgsDistance;
// Set when the handler's level still holds what it had when the exception left it; the loop
// that resumes knows where that stack stood and releases it down to the try block.
extern bool g_VMResumeReleaseAtTop;

template <class T>
inline T VM_Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void VM_Write(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}
inline RValue VM_ReadValue(const uint8_t* p) { return VM_Read<RValue>(p); }
inline void VM_WriteValue(uint8_t* p, const RValue& v) { VM_Write(p, v); }
inline RefCountedString* VM_ReadString(const uint8_t* p) { return VM_Read<RefCountedString*>(p); }

inline uint8_t* VM_BlockEnd(const VMFrame* f) { return f->stackBlock + f->stackSize; }
inline intptr_t VM_Distance(const VMFrame* f, const uint8_t* p) { return VM_BlockEnd(f) - p; }
inline uint8_t* VM_FromDistance(const VMFrame* f, intptr_t d) { return VM_BlockEnd(f) - d; }

// A number entry read as a double: raw doubles and int32, and variables holding a number, bool
// or int32. False for anything else (the general paths take those).
VM_INLINE bool VM_ReadPlainNumber(uint8_t type, const uint8_t* at, double* out, bool* isDouble)
{
    switch (type) {
    case VM_TYPE_DOUBLE: *out = VM_Read<double>(at); *isDouble = true; return true;
    case VM_TYPE_INT32: *out = VM_Read<int32_t>(at); *isDouble = false; return true;
    case VM_TYPE_VARIABLE: {
        const uint32_t kind = VM_Read<uint32_t>(at + 12) & KIND_MASK;
        if (kind == KIND_NUMBER || kind == KIND_BOOL) {
            *out = VM_Read<double>(at);
            *isDouble = true;
            return true;
        }
        if (kind == KIND_INT32) {
            *out = VM_Read<int32_t>(at);
            *isDouble = false;
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// The own cell of a local of the current locals (frame->locals not null) or null; makes it
// when make is set. Goes through the frame's cache.
RValue* VM_LocalCellSlow(VMFrame* f, int32_t id, bool make);
// Whether the cache holds cells of the current locals (not null).
VM_INLINE bool VM_LocalCacheCurrent(const VMFrame* f)
{
    return f->localCacheOwner == f->locals && f->locals->lookupCache == static_cast<const void*>(f);
}
// The cell the cache holds for the id, else null (the cache holds only cells that exist).
VM_INLINE RValue* VM_CacheWayCell(const VMFrame::LocalCell* set, int32_t id)
{
    return set[0].id == id ? set[0].cell : set[1].id == id ? set[1].cell : nullptr;
}
VM_INLINE RValue* VM_CachedLocalCell(VMFrame* f, int32_t id)
{
    return VM_LocalCacheCurrent(f) ? VM_CacheWayCell(f->localCache[id & 15], id) : nullptr;
}
VM_INLINE RValue* VM_LocalCell(VMFrame* f, int32_t id, bool make)
{
    if (RValue* cell = VM_CachedLocalCell(f, id)) return cell;
    return VM_LocalCellSlow(f, id, make);
}

// Whether a comparison of kind VM_CMP_LT..VM_CMP_GT holds for the difference d of its operands.
VM_INLINE bool VM_Decide(int kind, double d, double epsilon)
{
    switch (kind) {
    case VM_CMP_LT: return d < -epsilon;
    case VM_CMP_LE: return d <= epsilon;
    case VM_CMP_EQ: return d >= -epsilon && d <= epsilon;
    case VM_CMP_NE: return !(d >= -epsilon && d <= epsilon);
    case VM_CMP_GE: return d >= -epsilon;
    case VM_CMP_GT: return d > epsilon;
    default: return false;
    }
}

// Every this many branches the message pump runs (VM_SetMessagePump).
constexpr int32_t VM_PUMP_EVERY = 4096;
void VM_RunMessagePump();

// A local cell holding nothing to release, which a number may simply overwrite.
VM_INLINE bool VM_CellTakesNumber(const RValue* cell)
{
    const uint32_t kind = RValue_GetKind(cell);
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL ||
           kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

// Fused sequences of the fast loop (VM_ResolveHandlers picks them; the debug loop runs
// every instruction on its own). A fused handler stands in the table at its first instruction:
// when its operands are plain numbers it does the work of the whole sequence and moves the
// program counter past it; otherwise it runs the first instruction's own handler and the rest
// follow one by one, so every other case keeps the exact behaviour of the single handlers.
// Operand sources: pushloc.v, pushi.e and push.v of the call's own argument.
inline bool VM_IsArgumentPush(uint32_t w, uint32_t operandWord)
{
    return VM_WordOpcode(w) == VM_OP_PUSH && VM_WordType1(w) == VM_TYPE_VARIABLE && VM_WordHasOperand(w) &&
           VM_WordLow16(w) == VM_SCOPE_ARGUMENT &&
           (operandWord & (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX | VM_VAR_ARRAY_REF | VM_VAR_INSTANCE_ID | 0xFF00u)) ==
               (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX);
}
// Source kinds, for handlers specialised by the kinds of their two sources.
enum VMSourceKind { VM_SOURCE_LOCAL, VM_SOURCE_IMMEDIATE, VM_SOURCE_ARGUMENT, VM_SOURCE_NONE };
inline VMSourceKind VM_SourceKind(const uint32_t* at, const uint32_t* end)
{
    const uint32_t w = at[0];
    const bool operand = at + 1 < end;
    switch (VM_WordOpcode(w)) {
    case VM_OP_PUSH_LOCAL: return VM_InstructionSize(w) == 8 && operand ? VM_SOURCE_LOCAL : VM_SOURCE_NONE;
    case VM_OP_PUSH_IMMEDIATE: return VM_InstructionSize(w) == 4 ? VM_SOURCE_IMMEDIATE : VM_SOURCE_NONE;
    case VM_OP_PUSH: return operand && VM_IsArgumentPush(w, at[1]) ? VM_SOURCE_ARGUMENT : VM_SOURCE_NONE;
    default: return VM_SOURCE_NONE;
    }
}
// The stack type a source pushes and its instruction's words.
constexpr uint8_t VM_SourceType(int kind) { return kind == VM_SOURCE_IMMEDIATE ? VM_TYPE_INT32 : VM_TYPE_VARIABLE; }
constexpr int VM_SourceWords(int kind) { return kind == VM_SOURCE_IMMEDIATE ? 1 : 2; }
// The number a source would push, as the handlers that pop it read it; false when it would
// push anything else (or raise).
template <int kKind>
VM_INLINE bool VM_ReadSource(VMFrame* f, const uint32_t* at, double* out, bool* isDouble)
{
    if constexpr (kKind == VM_SOURCE_LOCAL) {
        if (!f->locals) return false;
        const RValue* cell = VM_LocalCell(f, VM_VariableOperandId(at[1]), false);
        return cell && VM_ReadPlainNumber(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(cell), out, isDouble);
    } else if constexpr (kKind == VM_SOURCE_IMMEDIATE) {
        *out = VM_WordLow16(at[0]);
        *isDouble = false;
        return true;
    } else {
        const int32_t n = int32_t(at[1] & 0xFF);
        return n < f->argc &&
               VM_ReadPlainNumber(VM_TYPE_VARIABLE, f->args + size_t(n) * VM_VARIABLE_ENTRY_SIZE, out, isDouble);
    }
}
// By the kinds of the two sources: two sources, set, bt or bf;
extern const VMHandlerFn g_VMFusedCompareBranch[3][3];
// two sources, add/sub/mul/div, pop.v.v to a local, and (second index 1) b;
extern const VMHandlerFn g_VMFusedArithToLocal[3][3][2];
// two sources, add/sub/mul/div.
extern const VMHandlerFn g_VMFusedArith[3][3];
// pushloc.v, two sources, add/sub/mul/div of those, add/sub/mul/div, pop.v.v to a local.
extern const VMHandlerFn g_VMFusedAccumulate[3][3];
// pushloc.v, conv.v.i (an array index).
uint8_t* VM_DoFusedLocalToInt(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// push.v of a local's element, the index on the stack.
inline bool VM_IsLocalElementPush(uint32_t w, uint32_t operand)
{
    return VM_WordOpcode(w) == VM_OP_PUSH && VM_WordType1(w) == VM_TYPE_VARIABLE && VM_WordHasOperand(w) &&
           VM_WordLow16(w) == VM_SCOPE_LOCAL &&
           (operand & (VM_VAR_SCOPE_IN_WORD | VM_VAR_NO_INDEX | VM_VAR_ARRAY_REF | VM_VAR_INSTANCE_ID)) ==
               VM_VAR_SCOPE_IN_WORD;
}
// pushloc.v, conv.v.i, push.v of a local's element at that index.
uint8_t* VM_DoFusedLocalElement(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// add/sub/mul/div of the two entries on top, pop.v.v to a local.
uint8_t* VM_DoFusedStackArithToLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// What b at that offset does, as a fused handler's last step.
void VM_TakeBranch(VMFrame* frame, int32_t at, uint32_t word);
// The fast form of pop.v.v to a local: no index, scope in the word.
inline bool VM_IsLocalPop(uint32_t pop, uint32_t operand)
{
    return VM_WordOpcode(pop) == VM_OP_POP && VM_WordType1(pop) == VM_TYPE_VARIABLE &&
           VM_WordType2(pop) == VM_TYPE_VARIABLE && (pop & 0xFFFF) == 0xFFF9 && VM_WordHasOperand(pop) &&
           (operand & (VM_VAR_NO_INDEX | VM_VAR_SCOPE_IN_WORD | VM_VAR_ARRAY_REF | VM_VAR_INSTANCE_ID)) ==
               (VM_VAR_NO_INDEX | VM_VAR_SCOPE_IN_WORD);
}

// The fused handler of a sequence on named places (VM_ExecPush.cpp), or null: push.v of a
// global or self member, a source, add/sub/mul/div, pop.v.v to a global or self member; and
// pushloc.v, push.v of a member of the struct it pushed.
VMHandlerFn VM_FusedNamedHandler(const uint32_t* at, const uint32_t* end);
// Writes a plain value to an element of the array a cell holds, as the general element write
// would; false (nothing done) where that write must run: no array, a shared or immutable
// array, a negative index, a value or an old element that is not a plain number.
bool VM_WritePlainElement(RValue* cell, int32_t index, const RValue* value);

// Releases what a stack entry of the type holds (strings and variables); the entry is left
// holding nothing.
void VM_ReleaseEntry(uint8_t type, uint8_t* entry);
// Releases and pops one operand entry of the type: what a failed instruction does with its
// operands before its report, so that the run's end finds the stack as the load's check saw it.
inline uint8_t* VM_DropEntry(uint8_t type, uint8_t* entry)
{
    VM_ReleaseEntry(type, entry);
    return entry + VM_StackEntrySize(type);
}
// Makes the entry hold nothing without releasing it (its contents moved elsewhere).
inline void VM_ClearEntry(uint8_t type, uint8_t* entry)
{
    if (type == VM_TYPE_VARIABLE) VM_WriteValue(entry, RValue_Undefined());
    else if (type == VM_TYPE_STRING || type == VM_TYPE_DEBUG_STRING) VM_Write<void*>(entry, nullptr);
}
// VM_ReadStackValue over the entry types the interpreter pushes: an int16 entry is laid out as
// an int32 and a debug-string entry as a string; a type without an entry reads as undefined.
// The value takes over what the entry held. Answers the entry's width.
inline uint32_t VM_ReadEntry(uint8_t type, const uint8_t* entry, RValue* out)
{
    uint32_t operandType = type;
    if (type == VM_TYPE_INT16) operandType = VM_TYPE_INT32;
    else if (type == VM_TYPE_DEBUG_STRING) operandType = VM_TYPE_STRING;
    *out = RValue_Undefined();
    return static_cast<uint32_t>(VM_ReadStackValue(out, operandType, entry) - entry);
}

// The type of the entry a binary operation (mul to shr, not neg and not) leaves, by its
// word: a variable when either operand is one or the operation follows script rules, else
// what the computation makes of its two operand types; VM_TYPE_UNDEFINED when they cannot be
// combined (the operation fails).
uint8_t VM_BinaryResultType(uint32_t word);

// Calls and returns.
// Grows the stack block in steps until at least need bytes lie below sp; answers sp as moved.
uint8_t* VM_EnsureStack(VMFrame* frame, uint8_t* sp, size_t need);
uint8_t* VM_CallScript(CCode* code, const char* scriptName, int argc, uint8_t* sp, VMFrame* frame,
                       QBObjectBase* locals);
uint8_t* VM_PopCallFrame(uint8_t* sp, VMFrame* frame);
// Releases what the current call level holds from top down, as its code stood at offset: down
// to stop (which must fall between two entries), or the whole level when stop is null. Nothing
// is released unless the entries match the code's own record of them.
bool VM_ReleaseLevelEntries(VMFrame* frame, int32_t offset, VMStackPoint point, uint8_t* top, uint8_t* stop);
// call.i of the script with that id (VM_CALL_SCRIPT_BASE and up).
uint8_t* VM_CallScriptId(int32_t id, int argc, uint8_t* sp, VMFrame* frame);
// Releases and pops a failed call's arguments, as a failed instruction releases its operands
// before its report (which may leave the run by an exception).
uint8_t* VM_DropArguments(int argc, uint8_t* sp);
// Reports the call of a script that does not exist and releases the call's arguments, as a
// failed instruction releases its operands.
uint8_t* VM_FailMissingScript(int argc, uint8_t* sp, VMFrame* frame);
// Releases a locals struct made for a run or call (null: nothing).
void VM_ReleaseLocals(QBObjectBase* locals);
// Builds the buffer's handler table and word map, or takes those of the buffer over the same
// words.
void VM_ResolveHandlers(VMBuffer* buffer);
// Points the frame at a buffer: handlers, word map, words and length. Every call and return
// does this, so it stays inline.
VM_INLINE void VM_EnterBuffer(VMFrame* f, VMBuffer* buffer)
{
    g_VMFailingFunction = f->codeName;
    if (!buffer->handlers) VM_ResolveHandlers(buffer);
    f->buffer = buffer;
    f->words = buffer->words;
    f->codeLength = buffer->length;
    f->handlers = reinterpret_cast<VMHandlerFn*>(buffer->handlers);
    f->wordMap = buffer->wordMap;
    f->fastOps = buffer->fastOps;
}
// The native-stack check of every run and call.
void VM_CheckNativeStack(const char* codeName);
// Reports a stack overflow of the named code; returns only where an error hook takes it.
void VM_ReportStackOverflow(const char* codeName);
// Whether growing the value stack to give `need` bytes below sp would pass the limit.
bool VM_ValueStackTooDeep(const VMFrame* f, const uint8_t* sp, size_t need);
// Native stack addresses below this are too deep (0: not yet measured on this thread); the
// check of each run sets it. Bytecode calls do not deepen the native stack, so a call checks
// against it and runs the full check only below it.
extern constinit thread_local uintptr_t t_VMNativeStackFloor;
VM_INLINE void VM_CheckNativeStackOfCall(const char* codeName)
{
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < t_VMNativeStackFloor || t_VMNativeStackFloor == 0) VM_CheckNativeStack(codeName);
}
// The name of the running code, for messages.
inline const char* VM_FrameCodeName(const VMFrame* f) { return f && f->codeName ? f->codeName : "<unknown>"; }

// Handler table by opcode and the fast per-instruction forms.
extern const VMHandlerFn g_VMOpcodeHandlers[VM_OPCODE_COUNT];
uint8_t* VM_DoPopLocalFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoConvIntToVar(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoConvVarToInt(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// add.v.v of two numbers, alone and followed by ret.v.
uint8_t* VM_DoAddNumbers(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoAddNumbersReturn(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// The sum of the two values on top of the stack when both are numbers (add.v.v's plain case).
VM_INLINE bool VM_SumOfNumbers(const uint8_t* sp, double* sum)
{
    if ((VM_Read<uint32_t>(sp + 12) & KIND_MASK) != KIND_NUMBER ||
        (VM_Read<uint32_t>(sp + VM_VARIABLE_ENTRY_SIZE + 12) & KIND_MASK) != KIND_NUMBER)
        return false;
    *sum = VM_Read<double>(sp + VM_VARIABLE_ENTRY_SIZE) + VM_Read<double>(sp);
    return true;
}
uint8_t* VM_DoCallScriptFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_DoCallBuiltinFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// push.v of the call's own argument (VM_IsArgumentPush).
uint8_t* VM_DoPushArgument(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// push.v of the call's own argument and then ret.v.
uint8_t* VM_DoReturnArgument(uint32_t, uint8_t*, const uint8_t*, VMFrame*);

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
VM_HANDLER(VM_Push);
VM_HANDLER(VM_DoPushLocal);
VM_HANDLER(VM_DoPushGlobal);
VM_HANDLER(VM_DoPushBuiltin);
VM_HANDLER(VM_DoPushImmediate);
VM_HANDLER(VM_Pop);
VM_HANDLER(VM_DoDup);
VM_HANDLER(VM_DoConv);
VM_HANDLER(VM_DoMul);
VM_HANDLER(VM_DoDiv);
VM_HANDLER(VM_DoRem);
VM_HANDLER(VM_DoMod);
VM_HANDLER(VM_DoAdd);
VM_HANDLER(VM_DoSub);
VM_HANDLER(VM_DoAnd);
VM_HANDLER(VM_DoOr);
VM_HANDLER(VM_DoXor);
VM_HANDLER(VM_DoNeg);
VM_HANDLER(VM_DoNot);
VM_HANDLER(VM_DoShl);
VM_HANDLER(VM_DoShr);
VM_HANDLER(VM_DoSet);
VM_HANDLER(VM_DoBranch);
VM_HANDLER(VM_DoBranchTrue);
VM_HANDLER(VM_DoBranchFalse);
VM_HANDLER(VM_DoCall);
VM_HANDLER(VM_DoPushEnv);
VM_HANDLER(VM_DoPopEnv);
VM_HANDLER(VM_DoRet);
VM_HANDLER(VM_DoExit);
VM_HANDLER(VM_DoPopNull);

// Break sub-operations of the array accesses (VM_ExecPush.cpp) and the dispatcher.
uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame, bool reexecute);
uint8_t* VM_BreakArray(int16_t op, uint8_t* sp, VMFrame* frame);

// Debugger checks of the debug loop before each instruction: the word to execute (a break word
// where the debugger stops).
inline uint32_t VM_DebugCheck(VMFrame* frame, uint32_t word)
{
    return g_VMDebugHooks.check ? g_VMDebugHooks.check(frame, word) : word;
}

// The try records of the current call.
TryRecord* VM_CurrentTryRecord(VMFrame* frame);
void VM_SetCurrentTryRecord(VMFrame* frame, TryRecord* record);
// Frees a chain of try records.
void VM_FreeTryRecords(TryRecord* record);
