#include "runner/Code/Statics.h"

#include <cstring>
#include <string>

#include "runner/Code/Code_Main.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/ObjectContainer.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Script/Script_Main.h"

namespace {
constexpr char kScriptPrefix[] = "ksl_Script_";

const char* WithoutPrefix(const char* name)
{
    if (name && std::strncmp(name, kScriptPrefix, sizeof(kScriptPrefix) - 1) == 0)
        return name + sizeof(kScriptPrefix) - 1;
    return name;
}

const char* BuiltinName(BuiltinRoutine routine)
{
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (int32_t i = Function_Count() - 1; i >= 0; --i)
        if (entries[i].routine == routine) return entries[i].Name();
    return nullptr;
}

const char* MethodName(const QBObjectBase* object)
{
    if (!object || object->kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    const CScriptRef* method = static_cast<const CScriptRef*>(object);
    if (method->script) return WithoutPrefix(method->script->name);
    if (method->compiledRoutine) {
        const CScript* script = Script_FindByCompiledRoutine(method->compiledRoutine);
        return script ? WithoutPrefix(script->name) : nullptr;
    }
    if (method->builtinRoutine) return BuiltinName(method->builtinRoutine);
    return nullptr;
}
}  // namespace

// The "toString" of method values: "function", then a blank and the function's name when it
// has one (a script's name without its code prefix, or the built-in's registered name).
BUILTIN(Method_ToString)
{
    std::string text = "function";
    const char* name = MethodName(reinterpret_cast<QBObjectBase*>(self));
    if (name && *name) text.append(" ").append(name);
    RValue_SetString(result, text.c_str());
}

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
        code->statics->className = code->name;
    }
    return code->statics;
}
