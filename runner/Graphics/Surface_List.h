#pragma once
// The surface map walked whole, for listings (the debugger's image list).
#include <functional>

struct SurfaceRecord;

// Every surface, in no set order.
void Surface_ForEach(const std::function<void(const SurfaceRecord&)>& visit);
