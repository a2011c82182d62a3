/*
 * Turns a function id or an existing method value into a callable method value, and finds the id
 * of such a value again. Method_Make resolves the target first and the function second: a built-in
 * becomes a native function object, a script becomes a CScriptRef that records either the script
 * or its compiled routine. ScriptOfMethod and Method_GetFunctionIndex rely on that either-or when
 * they go back from value to script. Method values of one script share one statics object.
 */
#include "runner/Script/Script_Method.h"

#include "runner/Code/GC.h"
#include "runner/Code/ScriptError.h"
#include "runner/Code/Statics.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Script/Script_Main.h"

namespace {
// The target id that leaves a method unbound.
constexpr int32_t kUnboundTarget = -16;
constexpr int32_t kFunctionIdFlag = 1 << 24;

// The shared prototype of method values, made on first use.
QBObjectBase* MethodPrototype()
{
    if (!g_FunctionPrototype) g_FunctionPrototype = Statics_Create();
    return g_FunctionPrototype;
}

// Below the script base an id names the script whose code entry has that index.
CScript* ScriptForId(int32_t id)
{
    if (id >= FUNCTION_SCRIPT_BASE) return Script_Get(id - FUNCTION_SCRIPT_BASE);
    return Script_FindByCodeIndex(id);
}

// A bytecode method holds its script, a compiled one only the routine, which is looked up in the
// table; a built-in has neither and gives null.
CScript* ScriptOfMethod(const CScriptRef* method)
{
    if (method->script) return method->script;
    if (method->compiledRoutine) return Script_FindByCompiledRoutine(method->compiledRoutine);
    return nullptr;
}

// Takes the script's statics, else those of its code, else new ones, and writes the choice back to
// each holder, so that the next method value of this script finds the same object.
void ShareStatics(CScript* script, CScriptRef* method)
{
    QBObjectBase* statics = script->statics ? script->statics : script->code ? script->code->statics : nullptr;
    if (!statics) {
        statics = Statics_Create();
        statics->className = script->name;
    }
    script->statics = statics;
    if (script->code) script->code->statics = statics;
    method->statics = statics;
    GC_WriteBarrier(method, statics);
}
}  // namespace

void Method_Make(RValue* result, CInstance* self, CInstance* other, RValue* args)
{
    QBObjectBase* bound = nullptr;
    const uint32_t targetKind = RValue_GetKind(&args[0]);
    if (targetKind == KIND_OBJECT) {
        bound = args[0].pObj;
    } else if (targetKind != KIND_UNDEFINED) {
        const int32_t id = Arg_GetInt32(args, 0);
        if (id != kUnboundTarget) {
            bound = Instance_FirstForTarget(id, self, other);
            if (!bound) {
                VM_Error("Unable to find instance for id %d", id);
                return;
            }
        }
    }

    CScript* script = nullptr;
    if (RValue_GetKind(&args[1]) == KIND_OBJECT) {
        const QBObjectBase* given = args[1].pObj;
        if (!given || given->kind != OBJECT_KIND_SCRIPTREF) return;
        script = ScriptOfMethod(static_cast<const CScriptRef*>(given));
    } else {
        const int32_t id = Arg_GetInt32(args, 1);
        if (id == -1) return;
        // The low 24 bits carry the index: 0x01000005 gives 5, a built-in when there are more than
        // 5 of them. The target is not stored in such a value.
        const int32_t low = id & 0x00FFFFFF;
        if (low < Function_Count()) {
            const BuiltinFunctionEntry* entry = nullptr;
            BuiltinRoutine routine = nullptr;
            int32_t argc = 0;
            Function_GetInfo(low, &entry, &routine, &argc);
            *result = RValue_Object(JS_NewNativeFunction(routine, argc, false));
            return;
        }
        // A flagged id beyond the built-ins names nothing; without this test its low bits could be
        // taken for a script.
        if (id & kFunctionIdFlag) return;
        script = ScriptForId(low);
    }
    if (!script) return;

    CScriptRef* method = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    method->className = "method";
    method->flags |= OBJECT_FLAG_EXTENSIBLE;
    method->getOwnProperty = JS_GetOwnProperty;
    method->SetPrototype(MethodPrototype());
    GC_WriteBarrier(method, method->prototype);
    ShareStatics(script, method);
    if (script->codeIndex & SCRIPT_CONSTRUCTOR_BIT) method->flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (bound) {
        method->boundValue = RValue_Object(bound);
        GC_WriteBarrier(method, bound);
    }
    if (script->code)
        method->script = script;
    else if (script->compiledEntry)
        method->compiledRoutine = reinterpret_cast<ScriptRoutine>(script->compiledEntry->routine);
    *result = RValue_Object(method);
}

void Method_FromFunctionId(RValue* result, CInstance* self, CInstance* other, int32_t id)
{
    // The undefined target makes the value unbound, so self and other are not consulted.
    RValue methodArgs[2] = {RValue_Undefined(), RValue_Real(id)};
    Method_Make(result, self, other, methodArgs);
}

int32_t Method_GetFunctionIndex(const RValue* value)
{
    if (!JS_IsCallable(value)) return -1;
    const CScriptRef* method = static_cast<const CScriptRef*>(value->pObj);
    if (method->script || method->compiledRoutine) {
        const CCode* code = method->script ? method->script->code : nullptr;
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_Get(i);
            if (!script) continue;
            // An entry also matches when it shares the method's code object, not just when it is
            // the same script.
            const bool sameCode = method->script && (script == method->script || (code && script->code == code));
            const bool sameRoutine =
                method->compiledRoutine && script->compiledEntry &&
                script->compiledEntry->routine == reinterpret_cast<void (*)()>(method->compiledRoutine);
            if (sameCode || sameRoutine) return FUNCTION_SCRIPT_BASE + i;
        }
        return -1;
    }
    const BuiltinFunctionEntry* entries = Function_Entries();
    // The null test in the loop keeps a value without a routine from matching a row whose routine
    // is null.
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
        if (method->builtinRoutine && entries[i].routine == method->builtinRoutine) return i;
    return -1;
}
