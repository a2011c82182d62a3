#pragma once
// Type tests, conversions, method values and weak references: three runs of the "Math.." group's
// rows, and the method values other areas make.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

// The runs in the group's order: type tests and methods, conversions, weak references.
void Type_AddTestRows();
void Type_AddConversionRows();
void Type_AddWeakRefRows();

// The unbound method value that calling a function id makes, as method(undefined, id) answers
// it; the result is left alone when the id names nothing.
void Method_FromFunctionId(RValue* result, CInstance* self, CInstance* other, int32_t id);
// The function id of a method value as method_get_index finds it; -1 when it names nothing.
int32_t Method_GetFunctionIndex(const RValue* method);
