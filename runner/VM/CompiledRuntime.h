#pragma once
// The entry points that compiled scripts call: built-ins by index, method values, statics,
// prototypes and class names of constructed structs, and reads of another target's variable.
// Calls of method objects are Method_Invoke (MethodCall.h); `with` blocks are in With.h.
#include <cstdint>

#include "runner/Object/ScriptRef.h"

// Calls the callee with the argument pointers; the result's old contents are released. A number
// names a built-in or a script and is called as the method `method` would make of it. Raises
// "attempting to call invalid function with script index %d" for a number that names nothing
// and "argument is not a method, unable to call" for any other value.
void VM_CallMethod(CInstance* self, CInstance* other, RValue* result, int argc, const RValue* callee, RValue** args);

// The name a method value goes by in its statics' "toString": a script's name without its code
// prefix, or the built-in's registered name; null for none (Statics_SetMethodNameHook).
const char* VM_MethodName(const QBObjectBase* method);

// Copies the pointed-to arguments into a contiguous array, makes the result undefined and
// calls built-in #index with the built-in's name current. The index is trusted: it comes from
// a slot the loader resolved. What the built-in takes from the argument scratch area is given
// back when it returns. Answers result.
RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index, RValue** args);
// The same with the arguments already side by side, as the game layer lays them out; the
// built-in borrows them. The result holds nothing to release (a fresh value).
RValue* VM_CallBuiltinValues(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index, RValue* args);

// out becomes a new method object over the compiled routine, bound to the object when one is
// given. A routine of a script shares that script's statics and is a constructor when the
// script is one.
void VM_MakeMethod(RValue* out, ScriptRoutine routine, QBObjectBase* bound);

// The statics struct of a function id (100000 + script index, else a code entry's index +
// 100000), made on first use; null for ids below 100000 and unknown ids.
QBObjectBase* VM_GetStatics(int32_t id);

QBObjectBase* Struct_GetPrototype(QBObjectBase* object);
// No write barrier: the prototype is a statics struct, alive for the whole run.
QBObjectBase* Struct_SetPrototype(QBObjectBase* object, QBObjectBase* prototype);
// Once per object: a name set before (by a more derived constructor) stays.
void Struct_SetClassName(QBObjectBase* object, const char* name);
// Constructor inheritance: the parent statics' members (except the initialised marker) are
// copied into the child statics, which becomes self's prototype.
void Struct_CopyStatic(QBObjectBase* self, QBObjectBase* childStatics, QBObjectBase* parentStatics);

// The slot of a statics struct that marks its static initialisers as run; never copied.
constexpr int32_t STATICS_INITIALISED_SLOT = 99999;

// Reads variable id of the first instance a target names (-3, an object index or an instance
// id) into out; raises the runtime error that says why when it cannot.
void Variable_GetFromTargetOrError(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
