#pragma once
// The names of user variables and struct members: ids from 100000 up, one per name, handed out
// at run time to member names that have none yet.
#include <cstdint>

#include "runner/Variable/Variable_Access.h"

// A name that compiled code uses, with the id the loader resolved it to. The compiled code
// table's entries point at pairs of the same layout for their code names.
struct VariableNameEntry {
    const char* name;
    int32_t id;
};

// The name's id, made when the name has none.
int32_t Variable_GetSlotForName(const char* name);
// The id Variable_GetSlotForName would answer, or -1 where it would make one.
int32_t Variable_LookupSlotForName(const char* name);
// The same for the text of a string record (not null, with text); a user id is kept for the
// record until the name tables change.
struct RefCountedString;
int32_t Variable_GetSlotForNameRecord(RefCountedString* record);

// Frees and remakes the global name list and the variable name array with these capacities
// (both empty) and makes a fresh name map.
void Variable_InitNameTables(int32_t globalCount, int32_t variableCount);
// Loading: a global's slot, else the name's id or built-in index, else a new id.
int32_t Variable_IdForName(const char* name);
// Loading a local: as Variable_IdForName, but a name that is a built-in variable's gets a user id
// of its own (the same for every local of that name), so the local never reaches the built-in.
int32_t Variable_IdForLocal(const char* name);
// Data files of the old format: built-in index, else 100000 + its place in the legacy list.
int32_t Variable_IdForNameLegacy(const char* name);
// Enters a copy of the name under the id.
void Variable_AddName(const char* name, int32_t id);
// The same for an id fixed in advance (compiled code's): the name also takes the id's place in
// the variable name array, so that no name made later gets that id.
void Variable_AddNameWithId(const char* name, int32_t id);
// Ids for bytecode the debugger link sends: kinds 0, 1, 2 and 4 look in the name map; locals named
// like built-ins find the id Variable_IdForLocal gave them.
int32_t Variable_FindIdByKind(const char* name, int32_t kind);
void Variable_Shutdown();
// The start-up tables (8 entries each) and their release at exit.
void Variable_MakeNameTables();
void Variable_FreeNameTables();
// Set for data files of the old format: names of user ids come from the legacy list.
extern bool g_VariableLegacyNames;
// The ids of "dispose" and "@@Dispose@@" in the name map, -1 while a name has none, and how
// often they changed.
extern int32_t g_DisposeMemberIds[2];
extern uint32_t g_DisposeMemberIdsChange;

// The global name list: a global variable's slot is its place there.
int32_t Variable_AddGlobalName(const char* name);
int32_t Variable_GlobalCount();
