#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/dialogs/Dialogs.h"
#include "runner/Code/Code_DebugInfo.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Code/Statics.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/VM/VM_ExecFastOps.h"
#include "runner/VM/UnhandledException.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/VM/VM_ExecInternal.h"
#include "runner/VM/VM_StackMap.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Object/JSElements.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ErrorReport.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Script/Script_Main.h"

VMFrame* g_VMCurrentFrame = nullptr;
VMCounters g_VMCounters = {0, 0, 0, 0};
bool g_VMTrace = false;
bool g_VMBadRefsIgnore = false;
bool g_VMDebugServer = false;
constinit thread_local uintptr_t t_VMNativeStackFloor = 0;

namespace {
VMExecErrorHook s_execErrorHook = nullptr;
size_t s_stackMargin = 256 * 1024;
size_t s_valueStackLimit = size_t(1) << 30;
bool s_forceDebugLoop = false;
thread_local uintptr_t t_stackLow = 0;

uint8_t* TakeBlock()
{
#ifndef PRISMVALE_NO_POOLS
    if (void* block = MemoryManager::StackBlocks().Alloc(false)) return static_cast<uint8_t*>(block);
#endif
    return static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(VM_STACK_BLOCK_SIZE));
}

void GiveBlock(uint8_t* block)
{
#ifndef PRISMVALE_NO_POOLS
    if (MemoryManager::StackBlocks().Free(block)) return;
#endif
    MEM_FREE(block);
}

bool LocationHook(VMErrorLocation* out)
{
    VMFrame* f = g_VMCurrentFrame;
    if (!f) return false;
    out->codeName = f->codeName ? f->codeName : "";
    out->line = 0;
    out->hasDebugInfo = false;
    out->sourceLine = nullptr;
    out->self = f->self;
    out->other = f->other;
    return true;
}

void InstallLocationHook()
{
    if (!g_RunStateHooks.vmLocation) g_RunStateHooks.vmLocation = LocationHook;
}

// The resume of a handler found for a pending exception, when it lies in this frame: the
// stack position to go on from, else null.
uint8_t* ResumeHere(VMFrame* f, uint8_t* top)
{
    if (g_VMResumeFrame != f) return nullptr;
    uint8_t* at = VM_FromDistance(f, g_VMResumeStackDistance) - VM_VARIABLE_ENTRY_SIZE;
    // What the level held above the try block when the exception left it is abandoned here.
    if (g_VMResumeReleaseAtTop && top)
        VM_ReleaseLevelEntries(f, f->instrOffset, VMStackPoint::Failed, top, at + VM_VARIABLE_ENTRY_SIZE);
    g_VMResumeReleaseAtTop = false;
    RValue copy;
    RValue_CopyConstruct(&copy, &g_VMPendingException);
    VM_WriteValue(at, copy);
    f->argc = g_VMResumeArgc;
    f->args = VM_FromDistance(f, g_VMResumeArgsDistance);
    g_ArgumentCount = f->argc;
    g_ArgumentArea = reinterpret_cast<RValue*>(f->args);
    g_CurrentArrayOwner = int64_t(intptr_t(f->self));
    g_VMExceptionPending = false;
    g_VMResumeFrame = nullptr;
    f->instrIndex = f->wordMap[f->pc / 4];
    if (f->instrIndex < 0) {
        VM_ExecError(f, "exception handler at %d is not an instruction", f->pc);
        f->instrIndex = f->wordMap[f->codeLength / 4];
    }
    return at;
}

// VM_InstructionSize by table lookup; GCC otherwise builds its local table on every step.
constexpr uint8_t kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
VM_INLINE int32_t StepSize(uint32_t word)
{
    return 4 + (VM_WordHasOperand(word) ? kOperandBytes[VM_WordType1(word)] : 0);
}
static_assert(VM_InstructionSize(0x40000000u) == 4 + kOperandBytes[0] &&
              VM_InstructionSize(0x40030000u) == 4 + kOperandBytes[3] &&
              VM_InstructionSize(0x40050000u) == 4 + kOperandBytes[5]);

// At the end of the code: false when the run ends there; else a callee ran off its end and its
// caller receives the number 0.
bool ReturnFromCallee(VMFrame* f, uint8_t** sp)
{
    if (f->callDepth <= 0 || f->stopped) return false;
    // What damaged code left there goes, as the load's check saw it.
    if (*sp < f->callBase) [[unlikely]]
        if (VM_ReleaseLevelEntries(f, 0, VMStackPoint::End, *sp, nullptr)) *sp = f->callBase;
    *sp = VM_PopCallFrame(*sp, f);
    *sp -= VM_VARIABLE_ENTRY_SIZE;
    VM_WriteValue(*sp, RValue_Real(0.0));
    return true;
}

// The fast loop: the program counter and instruction index stay in registers while the fast
// forms run; the frame gets them before each handler, which may move them.
uint8_t* RunFast(VMFrame* f, uint8_t* sp)
{
    // An exception leaves sp where the failing instruction found the stack; the run's end
    // releases what lies there.
    try {
        for (;;) {
            vmfast::FastRegs r;
            vmfast::LoadRegs(f, &r);
            const VMFastOp* ops = f->fastOps;
            int32_t end = f->codeLength;
            // The fast forms land on instructions inside the code or at its end, whose entry
            // runs nothing; so the end needs looking for only where they stop.
            while (r.pc < end) {
                while (vmfast::RunFastOp(f, ops[r.index], &r)) {
                }
                if (r.pc >= end) break;
                const uint32_t* at = f->words + uint32_t(r.pc) / 4;
                const uint32_t word = *at;
                f->instrOffset = r.pc;
                r.pc += StepSize(word);
                ++r.index;
                vmfast::SaveRegs(f, r);
                f->instrSp = sp;
                sp = f->handlers[r.index - 1](word, sp, reinterpret_cast<const uint8_t*>(at + 1), f);
                if (g_VMExceptionPending) {
                    uint8_t* resume = ResumeHere(f, sp);
                    if (!resume) return sp;
                    sp = resume;
                }
                vmfast::LoadRegs(f, &r);
                ops = f->fastOps;
                end = f->codeLength;
            }
            vmfast::SaveRegs(f, r);
            if (!ReturnFromCallee(f, &sp)) return sp;
        }
    } catch (...) {
        f->faultSp = sp;
        throw;
    }
}

// The debug loop: the debugger looks at every instruction, and each runs by its own handler.
uint8_t* RunDebug(VMFrame* f, uint8_t* sp)
{
    try {
        for (;;) {
            while (f->pc < f->codeLength) {
                const int32_t offset = f->pc;
                const uint32_t* at = f->words + uint32_t(offset) / 4;
                f->instrOffset = offset;
                f->pc = offset + 4;
                const uint32_t word = VM_DebugCheck(f, *at);
                ++f->instrIndex;
                f->pc = offset + StepSize(word);
                f->instrSp = sp;
                sp = g_VMOpcodeHandlers[VM_WordOpcode(word)](word, sp, reinterpret_cast<const uint8_t*>(at + 1), f);
                if (g_VMExceptionPending) {
                    uint8_t* resume = ResumeHere(f, sp);
                    if (!resume) return sp;
                    sp = resume;
                }
            }
            if (!ReturnFromCallee(f, &sp)) return sp;
        }
    } catch (...) {
        f->faultSp = sp;
        throw;
    }
}

template <bool kDebug>
uint8_t* RunLoop(VMFrame* f, uint8_t* sp)
{
    for (;;) {
        try {
            return kDebug ? RunDebug(f, sp) : RunFast(f, sp);
        } catch (const QBKSLException& e) {
            if (!VM_HasScriptTryHandler()) throw;
            VM_ThrowValue(&e.value);
        }
        // VM_ThrowValue found a handler; it may lie in an outer run.
        uint8_t* const faultSp = f->faultSp;
        f->faultSp = nullptr;
        uint8_t* resume = ResumeHere(f, faultSp);
        if (!resume) return sp;
        sp = resume;
    }
}

// The start of the code's instructions in its buffer, or -1.
int32_t CodeStart(const VMFrame* f)
{
    const int32_t start = f->code ? f->code->signatureOrStart : -1;
    return start >= 0 && start < f->codeLength && (start & 3) == 0 ? start : -1;
}

// Pops every call still open (an exception left the run), so that no callee's locals or
// arguments outlive it. When an exception left, what each call level still held on the stack
// is released too: the failed instruction's level from where it found the stack, each caller's
// from where its call's arguments began.
// An exception leaves at faultSp; a run stopped by an error ends after the failing instruction,
// which released its operands. Either way what lies below them goes, and each open call's.
void UnwindCalls(VMFrame* f, uint8_t* sp)
{
    const VMStackMapReuse reuse;
    const bool stopped = f->stopped && !f->faultSp;
    const bool leaving = f->faultSp != nullptr || stopped;
    if (stopped) VM_ReleaseLevelEntries(f, f->instrOffset, VMStackPoint::Stopped, sp, nullptr);
    else if (leaving) VM_ReleaseLevelEntries(f, f->instrOffset, VMStackPoint::Failed, f->faultSp, nullptr);
    f->faultSp = nullptr;
    while (f->callDepth > 0) {
        const VMCallRecord record = VM_Read<VMCallRecord>(f->callBase);
        sp = VM_PopCallFrame(sp, f);
        if (leaving && record.code)
            VM_ReleaseLevelEntries(f, f->pc, VMStackPoint::CallReturnsTo, VM_FromDistance(f, record.aboveDistance),
                                   nullptr);
    }
    VM_FreeTryRecords(VM_CurrentTryRecord(f));
    VM_SetCurrentTryRecord(f, nullptr);
}
}  // namespace

bool VM_ReleaseLevelEntries(VMFrame* f, int32_t offset, VMStackPoint point, uint8_t* top, uint8_t* stop)
{
    if (stop) return VM_ReleaseEntriesAbove(f->buffer, CodeStart(f), offset, point, top, stop);
    return VM_ReleasePendingEntries(f->buffer, CodeStart(f), offset, point, top, f->callBase);
}

void VM_InstallInterpreter()
{
    g_CodeInterpreter = {VM_ExecuteCode, VM_RunMethodScript, VM_HandleUncaughtException};
    Statics_SetMethodNameHook(VM_MethodName);
}

void VM_Init()
{
    g_VMCounters = VMCounters{0, 0, 0, 0};
    VM_ClearBreakpoints();
    InstallLocationHook();
}

void VM_Shutdown() {}

void VM_EndProcess(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

QBObjectBase* VM_NewLocals(int32_t slotCount)
{
    QBObjectBase* locals = GCObject_Alloc(uint32_t(std::max(slotCount, 0)), KIND_UNSET, OBJECT_KIND_STRUCT, false);
    locals->className = "Locals";
    locals->outerScope = nullptr;
    return locals;
}

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, QBObjectBase* locals, int argc,
                    RValue* args)
{
    if (!code || !code->codeBuffer) return;
    InstallLocationHook();
    if (g_VMTrace) g_ReleaseLog->Output("script = %s\n", code->name ? code->name : "");
    if (g_VMDebugHooks.disassemble) g_VMDebugHooks.disassemble(code->name, code->codeBuffer);
    VM_CheckNativeStack(code->name);
    ++g_VMCounters.runs;
    if (argc < 0 || !args) argc = 0;

    VMFrame frame = {};
    const int32_t n = std::max(argc, std::min(code->argumentCount, 1000));
    // Many arguments take a larger block, so that the area and some working room fit.
    const size_t need =
        size_t(n + 1) * VM_VARIABLE_ENTRY_SIZE + sizeof(VMCallRecord) + VM_STACK_LOW_WATER + code->stackBytes;
    if (need <= size_t(VM_STACK_BLOCK_SIZE)) {
        frame.stackBlock = TakeBlock();
        frame.stackSize = VM_STACK_BLOCK_SIZE;
    } else {
        frame.stackSize = int32_t((need + VM_STACK_BLOCK_SIZE) / VM_STACK_GROW_STEP * VM_STACK_GROW_STEP);
        frame.stackBlock = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(size_t(frame.stackSize)));
    }
    uint8_t* area = VM_BlockEnd(&frame) - VM_VARIABLE_ENTRY_SIZE - size_t(n) * VM_VARIABLE_ENTRY_SIZE;
    if (argc > 0) std::memcpy(area, args, size_t(argc) * VM_VARIABLE_ENTRY_SIZE);
    for (int32_t i = argc; i < n; ++i) VM_WriteValue(area + size_t(i) * VM_VARIABLE_ENTRY_SIZE, RValue_Undefined());

    RValue* const savedArgs = g_ArgumentArea;
    const int32_t savedArgc = g_ArgumentCount;
    g_ArgumentArea = reinterpret_cast<RValue*>(area);
    g_ArgumentCount = n;
    g_CurrentArrayOwner = int64_t(intptr_t(self));

    VMCallRecord base = {};
    base.marker = VM_CALL_MARKER;
    base.argc = n;
    base.baseDistance = -1;
    base.argsDistance = VM_Distance(&frame, area);
    uint8_t* const baseAt = area - sizeof(VMCallRecord);
    VM_Write(baseAt, base);

    frame.callBase = baseAt;
    frame.self = self;
    frame.other = other;
    frame.code = code;
    frame.args = area;
    frame.argc = n;
    frame.debugBuffer = code->debugBuffer;
    frame.sourceIndex = Code_SourceIndex(code);
    frame.codeName = code->name;
    frame.pc = code->signatureOrStart;
    frame.callDepth = 0;
    frame.outer = g_VMCurrentFrame;
    if (frame.outer) frame.outer->inner = &frame;
    g_VMCurrentFrame = &frame;
    VM_EnterBuffer(&frame, code->codeBuffer);
    if (frame.pc < 0 || frame.pc > frame.codeLength || (frame.pc & 3) || frame.wordMap[frame.pc / 4] < 0)
        frame.pc = frame.codeLength;
    frame.instrIndex = frame.wordMap[frame.pc / 4];
    if (locals) {
        frame.locals = locals;
        frame.localsOwned = 1;
    } else {
        frame.locals = VM_NewLocals(code->constants->maxLocals);
        frame.localsOwned = 0;
    }

    uint8_t* sp = baseAt;
    // However the run ends, the frame leaves the chain, the arguments go back and the block and
    // the locals the run made are released.
    struct Finish {
        VMFrame* f;
        uint8_t** sp;
        RValue* savedArgs;
        int32_t savedArgc;
        int argc;
        RValue* args;
        // Only what this run took from the scratch area goes: a built-in that called into
        // bytecode keeps its texts.
        ArgScratchMark scratch;
        ~Finish()
        {
            UnwindCalls(f, *sp);
            if (f->outer) f->outer->inner = nullptr;
            g_VMCurrentFrame = f->outer;
            g_VMFailingFunction = f->outer ? f->outer->codeName : nullptr;
            uint8_t* area = f->args;
            if (argc > 0) std::memcpy(static_cast<void*>(args), area, size_t(argc) * VM_VARIABLE_ENTRY_SIZE);
            for (int32_t i = argc; i < f->argc; ++i) {
                RValue v = VM_ReadValue(area + size_t(i) * VM_VARIABLE_ENTRY_SIZE);
                RValue_Free(&v);
            }
            g_ArgumentArea = savedArgs;
            g_ArgumentCount = savedArgc;
            ArgScratch_Release(scratch);
            GiveBlock(f->stackBlock);
            if (f->localsOwned == 0) VM_ReleaseLocals(f->locals);
            f->locals = nullptr;
        }
    } finish{&frame, &sp, savedArgs, savedArgc, argc, args, ArgScratch_Mark()};

    const bool debug = g_VMDebugServer || s_forceDebugLoop;
    sp = debug ? RunLoop<true>(&frame, sp) : RunLoop<false>(&frame, sp);

    if (sp < frame.callBase && frame.callDepth == 0 && !frame.stopped && !g_VMExceptionPending) {
        // Ran off the end with entries: the top is the result when it is a value, and what lies
        // below it goes; else all of them go.
        if (!frame.returned && !VM_ReleaseLevelEntries(&frame, 0, VMStackPoint::EndBelowValue, sp, nullptr) &&
            VM_ReleaseLevelEntries(&frame, 0, VMStackPoint::End, sp, nullptr))
            sp = frame.callBase;
    }
    if (sp < frame.callBase && frame.callDepth == 0 && !frame.stopped && !g_VMExceptionPending) {
        RValue top = VM_ReadValue(sp);
        if (result) {
            RValue_Free(result);
            *result = top;
        } else {
            RValue_Free(&top);
        }
    }
}

void VM_RunMethodScript(CScriptRef* method, CInstance* self, CInstance* other, RValue* result, int argc,
                        RValue* args)
{
    CCode* code = method && method->script ? method->script->code : nullptr;
    if (!code || !code->codeBuffer) return;
    QBObjectBase* locals = VM_NewLocals(code->constants->maxLocals);
    if (RValue_GetKind(&method->scopeValue) == KIND_OBJECT) locals->outerScope = method->scopeValue.pObj;
    // Code that asks for it finds its arguments object in slot 0 of its locals.
    if (code->flags & 1u) {
        RValue function = RValue_Object(method), arguments = RValue_Undefined();
        JS_NewArguments(&arguments, &function, argc, args, false);
        GCWriteTargetScope target(locals);
        RValue_Assign(locals->GetSlot(0), &arguments);
    }
    // Looked up each time: the name tables are remade by every load.
    const int32_t lengthId = Variable_FindSlotForName("length");
    const RValue* length = lengthId >= 0 ? method->FindOwnCell(lengthId) : nullptr;
    const int declared = length && RValue_GetKind(length) != KIND_UNSET ? std::min(RValue_ToInt32(length), 1000) : 0;
    RValue* padded = nullptr;
    if (declared > argc) {
        padded = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(declared)));
        if (argc > 0) std::memcpy(static_cast<void*>(padded), args, sizeof(RValue) * size_t(argc));
        for (int i = argc; i < declared; ++i) padded[i] = RValue_Undefined();
    }
    struct Done {
        RValue* padded;
        RValue* args;
        int argc;
        int declared;
        QBObjectBase* locals;
        bool keep;
        ~Done()
        {
            if (padded) {
                // The given arguments go back to their owner; the padding is released here.
                if (argc > 0) std::memcpy(static_cast<void*>(args), padded, sizeof(RValue) * size_t(argc));
                for (int i = argc; i < declared; ++i) RValue_Free(&padded[i]);
                MEM_FREE(padded);
            }
            if (!keep) VM_ReleaseLocals(locals);
        }
    } done{padded, args, argc, declared, locals, (code->flags & 3u) != 0};
    VM_ExecuteCode(code, self, other, result, locals, padded ? declared : argc, padded ? padded : args);
}

bool VM_ValueStackTooDeep(const VMFrame* f, const uint8_t* sp, size_t need)
{
    const size_t have = size_t(sp - f->stackBlock);
    return have < need && size_t(f->stackSize) + (need - have) > s_valueStackLimit;
}

uint8_t* VM_EnsureStack(VMFrame* f, uint8_t* sp, size_t need)
{
    const size_t have = size_t(sp - f->stackBlock);
    if (have < need) {
        // Each growth copies the whole block: doubling keeps a deep recursion linear. Doubling
        // stops at the limit, but what is needed is given (calls check the limit themselves).
        const size_t missing = need - have;
        const size_t room = s_valueStackLimit > size_t(f->stackSize) ? s_valueStackLimit - size_t(f->stackSize) : 0;
        size_t grow = std::max({size_t(f->stackSize), size_t(VM_STACK_GROW_STEP), missing});
        grow = std::max(std::min(grow, room), missing);
        grow = (grow + VM_STACK_GROW_STEP - 1) / VM_STACK_GROW_STEP * VM_STACK_GROW_STEP;
        const int32_t size = f->stackSize + int32_t(grow);
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_NOCLEAR(size_t(size)));
        std::memcpy(block + grow, f->stackBlock, size_t(f->stackSize));
        const intptr_t moved = (block + grow) - f->stackBlock;
        const bool currentArgs = reinterpret_cast<uint8_t*>(g_ArgumentArea) == f->args;
        f->callBase += moved;
        sp += moved;
        f->args += moved;
        if (currentArgs) g_ArgumentArea = reinterpret_cast<RValue*>(f->args);
        GiveBlock(f->stackBlock);
        f->stackBlock = block;
        f->stackSize = size;
        g_VMCounters.stackGrownBytes += grow;
    }
    return sp;
}

void VM_ExecError(VMFrame* frame, const char* format, ...)
{
    g_ErrorOccurred = true;
    if (!frame) frame = g_VMCurrentFrame;
    if (!g_SuppressErrors) {
        char text[1024];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format ? format : "", ap);
        va_end(ap);
        if (s_execErrorHook) {
            s_execErrorHook(text);
        } else {
            Error_BuildAndRaise(text, true, true);
            VM_EndProcess(-1);
        }
    }
    if (frame) {
        // The loop stops after this instruction; the calls still open are unwound as the run
        // ends, so that their locals and arguments are released.
        frame->pc = frame->codeLength;
        frame->stopped = true;
    }
}

void VM_SetExecErrorHook(VMExecErrorHook hook) { s_execErrorHook = hook; }

VMFrame* VM_CurrentFrame() { return g_VMCurrentFrame; }

void VM_SetStackMargin(size_t bytes)
{
    s_stackMargin = bytes;
    t_VMNativeStackFloor = 0;
}
size_t VM_StackMargin() { return s_stackMargin; }
void VM_SetValueStackLimit(size_t bytes) { s_valueStackLimit = std::min(bytes, size_t(1) << 30); }

void VM_CheckNativeStack(const char* codeName)
{
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!t_stackLow) {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstack(&attributes, &low, &size);
            pthread_attr_destroy(&attributes);
        }
        t_stackLow = low ? reinterpret_cast<uintptr_t>(low) : 1;
    }
    t_VMNativeStackFloor = t_stackLow + s_stackMargin;
    if (here >= t_VMNativeStackFloor) return;

    VM_ReportStackOverflow(codeName);
}

void VM_ReportStackOverflow(const char* codeName)
{
    const char* name = codeName ? codeName : "<unknown>";
    std::fputs("Stack Overflow detected!!! exiting...\n", stdout);
    std::fflush(stdout);
    g_DebugLog->Output("Stack Overflow detected!!! exiting...\n");
    if (g_Headless) {
        VM_Error("Stack overflow detected - %s", name);
    } else if (s_execErrorHook) {
        s_execErrorHook("Stack overflow...");
        return;
    } else {
        dialogs::ShowMessage("Stack overflow...", name);
    }
    VM_EndProcess(1);
}

const VMCounters& VM_GetCounters() { return g_VMCounters; }
void VM_SetForceDebugLoop(bool on) { s_forceDebugLoop = on; }

void VM_ResolveHandlers(VMBuffer* buffer)
{
    if (buffer->handlers) return;
    if (!buffer->words) {
        // No bytecode at all: the program counter stands at the end from the start.
        static VMHandlerFn s_endHandler[1] = {g_VMOpcodeHandlers[VM_OP_EXIT]};
        static int32_t s_endMap[1] = {0};
        static VMFastOp s_endFast[1] = {};
        buffer->length = 0;
        buffer->handlers = reinterpret_cast<VMHandler*>(s_endHandler);
        buffer->wordMap = s_endMap;
        buffer->fastOps = s_endFast;
        return;
    }
    if (VMBuffer* owner = VMBuffer_FindByCode(buffer->words)) {
        buffer->handlers = owner->handlers;
        buffer->wordMap = owner->wordMap;
        buffer->fastOps = owner->fastOps;
        if (buffer->handlers) return;
    }
    const int32_t bytes = buffer->length > 0 ? (buffer->length & ~3) : 0;
    int32_t* map = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(bytes / 4 + 1)));
    const int32_t count = VM_MarkInstructions(buffer->words, bytes, map);
    VMHandlerFn* table = static_cast<VMHandlerFn*>(MEM_ALLOC(sizeof(VMHandlerFn) * size_t(count + 1)));
    int32_t i = 0;
    for (int32_t at = 0; at < bytes; ++i) {
        const uint32_t w = buffer->words[at / 4];
        VMHandlerFn h = g_VMOpcodeHandlers[VM_WordOpcode(w)];
        const uint8_t op = VM_WordOpcode(w);
        if (op == VM_OP_POP && VM_WordType1(w) == VM_TYPE_VARIABLE && VM_WordType2(w) == VM_TYPE_VARIABLE &&
            (w & 0xFFFF) == 0xFFF9 && VM_WordHasOperand(w)) {
            h = VM_DoPopLocalFast;
        } else if (op == VM_OP_CONV && (w & VM_MODE_MASK) == 0 && VM_WordTypes(w) == 0x52) {
            h = VM_DoConvIntToVar;
        } else if (op == VM_OP_CONV && (w & VM_MODE_MASK) == 0 && VM_WordTypes(w) == 0x25) {
            h = VM_DoConvVarToInt;
        } else if (op == VM_OP_ADD && (w & VM_MODE_MASK) == 0 && !VM_WordHasOperand(w) && VM_WordTypes(w) == 0x55) {
            h = at + 4 < bytes && VM_WordOpcode(buffer->words[at / 4 + 1]) == VM_OP_RET &&
                        VM_WordType1(buffer->words[at / 4 + 1]) == VM_TYPE_VARIABLE
                    ? VM_DoAddNumbersReturn
                    : VM_DoAddNumbers;
        } else if (op == VM_OP_CALL && VM_WordType1(w) == VM_TYPE_INT32 && VM_WordHasOperand(w) && at + 4 < bytes) {
            const int32_t id = int32_t(buffer->words[at / 4 + 1]);
            if (id >= VM_CALL_SCRIPT_BASE && id < VM_CALL_EXTENSION_BASE && id != VM_CALL_SCRIPT_FROM_STACK)
                h = VM_DoCallScriptFast;
            else if (id >= 0 && id < VM_CALL_SCRIPT_BASE)
                h = VM_DoCallBuiltinFast;
        } else if (at + 4 < bytes && VM_IsArgumentPush(w, buffer->words[at / 4 + 1])) {
            const uint32_t next = at + 8 < bytes ? buffer->words[at / 4 + 2] : 0;
            const bool returns = VM_WordOpcode(next) == VM_OP_RET && VM_WordType1(next) == VM_TYPE_VARIABLE;
            h = returns ? VM_DoReturnArgument : VM_DoPushArgument;
        }
        if (VMHandlerFn fused = VM_FusedHandler(buffer->words + at / 4, buffer->words + bytes / 4)) h = fused;
        table[i] = h;
        at += int32_t(VM_InstructionSize(w));
    }
    // The spare entry: where the program counter stands at the end of the code.
    table[count] = g_VMOpcodeHandlers[VM_OP_EXIT];
    buffer->handlers = reinterpret_cast<VMHandler*>(table);
    buffer->wordMap = map;
    buffer->fastOps = VM_TranslateFast(buffer->words, buffer->length, map, count);
    VMBuffer_EnterShared(buffer);
}
