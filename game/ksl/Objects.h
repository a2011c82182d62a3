#pragma once
// What game code does with script objects beyond the ordinary member, element and call paths:
// calls with a self of its choosing, nested element writes in place, and the answers of method
// and weak-reference values read where they stand.
#include <cstdint>

#include "game/ksl/Frame.h"

namespace ksl {

// The id of the instance the frame runs as (its self).
int32_t SelfId(const Frame& c);

// Calls a callable value with exactly this self (none when null; a bound method brings its own)
// and the frame's other instance; the result is dropped.
void CallMethodAs(Frame& c, CInstance* self, const Value& method);

// table[row][column] = value by the runtime's element writes, as compiled code writes a nested
// element: the row is made writable for the running owner first (a number becomes an array, an
// array shared with another owner is copied); nothing is written when no row can be made.
void WriteNestedElement(RValue* table, int32_t row, int32_t column, const RValue& value, CInstance* self);

// Whether the cell holds a method that runs routine with no bound self of its own.
bool RunsUnboundRoutine(const RValue* cell, ScriptRoutine routine);

// The object a weak reference (one weak_ref_alive answered true for) refers to.
Value WeakTarget(const Value& weak);

}  // namespace ksl
