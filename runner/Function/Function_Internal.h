#pragma once
// The internal built-ins that compiled code and bytecode call under reserved names: object
// construction, array and struct literals, typeof, instanceof, the exception hooks and the
// test-suite helpers.
#include "runner/Code/RValue.h"

class CInstance;

// Registers the group in its fixed order.
void VM_RegisterInternalFunctions();

#define INTERNAL_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// "@@NewKSLObject@@" (constructor, arguments...): a new struct built by a script constructor.
INTERNAL_BUILTIN(F_NewKSLObject);
// "@@NewKSLArray@@" (values...): a new array of the values.
INTERNAL_BUILTIN(F_NewKSLArray);
INTERNAL_BUILTIN(F_This);
INTERNAL_BUILTIN(F_Other);
INTERNAL_BUILTIN(F_Global);
// "@@GlobalScope@@": the head of the global scope chain.
INTERNAL_BUILTIN(F_GlobalScope);
INTERNAL_BUILTIN(F_Null);
INTERNAL_BUILTIN(F_NullObject);
INTERNAL_BUILTIN(F_GetInstance);
// "@@NewObject@@" (name, value, ...): an "Object" struct with those members.
INTERNAL_BUILTIN(F_NewObject);
// "@@NewProperty@@" (setter, getter): an accessor pair.
INTERNAL_BUILTIN(F_NewProperty);
// "@@typeof@@" (value): "number", "string", "undefined", "function", "object", "boolean" or
// "[[unknown]]".
INTERNAL_BUILTIN(F_JSTypeof);
// "@@new@@" (function, arguments...): construct through a function object.
INTERNAL_BUILTIN(F_JSNew);
INTERNAL_BUILTIN(F_JSDelete);
// "@@instanceof@@" (value, function).
INTERNAL_BUILTIN(F_JSInstanceof);
// "@@CopyStatic@@" (function id): the script's statics into self's prototype.
INTERNAL_BUILTIN(F_CopyStatic);
INTERNAL_BUILTIN(F_Print);
// "$FAIL", "$ERROR", "ERROR" and "testFailed": a runtime error with the argument's text.
INTERNAL_BUILTIN(F_Fail);

// Throws a new "Error" struct named "ReferenceError" with the message. Compiled code catches it
// like any thrown value.
void VM_ThrowReferenceError(const char* message);
