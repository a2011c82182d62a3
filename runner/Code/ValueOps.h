#pragma once
// The arithmetic operators of compiled scripts on values. Compound forms change the left value
// in place; the left value keeps what it held when a step fails.
#include <cstdint>

#include "runner/Code/RValue.h"

void RValue_AddAssign(RValue* left, const RValue* right);
void RValue_SubAssign(RValue* left, const RValue* right);
void RValue_MulAssign(RValue* left, const RValue* right);
void RValue_DivAssign(RValue* left, const RValue* right);
void RValue_ModAssign(RValue* left, const RValue* right);

void RValue_AddAssignInt(RValue* left, int32_t n);
void RValue_AddAssignInt64(RValue* left, int64_t n);
void RValue_AddAssignReal(RValue* left, double x);
void RValue_AddAssignText(RValue* left, const char* text);
void RValue_OrAssignInt(RValue* left, int32_t n);

// Answer a copy of the old value (the caller owns its references), then step the value by 1.
RValue RValue_PostIncrement(RValue* value);
RValue RValue_PostDecrement(RValue* value);

// New values: a copy of left, then the compound assignment with a Number.
RValue RValue_SubInt(const RValue* left, int32_t n);
RValue RValue_MulInt(const RValue* left, int32_t n);
RValue RValue_ModInt(const RValue* left, int32_t n);
RValue RValue_SubReal(const RValue* left, double x);
RValue RValue_MulReal(const RValue* left, double x);
RValue RValue_DivReal(const RValue* left, double x);

bool RValue_LessInt(const RValue* left, int32_t n);
bool RValue_LessEqualInt(const RValue* left, int32_t n);
bool RValue_LessReal(const RValue* left, double x);
bool RValue_LessEqualReal(const RValue* left, double x);
bool RValue_LessInt64(const RValue* left, int64_t n);
bool RValue_LessEqualInt64(const RValue* left, int64_t n);
bool RValue_EqualInt(const RValue* left, int32_t n);

// Raises "invalid type for <op> lhs=... (type=...), rhs=... (type=...)".
void RValue_ReportOpTypeError(const char* op, const RValue* left, const RValue* right);
