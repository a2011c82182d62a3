#pragma once
// Function_CallByIndex in the form the hot call paths inline (compiled code's built-in calls,
// script_execute): the registry's table is read directly. Only Function_Registry.cpp changes it.
#include <cstdint>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"

extern BuiltinFunctionEntry* g_FunctionEntries;
extern int32_t g_FunctionCount;

inline void Function_CallEntry(int32_t index, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const BuiltinFunctionEntry& entry = g_FunctionEntries[index];
    const CurrentBuiltinNameScope name(entry.Name());
    entry.routine(result, self, other, argc, args);
}
