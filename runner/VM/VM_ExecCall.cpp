// Calls and returns of bytecode: the call record written below each call's arguments, the
// frame state it saves and gives back, and the handlers of call.i to a script, ret and exit.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Code/Code_DebugInfo.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/Statics.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/VM/VM_Stop.h"
#include "runner/Base/Profiler.h"
#include "runner/Platform/Console.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Access.h"

namespace {
constexpr uint32_t V = VM_VARIABLE_ENTRY_SIZE;

}  // namespace

uint8_t* VM_DropArguments(int argc, uint8_t* sp)
{
    for (int i = 0; i < argc; ++i) {
        RValue v = VM_ReadValue(sp);
        RValue_Free(&v);
        sp += V;
    }
    return sp;
}

namespace {

// A recursion too deep for the value stack: reported as the native guard reports one; where an
// error hook takes the report, the run stops after the call.
uint8_t* FailStackOverflow(const char* codeName, int argc, uint8_t* sp, VMFrame* f)
{
    sp = VM_DropArguments(argc, sp);
    VM_ReportStackOverflow(codeName);
    f->pc = f->codeLength;
    f->stopped = true;
    return sp;
}

// Points the frame at the code and its buffer. A call of the running code (recursion) finds
// them in place: the frame's buffer and name are always its code's.
VM_INLINE void SwitchCode(VMFrame* f, CCode* code)
{
    if (code == f->code) return;
    f->code = code;
    f->debugBuffer = code->debugBuffer;
    f->sourceIndex = Code_SourceIndex(code);
    f->codeName = code->name;
    VM_EnterBuffer(f, code->codeBuffer);
}

VM_INLINE uint8_t* EnterCall(CCode* code, const char* scriptName, int argc, uint8_t* sp, VMFrame* f, QBObjectBase* locals)
{
    if (!code) return VM_FailMissingScript(argc, sp, f);
    VMBuffer* const buffer = code->codeBuffer;
    if (!buffer) {
        sp -= VM_VARIABLE_ENTRY_SIZE;
        VM_WriteValue(sp, RValue_Undefined());
        return sp;
    }
    if (g_VMTrace) g_ReleaseLog->Output("script call = %s\n", scriptName ? scriptName : "");
    VM_CheckNativeStackOfCall(code->name);

    const int32_t declared = std::min(code->argumentCount, 1000);
    const int32_t missing = std::max(declared - argc, 0);
    // Room for the padding, the record and all the callee pushes, besides the handlers' margin.
    const size_t need = VM_STACK_LOW_WATER + code->stackBytes + size_t(missing) * VM_VARIABLE_ENTRY_SIZE +
                        sizeof(VMCallRecord) + 8;
    if (size_t(sp - f->stackBlock) < need) {
        if (VM_ValueStackTooDeep(f, sp, need)) return FailStackOverflow(code->name, argc, sp, f);
        sp = VM_EnsureStack(f, sp, need);
    }

    // The area is padded to the declared count and kept 8-byte aligned, as built-ins and the
    // argument variables read it as values.
    uint8_t* const above = sp + size_t(argc) * VM_VARIABLE_ENTRY_SIZE;
    uint8_t* area = sp - size_t(missing) * VM_VARIABLE_ENTRY_SIZE;
    area -= reinterpret_cast<uintptr_t>(area) & (alignof(RValue) - 1);
    if (area != sp) {
        std::memmove(area, sp, size_t(argc) * VM_VARIABLE_ENTRY_SIZE);
        for (int32_t i = argc; i < argc + missing; ++i)
            VM_WriteValue(area + size_t(i) * VM_VARIABLE_ENTRY_SIZE, RValue_Undefined());
        argc += missing;
    }

    // The area is aligned and the record's size a multiple of 8: it is written in place.
    VMCallRecord* const record = reinterpret_cast<VMCallRecord*>(area - sizeof(VMCallRecord));
    record->marker = VM_CALL_MARKER;
    record->pc = f->pc;
    record->argc = f->argc;
    record->baseDistance = f->callBase ? VM_Distance(f, f->callBase) : -1;
    record->argsDistance = VM_Distance(f, f->args);
    record->self = f->self;
    record->other = f->other;
    record->code = f->code;
    record->tryRecord = nullptr;
    record->locals = f->locals;
    record->localsOwned = f->localsOwned;
    record->aboveDistance = VM_Distance(f, above);
    if (code->flags & 0x80000000u) {
        QBObjectBase* selfObject = reinterpret_cast<QBObjectBase*>(f->self);
        record->selfPrototype = selfObject ? selfObject->prototype : nullptr;
        // Only for the call, on an object the call keeps reachable: what the collector notes
        // of prototypes given for dispose members need not hear of it.
        if (selfObject) selfObject->prototype = Statics_OfCode(code);
    }
    uint8_t* const at = reinterpret_cast<uint8_t*>(record);

    f->callBase = at;
    f->args = area;
    f->argc = argc;
    SwitchCode(f, code);
    int32_t pc = code->signatureOrStart;
    if (pc < 0 || pc > f->codeLength || (pc & 3) || f->wordMap[pc / 4] < 0) pc = f->codeLength;
    f->pc = pc;
    f->instrIndex = f->wordMap[pc / 4];
    g_CurrentArrayOwner = int64_t(intptr_t(f->self));
    g_ArgumentArea = reinterpret_cast<RValue*>(area);
    g_ArgumentCount = argc;

    // Code without locals (flagged so, or declaring none in a file that counts them) runs
    // without a locals struct: one without slots would drop every write anyway.
    if ((code->flags & 4u) || (!locals && code->localsCount == 0 && DataFormat::NewCodeLayout(code->constants->version))) {
        f->locals = nullptr;
        f->localsOwned = 1;
    } else if (locals) {
        f->locals = locals;
        f->localsOwned = 1;
    } else {
        f->locals = VM_NewLocals(code->localsCount);
        f->localsOwned = 0;
    }
    ++f->callDepth;
    if (g_ProfilingThisFrame) Profiler_Push(1, uint32_t(code->index));
    // A stop is noticed once the callee holds its arguments, so that leaving releases them.
    VM_CheckStop();
    return at;
}

VM_INLINE uint8_t* LeaveCall(uint8_t* sp, VMFrame* f)
{
    ++g_VMCounters.returns;
    if (!f->callBase) return sp;
    const VMCallRecord* const record = reinterpret_cast<const VMCallRecord*>(f->callBase);
    if (record->marker != VM_CALL_MARKER) {
        g_ReleaseLog->Output("VM_PopCallFrame :: corrupt call record in %s\n", VM_FrameCodeName(f));
        std::abort();
    }
    --f->callDepth;
    CCode* const caller = record->code;
    if (!caller) return f->callBase + sizeof(VMCallRecord);
    if (g_ProfilingThisFrame) Profiler_Pop();

    if (f->code && (f->code->flags & 0x80000000u) && f->self)
        reinterpret_cast<QBObjectBase*>(f->self)->prototype = record->selfPrototype;
    if (f->localsOwned == 0) VM_ReleaseLocals(f->locals);
    if (record->tryRecord) VM_FreeTryRecords(record->tryRecord);
    for (int32_t i = 0; i < f->argc; ++i) {
        RValue* cell = reinterpret_cast<RValue*>(f->args + size_t(i) * VM_VARIABLE_ENTRY_SIZE);
        RValue_Free(cell);
        *cell = RValue_Undefined();
    }
    uint8_t* const above = VM_FromDistance(f, record->aboveDistance);

    f->self = record->self;
    f->other = record->other;
    SwitchCode(f, caller);
    f->locals = record->locals;
    f->localsOwned = record->localsOwned;
    f->args = VM_FromDistance(f, record->argsDistance);
    f->argc = record->argc;
    const int32_t pc = record->pc;
    f->callBase = record->baseDistance < 0 ? nullptr : VM_FromDistance(f, record->baseDistance);
    f->pc = pc;
    f->instrIndex = f->wordMap[pc / 4];
    if (f->instrIndex < 0) f->instrIndex = f->wordMap[f->codeLength / 4];
    g_ArgumentArea = reinterpret_cast<RValue*>(f->args);
    g_ArgumentCount = f->argc;
    g_CurrentArrayOwner = int64_t(intptr_t(f->self));
    return above;
}

// The return of a call at depth 0 ends the run.
// Compiled code leaves nothing of its level below what a ret or exit takes; damaged code may,
// and that is released as the load's check saw it. Otherwise this costs one comparison.
VM_INLINE uint8_t* ReleaseLeftovers(uint8_t* sp, VMFrame* f)
{
    if (sp < f->callBase) [[unlikely]]
        if (VM_ReleaseLevelEntries(f, f->instrOffset, VMStackPoint::Stopped, sp, nullptr)) return f->callBase;
    return sp;
}

VM_INLINE bool EndsRun(VMFrame* frame)
{
    if (frame->callDepth > 0) return false;
    frame->returned = true;
    frame->pc = frame->codeLength;
    frame->instrIndex = frame->wordMap[frame->codeLength / 4];
    return true;
}
}  // namespace

void VM_ReleaseLocals(QBObjectBase* locals)
{
    if (!locals) return;
    GC_ForgetObject(locals);
    GCObject_FreeNow(locals, false);
}

uint8_t* VM_FailMissingScript(int argc, uint8_t* sp, VMFrame* f)
{
    sp = VM_DropArguments(argc, sp);
    VM_ExecError(f, "call to non-existent script\n");
    return sp;
}

uint8_t* VM_CallScript(CCode* code, const char* scriptName, int argc, uint8_t* sp, VMFrame* f, QBObjectBase* locals)
{
    return EnterCall(code, scriptName, argc, sp, f, locals);
}

uint8_t* VM_PopCallFrame(uint8_t* sp, VMFrame* f) { return LeaveCall(sp, f); }

uint8_t* VM_CallScriptId(int32_t id, int argc, uint8_t* sp, VMFrame* f)
{
    CScript* script = Script_Get(id - VM_CALL_SCRIPT_BASE);
    if (!script) return VM_FailMissingScript(argc, sp, f);
    return EnterCall(script->code, script->name, argc, sp, f, nullptr);
}

uint8_t* VM_DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    return VM_CallScriptId(VM_Read<int32_t>(operand), uint16_t(word), sp, frame);
}

VM_HANDLER(VM_DoRet)
{
    (void)operand;
    const uint8_t type = VM_WordType1(word);
    RValue value = RValue_Undefined();
    if (type == VM_TYPE_VARIABLE) {
        value = VM_ReadValue(sp);
        sp += V;
    } else if (type == VM_TYPE_INT64) {
        // A returned int64 keeps its width.
        value = RValue_Int64(VM_Read<int64_t>(sp));
        sp += 8;
    } else if (type != VM_TYPE_INT16) {
        sp += VM_ReadEntry(type, sp, &value);
    }
    sp = ReleaseLeftovers(sp, frame);
    if (!EndsRun(frame)) sp = LeaveCall(sp, frame);
    sp -= V;
    VM_WriteValue(sp, value);
    return sp;
}

namespace {
// The ret.v after a fused handler's first instruction: its own step as the loop would make it,
// then the return of the value.
VM_INLINE uint8_t* ThenReturn(uint8_t* sp, VMFrame* frame, const RValue& value)
{
    frame->instrOffset = frame->pc;
    frame->pc += 4;
    ++frame->instrIndex;
    sp = ReleaseLeftovers(sp, frame);
    if (!EndsRun(frame)) sp = LeaveCall(sp, frame);
    sp -= V;
    VM_WriteValue(sp, value);
    return sp;
}
}  // namespace

// push.v of the call's own argument followed by ret.v: the argument goes back to the caller in
// one step. An argument past the count runs the push alone, and the ret after it by itself.
uint8_t* VM_DoReturnArgument(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const uint32_t n = VM_Read<uint32_t>(operand) & 0xFF;
    if (int32_t(n) >= frame->argc) return VM_DoPushArgument(word, sp, operand, frame);
    const RValue argument = VM_ReadValue(frame->args + size_t(n) * V);
    RValue value = argument;
    if (RValue_GetKind(&argument) != KIND_NUMBER) RValue_CopyConstruct(&value, &argument);
    return ThenReturn(sp, frame, value);
}

// add.v.v then ret.v, as of return f(a) + f(b): a sum of two numbers goes back to the caller in
// one step; any other pair runs the add alone, and the ret after it by itself.
uint8_t* VM_DoAddNumbersReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    double sum;
    if (!VM_SumOfNumbers(sp, &sum)) return VM_DoAdd(word, sp, operand, frame);
    return ThenReturn(sp + 2 * V, frame, RValue_Real(sum));
}

VM_HANDLER(VM_DoExit)
{
    (void)word;
    (void)operand;
    sp = ReleaseLeftovers(sp, frame);
    if (EndsRun(frame)) return sp;
    sp = LeaveCall(sp, frame) - V;
    VM_WriteValue(sp, RValue_Undefined());
    return sp;
}
