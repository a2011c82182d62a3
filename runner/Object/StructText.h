#pragma once
// The text of objects: calling an object's "toString", and the struct text that the shared
// prototypes of engine classes answer as their "toString".
#include "runner/Object/ObjectBase.h"

// Calls the object's "toString" (an own member, else the prototype's) when it is a method with
// a native or compiled routine, with the object (or the method's bound self) as self; out gets
// the result. False when there was nothing to call.
bool Object_CallToString(QBObjectBase* object, RValue* out);

// Native routine: "{ name : value, ... }" over the object's set members and then those of each
// prototype along its chain, all joined by one ", ". A struct already being printed further
// out shows as "Warning: recursive struct found" in double quotes.
void EngineClass_ToString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Native routine: the same text over the object's own members only; the "toString" of plain
// structs, whose shared prototype holds nothing else.
void Struct_ToString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
