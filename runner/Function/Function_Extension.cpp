/*
 * Checks script calls to native libraries and forwards them through hooks, and looks up extension
 * options in an ini file. Both the hooks and the ini are handed in by setters, and until then the
 * native calls have nowhere to go and option lookups raise an error. A script first defines a
 * function to get an id, then passes that id to each call.
 */
#include "runner/Function/Function_Extension.h"

#include <cstring>

#include "runner/Base/IniFile.h"
#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"

namespace {
NativeCallHooks s_native;
// Only the pointer is kept, so the ini must outlive every lookup.
const IniFile* s_optionsIni = nullptr;
}  // namespace

void Extension_SetNativeCalls(const NativeCallHooks& hooks) { s_native = hooks; }

void Extension_SetOptionsIni(const IniFile* ini) { s_optionsIni = ini; }

BUILTIN(F_ExternalDefine)
{
    // Set first, so each early return below answers -1.
    RValue_SetReal(result, -1);
    // Five fixed arguments come before the parameter types, and the fifth gives their number: for
    // two parameters args[4] is 2 and argc must be 7. Testing argc first keeps args[4] readable.
    if (argc < 5 || argc != Arg_GetInt32(args, 4) + 5) {
        VM_Error("Wrong number of arguments to external_define()");
        return;
    }
    const int32_t count = argc - 5;
    // Also keeps the loop inside the isString array.
    if (count > EXTERNAL_MAX_ARGUMENTS) {
        VM_Error("DLL functions can have at most 16 arguments");
        return;
    }
    bool isString[EXTERNAL_MAX_ARGUMENTS] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = Arg_GetInt32(args, 5 + i);
        // Past four parameters every type must be 0, so five parameters with a single string are
        // refused.
        if (count > 4 && type != 0) {
            VM_Error("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        isString[i] = type == 1;
    }
    const char* library = Arg_GetString(args, 0);
    const char* function = Arg_GetString(args, 1);
    const int32_t callType = Arg_GetInt32(args, 2);
    const bool resultIsString = Arg_GetInt32(args, 3) == 1;
    // A missing hook gives the same -1 as a failed definition, and so the same error.
    const int32_t id =
        s_native.define ? s_native.define(library, function, callType, count, isString, resultIsString) : -1;
    if (id == -1) {
        VM_Error("Error defining an external function.");
        return;
    }
    RValue_SetReal(result, id);
}

BUILTIN(F_ExternalCall)
{
    if (argc < 1) return;
    const int32_t id = Arg_GetInt32(args, 0);
    // Catches the -1 of a failed define, so it does not reach the hook.
    if (id < 0) {
        RValue_SetReal(result, -1);
        return;
    }
    // The id is skipped, so the hook sees only the function's own arguments.
    if (s_native.call) s_native.call(self, other, id, argc - 1, args + 1, result);
}

BUILTIN(F_ExternalFree)
{
    const char* library = Arg_GetString(args, 0);
    if (s_native.free) s_native.free(library);
}

BUILTIN(F_ExtensionGetString)
{
    if (argc != 2) {
        VM_Error("extension_get_string() - should be passed two parameters");
        return;
    }
    const char* extension = Arg_GetString(args, 0);
    const char* option = Arg_GetString(args, 1);
    if (!s_optionsIni || !extension || !s_optionsIni->FindSection(extension)) {
        VM_Error("extension_get_string() - Extension not found, extension name not listed with options");
        return;
    }
    const IniKey* key = option ? s_optionsIni->FindKey(extension, option) : nullptr;
    const char* value = key ? key->value.c_str() : "<none>";
    if (std::strcmp(value, "<none>") == 0) {
        VM_Error("extension_get_string() - Option name not found, option name not listed with options");
        return;
    }
    RValue_SetString(result, value);
}

// These rows carry the ExternalCalls condition, which the option row does not.
static const BuiltinFunctionRow kExternalRows[] = {
    {"external_define", -1, F_ExternalDefine, BuiltinWhen::ExternalCalls},
    {"external_call", -1, F_ExternalCall, BuiltinWhen::ExternalCalls},
    {"external_free", 1, F_ExternalFree, BuiltinWhen::ExternalCalls},
};

static const BuiltinFunctionRow kExtensionOptionRows[] = {
    {"extension_get_string", 2, F_ExtensionGetString},
};

void Extension_AddExternalRows() { Function_AddTable(kExternalRows); }

void Extension_AddOptionRows() { Function_AddTable(kExtensionOptionRows); }
