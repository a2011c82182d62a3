/*
 * Runs a method object through whichever of its three forms is set, tried in order: bytecode
 * script, builtin routine, compiled routine. With none set, nothing runs and result is left as it
 * was.
 */
#include "runner/Code/MethodCall.h"

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Object/JSObject.h"
#include "runner/Platform/MemoryManager.h"

RValue** ArgumentPointers::Allocate(int argc) { return static_cast<RValue**>(MEM_ALLOC(size_t(argc) * sizeof(RValue*))); }

void ArgumentPointers::Free(RValue** list) { MEM_FREE(list); }

CInstance* Method_BoundSelf(const CScriptRef* method, CInstance* self)
{
    const RValue& bound = method->boundValue;
    if (RValue_GetKind(&bound) == KIND_OBJECT && bound.pObj) return reinterpret_cast<CInstance*>(bound.pObj);
    return self;
}

int Method_Invoke(CInstance* self, CInstance* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    // Comes first so that the write target below is the bound object too, the one RValue_CopyRef
    // reports to the write barrier for values stored during the call.
    self = Method_BoundSelf(method, self);
    if (method->script) {
        g_CodeInterpreter.runMethodScript(method, self, other, result, argc, args);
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
    return 0;
}

int Method_CallOnSelf(CInstance* self, RValue* result, const RValue* value, int argc, RValue* args)
{
    // The check must precede the cast, which treats the value's object as a CScriptRef.
    if (!JS_IsCallable(value)) return 1;
    return Method_Invoke(self, self, result, static_cast<CScriptRef*>(value->pObj), argc, args);
}
