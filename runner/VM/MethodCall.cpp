/*
 * Runs a method object whichever kind of code it holds. Method_Invoke takes contiguous argument
 * values and passes them to a script or built-in, or wraps them in ArgumentPointers for a compiled
 * routine. VM_CallMethod starts from argument pointers instead: it makes a method of a number,
 * calls a compiled routine directly, and otherwise copies the arguments for Method_Invoke. Both
 * replace self through BoundSelf.
 */
#include "runner/Code/MethodCall.h"

#include "runner/Code/GC.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/JSObject.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"

namespace {
bool IsFunctionIndexKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The bound object wins over the caller's self; a method bound to anything but a non-null object
// runs on the self it was called with.
CInstance* BoundSelf(const CScriptRef* method, CInstance* self)
{
    const RValue& bound = method->boundValue;
    if (RValue_GetKind(&bound) == KIND_OBJECT && bound.pObj) return reinterpret_cast<CInstance*>(bound.pObj);
    return self;
}

// Copies of the arguments for a method that takes values; released however the call ends.
struct ArgumentCopies {
    RValue* values = nullptr;
    int count = 0;
    ~ArgumentCopies()
    {
        for (int i = 0; i < count; ++i) RValue_Free(&values[i]);
        MEM_FREE(values);
    }
};
}  // namespace

RValue** ArgumentPointers::Allocate(int argc) { return static_cast<RValue**>(MEM_ALLOC(size_t(argc) * sizeof(RValue*))); }

void ArgumentPointers::Free(RValue** list) { MEM_FREE(list); }

int Method_Invoke(CInstance* self, CInstance* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    // Has to come first, because the GC write targets below are taken from the self that the code
    // really runs on.
    self = BoundSelf(method, self);
    if (method->script) {
        VM_RunMethodScript(method, self, other, result, argc, args);
        return 0;
    }
    if (method->builtinRoutine) {
        GCWriteTargetScope target(reinterpret_cast<QBObjectBase*>(self));
        method->builtinRoutine(result, self, other, argc, args);
    } else if (method->compiledRoutine) {
        GCWriteTargetScope target(reinterpret_cast<QBObjectBase*>(self));
        ArgumentPointers pointers(args, argc);
        method->compiledRoutine(self, other, result, argc, pointers.Get());
    }
    // A method with no script, built-in or compiled routine gets here too, its result untouched.
    return 0;
}

void VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* callee, RValue** args)
{
    RValue made = RValue_Undefined();
    if (IsFunctionIndexKind(RValue_GetKind(callee))) {
        const int32_t index = RValue_ToInt32(callee);
        const bool names =
            index >= 0 && (index < Function_Count() || (index >= SCRIPT_ID_BASE && Script_Exists(index)));
        if (!names) {
            VM_Error("attempting to call invalid function with script index %d", index);
            return;
        }
        Method_FromFunctionId(&made, self, other, index);
        callee = &made;
    }
    if (!JS_IsCallable(callee)) {
        VM_ErrorMessage("argument is not a method, unable to call");
        return;
    }
    CScriptRef* method = static_cast<CScriptRef*>(callee->pObj);
    // Released only after both checks, so a call refused by them leaves the old result in place.
    RValue_Free(result);
    *result = RValue_Undefined();
    if (method->compiledRoutine) {
        method->compiledRoutine(BoundSelf(method, self), other, result, argc, args);
        return;
    }
    ArgumentCopies copies;
    if (argc > 0) {
        copies.values = static_cast<RValue*>(MEM_ALLOC(size_t(argc) * sizeof(RValue)));
        for (int i = 0; i < argc; ++i) RValue_CopyConstruct(&copies.values[i], args[i]);
        // Set after the loop, since the destructor releases count elements and must not meet
        // unconstructed ones.
        copies.count = argc;
    }
    Method_Invoke(self, other, result, method, argc, copies.values);
}
