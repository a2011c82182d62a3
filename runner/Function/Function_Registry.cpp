/*
 * Keeps the built-in functions in one growing array, with a hash map beside it that leads from a
 * name to an index. Start-up code sets the format flags, then adds tables row by row; after that
 * the loader resolves names to ids and calls go by index. Replacing a routine changes an entry in
 * place, so ids already bound reach the new routine. The array, count, capacity and map describe
 * the same entries and have to change together.
 */
#include "runner/Function/Function_Registry.h"
#include "runner/Function/Function_Call.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "runner/Function/ArgGetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"

BuiltinFunctionEntry* g_FunctionEntries = nullptr;
int32_t g_FunctionCount = 0;

namespace {
// Growth is by a fixed step: the first entry allocates room for 500, and the 501st extends it to
// 1000.
constexpr int32_t kGrowBy = 500;

// Name to the lowest index of that name: loads bind every slot by name, against thousands of rows.
std::unordered_map<std::string, int32_t> s_byName;
int32_t s_capacity = 0;
FunctionExtensionLookup s_extensionLookup = nullptr;
// Both flags start true, so conditional rows are registered unless the game header's settings say
// otherwise first.
bool s_newFormat = true;
bool s_externalCalls = true;

bool Registered(BuiltinWhen when)
{
    switch (when) {
    case BuiltinWhen::NewFormat: return s_newFormat;
    case BuiltinWhen::ExternalCalls: return s_externalCalls;
    case BuiltinWhen::Always: break;
    }
    return true;
}

BuiltinFunctionEntry* FindFirst(const char* name)
{
    const auto found = s_byName.find(name);
    return found == s_byName.end() ? nullptr : &g_FunctionEntries[found->second];
}
}  // namespace

void Function_NotImplemented(RValue*, CInstance*, CInstance*, int, RValue*)
{
    VM_Error("not implemented: %s", g_CurrentBuiltinName ? g_CurrentBuiltinName : "");
}

void Function_Add(const char* name, BuiltinRoutine routine, int32_t argc, int /*flag*/)
{
    if (!name) name = "";
    // Growing may move the block, so an entry pointer obtained earlier must not be kept across an
    // add; an index stays good.
    if (g_FunctionCount == s_capacity) {
        // Growing keeps every index: the array is resized as one block.
        void* grown = MEM_REALLOC(g_FunctionEntries, size_t(s_capacity + kGrowBy) * sizeof(BuiltinFunctionEntry));
        // Skipping a name would shift every later index and bind compiled code to the wrong
        // routines; nothing can run after that.
        if (!grown) std::abort();
        g_FunctionEntries = static_cast<BuiltinFunctionEntry*>(grown);
        s_capacity += kGrowBy;
    }
    BuiltinFunctionEntry& entry = g_FunctionEntries[g_FunctionCount++];
    // The block is not cleared when it grows. Zeroing leaves longName null, which Name() relies on
    // to choose the inline name.
    std::memset(&entry, 0, sizeof(entry));
    const size_t length = std::strlen(name);
    // The terminator must fit too: 63 characters stay inline, while 64 go to a separate
    // allocation.
    if (length < sizeof(entry.shortName)) {
        std::memcpy(entry.shortName, name, length + 1);
    } else {
        entry.longName = static_cast<char*>(MEM_ALLOC_NOCLEAR(length + 1));
        if (!entry.longName) std::abort();
        std::memcpy(entry.longName, name, length + 1);
    }
    entry.routine = routine ? routine : Function_NotImplemented;
    entry.argc = argc;
    entry.reserved = -1;
    // emplace does not overwrite, so with one name at index 3 and again at 10, lookups keep
    // finding 3.
    s_byName.emplace(name, g_FunctionCount - 1);
}

void Function_StubZero(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 0); }
void Function_StubMinusOne(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, -1); }
void Function_StubEmptyString(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(result, ""); }

void Function_AddTable(const BuiltinFunctionRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // A row left out takes no index, so the next registered row moves up into its place.
        if (Registered(rows[i].when)) Function_Add(rows[i].name, rows[i].routine, rows[i].argc, 0);
    }
}

void Function_SetRegistrationFormat(bool newFormat, bool externalCalls)
{
    s_newFormat = newFormat;
    s_externalCalls = externalCalls;
}

BuiltinRoutine Function_Replace(const char* name, BuiltinRoutine routine)
{
    if (!name) return nullptr;
    BuiltinFunctionEntry* entry = FindFirst(name);
    if (!entry) return nullptr;
    const BuiltinRoutine previous = entry->routine;
    entry->routine = routine ? routine : Function_NotImplemented;
    return previous;
}

// Only the pointer to the name is kept, so the string must outlive this object.
ScopedBuiltinReplace::ScopedBuiltinReplace(const char* name, BuiltinRoutine routine)
    : m_name(name), m_previous(Function_Replace(name, routine))
{
}

ScopedBuiltinReplace::~ScopedBuiltinReplace()
{
    // Null means that no entry had the name and nothing was replaced.
    if (m_previous) Function_Replace(m_name, m_previous);
}

// Ids show their kind by range: script 7 becomes 100007, extension function 3 becomes 500003, and
// a built-in keeps its plain table index.
bool Function_FindByName(const char* name, int32_t* id)
{
    *id = -1;
    if (!name || !*name) return false;
    const int32_t script = Script_FindByName(name);
    if (script >= 0) {
        *id = FUNCTION_SCRIPT_BASE + script;
        return true;
    }
    if (s_extensionLookup) {
        const int32_t extension = s_extensionLookup(name);
        if (extension >= 0) {
            *id = FUNCTION_EXTENSION_BASE + extension;
            return true;
        }
    }
    if (const BuiltinFunctionEntry* entry = FindFirst(name)) {
        *id = int32_t(entry - g_FunctionEntries);
        return true;
    }
    return false;
}

void Function_GetInfo(int32_t index, const BuiltinFunctionEntry** entry, BuiltinRoutine* routine, int32_t* argc)
{
    // Returning without touching the outputs means callers should set them beforehand to notice a
    // bad index.
    if (index < 0 || index >= g_FunctionCount) return;
    *entry = &g_FunctionEntries[index];
    *routine = g_FunctionEntries[index].routine;
    *argc = g_FunctionEntries[index].argc;
}

void Function_CallByIndex(int32_t index, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Function_CallEntry(index, result, self, other, argc, args);
}

void Function_Clear()
{
    // Long names go first, since the only pointers to them live in the array freed next.
    for (int32_t i = 0; i < g_FunctionCount; ++i) MEM_FREE(g_FunctionEntries[i].longName);
    MEM_FREE(g_FunctionEntries);
    g_FunctionEntries = nullptr;
    // The map, count and capacity are reset with the array, so the next add allocates afresh at
    // index 0. The format flags and the extension lookup are kept.
    s_byName.clear();
    g_FunctionCount = 0;
    s_capacity = 0;
}

int32_t Function_Count() { return g_FunctionCount; }
int32_t Function_Capacity() { return s_capacity; }
const BuiltinFunctionEntry* Function_Entries() { return g_FunctionEntries; }

void Function_SetExtensionLookup(FunctionExtensionLookup lookup) { s_extensionLookup = lookup; }
