#pragma once
// Between the surface map and the target stack.
#include <cstdint>

// Whether the id is one of the four current targets.
bool Surface_IsCurrentTarget(int32_t id);
