#include "runner/Variable/Variable_Names.h"

#include <cstring>

#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"

namespace {
// Variable names by id - 100000; entries may be empty.
struct NameArray {
    char** names;
    int32_t count;
    int32_t capacity;
};
NameArray s_names = {nullptr, 0, 0};
RobinHoodMap<const char*, int32_t>* s_nameMap = nullptr;

constexpr int32_t kNameArrayStep = 8;
constexpr uint32_t kNameMapSize = 128;

RobinHoodMap<const char*, int32_t>& NameMap()
{
    if (!s_nameMap) s_nameMap = new RobinHoodMap<const char*, int32_t>(kNameMapSize);
    return *s_nameMap;
}

char* CopyText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC_NOCLEAR(n));
    std::memcpy(copy, text, n);
    return copy;
}

// No built-in variables are registered yet: no name has a built-in index.
int32_t BuiltinIndex(const char*) { return -1; }
const char* BuiltinName(int32_t) { return "<unknown built-in variable>"; }
}  // namespace

int32_t Variable_FindSlotForName(const char* name)
{
    if (!name || !s_nameMap) return -1;
    const int32_t* id = s_nameMap->Find(name);
    return id ? *id : -1;
}

int32_t Variable_GetSlotForName(const char* name)
{
    int32_t id = Variable_FindSlotForName(name);
    if (id >= 0) return id;
    id = BuiltinIndex(name);
    if (id >= 0) return id;

    int32_t n = 0;
    while (n < s_names.count && s_names.names[n]) ++n;
    if (n == s_names.capacity) {
        int32_t grown = s_names.capacity + kNameArrayStep;
        s_names.names = static_cast<char**>(MEM_REALLOC(s_names.names, static_cast<size_t>(grown) * sizeof(char*)));
        std::memset(s_names.names + s_names.capacity, 0, kNameArrayStep * sizeof(char*));
        s_names.capacity = grown;
    }
    s_names.names[n] = CopyText(name);
    if (n >= s_names.count) s_names.count = n + 1;
    id = VARIABLE_FIRST_USER_ID + n;
    NameMap().Insert(CopyText(name), id);
    return id;
}

const char* Variable_GetName(int32_t id)
{
    if (id < VARIABLE_FIRST_USER_ID) return BuiltinName(id);
    int32_t n = id - VARIABLE_FIRST_USER_ID;
    if (n < s_names.count && s_names.names[n]) return s_names.names[n];
    if (s_nameMap)
        for (auto& element : *s_nameMap)
            if (element.value == id) return element.key;
    return "<unknown variable>";
}
