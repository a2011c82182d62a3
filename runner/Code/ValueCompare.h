#pragma once
// The one three-way comparison of script values.
#include <cmath>

#include "runner/Code/RValue.h"

// The engine-wide tolerance of value comparisons.
extern double Math_Epsilon;

// 0 equal, -1 a before b, 1 a after b (also for values that differ without an order), -2
// unordered (undefined against a number, bool, int32, int64 or struct). strict is set for
// ordering tests: arrays against scalars and unreadable numeric texts then raise errors.
int RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict);

// Two reals (numbers or bools) as RValue_Compare orders them: within epsilon is equal, and two
// infinities count as equal even when their difference is NaN. Inline for compiled code.
inline int RValue_CompareReals(double a, double b, double epsilon)
{
    double d = a - b;
    if (std::isnan(d)) d = std::isinf(a) && std::isinf(b) ? 0.0 : 2.0 * epsilon;
    return epsilon >= std::fabs(d) ? 0 : d < 0 ? -1 : 1;
}
