#pragma once
// The text of objects: calling an object's "toString", and the struct text that the shared
// prototypes of engine classes answer as their "toString".
#include "runner/Object/ObjectBase.h"
#include "runner/Object/ScriptRef.h"

// Calls the object's "toString" (an own member, else the prototype's) when it is a method with
// a native or compiled routine, with the object (or the method's bound self) as self; out gets
// the result. False when there was nothing to call.
bool Object_CallToString(QBObjectBase* object, RValue* out);

// The struct text: "{ name : value, ... }" over the object's set members and, with wholeChain,
// then those of each prototype along its chain, all joined by one ", ". A struct already being
// printed further out shows as "Warning: recursive struct found" in double quotes.
void StructText_Of(QBObjectBase* object, bool wholeChain, RValue* result);
// The native "toString" routine that answers that text for its self: over the whole chain for
// the shared prototypes of engine classes, over own members only for plain structs (whose
// shared prototype holds nothing else).
BuiltinRoutine StructText_ToStringRoutine(bool wholeChain);
