#pragma once
// The member protocol of structs and function objects: reads along the prototype chain
// through the get-own hooks, stores that respect writability and extensibility, the standard
// define and delete hooks, and accessor pairs of getter and setter functions.
#include <cstdint>

#include "runner/Object/ObjectBase.h"

// Attributes of members a plain store adds.
constexpr uint32_t MEMBER_PLAIN = 7;

// An object value holding an accessor pair (object kind 2).
bool JS_IsAccessorPair(const RValue* value);
// A new accessor pair; either function may be undefined.
QBObjectBase* Accessor_Create(const RValue* getter, const RValue* setter);

// The nearest hooks from the object up its prototype chain; the standard ones when none has.
GetOwnPropertyHook JS_FindGetOwnHook(QBObjectBase* object);
DefineOwnPropertyHook JS_FindDefineHook(QBObjectBase* object);
DeletePropertyHook JS_FindDeleteHook(QBObjectBase* object);

// The first answer that is not unset of the get-own hooks along the chain; unset when none.
// The value is a bitwise view (no reference taken) carrying its attribute flags.
void JS_GetProperty(QBObjectBase* object, RValue* out, const char* name);
// JS_GetProperty, with an accessor pair replaced by its getter's result (undefined without
// getter). out owns what it holds.
void JS_GetValue(QBObjectBase* object, RValue* out, const char* name);
// Stores a member; a refused store raises "NoMessage" when throwOnFail is set.
void JS_PutValue(QBObjectBase* object, const RValue* value, const char* name, bool throwOnFail);

// Standard define hook; value->flags are the new attributes. 1 done, 0 refused, 2 refused
// with throwOnFail set.
int JS_DefineOwnProperty(QBObjectBase* object, const char* name, RValue* value, bool throwOnFail);
// Standard delete hook; out becomes a bool.
void JS_DeleteProperty(QBObjectBase* object, RValue* out, const char* name, bool strict);

// Call the pair's getter (no argument) or setter (the new value) with the object as self and
// other. Nothing happens unless the value holds an accessor pair.
void Accessor_Get(QBObjectBase* object, RValue* out, const RValue* accessor);
void Accessor_Set(QBObjectBase* object, const RValue* value, const RValue* accessor);
