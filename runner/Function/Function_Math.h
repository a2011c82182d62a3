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

#define MATH_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// Type tests, conversions, methods and weak references.
MATH_BUILTIN(F_IsBool);
MATH_BUILTIN(F_IsReal);
MATH_BUILTIN(F_IsNumeric);
MATH_BUILTIN(F_IsString);
MATH_BUILTIN(F_IsArray);
MATH_BUILTIN(F_IsUndefined);
MATH_BUILTIN(F_IsInt32);
MATH_BUILTIN(F_IsInt64);
MATH_BUILTIN(F_IsPtr);
MATH_BUILTIN(F_IsVec3);
MATH_BUILTIN(F_IsVec4);
MATH_BUILTIN(F_IsMatrix);
MATH_BUILTIN(F_IsStruct);
MATH_BUILTIN(F_QbAsm);
MATH_BUILTIN(F_Method);
MATH_BUILTIN(F_MethodGetIndex);
MATH_BUILTIN(F_MethodGetSelf);
MATH_BUILTIN(F_IsMethod);
MATH_BUILTIN(F_IsNaN);
MATH_BUILTIN(F_IsInfinity);
MATH_BUILTIN(F_Typeof);
MATH_BUILTIN(F_Instanceof);
MATH_BUILTIN(F_Real);
MATH_BUILTIN(F_Bool);
MATH_BUILTIN(F_String);
MATH_BUILTIN(F_Int64);
MATH_BUILTIN(F_Ptr);
MATH_BUILTIN(F_WeakRefCreate);
MATH_BUILTIN(F_WeakRefAlive);
MATH_BUILTIN(F_WeakRefAnyAlive);

// Arrays.
MATH_BUILTIN(F_ArrayLength);
MATH_BUILTIN(F_ArrayLength2D);
MATH_BUILTIN(F_ArrayHeight2D);
MATH_BUILTIN(F_ArrayGet);
MATH_BUILTIN(F_ArraySet);
MATH_BUILTIN(F_ArraySetPre);
MATH_BUILTIN(F_ArraySetPost);
MATH_BUILTIN(F_ArrayGet2D);
MATH_BUILTIN(F_ArraySet2D);
MATH_BUILTIN(F_ArraySet2DPre);
MATH_BUILTIN(F_ArraySet2DPost);
MATH_BUILTIN(F_ArrayEquals);
MATH_BUILTIN(F_ArrayCreate);
MATH_BUILTIN(F_ArrayCopy);
MATH_BUILTIN(F_ArrayResize);
MATH_BUILTIN(F_ArrayPush);
MATH_BUILTIN(F_ArrayPop);
MATH_BUILTIN(F_ArrayInsert);
MATH_BUILTIN(F_ArrayDelete);
MATH_BUILTIN(F_ArraySort);
MATH_BUILTIN(F_ArraySetOwner);

// Numbers.
MATH_BUILTIN(F_Random);
MATH_BUILTIN(F_RandomRange);
MATH_BUILTIN(F_IRandom);
MATH_BUILTIN(F_IRandomRange);
MATH_BUILTIN(F_RandomSetSeed);
MATH_BUILTIN(F_RandomGetSeed);
MATH_BUILTIN(F_Randomize);
MATH_BUILTIN(F_Abs);
MATH_BUILTIN(F_Round);
MATH_BUILTIN(F_Floor);
MATH_BUILTIN(F_Ceil);
MATH_BUILTIN(F_Sign);
MATH_BUILTIN(F_Frac);
MATH_BUILTIN(F_Sqrt);
MATH_BUILTIN(F_Sqr);
MATH_BUILTIN(F_Exp);
MATH_BUILTIN(F_Ln);
MATH_BUILTIN(F_Log2);
MATH_BUILTIN(F_Log10);
MATH_BUILTIN(F_Sin);
MATH_BUILTIN(F_Cos);
MATH_BUILTIN(F_Tan);
MATH_BUILTIN(F_Arcsin);
MATH_BUILTIN(F_Arccos);
MATH_BUILTIN(F_Arctan);
MATH_BUILTIN(F_Arctan2);
MATH_BUILTIN(F_DSin);
MATH_BUILTIN(F_DCos);
MATH_BUILTIN(F_DTan);
MATH_BUILTIN(F_DArcsin);
MATH_BUILTIN(F_DArccos);
MATH_BUILTIN(F_DArctan);
MATH_BUILTIN(F_DArctan2);
MATH_BUILTIN(F_DegToRad);
MATH_BUILTIN(F_RadToDeg);
MATH_BUILTIN(F_Power);
MATH_BUILTIN(F_Logn);
MATH_BUILTIN(F_Min);
MATH_BUILTIN(F_Max);
MATH_BUILTIN(F_Mean);
MATH_BUILTIN(F_Median);
MATH_BUILTIN(F_Choose);
MATH_BUILTIN(F_Clamp);
MATH_BUILTIN(F_Lerp);
MATH_BUILTIN(F_PointDistance);
MATH_BUILTIN(F_PointDirection);
MATH_BUILTIN(F_LengthdirX);
MATH_BUILTIN(F_LengthdirY);
MATH_BUILTIN(F_PointDistance3D);
MATH_BUILTIN(F_DotProduct);
MATH_BUILTIN(F_DotProductNormalised);
MATH_BUILTIN(F_DotProduct3D);
MATH_BUILTIN(F_DotProduct3DNormalised);
MATH_BUILTIN(F_MathSetEpsilon);
MATH_BUILTIN(F_MathGetEpsilon);
MATH_BUILTIN(F_AngleDifference);

// Strings.
MATH_BUILTIN(F_StringFormat);
MATH_BUILTIN(F_Chr);
MATH_BUILTIN(F_AnsiChar);
MATH_BUILTIN(F_Ord);
MATH_BUILTIN(F_StringLength);
MATH_BUILTIN(F_StringPos);
MATH_BUILTIN(F_StringPosExt);
MATH_BUILTIN(F_StringLastPos);
MATH_BUILTIN(F_StringLastPosExt);
MATH_BUILTIN(F_StringCopy);
MATH_BUILTIN(F_StringCharAt);
MATH_BUILTIN(F_StringOrdAt);
MATH_BUILTIN(F_StringByteLength);
MATH_BUILTIN(F_StringByteAt);
MATH_BUILTIN(F_StringSetByteAt);
MATH_BUILTIN(F_StringDelete);
MATH_BUILTIN(F_StringInsert);
MATH_BUILTIN(F_StringLower);
MATH_BUILTIN(F_StringUpper);
MATH_BUILTIN(F_StringRepeat);
MATH_BUILTIN(F_StringLetters);
MATH_BUILTIN(F_StringDigits);
MATH_BUILTIN(F_StringLettersDigits);
MATH_BUILTIN(F_StringReplace);
MATH_BUILTIN(F_StringReplaceAll);
MATH_BUILTIN(F_StringCount);
MATH_BUILTIN(F_StringHashToNewline);

#undef MATH_BUILTIN

// The function id of a method value as method_get_index finds it; -1 when it names nothing.
int32_t Method_GetFunctionIndex(const RValue* method);
