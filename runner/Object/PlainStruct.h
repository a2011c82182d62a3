#pragma once
// Plain script structs: making one, turning an object into one, and the standard hook that
// reads an own member by name.
#include <cstdint>

#include "runner/Object/ObjectBase.h"

// Slot count of structs, method values and instances; set when the data file loads.
extern uint32_t g_DefaultObjectSlotCount;
// The prototype of plain structs, "[[Object]]"; made on first use.
extern QBObjectBase* g_ObjectPrototype;
// Makes it when there is none yet: a struct whose only member is "toString" (the own-member
// text), kept alive by the object container.
QBObjectBase* Object_SharedPrototype();
// Drops the cached pointer once the objects it may point at are gone (shutdown, test fixtures).
void Object_ForgetPrototype();

// out becomes an object value holding a new empty struct, which is also the answer.
QBObjectBase* VM_NewStruct(RValue* out);
// Makes the object that the value holds a plain struct: class "Object", extensible, the
// get-own hook and the plain structs' prototype.
void Object_InitPlain(RValue* objectValue);
// out becomes a bitwise copy (no reference taken) of the own member, with its attribute
// flags, or unset.
void JS_GetOwnProperty(QBObjectBase* object, RValue* out, const char* name);
