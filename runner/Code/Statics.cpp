/*
 * Makes the structs that hold static variables and gives them a "toString" for method values.
 * Statics_OfCode makes a code's struct on first request, stores it on the code and answers the
 * same one from then on. The printed name comes through a replaceable hook, which starts as a
 * placeholder that raises an error.
 */
#include "runner/Code/Statics.h"

#include <string>

#include "runner/Code/Code_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"

namespace {
const char* MethodNamePlaceholder(const QBObjectBase*)
{
    VM_Error("not implemented: %s", "method name");
    // Reached only while errors are suppressed; "toString" then gives just "function".
    return nullptr;
}

StaticsMethodName s_methodName = MethodNamePlaceholder;
}  // namespace

// The "toString" of method values: "function", then a blank and the function's name when it
// has one.
static void Method_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*)
{
    std::string text = "function";
    // The self of this call is the method object, not an instance, hence the cast.
    const char* name = s_methodName(reinterpret_cast<QBObjectBase*>(self));
    if (name && *name) text.append(" ").append(name);
    RValue_SetString(result, text.c_str());
}

void Statics_SetMethodNameHook(StaticsMethodName name) { s_methodName = name ? name : MethodNamePlaceholder; }

QBObjectBase* Statics_Create()
{
    RValue value = RValue_Undefined();
    QBObjectBase* statics = VM_NewStruct(&value);
    statics->flags |= OBJECT_FLAG_EXTENSIBLE;
    statics->prototype = nullptr;
    statics->className = "[[Method]]";
    statics->getOwnProperty = JS_GetOwnProperty;
    Struct_SetObject(statics, "toString", JS_NewNativeFunction(Method_ToString, 0, false),
                     MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    ObjectContainer_Add(statics);
    return statics;
}

QBObjectBase* Statics_OfCode(CCode* code)
{
    if (!code) return nullptr;
    if (!code->statics) {
        code->statics = Statics_Create();
        // Replaces the general "[[Method]]" class name.
        code->statics->className = code->name;
    }
    return code->statics;
}
