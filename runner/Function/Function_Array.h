#pragma once
// Array values that engine code builds for scripts: arrays of numbers, and appending; and the
// array run of the "Math.." group's rows.
#include <cstdint>

#include "runner/Code/RValue.h"

class RefDynamicArrayOfRValue;

// The array built-ins, in their place in the group's order.
void Array_AddRows();

// The result's old contents are released; it becomes a new array of exactly count numbers,
// values[0] first.
void RValue_MakeRealArrayFrom(RValue* result, int count, const double* values);
// RValue_MakeRealArray(result, 4, 0, 0, 1, 1) gives [0, 0, 1, 1]; each value is taken as a
// double whatever its type, so integer literals are safe here.
template <class... Numbers>
void RValue_MakeRealArray(RValue* result, int count, Numbers... values)
{
    const double list[sizeof...(Numbers) + 1] = {static_cast<double>(values)..., 0.0};
    const int given = static_cast<int>(sizeof...(Numbers));
    RValue_MakeRealArrayFrom(result, count < given ? count : given, list);
}

// As RValue_MakeRealArrayFrom, but an item with a text becomes a new string of it (its number
// is then ignored).
struct MixedArrayItem {
    double number;
    const char* text;
};
void RValue_MakeMixedArray(RValue* result, int count, const MixedArrayItem* items);

// Appends a copy of the item when the target holds an array; otherwise nothing.
void RValue_ArrayPush(RValue* target, const RValue* item);
void Array_Push(RefDynamicArrayOfRValue* array, const RValue* item);
