/*
 * Carries out the operations that generated code reaches through reserved names: building structs,
 * arrays and accessors, fetching self, other and global, and the typeof, new, delete and
 * instanceof operators. Values go into the caller's result slot, and failures are raised through
 * the VM error calls. Script objects are garbage collected, so the constructor and array routines
 * open a GCWriteTargetScope or call a write barrier around the references they store. Small guard
 * structs release temporaries and restore globals, which covers the early returns as well.
 */
#include "runner/Function/Function_Internal.h"

#include <cstring>

#include "runner/VM/CompiledRuntime.h"
#include "runner/Code/GC.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/ErrorState.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"
#include "runner/Variable/Variable_Global.h"
#include "runner/Variable/Variable_Names.h"

namespace {
constexpr char kScriptPrefix[] = "ksl_Script_";
// sizeof counts the terminating zero, so one is taken off to compare only the visible characters.
constexpr size_t kScriptPrefixLength = sizeof(kScriptPrefix) - 1;

// The kinds in which a function index can arrive; a string, for instance, is refused as a
// constructor.
bool IsFunctionIndexKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The text of a value as script printing makes it.
struct ValueText {
    // Owned buffer that RValue_AppendText fills and the destructor frees. It may stay null, which
    // c_str turns into an empty string.
    char* text = nullptr;
    int capacity = 0;
    explicit ValueText(RValue* value) { RValue_AppendText(&text, &capacity, value); }
    ~ValueText() { MEM_FREE(text); }
    // Copying is barred because two owners would free the same buffer.
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    const char* c_str() const { return text ? text : ""; }
};

// The constructor a script id names: the global variable of the script's plain name, made
// from the id when the global object has none.
bool ConstructorFromScriptId(int32_t id, CInstance* self, CInstance* other, RValue* out)
{
    // Script function ids start at FUNCTION_SCRIPT_BASE, so taking it off gives the script's
    // index.
    CScript* script = Script_Get(id - FUNCTION_SCRIPT_BASE);
    if (!script || !g_GlobalObject) return false;
    const char* name = script->name ? script->name : "";
    // "ksl_Script_Foo" is looked up as "Foo"; a name without the prefix is used whole.
    if (std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0) name += kScriptPrefixLength;
    RValue* cell = g_GlobalObject->GetOrAddMemberByName(name);
    const uint32_t kind = RValue_GetKind(cell);
    // Only an empty cell is filled, and the method made then stays in the global object for the
    // next construction from this id. A value already there is taken whatever it is, so the caller
    // must still check that it can be called.
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED) {
        RValue made = RValue_Undefined();
        Method_FromFunctionId(&made, self, other, id);
        // The cell belongs to the global object, so that object is named to the collector as the
        // target of the store.
        GCWriteTargetScope target(g_GlobalObject);
        RValue_Assign(cell, &made);
        RValue_Free(&made);
    }
    RValue_Copy(out, cell);
    return true;
}
}  // namespace

// "@@NewKSLObject@@" (constructor, arguments...): a new struct built by a script constructor.
BUILTIN(F_NewKSLObject)
{
    // The struct goes into result before the checks, so result already holds it if one of them
    // fails.
    JS_NewObject(result);
    QBObjectBase* made = result->pObj;
    if (argc < 1) {
        VM_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    RValue constructor = RValue_Undefined();
    // Releases the constructor value on each way out, including the error returns below.
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } release{&constructor};
    const uint32_t kind = RValue_GetKind(&args[0]);
    if (kind == KIND_UNSET) {
        VM_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    // An object is taken as it is. A number must be at least FUNCTION_SCRIPT_BASE and is resolved
    // through the global object; everything else is refused.
    if (kind == KIND_OBJECT) {
        RValue_Copy(&constructor, &args[0]);
    } else if (!IsFunctionIndexKind(kind) || RValue_ToInt32(&args[0]) < FUNCTION_SCRIPT_BASE ||
               !ConstructorFromScriptId(RValue_ToInt32(&args[0]), self, other, &constructor)) {
        VM_ErrorMessage("Trying to construct something that isn't a function");
        return;
    }
    if (!JS_IsCallable(&constructor)) {
        VM_ErrorMessage("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* method = static_cast<CScriptRef*>(constructor.pObj);
    // The method's statics become the prototype before the constructor body runs, so the body can
    // already reach static members through the new struct.
    made->SetPrototype(method->statics);
    if (method->statics) GC_WriteBarrier(made, method->statics);
    GCWriteTargetScope target(made);
    // The method is bound to the new struct, so its former bound value is released first. The
    // barrier then tells the collector about the new reference from method to made.
    RValue_Free(&method->boundValue);
    method->boundValue = RValue_Object(made);
    GC_WriteBarrier(method, made);
    if (method->script && method->script->name) made->className = method->script->name;
    if ((method->flags & OBJECT_FLAG_CONSTRUCTOR) == 0) {
        VM_ErrorMessage("target function for 'new' must be a constructor");
        return;
    }
    // args[0] is the constructor itself and is not passed on: three arguments in all leave two for
    // the call.
    const int count = argc - 1;
    ArgumentPointers pointers(args + 1, count);
    RValue ignored = RValue_Undefined();
    struct ReleaseIgnored {
        RValue* v;
        ~ReleaseIgnored() { RValue_Free(v); }
    } releaseIgnored{&ignored};
    CInstance* instance = reinterpret_cast<CInstance*>(made);
    // The new struct runs as self and the caller's self as other. Whatever the constructor returns
    // is dropped, since result already holds the struct.
    VM_CallMethod(instance, self, &ignored, count, &constructor, pointers.Get());
}

// "@@NewKSLArray@@" (values...): a new array of the values.
BUILTIN(F_NewKSLArray)
{
    // The owner is 0 while the array is created and filled; the guard puts the former value back
    // on leaving, so the calling code keeps its own owner.
    const int64_t savedOwner = g_CurrentArrayOwner;
    struct RestoreOwner {
        int64_t owner;
        ~RestoreOwner() { g_CurrentArrayOwner = owner; }
    } restore{savedOwner};
    g_CurrentArrayOwner = 0;
    RefDynamicArrayOfRValue* array = Array_Create();
    // The old result is released before it is overwritten, and the array is stored there before
    // its items are copied in.
    RValue_Free(result);
    *result = RValue_Undefined();
    result->pArray = array;
    result->kind = KIND_ARRAY;
    // Without arguments the array stays empty. Items are written only once Array_Grow has made
    // room for them.
    if (argc > 0 && Array_Grow(array, argc)) {
        GCWriteTargetScope target(array);
        for (int i = 0; i < argc; ++i) RValue_Assign(&array->items[i], &args[i]);
    }
}

// The cast here and in F_Other needs a CInstance pointer to be usable as a QBObjectBase pointer
// without adjustment.
BUILTIN(F_This)
{
    *result = RValue_Object(reinterpret_cast<QBObjectBase*>(self));
}

BUILTIN(F_Other)
{
    *result = RValue_Object(reinterpret_cast<QBObjectBase*>(other));
}

BUILTIN(F_Global) { *result = RValue_Object(g_GlobalObject); }

// "@@GlobalScope@@": the head of the global scope chain.
BUILTIN(F_GlobalScope) { *result = RValue_Object(Variable_GlobalScopeHead()); }

BUILTIN(F_Null)
{
    *result = RValue_Undefined();
    // Starting from an undefined value sets the other fields; then only the kind changes.
    result->kind = KIND_NULL;
}

// Not the same as "@@Null@@": this is built as an object from a null pointer, not marked
// KIND_NULL.
BUILTIN(F_NullObject) { *result = RValue_Object(nullptr); }

BUILTIN(F_GetInstance)
{
    *result = RValue_Object(reinterpret_cast<QBObjectBase*>(Instance_FirstForTarget(Arg_GetInt32(args, 0))));
}

// "@@NewObject@@" (name, value, ...): an "Object" struct with those members.
BUILTIN(F_NewObject)
{
    JS_NewObject(result);
    QBObjectBase* object = result->pObj;
    // Arguments go in pairs, and a last name without a value is ignored: five arguments make two
    // members.
    for (int i = 0; i + 1 < argc; i += 2) {
        // Names are mostly the code's constant strings, whose ids are kept.
        RefCountedString* record = RValue_GetKind(&args[i]) == KIND_STRING ? args[i].pString : nullptr;
        if (record && record->text)
            Struct_SetValueById(object, Variable_GetSlotForNameRecord(record), &args[i + 1], MEMBER_PLAIN);
        else
            Struct_SetValue(object, Arg_GetString(args, i), &args[i + 1], MEMBER_PLAIN);
    }
}

// "@@NewProperty@@" (setter, getter): an accessor pair.
BUILTIN(F_NewProperty)
{
    const RValue undefined = RValue_Undefined();
    // The setter comes first in the arguments, but Accessor_Create takes the getter first. A
    // missing one is passed as undefined.
    const RValue* setter = argc > 0 ? &args[0] : &undefined;
    const RValue* getter = argc > 1 ? &args[1] : &undefined;
    *result = RValue_Object(Accessor_Create(getter, setter));
}

// "@@typeof@@" (value): "number", "string", "undefined", "function", "object", "boolean" or
// "[[unknown]]".
BUILTIN(F_JSTypeof)
{
    const char* name = "[[unknown]]";
    // Null answers "object", as in JavaScript, and an unset value counts as undefined. Kinds
    // without a case, arrays among them, keep "[[unknown]]".
    switch (RValue_GetKind(&args[0])) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64: name = "number"; break;
    case KIND_STRING: name = "string"; break;
    case KIND_UNDEFINED:
    case KIND_UNSET: name = "undefined"; break;
    case KIND_OBJECT: name = JS_IsCallable(&args[0]) ? "function" : "object"; break;
    case KIND_NULL: name = "object"; break;
    case KIND_BOOL: name = "boolean"; break;
    default: break;
    }
    RValue_SetString(result, name);
}

// "@@new@@" (function, arguments...): construct through a function object.
BUILTIN(F_JSNew)
{
    // A call without arguments counts as undefined, so it ends in the "isn't an object" error and
    // args[0] is not read.
    const uint32_t kind = argc > 0 ? RValue_GetKind(&args[0]) : KIND_UNDEFINED;
    if (kind == KIND_UNSET) {
        VM_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (kind != KIND_OBJECT) {
        VM_ErrorMessage("Trying to construct something which isn't an object");
        return;
    }
    if (!JS_IsCallable(&args[0])) {
        VM_ErrorMessage("Trying to construct something that isn't a function");
        return;
    }
    CScriptRef* function = static_cast<CScriptRef*>(args[0].pObj);
    if (!function->construct) {
        VM_ErrorMessage("Trying to construct something that does not have a constructor");
        return;
    }
    GCWriteTargetScope target(function);
    // The function object itself is passed as self, and construct gets result to fill along with
    // the arguments that follow the function.
    function->construct(result, reinterpret_cast<CInstance*>(function), other, argc - 1, args + 1);
}

BUILTIN(F_JSDelete)
{
    if (argc > 0) {
        RValue_Free(&args[0]);
        // Reset after the free so that the slot no longer refers to the released value.
        args[0] = RValue_Undefined();
    }
    *result = RValue_Undefined();
}

// "@@instanceof@@" (value, function).
BUILTIN(F_JSInstanceof)
{
    // Unset operands are reported as missing references before the kind of the right-hand side is
    // looked at.
    if (argc < 2 || RValue_GetKind(&args[0]) == KIND_UNSET) {
        VM_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (RValue_GetKind(&args[1]) == KIND_UNSET) {
        VM_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    *result = RValue_Bool(false);
    if (RValue_GetKind(&args[1]) != KIND_OBJECT) {
        VM_ErrorMessage("Trying to look for instances of something which isn't an object");
        return;
    }
    QBObjectBase* object = args[1].pObj;
    // A null object on the right answers false without an error.
    if (!object) return;
    if (object->kind != OBJECT_KIND_SCRIPTREF) {
        VM_ErrorMessage("Trying to find instances of something which isn't a function (2)");
        return;
    }
    CScriptRef* function = static_cast<CScriptRef*>(object);
    if (!function->hasInstance) {
        VM_ErrorMessage("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // 1 means an instance and 2 a left side that is not an object; other answers keep the false
    // stored above.
    switch (function->hasInstance(function, &args[0])) {
    case 1: *result = RValue_Bool(true); break;
    case 2: VM_ErrorMessage("Left-hand side of instanceof is not an object"); break;
    default: break;
    }
}

// "@@CopyStatic@@" (function id): the script's statics into self's prototype.
BUILTIN(F_CopyStatic)
{
    const int32_t id = Arg_GetInt32(args, 0);
    // Takes a function id or a bare script index: FUNCTION_SCRIPT_BASE + 7 and 7 name the same
    // script.
    CScript* script = Script_Get(id >= FUNCTION_SCRIPT_BASE ? id - FUNCTION_SCRIPT_BASE : id);
    QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
    if (!script || !object) return;
    QBObjectBase* statics = script->code ? script->code->statics : script->statics;
    QBObjectBase* prototype = object->prototype;
    // The marker slot in the prototype shows that the statics are already in place, so a repeated
    // call copies nothing.
    if (!statics || !prototype || prototype->FindOwnCell(STATICS_INITIALISED_SLOT)) return;
    Struct_CopyStatic(object, prototype, statics);
}

BUILTIN(F_Print)
{
    ValueText text(&args[0]);
    g_ReleaseLog->Output("%s\n", text.c_str());
}

// "$FAIL", "$ERROR", "ERROR" and "testFailed": a runtime error with the argument's text.
BUILTIN(F_Fail)
{
    ValueText text(&args[0]);
    // The text is passed as an argument and not as the format, so a percent sign in it comes out
    // unchanged.
    VM_Error("%s", text.c_str());
}

namespace {
// Rows such as "@@NewKSLArray@@" state 0 arguments although their routines take a varying number;
// those go by argc.
const BuiltinFunctionRow kInternalGroup[] = {
    {"@@NewKSLObject@@", 0, F_NewKSLObject},
    {"@@NewKSLArray@@", 0, F_NewKSLArray},
    {"@@This@@", 0, F_This},
    {"@@Other@@", 0, F_Other},
    {"@@Global@@", 0, F_Global},
    {"@@GlobalScope@@", 0, F_GlobalScope},
    {"@@Null@@", 0, F_Null},
    {"@@NullObject@@", 0, F_NullObject},
    {"@@GetInstance@@", 1, F_GetInstance},
    {"@@NewObject@@", 0, F_NewObject},
    {"@@NewProperty@@", 0, F_NewProperty},
    {"@@typeof@@", 1, F_JSTypeof},
    {"@@new@@", 1, F_JSNew},
    {"@@delete@@", 1, F_JSDelete},
    {"@@instanceof@@", 2, F_JSInstanceof},
    {"@@CopyStatic@@", 1, F_CopyStatic},
    {"$PRINT", 1, F_Print},
    {"$FAIL", 1, F_Fail},
    {"$ERROR", 1, F_Fail},
    {"ERROR", 1, F_Fail},
    {"testFailed", 1, F_Fail},
};

}  // namespace

void VM_RegisterInternalFunctions()
{
    Function_AddTable(kInternalGroup);
    VM_AddTryRows();
    UnhandledException_AddRows();
}
