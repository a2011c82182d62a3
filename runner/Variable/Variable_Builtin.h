#pragma once
// The built-in variable table: ids below 100000 name entries read and written through routines.
// Ids below the instance-variable count are instance variables, the rest global built-ins.
#include <cstdint>

#include "runner/Code/RValue.h"
#include "runner/Variable/Variable_Access.h"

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
const char* Variable_BuiltinName(int32_t index);
void Variable_FreeBuiltins();
const BuiltinVariableEntry* Variable_BuiltinEntry(int32_t index);

// A fresh name map and all entries cleared; Variable_InitBuiltins fills the table again.
void Variable_ClearBuiltins();

// working_directory: the game file's path up to its last slash (else its last backslash); empty
// without either. The first call wins.
void Variable_SetWorkingDirectory(const char* gamePath);
// Forgets the text after a run, so that the next game (a restart with another file) sets it.
void Variable_ResetWorkingDirectory();
const char* Variable_WorkingDirectory();
// A new string of the path with a backslash appended unless it already ends in a separator.
void RValue_SetDirectoryString(RValue* out, const char* path);
