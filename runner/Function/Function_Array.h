#pragma once
// The array run of the "Math.." group's rows. The array values engine code builds for scripts
// (arrays of numbers, appending) are runner/Code/RefArray.h's.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Code/RefArray.h"

class RefDynamicArrayOfRValue;

// The array built-ins, in their place in the group's order.
void Array_AddRows();
