#pragma once
// Script-style conversion of a value to a number.
#include "runner/Code/RValue.h"

// out becomes the number the value stands for. A text must hold one number and nothing but
// white space around it, or it gives NaN; hexadecimal "0x" texts that do not fit 32 bits (or
// any of them with keepInt64) give an Int64. Answers 0 when done, 1 when the conversion failed.
// An instance gives its id, any other object the number of its primitive value. Kinds without
// a number (arrays, pointers, ...) leave out unchanged and answer 0.
int JS_ToNumber(RValue* out, const RValue* value, bool keepInt64);
