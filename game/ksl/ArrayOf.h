#pragma once
// Values made in one step, for code that builds long lists.
#include <cstdint>
#include <string_view>

#include "game/ksl/Value.h"

namespace ksl {

// A new array of the values, owned by the running array owner. It takes them over, leaving each
// undefined: their references move into the array, where storing them one by one would add a
// reference to each and release it again. Empty when the storage cannot be had (the values are
// released then).
Value ArrayOf(Value* values, int32_t count);
// A new array of the 64-bit integers, owned by the running array owner; empty when the storage
// cannot be had.
Value ArrayOfInt64(const int64_t* numbers, int32_t count);
// A new string of the bytes, which hold no zero byte.
Value StringOf(std::string_view text);

}  // namespace ksl
