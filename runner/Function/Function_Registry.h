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

// Every built-in routine has this one signature; library files keep theirs file-static and
// name them only in their own rows.
#define BUILTIN(name) static void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, \
                                       [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc,   \
                                       [[maybe_unused]] RValue* args)

// Rows that only some games get: the header's format and info flags decide.
enum class BuiltinWhen : uint8_t {
    Always,
    NewFormat,      // newer-format games only
    ExternalCalls,  // only while the header allows external calls
};

// A row of a built-in group's registration table. A null routine registers the name with a
// routine that raises "not implemented: <name>".
struct BuiltinFunctionRow {
    const char* name;
    int32_t argc;
    BuiltinRoutine routine;
    BuiltinWhen when = BuiltinWhen::Always;
};

// Appends an entry; a name already present is not checked for. The flag is accepted and not
// kept.
void Function_Add(const char* name, BuiltinRoutine routine, int32_t argc, int flag);
// Registers the rows in table order, leaving out those the current game does not get.
void Function_AddTable(const BuiltinFunctionRow* rows, size_t count);
template <size_t N>
void Function_AddTable(const BuiltinFunctionRow (&rows)[N])
{
    Function_AddTable(rows, N);
}
// Which conditional rows the tables register; set from the game header before registration.
void Function_SetRegistrationFormat(bool newFormat, bool externalCalls);
// The first entry named exactly so gets the routine (null: the placeholder); argument count and
// index stay. Answers the routine it had, or null when no entry has the name.
BuiltinRoutine Function_Replace(const char* name, BuiltinRoutine routine);

// Puts a routine behind a built-in for a scope and restores the old one after, so tests can
// stand in for areas not built yet.
class ScopedBuiltinReplace {
public:
    ScopedBuiltinReplace(const char* name, BuiltinRoutine routine);
    ~ScopedBuiltinReplace();
    ScopedBuiltinReplace(const ScopedBuiltinReplace&) = delete;
    ScopedBuiltinReplace& operator=(const ScopedBuiltinReplace&) = delete;

private:
    const char* m_name;
    BuiltinRoutine m_previous;
};
// A script (100000 + n) shadows an extension function (500000 + n), which shadows a built-in
// (the lowest index of that name). id is -1 when nothing matches.
bool Function_FindByName(const char* name, int32_t* id);
// Calls built-in #index (which must exist) with the name errors report set for the call.
void Function_CallByIndex(int32_t index, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Outputs stay as they were for an index outside the table.
void Function_GetInfo(int32_t index, const BuiltinFunctionEntry** entry, BuiltinRoutine* routine, int32_t* argc);
void Function_Clear();

int32_t Function_Count();
int32_t Function_Capacity();
// The entries in index order; callers by index trust the index they were bound to.
const BuiltinFunctionEntry* Function_Entries();

// The routine registered for names that have none yet; names the built-in being called.
void Function_NotImplemented(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Fixed answers of services this platform does not have; each ignores its arguments.
void Function_StubZero(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void Function_StubMinusOne(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void Function_StubEmptyString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Extension functions come from the extension module; until it installs its lookup (the
// function's number, or -1) no name resolves to one.
using FunctionExtensionLookup = int32_t (*)(const char* name);
void Function_SetExtensionLookup(FunctionExtensionLookup lookup);
