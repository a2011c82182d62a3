/*
 * Reads the "paths" list of a project into path descriptions and later hands them to the chunk
 * writer. Read must come before Write, which does nothing unless the member was present; an empty
 * list still counts as present. Errors leave through Fail, which does not return.
 */
#include "tools/project/PathProject.h"

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

namespace {

int32_t Kind(json_object* v, const std::string& path)
{
    const std::string name = String(v, path);
    if (name == "straight") return 0;
    if (name == "smooth") return 1;
    Fail(path, "must be \"straight\" or \"smooth\"");
}

PathPointDesc Point(json_object* o, const std::string& path)
{
    NeedObject(o, path);
    OnlyKeys(o, path, {"x", "y", "speed"});
    PathPointDesc p;
    // Both coordinates are required; speed may be left out and then keeps the description's
    // default.
    for (const char* key : {"x", "y"})
        if (!Member(o, key)) Fail(Join(path, key), "is missing");
    OptFloat(o, path, "x", &p.x);
    OptFloat(o, path, "y", &p.y);
    OptFloat(o, path, "speed", &p.speed);
    return p;
}

}  // namespace

void PathProject::Read(json_object* root)
{
    json_object* list = Member(root, "paths");
    if (!list) return;
    m_any = true;
    const size_t n = NeedArray(list, "paths");
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string path = At("paths", i);
        PathDesc p;
        if (!o) {
            // A null entry keeps its slot, so the paths after it keep their indices.
            p.present = false;
            m_paths.push_back(p);
            continue;
        }
        NeedObject(o, path);
        OnlyKeys(o, path, {"name", "kind", "closed", "precision", "points"});
        p.name = Name(o, path);
        // Empty slots are passed over in the search, since they have no name to clash with.
        for (const PathDesc& other : m_paths)
            if (other.present && other.name == p.name) Fail(Join(path, "name"), "is used twice");
        if (json_object* k = Member(o, "kind")) p.kind = Kind(k, Join(path, "kind"));
        OptBool(o, path, "closed", &p.closed);
        Opt(o, path, "precision", &p.precision, 0, 8);
        if (json_object* points = Member(o, "points")) {
            const size_t m = NeedArray(points, Join(path, "points"));
            for (size_t k = 0; k < m; ++k)
                p.points.push_back(Point(json_object_array_get_idx(points, k), At(Join(path, "points"), k)));
        }
        m_paths.push_back(std::move(p));
    }
}

void PathProject::Write(DataWriter& w) const
{
    if (m_any) WritePath(w, m_paths);
}

}  // namespace project
