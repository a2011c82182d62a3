/*
 * Keeps a fixed table of named entries, each with a getter and an optional setter, and a hash map
 * from name to table index. Adding an entry puts it at s_count and records that index, so the
 * order of the adds decides the ids by which later reads and writes reach the routines. Reads and
 * writes go by index alone; the map serves only lookups by name. The working directory text is
 * kept here too, set once and then fixed until it is reset.
 */
#include "runner/Variable/Variable_Builtin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Platform/StringHash.h"
#include "runner/Platform/Window_Message.h"
#include "runner/Variable/Variable_Global.h"

int32_t g_InstanceVariableCount = 0;
RValue* g_ArgumentArea = nullptr;
int32_t g_ArgumentCount = 0;
bool g_ArgumentRelative = false;

namespace {
BuiltinVariableEntry s_entries[BUILTIN_VARIABLE_CAPACITY];
int32_t s_count = 0;
// Keyed by the name's 31-bit hash: two names of one hash are one name here.
RobinHoodMap<int32_t, int32_t>* s_index = nullptr;

int32_t NameKey(const char* name) { return int32_t(Hash_String(name) & 0x7FFFFFFFu); }

bool s_workingDirectorySet = false;
std::string s_workingDirectory;
}  // namespace

void Variable_AddBuiltin(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool)
{
    if (s_count >= BUILTIN_VARIABLE_CAPACITY) {
        Window_ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariableEntry& entry = s_entries[s_count];
    MEM_FREE(entry.name);
    // The terminating zero is counted and copied, so "score" takes 6 bytes. The table owns this
    // copy; the caller's string need not outlive the call.
    const size_t n = std::strlen(name) + 1;
    entry.name = static_cast<char*>(MEM_ALLOC_NOCLEAR(n));
    std::memcpy(entry.name, name, n);
    entry.getter = getter;
    entry.setter = setter;
    entry.settable = setter != nullptr;
    if (!s_index) s_index = new RobinHoodMap<int32_t, int32_t>(128);
    const int32_t key = NameKey(name);
    // A repeated name leads to the newer entry from now on; the older one stays in the table and
    // still answers to its index.
    if (int32_t* old = s_index->Find(key)) *old = s_count;
    else s_index->Insert(key, s_count);
    s_count += 1;
}

int32_t Variable_FindBuiltin(const char* name)
{
    if (!name || !s_index) return -1;
    const int32_t* index = s_index->Find(NameKey(name));
    return index ? *index : -1;
}

const char* Variable_BuiltinName(int32_t index)
{
    return index >= 0 && index < s_count ? s_entries[index].name : "<unknown built-in variable>";
}

bool Variable_GetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out)
{
    // Returning here leaves out untouched. Past this check it is unset first, so a getter that
    // fails without writing leaves no stale value.
    if (index < 0 || index >= s_count || !s_entries[index].getter) return false;
    *out = RValue_Unset();
    return s_entries[index].getter(self, arrayIndex, out);
}

bool Variable_SetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value)
{
    if (index < 0 || index >= s_count || !s_entries[index].setter) return false;
    return s_entries[index].setter(self, arrayIndex, value);
}

bool Variable_BuiltinHasSetter(int32_t index) { return index >= 0 && index < s_count && s_entries[index].setter; }

// Also drops the map, so lookups give -1 until the next add makes a new one.
// Variable_ClearBuiltins instead leaves an empty map ready and does not touch
// g_InstanceVariableCount or the global flags.
void Variable_FreeBuiltins()
{
    for (BuiltinVariableEntry& entry : s_entries) {
        MEM_FREE(entry.name);
        entry = BuiltinVariableEntry{nullptr, nullptr, nullptr, 0};
    }
    s_count = 0;
    g_InstanceVariableCount = 0;
    delete s_index;
    s_index = nullptr;
    Variable_FreeGlobalVarFlags();
}

int32_t Variable_BuiltinCount() { return s_count; }

const BuiltinVariableEntry* Variable_BuiltinEntry(int32_t index)
{
    return index >= 0 && index < s_count ? &s_entries[index] : nullptr;
}

void Variable_ClearBuiltins()
{
    delete s_index;
    s_index = new RobinHoodMap<int32_t, int32_t>(128);
    for (BuiltinVariableEntry& entry : s_entries) {
        MEM_FREE(entry.name);
        entry = BuiltinVariableEntry{nullptr, nullptr, nullptr, 0};
    }
    s_count = 0;
}

void Variable_SetWorkingDirectory(const char* gamePath)
{
    if (s_workingDirectorySet) return;
    s_workingDirectorySet = true;
    const std::string path = gamePath ? gamePath : "";
    // A backslash counts only when the path has no slash at all: "a/b\c.win" gives "a/".
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    // The separator is kept: "/games/demo/data.win" gives "/games/demo/".
    s_workingDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string rule(73, '#');
    g_ReleaseLog->Output("%s\n", rule.c_str());
    g_ReleaseLog->Output("####!!!!$$$$$$ pwd - %s\n", s_workingDirectory.c_str());
    g_ReleaseLog->Output("%s\n", rule.c_str());
}

void Variable_ResetWorkingDirectory()
{
    s_workingDirectorySet = false;
    s_workingDirectory.clear();
}

// The pointer is good only until the text is next set or reset.
const char* Variable_WorkingDirectory() { return s_workingDirectory.c_str(); }

void RValue_SetDirectoryString(RValue* out, const char* path)
{
    std::string text = path ? path : "";
    // Emptiness is tested first because back() needs a character. An empty path becomes a lone
    // backslash.
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '\\';
    RValue_SetString(out, text.c_str());
}
