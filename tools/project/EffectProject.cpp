// Effect descriptions of a project.
#include "tools/project/AssetProject.h"

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Reads the list of effects into m_effects, requiring both a name and a description for each. A
// JSON null counts as missing, because Member returns a null pointer for it.
void AssetProject::Effects(json_object* list, const std::string& path)
{
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "description"});
        EffectDescriptionDesc e;
        json_object* name = Member(o, "name");
        if (!name) Fail(Join(p, "name"), "is missing");
        e.name = String(name, Join(p, "name"));
        json_object* d = Member(o, "description");
        if (!d) Fail(Join(p, "description"), "is missing");
        // A description may be text, taken as it is, or another JSON value, which is stored as
        // compact JSON text. The assignment copies the characters, since json-c owns the buffer it
        // returns.
        e.text = json_object_is_type(d, json_type_string) ? String(d, Join(p, "description"))
                                                          : json_object_to_json_string_ext(d, JSON_C_TO_STRING_PLAIN);
        m_effects.push_back(std::move(e));
    }
}

}  // namespace project
