// Untrusted JSON text through json_decode's rules and json_parse's conversion; whatever
// decodes must encode, and what json_parse builds must stringify. The direct reader and writer
// must agree with the tokener's tree on every text.
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/Console.h"
#include "runner/Run/StartUp.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// The collector does not run here: objects made since the snapshot are deleted directly,
// arrays last and with their array elements dropped first.
void DeleteObjectsSince(const std::vector<QBObjectBase*>& before)
{
    std::vector<QBObjectBase*> made;
    for (uint32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QBObjectBase* o = g_ObjectTable.slots[s];
        if (o && (s >= before.size() || before[s] != o)) made.push_back(o);
    }
    for (QBObjectBase* o : made)
        if (o->kind == OBJECT_KIND_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            for (int32_t i = 0; i < a->length; ++i)
                if (RValue_GetKind(&a->items[i]) == KIND_ARRAY) a->items[i] = RValue_Undefined();
        }
    std::vector<QBObjectBase*> arrays, others;
    for (QBObjectBase* o : made) {
        ObjectTable_FreeSlot(o);
        (o->kind == OBJECT_KIND_ARRAY ? arrays : others).push_back(o);
    }
    for (QBObjectBase* o : others) delete o;
    for (QBObjectBase* o : arrays) delete o;
    Runner_ForgetCachedPrototypes();
}

bool NestedTooDeep(const char* text) { return JsonSyntax_Check(text, strlen(text)) == JsonSyntax::TooDeep; }

// The text of a value through the tree, the reference the direct writer must match.
std::string TreeText(const RValue* value)
{
    json_object* tree = JSON_FromValue(value);
    std::string text = JSON_WriteText(tree);
    json_object_put(tree);
    return text;
}

std::string MapText(int32_t index)
{
    RValue text = RValue_Undefined();
    JSON_EncodeMapText(index, &text);
    std::string out = RValue_GetStringOrEmpty(&text);
    RValue_Free(&text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet(false);
    g_ReleaseLog = &quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();

    bool tooDeep = false;
    int32_t index = JSON_DecodeText(t, &tooDeep);
    // Only text that cannot stand between two quotes (a bare quote, a broken escape) is refused.
    Check(index >= 0 || *t == '\0' || tooDeep || strpbrk(t, "\"\\"));
    if (index >= 0) {
        RValue encoded = RValue_Undefined();
        JSON_EncodeMapText(index, &encoded);
        // Wrapping an array in "default" nests it one level deeper, past the limit perhaps.
        const char* again = RValue_GetStringOrEmpty(&encoded);
        Check(JSON_ParseIntoMap(again, -1) >= 0 || NestedTooDeep(again));
        RValue_Free(&encoded);
    }
    DS_FreeAll();

    // A new map from the text, read directly, holds what the tokener's tree holds.
    json_object* tree = nullptr;
    bool parsed = JSON_Parse(t, &tree);
    int32_t direct = JSON_ParseIntoMap(t, -1);
    Check((direct >= 0) == (parsed && json_object_get_type(tree) == json_type_object));
    if (direct >= 0) Check(MapText(direct) == MapText(JSON_ToDsMap(tree)));
    DS_FreeAll();

    std::vector<QBObjectBase*> before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
    RValue value = RValue_Undefined();
    Check((JSON_ParseValue(t, &value) == JsonSyntax::Valid) == parsed);
    if (parsed) {
        RValue fromTree = RValue_Undefined();
        JSON_ToValue(tree, &fromTree);
        RValue out = RValue_Undefined();
        JSON_StringifyValue(&value, &out);
        std::string written = RValue_GetStringOrEmpty(&out);
        Check(written == TreeText(&value) && written == TreeText(&fromTree));
        json_object* reparsed = nullptr;
        Check(JSON_Parse(written.c_str(), &reparsed));
        json_object_put(reparsed);
        RValue_Free(&out);
        RValue_Free(&fromTree);
    }
    RValue_Free(&value);
    json_object_put(tree);
    DeleteObjectsSince(before);
    return 0;
}
