#include "runner/Variable/Variable_Builtin.h"

#include <cstdio>
#include <cstring>

#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Platform/StringHash.h"
#include "runner/Variable/Variable_Global.h"

int32_t g_InstanceVariableCount = 0;

namespace {
BuiltinVariableEntry s_entries[BUILTIN_VARIABLE_CAPACITY];
int32_t s_count = 0;
// Keyed by the name's 31-bit hash: two names of one hash are one name here.
RobinHoodMap<int32_t, int32_t>* s_index = nullptr;

int32_t NameKey(const char* name) { return int32_t(Hash_String(name) & 0x7FFFFFFFu); }
}  // namespace

void Variable_AddBuiltin(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool)
{
    if (s_count >= BUILTIN_VARIABLE_CAPACITY) {
        // Message boxes of the runner go to stderr until the dialog layer takes them.
        std::fputs("INTERNAL ERROR: Adding too many variables\n", stderr);
        return;
    }
    BuiltinVariableEntry& entry = s_entries[s_count];
    MEM_FREE(entry.name);
    const size_t n = std::strlen(name) + 1;
    entry.name = static_cast<char*>(MEM_ALLOC_NOCLEAR(n));
    std::memcpy(entry.name, name, n);
    entry.getter = getter;
    entry.setter = setter;
    entry.settable = setter != nullptr;
    if (!s_index) s_index = new RobinHoodMap<int32_t, int32_t>(512);
    const int32_t key = NameKey(name);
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
    if (index < 0 || index >= s_count || !s_entries[index].getter) return false;
    *out = RValue_Unset();
    return s_entries[index].getter(self, arrayIndex, out);
}

bool Variable_SetBuiltin(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value)
{
    if (index < 0 || index >= s_count || !s_entries[index].setter) return false;
    return s_entries[index].setter(self, arrayIndex, value);
}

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
