// Asset tags of a project, naming assets of any kind, objects and rooms.
#include "tools/project/AssetProject.h"

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

// Attaches tags to assets, found by name or given by kind and index. The names of objects and
// rooms are passed in, while those of sprites, fonts and tilesets come from this class, so all
// these tables must be filled before the call.
void AssetProject::Tags(json_object* list, const std::string& path, const Names& objects, const Names& rooms)
{
    // Set even when the list is empty, so an empty list can be told from a missing one.
    m_hasTags = true;
    const size_t n = NeedArray(list, path);
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string p = At(path, i);
        NeedObject(o, p);
        OnlyKeys(o, p, {"asset", "kind", "index", "tags"});
        AssetTagsDesc a;
        if (json_object* asset = Member(o, "asset")) {
            // By name: the first kind that has it, in the order the runner's asset lookup uses.
            const std::string name = String(asset, Join(p, "asset"));
            // The order matters when two kinds share a name: with an object and a sprite both
            // called "player", the tags go to the object.
            const std::pair<const Names*, int32_t> kinds[] = {{&objects, ASSET_OBJECT},
                                                              {&m_spriteNames, ASSET_SPRITE},
                                                              {&rooms, ASSET_ROOM},
                                                              {&m_fontNames, ASSET_FONT},
                                                              {&m_tilesetNames, ASSET_TILESET}};
            bool found = false;
            for (const auto& [names, kind] : kinds) {
                auto it = names->find(name);
                // The loop runs on after a match, so found is what keeps a later kind from
                // replacing the first.
                if (found || it == names->end()) continue;
                a.kind = kind;
                a.index = it->second;
                found = true;
            }
            if (!found) Fail(Join(p, "asset"), "names no asset ('" + name + "')");
        } else {
            json_object* kind = Member(o, "kind");
            json_object* index = Member(o, "index");
            if (!kind || !index) Fail(p, "needs \"asset\", or \"kind\" and \"index\"");
            // Only the ranges are checked: kind has to fit a signed byte and index 24 bits.
            // Whether such an asset exists is not looked up.
            a.kind = int32_t(Int(kind, Join(p, "kind"), -1, 127));
            a.index = int32_t(Int(index, Join(p, "index"), 0, 0xFFFFFF));
        }
        // The member is required, but its array may be empty, which gives an entry without tags.
        json_object* tags = Member(o, "tags");
        if (!tags) Fail(Join(p, "tags"), "is missing");
        const size_t m = NeedArray(tags, Join(p, "tags"));
        for (size_t k = 0; k < m; ++k) {
            a.tags.push_back(String(json_object_array_get_idx(tags, k), At(Join(p, "tags"), k)));
            if (a.tags.back().empty()) Fail(At(Join(p, "tags"), k), "must not be empty");
        }
        m_tags.push_back(std::move(a));
    }
}

}  // namespace project
