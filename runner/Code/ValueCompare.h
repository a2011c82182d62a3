#pragma once
// The one three-way comparison of script values.
#include "runner/Code/RValue.h"

// The engine-wide tolerance of value comparisons.
extern double Math_Epsilon;

// 0 equal, -1 a before b, 1 a after b (also for values that differ without an order), -2
// unordered (undefined against a number, bool, int32, int64 or struct). strict is set for
// ordering tests: arrays against scalars and unreadable numeric texts then raise errors.
int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict);
