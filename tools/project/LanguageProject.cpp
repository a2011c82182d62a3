// Languages of a project.
#include "tools/project/AssetProject.h"

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Reads the entry names first and then the languages, since each language is checked against the
// number of entries. The flag is set at the start, so a member with no languages still counts as
// present. Names and texts are matched by position.
void AssetProject::Languages(json_object* v, const std::string& path)
{
    m_hasLanguages = true;
    NeedObject(v, path);
    OnlyKeys(v, path, {"entries", "languages"});
    if (json_object* e = Member(v, "entries")) {
        const size_t n = NeedArray(e, Join(path, "entries"));
        for (size_t i = 0; i < n; ++i) m_entryNames.push_back(String(json_object_array_get_idx(e, i), At(Join(path, "entries"), i)));
    }
    json_object* list = Member(v, "languages");
    if (!list) return;
    const size_t n = NeedArray(list, Join(path, "languages"));
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(Join(path, "languages"), i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"name", "region", "texts"});
        LanguageDesc l;
        OptString(o, p, "name", &l.name);
        OptString(o, p, "region", &l.region);
        if (json_object* t = Member(o, "texts")) {
            const size_t m = NeedArray(t, Join(p, "texts"));
            for (size_t k = 0; k < m; ++k) l.texts.push_back(String(json_object_array_get_idx(t, k), At(Join(p, "texts"), k)));
        }
        // Stands outside the test for "texts", so leaving that member out is also checked: with 3
        // entries a language needs exactly 3 texts, and none will do just when there are no
        // entries.
        if (l.texts.size() != m_entryNames.size()) Fail(Join(p, "texts"), "must hold one text per entry");
        m_languages.push_back(std::move(l));
    }
}

}  // namespace project
