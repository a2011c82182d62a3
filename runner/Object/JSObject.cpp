/*
 * Builds plain structs, errors and native function objects, and tells whether a value is callable
 * or an instance of a function. Functions and errors get their prototype while being made,
 * followed by a write barrier call when there is one, so a function made while g_FunctionPrototype
 * is null starts without a prototype. Slot 0 matters twice: an error gets its constructor holder
 * there, and the instance test reads a function's prototype object from it.
 */
#include "runner/Object/JSObject.h"

#include "runner/Code/GC.h"
#include "runner/Code/ScriptError.h"
#include "runner/Object/JSConvert.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"

QBObjectBase* g_FunctionPrototype = nullptr;

void JS_ForgetFunctionPrototype() { g_FunctionPrototype = nullptr; }

namespace {
constexpr int kMaxChain = 100000;
}  // namespace

void JS_NewObject(RValue* out)
{
    VM_NewStruct(out);
    Object_InitPlain(out);
    out->pObj->defineOwnProperty = JS_DefineOwnProperty;
    out->pObj->deleteProperty = JS_DeleteProperty;
}

// The construct routine of native function objects: the arguments are not used.
static void ConstructObject(RValue* out, CInstance*, CInstance*, int, RValue*) { JS_NewObject(out); }

void JS_MakeError(const char* name, QBObjectBase* errorPrototype, RValue* out, int argc, RValue* args)
{
    JS_NewObject(out);
    QBObjectBase* error = out->pObj;
    error->className = "Error";
    error->SetPrototype(errorPrototype);
    if (errorPrototype) GC_WriteBarrier(error, errorPrototype);
    RValue message = RValue_Undefined();
    // No arguments, a null list and a failed conversion all give an empty message, so a bad
    // argument does not stop the error from being made.
    if (argc < 1 || !args || JS_ToString(&message, &args[0]) != 0) RValue_SetString(&message, "");
    Struct_SetValue(error, "message", &message, MEMBER_PLAIN);
    RValue_Free(&message);
    Struct_SetString(error, "name", name ? name : "", MEMBER_PLAIN);
    Struct_SetString(error, "callstack", VM_GetCallstackText(), MEMBER_PLAIN);
    RValue prototypeHolder = RValue_Undefined();
    JS_NewObject(&prototypeHolder);
    Struct_SetObject(prototypeHolder.pObj, "constructor", error, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    GCWriteTargetScope target(error);
    RValue_Assign(error->GetSlot(0), &prototypeHolder);
}

CScriptRef* JS_NewNativeFunction(BuiltinRoutine routine, int32_t length, bool constructable)
{
    // The slots start unset, so JS_HasInstance answers 2 for this function until an object is put
    // in slot 0.
    CScriptRef* function = new CScriptRef(g_DefaultObjectSlotCount, KIND_UNSET);
    function->className = "Function";
    function->flags |= OBJECT_FLAG_EXTENSIBLE;
    function->getOwnProperty = JS_GetOwnProperty;
    function->SetPrototype(g_FunctionPrototype);
    if (g_FunctionPrototype) GC_WriteBarrier(function, g_FunctionPrototype);
    function->builtinRoutine = routine;
    function->hasInstance = JS_HasInstance;
    if (constructable) function->construct = ConstructObject;
    Struct_SetReal(function, "length", length, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    return function;
}

// Answers 1 for found, 0 for not found and 2 when the function has no prototype object. A value
// that is no object gives 0 before the function is looked at.
int JS_HasInstance(CScriptRef* function, const RValue* value)
{
    if (RValue_GetKind(value) != KIND_OBJECT) return 0;
    const RValue* prototypeMember = function->FindOwnCell(0);
    if (!prototypeMember || RValue_GetKind(prototypeMember) != KIND_OBJECT) return 2;
    // Prototypes can be set freely, so a chain may loop; the walk gives up after a bound.
    int steps = 0;
    // The walk starts at the value's prototype, so the prototype object does not count as an
    // instance merely by being that object.
    for (QBObjectBase* o = value->pObj ? value->pObj->prototype : nullptr; o && steps < kMaxChain; o = o->prototype) {
        if (o == prototypeMember->pObj) return 1;
        ++steps;
    }
    return 0;
}

bool JS_IsCallable(const RValue* value)
{
    // The kind test is what allows a caller to cast pObj to CScriptRef.
    return RValue_GetKind(value) == KIND_OBJECT && value->pObj && value->pObj->kind == OBJECT_KIND_SCRIPTREF;
}
