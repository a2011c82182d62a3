/*
 * Connects the JSON built-ins to the codec in two pairs. Encoding and decoding work with map
 * indices in the data-structure tables, while stringify and parse work on script values directly.
 * The routines check the arguments and turn the codec's outcomes into results or script errors.
 */
#include "runner/Function/Function_Json.h"

#include <cstdio>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"

BUILTIN(F_JsonEncode)
{
    int32_t index = Arg_GetInt32(args, 0);
    // Held across both the lookup and the encoding, so code that takes the same lock cannot remove
    // the map in between.
    ScopedLock lock(DsMutex());
    if (!g_DsMaps.Get(index)) {
        RValue_SetString(result, "");
        return;
    }
    JSON_EncodeMapText(index, result);
}

BUILTIN(F_JsonDecode)
{
    int32_t index = -1;
    bool tooDeep = false;
    uint32_t k = RValue_GetKind(&args[0]);
    if (k == KIND_STRING) {
        index = JSON_DecodeText(RValue_StringText(&args[0]), &tooDeep);
    } else {
        char text[512];
        // A value that is not a string is decoded from its number as text, so 5 becomes "5.00".
        // The buffer holds even the largest double in this format.
        snprintf(text, sizeof text, "%.2f", Arg_GetReal(args, 0));
        index = JSON_DecodeText(text, &tooDeep);
    }
    // Kept as text it would lose the structure without a word; it is said instead.
    if (tooDeep) VM_Error("%s", kJsonTooDeepMessage);
    RValue_Free(result);
    RValue_SetReal(result, index);
}

BUILTIN(F_JsonStringify)
{
    if (argc < 1) {
        VM_Error("json_stringify expects a parameter");
        return;
    }
    JSON_StringifyValue(&args[0], result);
}

BUILTIN(F_JsonParse)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        VM_Error("json_parse : expects a string argument");
        return;
    }
    const char* text = RValue_StringText(&args[0]);
    // Empty text gives undefined and raises no error, unlike malformed text.
    if (!text || !*text) {
        RValue_Free(result);
        *result = RValue_Undefined();
        return;
    }
    switch (JSON_ParseValue(text, result)) {
    case JsonSyntax::Valid: break;
    case JsonSyntax::Invalid: VM_Error("JSON parse error"); break;
    case JsonSyntax::TooDeep: VM_Error("%s", kJsonTooDeepMessage); break;
    }
}

static const BuiltinFunctionRow kJsonRows[] = {
    {"json_encode", 1, F_JsonEncode},
    {"json_decode", 1, F_JsonDecode},
    {"json_stringify", 1, F_JsonStringify},
    {"json_parse", 1, F_JsonParse},
};

void Json_RegisterBuiltins() { Function_AddTable(kJsonRows); }
