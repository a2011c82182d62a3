/*
 * Tests the kind of script values, converts between kinds, and makes and inspects methods and weak
 * references. A test answers 1 or 0 as a real, while a conversion replaces the result with a value
 * of the new kind. Several of the object built-ins leave the result untouched when the argument
 * does not suit them, so what the caller put there is then the answer. The routines are registered
 * in three tables, so that each run can take its own place in the group's order.
 */
#include "runner/Function/Function_Type.h"

#include <cmath>
#include <cstring>

#include "runner/Code/RefArray.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/WeakRef.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Method.h"

namespace {
// Prefixes of internal class names that F_Instanceof keeps from scripts: the first is cut off, and
// a name that then starts with the second is answered as "struct".
constexpr char kScriptPrefix[] = "ksl_Script_";
constexpr char kStructPrefix[] = "___struct___";

// Bools count as numbers here, though not as elements in F_IsMatrix.
bool IsNumericKind(uint32_t k) { return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL; }

bool IsWeakRef(const RValue* v)
{
    // The pointer is tested before the object's kind is read, as an object value may hold null.
    return RValue_GetKind(v) == KIND_OBJECT && v->pObj && v->pObj->kind == OBJECT_KIND_WEAKREF;
}

// Reads the argument as a number with errors held back; a value that cannot be read is 0.
double ReadQuietly(RValue* args)
{
    // Saves both error flags when it is made and puts them back when the function returns, after
    // the number has been read. An error during the read therefore leaves no trace for the caller.
    struct Restore {
        uint8_t suppress = g_SuppressErrors;
        bool occurred = g_ErrorOccurred;
        ~Restore()
        {
            g_SuppressErrors = suppress;
            g_ErrorOccurred = occurred;
        }
    } restore;
    // Set only after restore has saved the old value, or the suppression would outlast the call.
    g_SuppressErrors = 1;
    return Arg_GetReal(args, 0);
}
}  // namespace

BUILTIN(F_IsBool) { RValue_SetReal(result, args[0].kind == KIND_BOOL ? 1.0 : 0.0); }
BUILTIN(F_IsReal)
{
    // Only KIND_NUMBER passes: an int32 or int64 answers 0 here but 1 from is_numeric.
    RValue_SetReal(result, args[0].kind == KIND_NUMBER ? 1.0 : 0.0);
}
BUILTIN(F_IsString)
{
    RValue_SetReal(result, args[0].kind == KIND_STRING ? 1.0 : 0.0);
}
BUILTIN(F_IsArray)
{
    RValue_SetReal(result, args[0].kind == KIND_ARRAY ? 1.0 : 0.0);
}
BUILTIN(F_IsPtr) { RValue_SetReal(result, args[0].kind == KIND_PTR ? 1.0 : 0.0); }
BUILTIN(F_IsVec3) { RValue_SetReal(result, args[0].kind == KIND_VEC3 ? 1.0 : 0.0); }
BUILTIN(F_IsVec4) { RValue_SetReal(result, args[0].kind == KIND_VEC4 ? 1.0 : 0.0); }
BUILTIN(F_IsInt32)
{
    RValue_SetReal(result, args[0].kind == KIND_INT32 ? 1.0 : 0.0);
}
BUILTIN(F_IsInt64)
{
    RValue_SetReal(result, args[0].kind == KIND_INT64 ? 1.0 : 0.0);
}

BUILTIN(F_IsUndefined)
{
    RValue_SetReal(result, args[0].kind == KIND_UNDEFINED ? 1.0 : 0.0);
}

BUILTIN(F_IsNumeric)
{
    RValue_SetReal(result, IsNumericKind(RValue_GetKind(&args[0])) ? 1.0 : 0.0);
}

BUILTIN(F_IsMatrix)
{
    const RValue* v = &args[0];
    bool matrix = RValue_GetKind(v) == KIND_VEC44;
    // An array passes when it has exactly 16 elements and each is a real, int32 or int64. The loop
    // stops at the first that is not, so a bool or text among them answers 0.
    if (RValue_GetKind(v) == KIND_ARRAY && v->pArray && v->pArray->length == 16) {
        matrix = true;
        for (int32_t i = 0; i < 16 && matrix; ++i) {
            const uint32_t k = RValue_GetKind(&v->pArray->items[i]);
            matrix = k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64;
        }
    }
    RValue_SetReal(result, matrix ? 1.0 : 0.0);
}

BUILTIN(F_IsStruct)
{
    const RValue* v = &args[0];
    // Every object other than an instance counts, so methods and weak references answer 1 as well.
    RValue_SetReal(result, v->kind == KIND_OBJECT && v->pObj && v->pObj->kind != OBJECT_KIND_INSTANCE ? 1.0 : 0.0);
}

BUILTIN(F_IsMethod)
{
    RValue_SetReal(result, args[0].kind == KIND_OBJECT && JS_IsCallable(&args[0]) ? 1.0 : 0.0);
}

BUILTIN(F_IsNaN)
{
    // A text that is no number reads as 0, so it answers 0 instead of raising an error.
    RValue_SetReal(result, std::isnan(ReadQuietly(args)) ? 1.0 : 0.0);
}
BUILTIN(F_IsInfinity)
{
    RValue_SetReal(result, std::isinf(ReadQuietly(args)) ? 1.0 : 0.0);
}

// Accepts its argument and does nothing, leaving the result as it was.
BUILTIN(F_QbAsm) {}

BUILTIN(F_Typeof)
{
    if (RValue_GetKind(&args[0]) == KIND_UNSET) {
        VM_ErrorMessage("typeof : argument is unset");
        return;
    }
    RValue_SetString(result, RValue_KindName(&args[0]));
}

BUILTIN(F_Instanceof)
{
    if (argc != 1) {
        VM_ErrorMessage("too many arguments to instanceof");
        return;
    }
    const RValue* v = &args[0];
    // A value that is not an object gets no answer: the result stays as it came in.
    if (RValue_GetKind(v) != KIND_OBJECT || !v->pObj) return;
    const QBObjectBase* object = v->pObj;
    switch (object->kind) {
    case OBJECT_KIND_STRUCT: {
        const char* name = object->className;
        // Without a class name the global object is told apart by its address.
        if (!name) {
            RValue_SetString(result, object == g_GlobalObject ? "global" : "<unknown>");
            return;
        }
        // The order matters, as the second test looks at what the first left. "ksl_Script_Enemy"
        // becomes "Enemy", while "ksl_Script____struct___7" becomes "___struct___7" and then
        // "struct". The - 1 leaves the closing zero of the prefix out of the comparison.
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

BUILTIN(F_Real)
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

BUILTIN(F_Bool)
{
    *result = RValue_Bool(RValue_ToBool(&args[0]));
}
BUILTIN(F_Int64)
{
    *result = RValue_Int64(RValue_ToInt64(&args[0]));
}
BUILTIN(F_Ptr)
{
    *result = RValue_Ptr(RValue_ToPointer(&args[0]));
}

BUILTIN(F_String)
{
    int capacity = 256;
    char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(static_cast<size_t>(capacity)));
    // Makes the buffer an empty text, since RValue_AppendText adds to what is there.
    text[0] = 0;
    // Keeps the address of the pointer, not its value: appending may replace the buffer with a
    // larger one, and the one in use at the end must be freed.
    struct Free {
        char** p;
        ~Free() { MEM_FREE(*p); }
    } freeText{&text};
    RValue_AppendText(&text, &capacity, &args[0]);
    RValue_SetString(result, text);
}

BUILTIN(F_Method) { Method_Make(result, self, other, args); }

BUILTIN(F_MethodGetIndex)
{
    if (!JS_IsCallable(&args[0])) return;
    *result = RValue_Real(Method_GetFunctionIndex(&args[0]));
}

BUILTIN(F_MethodGetSelf)
{
    if (!JS_IsCallable(&args[0])) return;
    // The cast relies on the callable test above.
    const CScriptRef* method = static_cast<const CScriptRef*>(args[0].pObj);
    const RValue& bound = method->boundValue;
    // A method that is bound to no object leaves the result untouched.
    if (RValue_GetKind(&bound) != KIND_OBJECT || !bound.pObj) return;
    // An instance is answered by its id as a real, any other bound object as the object itself.
    if (bound.pObj->kind == OBJECT_KIND_INSTANCE) {
        *result = RValue_Real(static_cast<const CInstance*>(bound.pObj)->id);
        return;
    }
    *result = RValue_Object(bound.pObj);
}

BUILTIN(F_WeakRefCreate)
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
    // The link is made in both directions: the reference knows its target, and the target has the
    // reference on its list.
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    *result = RValue_Object(ref);
}

BUILTIN(F_WeakRefAlive)
{
    if (argc != 1) {
        VM_ErrorMessage("incorrect number of arguments to weak_ref_alive");
        return;
    }
    const int alive = WeakRef_AliveState(&args[0]);
    // -1 means that the value is no weak reference, and the result is then left alone.
    if (alive >= 0) *result = RValue_Bool(alive != 0);
}

BUILTIN(F_WeakRefAnyAlive)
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
    // 64-bit values keep start + count from overflowing when both are large 32-bit arguments.
    const int64_t length = a->length;
    const int64_t start = argc >= 2 ? Arg_GetInt32(args, 1) : 0;
    const int64_t count = argc >= 3 ? Arg_GetInt32(args, 2) : length;
    const int64_t s = start > 0 ? start : 0;
    // Also covers an empty array, where s and length are both 0.
    if (s >= length) return;
    // A negative start uses up part of the count: with length 10, start -2 and count 5 give s 0
    // and n 3, elements 0 to 2. A window past the end is cut: start 8 and count 5 give n 2,
    // elements 8 and 9.
    const int64_t n = start + count < length ? count + (start < 0 ? start : 0) : length - s;
    if (n < 1) return;
    RValue answer = RValue_Bool(false);
    for (int64_t i = s; i < s + n && i < length; ++i) {
        const RValue* e = &a->items[i];
        // One element that is no weak reference makes the whole answer undefined, because a live
        // one sets only the value and never the kind back. The loop therefore cannot stop at the
        // first live target.
        if (!IsWeakRef(e))
            answer.kind = KIND_UNDEFINED;
        else if (static_cast<const CWeakRef*>(e->pObj)->Live())
            answer.val = 1.0;
    }
    *result = answer;
}

namespace {
const BuiltinFunctionRow kTestRows[] = {
    {"is_bool", 1, F_IsBool},
    {"is_real", 1, F_IsReal},
    {"is_numeric", 1, F_IsNumeric},
    {"is_string", 1, F_IsString},
    {"is_array", 1, F_IsArray},
    {"is_undefined", 1, F_IsUndefined},
    {"is_int32", 1, F_IsInt32},
    {"is_int64", 1, F_IsInt64},
    {"is_ptr", 1, F_IsPtr},
    {"is_vec3", 1, F_IsVec3},
    {"is_vec4", 1, F_IsVec4},
    {"is_matrix", 1, F_IsMatrix},
    {"is_struct", 1, F_IsStruct},
    {"qbAsm", 1, F_QbAsm},
    {"method", 2, F_Method},
    {"method_get_index", 1, F_MethodGetIndex},
    {"method_get_self", 1, F_MethodGetSelf},
    {"is_method", 1, F_IsMethod},
    {"is_nan", 1, F_IsNaN},
    {"is_infinity", 1, F_IsInfinity},
    {"typeof", 1, F_Typeof},
    {"instanceof", 1, F_Instanceof},
};

const BuiltinFunctionRow kConversionRows[] = {
    {"real", 1, F_Real},
    {"bool", 1, F_Bool},
    {"string", 1, F_String},
    {"int64", 1, F_Int64},
    {"ptr", 1, F_Ptr},
};

// The last row gives -1 instead of a fixed count, as that routine accepts one to three arguments
// and checks them itself.
const BuiltinFunctionRow kWeakRefRows[] = {
    {"weak_ref_create", 1, F_WeakRefCreate},
    {"weak_ref_alive", 1, F_WeakRefAlive},
    {"weak_ref_any_alive", -1, F_WeakRefAnyAlive},
};
}  // namespace

const BuiltinRoutine g_WeakRefAliveRoutine = F_WeakRefAlive;

int WeakRef_AliveState(const RValue* value)
{
    if (!IsWeakRef(value)) return -1;
    // Garbage a paused sweep has not freed yet reads as gone.
    return static_cast<const CWeakRef*>(value->pObj)->Live() != nullptr ? 1 : 0;
}

void Type_AddTestRows() { Function_AddTable(kTestRows); }
void Type_AddConversionRows() { Function_AddTable(kConversionRows); }
void Type_AddWeakRefRows() { Function_AddTable(kWeakRefRows); }
