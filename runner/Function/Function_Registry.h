#pragma once
// The one table of built-in functions. A built-in's index is its position in registration
// order, and compiled code is bound against those indices, so the order is part of the
// contract with the game: entries are only ever appended, and never move or go away singly.
#include <cstddef>
#include <cstdint>

#include "runner/Object/ScriptRef.h"

// One id space covers built-ins (their index), scripts and extension functions.
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;

struct BuiltinFunctionEntry {
    // Names of up to 63 characters live inline; a longer one is kept whole in longName and
    // shortName stays empty. Read the name through Name().
    char shortName[64];
    BuiltinRoutine routine;
    int32_t argc;  // -1: any number
    int32_t reserved;
    char* longName;

    const char* Name() const { return longName ? longName : shortName; }
};

// A slot of compiled code: the name it calls and the id the loader resolved it to.
struct BuiltinSlotEntry {
    const char* name;
    int32_t id;
};

// A row of a built-in group's registration table. A null routine registers the name with a
// routine that raises "not implemented: <name>".
struct BuiltinFunctionRow {
    const char* name;
    int32_t argc;
    BuiltinRoutine routine;
};

// Appends an entry; a name already present is not checked for. The flag is accepted and not
// kept.
void Function_Add(const char* name, BuiltinRoutine routine, int32_t argc, int flag);
// Registers the rows in table order.
void Function_AddTable(const BuiltinFunctionRow* rows, size_t count);
// The first entry named exactly so gets the routine; argument count and index stay.
void Function_Replace(const char* name, BuiltinRoutine routine);
// A script (100000 + n) shadows an extension function (500000 + n), which shadows a built-in
// (the lowest index of that name). id is -1 when nothing matches.
bool Function_FindByName(const char* name, int32_t* id);
// Outputs stay as they were for an index outside the table.
void Function_GetInfo(int32_t index, const BuiltinFunctionEntry** entry, BuiltinRoutine* routine, int32_t* argc);
void Function_Clear();

int32_t Function_Count();
int32_t Function_Capacity();
// The entries in index order; callers by index trust the index they were bound to.
const BuiltinFunctionEntry* Function_Entries();

// The routine registered for names that have none yet; names the built-in being called.
void Function_NotImplemented(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Extension functions come from the extension module; until it installs its lookup (the
// function's number, or -1) no name resolves to one.
using FunctionExtensionLookup = int32_t (*)(const char* name);
void Function_SetExtensionLookup(FunctionExtensionLookup lookup);
