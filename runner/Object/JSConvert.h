#pragma once
// Script-style conversions of values: to a primitive, to text, to a boolean and to 32-bit
// integers. Answers: 0 done, 1 failed, 2 an exception raised by a called function passes on.
#include <cstdint>

#include "runner/Code/RValue.h"

class QBObjectBase;

// Hints of JS_ToPrimitive: 1 asks for text; 0, 7 and 10 for a number; any other asks for text
// of a "Date" and for a number of anything else.
constexpr int PRIMITIVE_HINT_NUMBER = 0;
constexpr int PRIMITIVE_HINT_STRING = 1;

// Number, string, undefined, int32, int64, null and bool.
bool JS_IsPrimitive(const RValue* value);

// Primitives are copied unchanged; an object runs its "valueOf"/"toString" in the order the
// hint asks. Other kinds raise "unhandled type for F_JS_ToPrimitive (%d)".
int JS_ToPrimitive(RValue* out, const RValue* value, int hint);

// Numbers as their shortest round-trip text ("NaN", "Infinity", "-Infinity", "0"), strings by
// reference, "undefined", "null", "true"/"false", objects through their primitive, other kinds
// "[[unknown]]".
int JS_ToString(RValue* out, const RValue* value);

// Other kinds raise "unhandled type (%d) for JS_ToBoolean" and answer false.
bool JS_ToBoolean(const RValue* value);

// out becomes a number holding the value wrapped into the signed (or unsigned) 32-bit range.
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);

// The default value of an object for a hint: 0 done, 1 nothing primitive came out.
int JS_DefaultValue(RValue* out, QBObjectBase* object, int hint);
