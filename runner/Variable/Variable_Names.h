#pragma once
// The names of user variables and struct members: ids from 100000 up, one per name, handed out
// at run time to member names that have none yet.
#include <cstdint>

constexpr int32_t VARIABLE_FIRST_USER_ID = 100000;

// A name that compiled code uses, with the id the loader resolved it to. The compiled code
// table's entries point at pairs of the same layout for their code names.
struct VariableNameEntry {
    const char* name;
    int32_t id;
};

// The name's id, or -1; never adds a name.
int32_t Variable_FindSlotForName(const char* name);
// The name's id, made when the name has none.
int32_t Variable_GetSlotForName(const char* name);
// "<unknown built-in variable>" or "<unknown variable>" for an id without a name.
const char* Variable_GetName(int32_t id);
