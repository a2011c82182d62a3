#pragma once
// The names of user variables and struct members: ids from 100000 up, one per name, handed out
// at run time to member names that have none yet.
#include <cstdint>

constexpr int32_t VARIABLE_FIRST_USER_ID = 100000;

// The name's id, or -1; never adds a name.
int32_t Variable_FindSlotForName(const char* name);
// The name's id, made when the name has none.
int32_t Variable_GetSlotForName(const char* name);
// "<unknown built-in variable>" or "<unknown variable>" for an id without a name.
const char* Variable_GetName(int32_t id);
