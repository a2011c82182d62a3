#pragma once
// Objects whose numeric member names are element indices: the arguments object of a bytecode
// call (class "Arguments") and script arrays of class "Array". Both keep their elements in the
// flat slots of an elements object held in their slot 1, and their count in "length".
#include <cstdint>

#include "runner/Object/ObjectBase.h"

// Where an element object keeps its elements object.
constexpr int32_t ELEMENTS_SLOT = 1;

// out becomes a new "Arguments" object: "length" = argc, elements max(argc, the function's
// "length") (undefined past argc, the values copied with attributes 7) and, unless noCallee is
// set, "callee" = the function. Members the runtime adds carry attributes 6.
void JS_NewArguments(RValue* out, const RValue* function, int argc, const RValue* values, bool noCallee);

// The get-own hook of arguments objects: an index below the element count answers that element
// (bitwise, as JS_GetOwnProperty answers); any other name is an ordinary member.
void JS_ArgumentsGetOwnProperty(QBObjectBase* object, RValue* out, const char* name);

// Whether the object is of class "Array" or "Arguments".
bool JS_HasElements(const QBObjectBase* object);

// Replaces an existing member of an "Array" or "Arguments" object, index names as elements;
// other names go to the define hook chain with the value's attributes.
void JS_StoreElement(QBObjectBase* object, const char* name, RValue* value, bool throwOnFail);

// Deletes an index name of an "Array" or "Arguments" object: false when the name is no index.
// Otherwise out becomes true when the index lies inside the elements (which then holds
// undefined) and false when it lies outside.
bool JS_DeleteElement(QBObjectBase* object, RValue* out, const char* name);

// The interpreter's read of object[key]: for an "Array", an undefined key or an index at or past
// its length gives undefined and an index below it the element; any other key names a member
// (JS_GetValue of the key's text). Answers 0, or the failed conversion's answer.
int JS_GetByKey(QBObjectBase* object, RValue* out, const RValue* key);
