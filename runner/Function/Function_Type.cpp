#include <cmath>
#include <cstring>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/Statics.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/WeakRef.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ErrorState.h"
#include "runner/Script/ScriptError.h"
#include "runner/Script/Script_Main.h"

namespace {
constexpr char kScriptPrefix[] = "ksl_Script_";
constexpr char kStructPrefix[] = "___struct___";
// The target id that leaves a method unbound.
constexpr int32_t kUnboundTarget = -16;
constexpr int32_t kFunctionIdFlag = 1 << 24;

void SetBool(RValue* result, bool b) { *result = RValue_Real(b ? 1.0 : 0.0); }

bool IsNumericKind(uint32_t k) { return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL; }

bool IsWeakRef(const RValue* v)
{
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_WEAKREF;
}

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

CScript* ScriptOfMethod(const CScriptRef* method)
{
    if (method->script) return method->script;
    if (method->compiledRoutine) return Script_FindByCompiledRoutine(method->compiledRoutine);
    return nullptr;
}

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

// Reads the argument as a number with errors held back; a value that cannot be read is 0.
double ReadQuietly(RValue* args)
{
    struct Restore {
        uint8_t suppress = g_SuppressErrors;
        bool occurred = g_ErrorOccurred;
        ~Restore()
        {
            g_SuppressErrors = suppress;
            g_ErrorOccurred = occurred;
        }
    } restore;
    g_SuppressErrors = 1;
    return Arg_GetReal(args, 0);
}
}  // namespace

void F_IsBool(RValue* result, CInstance*, CInstance*, int, RValue* args) { SetBool(result, args[0].kind == KIND_BOOL); }
void F_IsReal(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_NUMBER);
}
void F_IsString(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_STRING);
}
void F_IsArray(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_ARRAY);
}
void F_IsPtr(RValue* result, CInstance*, CInstance*, int, RValue* args) { SetBool(result, args[0].kind == KIND_PTR); }
void F_IsVec3(RValue* result, CInstance*, CInstance*, int, RValue* args) { SetBool(result, args[0].kind == KIND_VEC3); }
void F_IsVec4(RValue* result, CInstance*, CInstance*, int, RValue* args) { SetBool(result, args[0].kind == KIND_VEC4); }
void F_IsInt32(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_INT32);
}
void F_IsInt64(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_INT64);
}

void F_IsUndefined(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_UNDEFINED);
}

void F_IsNumeric(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, IsNumericKind(RValue_GetKind(&args[0])));
}

void F_IsMatrix(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const RValue* v = &args[0];
    bool matrix = RValue_GetKind(v) == KIND_VEC44;
    if (RValue_GetKind(v) == KIND_ARRAY && v->pArray && v->pArray->length == 16) {
        matrix = true;
        for (int32_t i = 0; i < 16 && matrix; ++i) {
            const uint32_t k = RValue_GetKind(&v->pArray->items[i]);
            matrix = k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
        }
    }
    SetBool(result, matrix);
}

void F_IsStruct(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const RValue* v = &args[0];
    SetBool(result, v->kind == KIND_OBJECT && v->pObj && v->pObj->kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, args[0].kind == KIND_OBJECT && JS_IsCallable(&args[0]));
}

void F_IsNaN(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, std::isnan(ReadQuietly(args)));
}
void F_IsInfinity(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, std::isinf(ReadQuietly(args)));
}

void F_QbAsm(RValue*, CInstance*, CInstance*, int, RValue*) {}

void F_Typeof(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_GetKind(&args[0]) == KIND_UNSET) {
        VM_ErrorMessage("typeof : argument is unset");
        return;
    }
    RValue_SetString(result, RValue_KindName(&args[0]));
}

void F_Instanceof(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        VM_ErrorMessage("too many arguments to instanceof");
        return;
    }
    const RValue* v = &args[0];
    if (RValue_GetKind(v) != KIND_OBJECT || !v->pObj) return;
    const QBObjectBase* object = v->pObj;
    switch (object->kind) {
    case OBJECT_KIND_STRUCT: {
        const char* name = object->className;
        if (!name) {
            RValue_SetString(result, object == g_GlobalObject ? "global" : "<unknown>");
            return;
        }
        if (std::strncmp(name, kScriptPrefix, sizeof(kScriptPrefix) - 1) == 0) name += sizeof(kScriptPrefix) - 1;
        if (std::strncmp(name, kStructPrefix, sizeof(kStructPrefix) - 1) == 0) name = "struct";
        RValue_SetString(result, name);
        return;
    }
    case OBJECT_KIND_INSTANCE: RValue_SetString(result, "instance"); return;
    case OBJECT_KIND_ACCESSOR_PAIR: RValue_SetString(result, "accessor"); return;
    case OBJECT_KIND_SCRIPTREF: RValue_SetString(result, "function"); return;
    case OBJECT_KIND_WEAKREF: RValue_SetString(result, "weakref"); return;
    default: return;
    }
}

void F_Real(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const RValue* v = &args[0];
    if (RValue_GetKind(v) == KIND_NUMBER) {
        // The payload goes over bit for bit, NaN payloads included.
        *result = RValue_Real(0.0);
        result->v64 = v->v64;
        return;
    }
    *result = RValue_Real(RValue_ToReal(v));
}

void F_Bool(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    *result = RValue_Bool(RValue_ToBool(&args[0]));
}
void F_Int64(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    *result = RValue_Int64(RValue_ToInt64(&args[0]));
}
void F_Ptr(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    *result = RValue_Ptr(RValue_ToPointer(&args[0]));
}

void F_String(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    int capacity = 256;
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(capacity)));
    text[0] = 0;
    struct Free {
        char** p;
        ~Free() { MEM_FREE(*p); }
    } freeText{&text};
    RValue_AppendText(&text, &capacity, &args[0]);
    RValue_SetString(result, text);
}

void F_Method(RValue* result, CInstance* self, CInstance* other, int, RValue* args)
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
        const int32_t low = id & 0x00FFFFFF;
        if (low < Function_Count()) {
            const BuiltinFunctionEntry* entry = nullptr;
            BuiltinRoutine routine = nullptr;
            int32_t argc = 0;
            Function_GetInfo(low, &entry, &routine, &argc);
            *result = RValue_Object(JS_NewNativeFunction(routine, argc, false));
            return;
        }
        if (id & kFunctionIdFlag) return;
        script = ScriptForId(low);
    }
    if (!script) return;

    CScriptRef* method = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    method->className = "method";
    method->flags |= OBJECT_FLAG_EXTENSIBLE;
    method->getOwnProperty = JS_GetOwnProperty;
    method->prototype = MethodPrototype();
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

int32_t Method_GetFunctionIndex(const RValue* value)
{
    if (!JS_IsCallable(value)) return -1;
    const CScriptRef* method = static_cast<const CScriptRef*>(value->pObj);
    if (method->script || method->compiledRoutine) {
        const CCode* code = method->script ? method->script->code : nullptr;
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_Get(i);
            if (!script) continue;
            const bool sameCode = method->script && (script == method->script || (code && script->code == code));
            const bool sameRoutine =
                method->compiledRoutine && script->compiledEntry &&
                script->compiledEntry->routine == reinterpret_cast<void (*)()>(method->compiledRoutine);
            if (sameCode || sameRoutine) return FUNCTION_SCRIPT_BASE + i;
        }
        return -1;
    }
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
        if (method->builtinRoutine && entries[i].routine == method->builtinRoutine) return i;
    return -1;
}

void F_MethodGetIndex(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (!JS_IsCallable(&args[0])) return;
    *result = RValue_Real(Method_GetFunctionIndex(&args[0]));
}

void F_MethodGetSelf(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (!JS_IsCallable(&args[0])) return;
    const CScriptRef* method = static_cast<const CScriptRef*>(args[0].pObj);
    const RValue& bound = method->boundValue;
    if (RValue_GetKind(&bound) != KIND_OBJECT || !bound.pObj) return;
    if (bound.pObj->kind == OBJECT_KIND_INSTANCE) {
        *result = RValue_Real(static_cast<const CInstance*>(bound.pObj)->id);
        return;
    }
    *result = RValue_Object(bound.pObj);
}

void F_WeakRefCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        VM_ErrorMessage("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_OBJECT || !args[0].pObj) {
        VM_ErrorMessage("invalid argument passed to weak_ref_create");
        return;
    }
    QBObjectBase* target = args[0].pObj;
    CWeakRef* ref = new CWeakRef();
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    *result = RValue_Object(ref);
}

void F_WeakRefAlive(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        VM_ErrorMessage("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (!IsWeakRef(&args[0])) return;
    *result = RValue_Bool(static_cast<const CWeakRef*>(args[0].pObj)->target != nullptr);
}

void F_WeakRefAnyAlive(RValue* result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        VM_ErrorMessage("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_GetKind(&args[0]) != KIND_ARRAY) {
        VM_ErrorMessage("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* a = args[0].pArray;
    if (!a) {
        VM_ErrorMessage("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t length = a->length;
    const int64_t start = argc >= 2 ? Arg_GetInt32(args, 1) : 0;
    const int64_t count = argc >= 3 ? Arg_GetInt32(args, 2) : length;
    const int64_t s = start > 0 ? start : 0;
    if (s >= length) return;
    const int64_t n = start + count < length ? count + (start < 0 ? start : 0) : length - s;
    if (n < 1) return;
    RValue answer = RValue_Bool(false);
    for (int64_t i = s; i < s + n && i < length; ++i) {
        const RValue* e = &a->items[i];
        if (!IsWeakRef(e))
            answer.kind = KIND_UNDEFINED;
        else if (static_cast<const CWeakRef*>(e->pObj)->target)
            answer.val = 1.0;
    }
    *result = answer;
}
