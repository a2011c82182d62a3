#include <cstddef>

#include "runner/VM/VM_ExecInternal.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Variable/Variable_Access.h"

bool g_VMExceptionPending = false;
RValue g_VMPendingException = {{0}, 0, KIND_UNDEFINED};
VMFrame* g_VMResumeFrame = nullptr;
intptr_t g_VMResumeStackDistance = 0;
int32_t g_VMResumeArgc = 0;
intptr_t g_VMResumeArgsDistance = 0;
bool g_VMResumeReleaseAtTop = false;

namespace {
// An exception is held until a catch finishes it; a finally that ends with one still held
// passes it on outward.
bool s_exceptionHeld = false;

constexpr size_t kTryField = offsetof(VMCallRecord, tryRecord);

bool HasTarget(const TryRecord* t) { return t && (t->catchTarget != -1 || t->finallyTarget != -1); }

// The innermost try record of each call of the frame, innermost call first.
template <class Visit>
bool AnyCallTry(VMFrame* f, Visit visit)
{
    uint8_t* base = f->callBase;
    for (int32_t guard = 0; base && guard <= f->callDepth; ++guard) {
        const VMCallRecord record = VM_Read<VMCallRecord>(base);
        if (record.marker != VM_CALL_MARKER) return false;
        if (visit(record.tryRecord)) return true;
        if (record.baseDistance < 0 || !record.code) break;
        base = VM_FromDistance(f, record.baseDistance);
    }
    return false;
}

[[noreturn]] void Unhandled()
{
    g_VMExceptionPending = false;
    s_exceptionHeld = false;
    g_VMResumeFrame = nullptr;
    RValue value = g_VMPendingException;
    g_VMPendingException = RValue_Undefined();
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&value};
    if (QBKSLException_IsStruct(&value)) throw QBKSLException(value);
    RValue text = RValue_Undefined();
    JS_ToString(&text, &value);
    struct ReleaseText {
        RValue* v;
        ~ReleaseText() { RValue_Free(v); }
    } releaseText{&text};
    const char* shown = RValue_StringText(&text);
    if (!shown) shown = "";
    const RValue* callstack = nullptr;
    if (RValue_GetKind(&value) == KIND_OBJECT && value.pObj) {
        const int32_t id = Variable_FindSlotForName("callstack");
        if (id >= 0) callstack = value.pObj->FindOwnCell(id);
        if (callstack && RValue_GetKind(callstack) == KIND_UNSET) callstack = nullptr;
    }
    if (callstack)
        VM_Error("Unable to find a handler for exception %s\n%s\n", shown, RValue_GetStringOrEmpty(callstack));
    else
        VM_Error("Unable to find a handler for exception %s\n", shown);
    // Only while errors are suppressed: nothing is thrown and the exception is dropped.
    throw QBKSLException(RValue_Undefined());
}

// Unwinds to the innermost try block with a target and leaves the resume state for its loop.
// What each call level left on the stack goes with it: the failed level from where the failing
// instruction found the stack, each caller's from where its call's arguments began.
void SearchHandler()
{
    if (!VM_HasScriptTryHandler()) Unhandled();
    g_VMResumeReleaseAtTop = false;
    const VMStackMapReuse reuse;
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->outer) {
        // An exception that has not left the run's loop was raised inside a call the current
        // instruction made (a throw, a finally passing one on, a run of an outer frame).
        uint8_t* top = f->faultSp ? f->faultSp : f->instrSp;
        int32_t offset = f->instrOffset;
        VMStackPoint point = VMStackPoint::Failed;
        bool popped = false;
        while (f->callDepth > 0 && !HasTarget(VM_CurrentTryRecord(f))) {
            if (top) VM_ReleaseLevelEntries(f, offset, point, top, nullptr);
            const VMCallRecord record = VM_Read<VMCallRecord>(f->callBase);
            VM_PopCallFrame(nullptr, f);
            top = record.code ? VM_FromDistance(f, record.aboveDistance) : nullptr;
            offset = f->pc;
            point = VMStackPoint::CallReturnsTo;
            popped = true;
        }
        // Released here, so the run's end must not release from the failing level again.
        if (popped) f->faultSp = nullptr;
        TryRecord* t = VM_CurrentTryRecord(f);
        if (!HasTarget(t)) {
            // The run ends without a handler: its first level goes too.
            if (top) VM_ReleaseLevelEntries(f, offset, point, top, nullptr);
            f->faultSp = nullptr;
            continue;
        }
        // A target is used once, so that a throw inside the handler goes further out.
        int32_t target;
        if (t->catchTarget != -1) {
            target = t->catchTarget;
            t->catchTarget = -1;
        } else {
            target = t->finallyTarget;
            t->finallyTarget = -1;
        }
        // Without a popped call the level is the one the loop stands in when it resumes.
        if (popped && top) VM_ReleaseLevelEntries(f, offset, point, top, VM_FromDistance(f, t->stackDistance));
        g_VMResumeReleaseAtTop = !popped;
        f->pc = target;
        g_VMResumeFrame = f;
        g_VMResumeStackDistance = t->stackDistance;
        g_VMResumeArgc = t->argc;
        g_VMResumeArgsDistance = t->argsDistance;
        f->self = t->self;
        f->other = t->other;
        return;
    }
    Unhandled();
}

BUILTIN(F_TryHook)
{
    VMFrame* f = g_VMCurrentFrame;
    if (!f || !f->callBase) return;
    TryRecord* t = static_cast<TryRecord*>(MEM_ALLOC(sizeof(TryRecord)));
    t->previous = VM_CurrentTryRecord(f);
    t->self = f->self;
    t->other = f->other;
    t->stackDistance = VM_Distance(f, f->nativeCallAt + size_t(argc) * VM_VARIABLE_ENTRY_SIZE);
    t->catchTarget = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    t->finallyTarget = argc > 1 ? Arg_GetInt32(args, 1) : -1;
    t->argc = f->argc;
    t->argsDistance = VM_Distance(f, f->args);
    VM_SetCurrentTryRecord(f, t);
}

BUILTIN(F_TryUnhook)
{
    VMFrame* f = g_VMCurrentFrame;
    if (!f || !f->callBase) return;
    TryRecord* t = VM_CurrentTryRecord(f);
    if (!t) return;
    f->self = t->self;
    f->other = t->other;
    VM_SetCurrentTryRecord(f, t->previous);
    MEM_FREE(t);
}

BUILTIN(F_Throw)
{
    RValue value = argc > 0 ? args[0] : RValue_Undefined();
    VM_ThrowValue(&value);
}

BUILTIN(F_FinishCatch)
{
    g_VMExceptionPending = false;
    s_exceptionHeld = false;
    g_VMResumeFrame = nullptr;
    RValue_Free(&g_VMPendingException);
    g_VMPendingException = RValue_Undefined();
}

BUILTIN(F_FinishFinally)
{
    if (!s_exceptionHeld) return;
    RValue_Copy(result, &g_VMPendingException);
    g_VMExceptionPending = true;
    SearchHandler();
}
}  // namespace

TryRecord* VM_CurrentTryRecord(VMFrame* f)
{
    if (!f || !f->callBase) return nullptr;
    return VM_Read<TryRecord*>(f->callBase + kTryField);
}

void VM_SetCurrentTryRecord(VMFrame* f, TryRecord* record)
{
    if (f && f->callBase) VM_Write(f->callBase + kTryField, record);
}

void VM_FreeTryRecords(TryRecord* record)
{
    while (record) {
        TryRecord* previous = record->previous;
        MEM_FREE(record);
        record = previous;
    }
}

bool VM_HasScriptTryHandler()
{
    for (VMFrame* f = g_VMCurrentFrame; f; f = f->outer)
        if (AnyCallTry(f, [](const TryRecord* t) { return HasTarget(t); })) return true;
    return false;
}

void VM_ThrowValue(const RValue* value)
{
    RValue copy;
    RValue_CopyConstruct(&copy, value);
    RValue_Free(&g_VMPendingException);
    g_VMPendingException = copy;
    g_VMExceptionPending = true;
    s_exceptionHeld = true;
    SearchHandler();
}

void VM_ThrowReferenceError(const char* message)
{
    if (g_SuppressErrors) {
        g_ErrorOccurred = true;
        return;
    }
    RValue text = RValue_Undefined();
    RValue_SetString(&text, message ? message : "");
    RValue error = RValue_Undefined();
    // This runtime's error prototypes are empty: the error has none.
    JS_MakeError("ReferenceError", nullptr, &error, 1, &text);
    RValue_Free(&text);
    QBKSLException exception(error);
    RValue_Free(&error);
    throw exception;
}

static const BuiltinFunctionRow kTryRows[] = {
    {"@@try_hook@@", 2, F_TryHook},
    {"@@try_unhook@@", 0, F_TryUnhook},
    {"@@throw@@", 1, F_Throw},
    {"@@finish_catch@@", 0, F_FinishCatch},
    {"@@finish_finally@@", 0, F_FinishFinally},
};

void VM_AddTryRows() { Function_AddTable(kTryRows); }
