// Untrusted JSON text through json_decode's rules and json_parse's conversion; whatever
// decodes must encode, and what json_parse builds must stringify.
#include <json-c/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Platform/Console.h"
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet(false);
    g_ReleaseLog = &quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();

    int32_t index = JSON_DecodeText(t);
    Check(index >= 0 || *t == '\0');
    if (index >= 0) {
        RValue encoded = RValue_Undefined();
        JSON_EncodeMapText(index, &encoded);
        Check(JSON_ParseIntoMap(RValue_GetStringOrEmpty(&encoded), -1) >= 0);
        RValue_Free(&encoded);
    }
    DS_FreeAll();

    std::vector<QBObjectBase*> before(g_ObjectTable.slots, g_ObjectTable.slots + g_ObjectTable.capacity);
    json_object* tree = nullptr;
    if (JSON_Parse(t, &tree)) {
        RValue value = RValue_Undefined();
        JSON_ToValue(tree, &value);
        json_object* again = JSON_FromValue(&value);
        std::string out = JSON_WriteText(again);
        json_object_put(again);
        json_object* reparsed = nullptr;
        Check(JSON_Parse(out.c_str(), &reparsed));
        json_object_put(reparsed);
        RValue_Free(&value);
    }
    json_object_put(tree);
    DeleteObjectsSince(before);
    return 0;
}
