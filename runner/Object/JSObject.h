#pragma once
// Objects that the struct runtime builds itself: plain "Object" structs and function objects
// over native routines.
#include <cstdint>

#include "runner/Object/ScriptRef.h"

// The prototype of function objects (the shared method prototype); null until the script
// resources make it.
extern QBObjectBase* g_FunctionPrototype;
// Shutdown, after GC_Reset freed the collector's table: the prototype went with it, and the next
// game (a restarted one, or another in the same process) makes a new one.
void JS_ForgetFunctionPrototype();

// out becomes a new struct of class "Object" with the plain structs' prototype and the
// standard member hooks.
void JS_NewObject(RValue* out);

// out becomes a new error struct of class "Error" over the error prototype (may be null):
// "message" the first argument as text ("" without one), "name" and an empty "callstack";
// its slot 0 holds an "Object" whose "constructor" is the error.
void JS_MakeError(const char* name, QBObjectBase* errorPrototype, RValue* out, int argc, RValue* args);

// A new function object (class "Function") over the routine, with a "length" member of the
// declared argument count, the standard has-instance routine and, when constructable,
// a construct routine that makes a plain object (JS_NewObject).
CScriptRef* JS_NewNativeFunction(BuiltinRoutine routine, int32_t length, bool constructable);

// The standard has-instance routine: walks the value's prototype chain looking for the
// function's prototype member (its slot 0).
int JS_HasInstance(CScriptRef* function, const RValue* value);

// An object value holding a method object.
bool JS_IsCallable(const RValue* value);
