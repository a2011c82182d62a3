#pragma once
// The "Math.." group of built-ins: maths, arrays, strings, types and conversions, method values
// and weak references, registered together in one fixed order; and the fast paths that
// compiled code calls without an argument array.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Code/ValueCompare.h"

class CInstance;

// Registers the whole group. Its order fixes the indices compiled code is bound to.
void InitMathFunctions();

// Fast paths for compiled code; each answers what the built-in of the same meaning answers.
double Direct_Abs(double x);
double Direct_Sign(double x);
double Direct_DegToRad(double x);
double Direct_Random(double x);
double Direct_RandomRange(double a, double b);
double Direct_IRandom(int64_t n);
double Direct_IRandomRange(int64_t a, int64_t b);
double Direct_LengthdirX(float length, float direction);
double Direct_LengthdirY(float length, float direction);
RValue* Direct_Min(RValue* result, int count, RValue** args);
RValue* Direct_Max(RValue* result, int count, RValue** args);
RValue* Direct_ArrayGet(RValue* result, RValue* array, int index, bool asReference);
void Direct_ArraySet(RValue* array, int index, RValue* value);

// 0 .. |m| - 1 with the sign of m, from a 63-bit draw of two generator outputs.
int64_t Random_Int64(int64_t m);

