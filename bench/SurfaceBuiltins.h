#pragma once
// The routine of a surface pixel built-in (surface_getpixel, surface_copy, ...) for the
// benchmarks to call directly: the registry holds only those rows afterwards.
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Surface.h"

inline BuiltinRoutine SurfacePixelRoutine(const char* name)
{
    Function_Clear();
    Surface_AddPixelRows();
    int32_t id = -1;
    Function_FindByName(name, &id);
    return id >= 0 && id < Function_Count() ? Function_Entries()[id].routine : nullptr;
}
