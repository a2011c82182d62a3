#include "runner/Variable/Variable_Names.h"
#include "runner/Variable/Variable_NameCount.h"

#include <cstring>

#include "runner/Code/RefString.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Variable/Variable_Builtin.h"

namespace {
// Variable names by id - 100000; entries may be empty.
struct NameArray {
    char** names;
    int32_t count;
    int32_t capacity;
};
NameArray s_names = {nullptr, 0, 0};
NameArray s_globals = {nullptr, 0, 0};
NameArray s_legacy = {nullptr, 0, 0};
RobinHoodMap<const char*, int32_t>* s_nameMap = nullptr;
// User ids of locals named like built-in variables, by name; kept out of the name map so that the
// name still means the built-in everywhere else.
RobinHoodMap<const char*, int32_t>* s_localMap = nullptr;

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

int32_t BuiltinIndex(const char* name) { return Variable_FindBuiltin(name); }
const char* BuiltinName(int32_t id) { return Variable_BuiltinName(id); }

void FreeArray(NameArray* array)
{
    for (int32_t i = 0; i < array->count; ++i) MEM_FREE(array->names[i]);
    MEM_FREE(array->names);
    *array = NameArray{nullptr, 0, 0};
}

void MakeArray(NameArray* array, int32_t capacity)
{
    FreeArray(array);
    if (capacity < 0) capacity = 0;
    array->names = capacity ? static_cast<char**>(MEM_ALLOC(size_t(capacity) * sizeof(char*))) : nullptr;
    array->capacity = capacity;
}

// Room for index n, grown by steps of 8 entries, the new ones empty.
void GrowFor(NameArray* array, int32_t n)
{
    if (n < array->capacity) return;
    const int32_t grown = array->capacity + ((n - array->capacity) / kNameArrayStep + 1) * kNameArrayStep;
    array->names = static_cast<char**>(MEM_REALLOC(array->names, size_t(grown) * sizeof(char*)));
    std::memset(array->names + array->capacity, 0, size_t(grown - array->capacity) * sizeof(char*));
    array->capacity = grown;
}

// Appends a copy of the name.
int32_t Append(NameArray* array, const char* name)
{
    GrowFor(array, array->count);
    array->names[array->count] = CopyText(name);
    return array->count++;
}

int32_t Position(const NameArray& array, const char* name)
{
    for (int32_t i = 0; i < array.count; ++i)
        if (array.names[i] && std::strcmp(array.names[i], name) == 0) return i;
    return -1;
}

// User ids of shared name texts (the constant strings bytecode pushes as member names), so that
// a name a struct is made with is looked up once, not at every struct: direct-mapped by record,
// each entry holding a reference so that its record cannot be freed and another take its place.
// Name map entries change only through the routines below, which forget them all.
struct RecordId {
    RefCountedString* record;
    int32_t id;
};
constexpr size_t kRecordIdCount = 256;
RecordId s_recordIds[kRecordIdCount] = {};

// Forgets every record's id: an id may now stand for another name.
void ForgetRecordIds()
{
    for (RecordId& entry : s_recordIds) {
        if (entry.record) RefCountedString_Release(entry.record);
        entry = RecordId{nullptr, -1};
    }
}

void FreeMap(RobinHoodMap<const char*, int32_t>*& map)
{
    if (!map) return;
    for (auto& element : *map) MEM_FREE(const_cast<char*>(element.key));
    delete map;
    map = nullptr;
}

// Member ids of the two dispose names, kept with the name map.
void NoteDisposeIds()
{
    const int32_t plain = Variable_FindSlotForName("dispose"), special = Variable_FindSlotForName("@@Dispose@@");
    if (plain == g_DisposeMemberIds[0] && special == g_DisposeMemberIds[1]) return;
    g_DisposeMemberIds[0] = plain;
    g_DisposeMemberIds[1] = special;
    g_DisposeMemberIdsChange += 1;
}

void FreeNameMap()
{
    ForgetRecordIds();
    FreeMap(s_nameMap);
    FreeMap(s_localMap);
    NoteDisposeIds();
}
}  // namespace

bool g_VariableLegacyNames = false;
int32_t g_DisposeMemberIds[2] = {-1, -1};
uint32_t g_DisposeMemberIdsChange = 0;

void Variable_InitNameTables(int32_t globalCount, int32_t variableCount)
{
    MakeArray(&s_globals, globalCount);
    MakeArray(&s_names, variableCount);
    // A new load numbers old-format names from the first user id again.
    FreeArray(&s_legacy);
    FreeNameMap();
    NameMap();
}

int32_t Variable_IdForName(const char* name)
{
    if (!name) return -1;
    int32_t id = Position(s_globals, name);
    if (id >= 0) return id;
    id = Variable_FindSlotForName(name);
    if (id >= 0) return id;
    id = BuiltinIndex(name);
    if (id >= 0) return id;
    id = VARIABLE_FIRST_USER_ID + Append(&s_names, name);
    NameMap().Insert(CopyText(name), id);
    NoteDisposeIds();
    return id;
}

int32_t Variable_IdForLocal(const char* name)
{
    if (!name) return -1;
    if (BuiltinIndex(name) < 0) return Variable_IdForName(name);
    if (!s_localMap) s_localMap = new RobinHoodMap<const char*, int32_t>(kNameMapSize);
    if (const int32_t* id = s_localMap->Find(name)) return *id;
    const int32_t id = VARIABLE_FIRST_USER_ID + Append(&s_names, name);
    s_localMap->Insert(CopyText(name), id);
    return id;
}

int32_t Variable_IdForNameLegacy(const char* name)
{
    if (!name) return -1;
    int32_t id = BuiltinIndex(name);
    if (id >= 0) return id;
    const int32_t n = Position(s_legacy, name);
    return VARIABLE_FIRST_USER_ID + (n >= 0 ? n : Append(&s_legacy, name));
}

void Variable_AddName(const char* name, int32_t id)
{
    if (!name) return;
    if (int32_t* old = NameMap().Find(name)) {
        if (*old != id) ForgetRecordIds();
        *old = id;
        NoteDisposeIds();
        return;
    }
    NameMap().Insert(CopyText(name), id);
    NoteDisposeIds();
}

void Variable_AddNameWithId(const char* name, int32_t id)
{
    if (!name || id < VARIABLE_FIRST_USER_ID) return;
    const int32_t n = id - VARIABLE_FIRST_USER_ID;
    GrowFor(&s_names, n);
    if (!s_names.names[n] || std::strcmp(s_names.names[n], name) != 0) {
        MEM_FREE(s_names.names[n]);
        s_names.names[n] = CopyText(name);
    }
    if (n >= s_names.count) s_names.count = n + 1;
    Variable_AddName(name, id);
}

int32_t Variable_FindIdByKind(const char* name, int32_t kind)
{
    if (kind == VM_SCOPE_LOCAL && !g_VariableLegacyNames) {
        const int32_t* id = s_localMap && name ? s_localMap->Find(name) : nullptr;
        if (id) return *id;
    }
    const int32_t builtin = BuiltinIndex(name);
    if (builtin >= 0) return builtin;
    if (kind == 0 || kind == 1 || kind == 2 || kind == 4) return Variable_FindSlotForName(name);
    return -1;
}

void Variable_Shutdown() {}

void Variable_MakeNameTables() { Variable_InitNameTables(kNameArrayStep, kNameArrayStep); }

void Variable_FreeNameTables()
{
    FreeArray(&s_globals);
    FreeArray(&s_names);
    FreeArray(&s_legacy);
    FreeNameMap();
}

int32_t Variable_AddGlobalName(const char* name)
{
    const int32_t slot = Position(s_globals, name);
    return slot >= 0 ? slot : Append(&s_globals, name);
}

int32_t Variable_GlobalCount() { return s_globals.count; }
int32_t Variable_UserNameCount() { return g_VariableLegacyNames ? s_legacy.count : s_names.count; }

const char* Variable_GlobalName(int32_t slot)
{
    return slot >= 0 && slot < s_globals.count ? s_globals.names[slot] : nullptr;
}

int32_t Variable_FindSlotForName(const char* name)
{
    if (!name || !s_nameMap) return -1;
    const int32_t* id = s_nameMap->Find(name);
    return id ? *id : -1;
}

int32_t Variable_LookupSlotForName(const char* name)
{
    const int32_t id = Variable_FindSlotForName(name);
    return id >= 0 ? id : BuiltinIndex(name);
}

int32_t Variable_GetSlotForName(const char* name)
{
    int32_t id = Variable_LookupSlotForName(name);
    if (id >= 0) return id;

    int32_t n = 0;
    while (n < s_names.count && s_names.names[n]) ++n;
    GrowFor(&s_names, n);
    s_names.names[n] = CopyText(name);
    if (n >= s_names.count) s_names.count = n + 1;
    id = VARIABLE_FIRST_USER_ID + n;
    NameMap().Insert(CopyText(name), id);
    NoteDisposeIds();
    return id;
}

const char* Variable_GetName(int32_t id)
{
    if (id < VARIABLE_FIRST_USER_ID) return BuiltinName(id);
    int32_t n = id - VARIABLE_FIRST_USER_ID;
    if (g_VariableLegacyNames)
        return n < s_legacy.count && s_legacy.names[n] ? s_legacy.names[n] : "<unknown variable>";
    if (n < s_names.count && s_names.names[n]) return s_names.names[n];
    if (s_nameMap)
        for (auto& element : *s_nameMap)
            if (element.value == id) return element.key;
    return "<unknown variable>";
}

int32_t Variable_GetSlotForNameRecord(RefCountedString* record)
{
    RecordId& entry = s_recordIds[(reinterpret_cast<uintptr_t>(record) >> 4) % kRecordIdCount];
    if (entry.record == record) return entry.id;
    const int32_t id = Variable_GetSlotForName(record->text);
    // A built-in's index is not kept: the built-in table has its own life.
    if (id < VARIABLE_FIRST_USER_ID) return id;
    RefCountedString_AddRef(record);
    if (entry.record) RefCountedString_Release(entry.record);
    entry = RecordId{record, id};
    return id;
}
