#pragma once
// The built-in variable table: ids below 100000 name entries read and written through routines.
// Ids below the instance-variable count are instance variables, the rest global built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"

class CInstance;

using BuiltinGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariableEntry {
    char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;
    uint8_t settable;
};

constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

// The last argument is not kept.
void Variable_AddBuiltin(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool canBeSet = false);
int32_t Variable_FindBuiltin(const char* name);
const char* Variable_BuiltinName(int32_t index);
bool Variable_GetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out);
bool Variable_SetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value);
void Variable_FreeBuiltins();
int32_t Variable_BuiltinCount();
const BuiltinVariableEntry* Variable_BuiltinEntry(int32_t index);

// The count when the global built-ins began to be registered.
extern int32_t g_InstanceVariableCount;
