#pragma once
// The script-style equality and relational comparisons of the struct runtime.
#include "runner/Code/RValue.h"

// Loose equality with conversions; out becomes the number 1 or 0. Answers 0 when done, else
// the comparison failed (a conversion error was raised unless errors are suppressed).
int JS_AbstractEquals(RValue* out, const RValue* left, const RValue* right);

// Strict equality: number, int32, int64 and bool compare by numeric value (NaN never equal),
// undefined and null equal themselves, strings byte for byte, objects by identity.
bool JS_StrictEquals(const RValue* left, const RValue* right);

// left < right after conversion to primitives (the left side first when leftFirst is set).
// out becomes a bool, or undefined when either side is NaN. Answers 0 done, 1 failed.
int JS_LessThan(RValue* out, const RValue* left, const RValue* right, bool leftFirst);

// Same kind up to null: numbers by payload as doubles, strings byte for byte, undefined and
// null always, objects by identity; anything else (bools included) is not the same.
bool JS_SameValue(const RValue* left, const RValue* right);
