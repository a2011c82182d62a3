/*
 * Turns a JSON vector object into a VectorDesc by descending through nested readers. ReadVector
 * takes the top-level members and uses List to pass each array element, with its path, to Item or
 * Frame, which in turn reach Fill, Subshape and Object. The object readers first reject unknown
 * keys, then copy the members that are present over a default-built struct, so an absent optional
 * member keeps its default. The path travels down with the value so that an error can name the
 * exact element. Checks that depend on the version run last, over the finished tree.
 */
#include "tools/project/VectorProject.h"

#include <cstdint>

#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

namespace {

// A colour word keeps red in its low byte; "#RRGGBBAA" text is turned round to it.
uint32_t Colour(json_object* v, const std::string& path)
{
    const uint32_t c = Rgba(v, path);
    // Only text is reversed; a number is taken to be in the stored order already. "#11223344" is
    // read as 0x11223344 and becomes 0x44332211.
    if (!json_object_is_type(v, json_type_string)) return c;
    return (c & 0xFF) << 24 | (c >> 8 & 0xFF) << 16 | (c >> 16 & 0xFF) << 8 | c >> 24;
}

// A missing key and an empty array both give an empty list, as 0 is a multiple of anything.
// Otherwise the length must divide evenly, for example by 2 for x, y pairs.
std::vector<float> Floats(json_object* o, const std::string& path, const char* key, size_t multiple)
{
    std::vector<float> out;
    json_object* v = Member(o, key);
    if (!v) return out;
    const std::string p = Join(path, key);
    const size_t n = NeedArray(v, p);
    for (size_t i = 0; i < n; ++i) out.push_back(float(Real(json_object_array_get_idx(v, i), At(p, i))));
    if (out.size() % multiple != 0) Fail(p, "must hold a multiple of " + std::to_string(multiple) + " numbers");
    return out;
}

// Works like Floats, but each entry must also lie between 0 and 65535.
std::vector<int32_t> Indices(json_object* o, const std::string& path, const char* key, size_t multiple)
{
    json_object* v = Member(o, key);
    if (!v) return {};
    std::vector<int32_t> out = Ints(v, Join(path, key), 0, 65535);
    if (out.size() % multiple != 0) Fail(Join(path, key), "must hold a multiple of " + std::to_string(multiple) + " indices");
    return out;
}

// Leaves out untouched when the key is absent, so the caller's default stands. A key that is
// present must give exactly n numbers; an empty array is an error here.
void FixedFloats(json_object* o, const std::string& path, const char* key, float* out, size_t n)
{
    if (!Member(o, key)) return;
    const std::vector<float> got = Floats(o, path, key, 1);
    // The copy below relies on Fail not returning, because out has room for just n values.
    if (got.size() != n) Fail(Join(path, key), "must hold " + std::to_string(n) + " numbers");
    std::copy(got.begin(), got.end(), out);
}

// Either list may be left out and is then empty. Their lengths are checked separately, not against
// each other.
void Fringe(json_object* o, const std::string& path, const char* key, std::vector<int32_t>* segments,
            std::vector<float>* offsets)
{
    json_object* f = Member(o, key);
    if (!f) return;
    const std::string p = Join(path, key);
    NeedObject(f, p);
    OnlyKeys(f, p, {"segments", "offsets"});
    *segments = Indices(f, p, "segments", 2);
    *offsets = Floats(f, p, "offsets", 2);
}

// The first of "solid", "gradient" and "bitmap" that is present decides the type, in that order.
// The key check lets all three through together, so a later one is ignored. The type numbers 1, 2
// and 3 are those ListVectorBody counts by.
VectorFillDesc Fill(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"solid", "gradient", "bitmap", "stops", "matrix", "image", "kind"});
    VectorFillDesc f;
    FixedFloats(o, p, "matrix", f.matrix.data(), 6);
    if (json_object* c = Member(o, "solid")) {
        f.type = 1;
        f.colour = Colour(c, Join(p, "solid"));
    } else if (json_object* g = Member(o, "gradient")) {
        f.type = 2;
        const std::string kind = String(g, Join(p, "gradient"));
        if (kind != "linear" && kind != "radial") Fail(Join(p, "gradient"), "must be \"linear\" or \"radial\"");
        // The check above leaves only two possible words, so anything but "linear" is radial here.
        f.kind = kind == "linear" ? 0 : 1;
        Opt(o, p, "image", &f.entryIndex, -1, INT32_MAX);
        json_object* stops = Member(o, "stops");
        const std::string sp = Join(p, "stops");
        // "stops" may be absent, which gives a gradient with an empty stop list.
        const size_t n = stops ? NeedArray(stops, sp) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(stops, i);
            if (NeedArray(s, At(sp, i)) != 2) Fail(At(sp, i), "must be [ratio, colour]");
            // A stop of [128, "#FF8000FF"] is stored as 128 and 0xFF0080FF. Errors in either half
            // are reported under the path of the stop.
            f.stops.emplace_back(int32_t(Int(json_object_array_get_idx(s, 0), At(sp, i), 0, 255)),
                                 Colour(json_object_array_get_idx(s, 1), At(sp, i)));
        }
    } else if (json_object* b = Member(o, "bitmap")) {
        f.type = 3;
        f.bitmapId = int32_t(Int(b, Join(p, "bitmap"), INT32_MIN, INT32_MAX));
        Opt(o, p, "kind", &f.kind, INT32_MIN, INT32_MAX);
    } else {
        Fail(p, "needs one of \"solid\", \"gradient\" and \"bitmap\"");
    }
    return f;
}

VectorSubshapeDesc Subshape(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"fill", "line", "points", "edges", "triangles", "line_points", "line_triangles", "fill_fringe",
                    "line_fringe"});
    VectorSubshapeDesc s;
    // The style numbers are checked for range only; the fill and line lists they belong with are
    // not known to this function.
    Opt(o, p, "fill", &s.fillStyle, -1, INT32_MAX);
    Opt(o, p, "line", &s.lineStyle, -1, INT32_MAX);
    s.fillPoints = Floats(o, p, "points", 2);
    s.edges = Indices(o, p, "edges", 2);
    s.fillTriangles = Indices(o, p, "triangles", 3);
    s.linePoints = Floats(o, p, "line_points", 2);
    s.lineTriangles = Indices(o, p, "line_triangles", 3);
    Fringe(o, p, "fill_fringe", &s.fillFringeSegments, &s.fillFringeOffsets);
    Fringe(o, p, "line_fringe", &s.lineFringeSegments, &s.lineFringeOffsets);
    return s;
}

// T appears only in the return type, so each caller has to name it. The read function gets the
// element and its path, which lets Fill, Colour or a lambda serve equally well.
template <class T, class Read>
std::vector<T> List(json_object* o, const std::string& path, const char* key, Read read)
{
    std::vector<T> out;
    json_object* v = Member(o, key);
    if (!v) return out;
    const std::string p = Join(path, key);
    const size_t n = NeedArray(v, p);
    for (size_t i = 0; i < n; ++i) out.push_back(read(json_object_array_get_idx(v, i), At(p, i)));
    return out;
}

VectorItemDesc Item(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"id", "shape", "bitmap"});
    VectorItemDesc item;
    Opt(o, p, "id", &item.id, INT32_MIN, INT32_MAX);
    if (json_object* s = Member(o, "shape")) {
        const std::string sp = Join(p, "shape");
        NeedObject(s, sp);
        OnlyKeys(s, sp, {"fills", "lines", "subshapes"});
        item.type = 1;
        // A shape in JSON always becomes exactly one style group, although the descriptor and the
        // listing allow for several.
        item.groups.resize(1);
        VectorStyleGroupDesc& g = item.groups[0];
        g.fills = List<VectorFillDesc>(s, sp, "fills", Fill);
        g.lineColours = List<uint32_t>(s, sp, "lines", Colour);
        g.subshapes = List<VectorSubshapeDesc>(s, sp, "subshapes", Subshape);
    } else if (json_object* b = Member(o, "bitmap")) {
        const std::string bp = Join(p, "bitmap");
        NeedObject(b, bp);
        OnlyKeys(b, bp, {"image", "width", "height", "kind"});
        item.type = 2;
        Opt(b, bp, "image", &item.entryIndex, -1, INT32_MAX);
        Opt(b, bp, "width", &item.width, 0, INT32_MAX);
        Opt(b, bp, "height", &item.height, 0, INT32_MAX);
        Opt(b, bp, "kind", &item.kind, INT32_MIN, INT32_MAX);
    } else {
        Fail(p, "needs one of \"shape\" and \"bitmap\"");
    }
    return item;
}

VectorObjectDesc Object(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"item", "draw", "depth", "clip_depth", "multiply", "add", "bounds", "matrix"});
    VectorObjectDesc d;
    Opt(o, p, "item", &d.item, 0, INT32_MAX);
    // An absent "draw" means drawn: the flag is written from this local in every case, whatever
    // default the struct holds.
    bool draw = true;
    OptBool(o, p, "draw", &draw);
    d.drawFlag = draw ? 1 : 0;
    Opt(o, p, "depth", &d.depth, INT32_MIN, INT32_MAX);
    Opt(o, p, "clip_depth", &d.clipDepth, 0, INT32_MAX);
    OptInts(o, p, "multiply", {&d.multiply[0], &d.multiply[1], &d.multiply[2], &d.multiply[3]});
    OptInts(o, p, "add", {&d.add[0], &d.add[1], &d.add[2], &d.add[3]});
    FixedFloats(o, p, "bounds", d.bounds, 4);
    FixedFloats(o, p, "matrix", d.matrix.data(), 6);
    return d;
}

VectorFrameDesc Frame(json_object* o, const std::string& p)
{
    NeedObject(o, p);
    OnlyKeys(o, p, {"bounds", "objects"});
    VectorFrameDesc f;
    FixedFloats(o, p, "bounds", f.bounds, 4);
    f.objects = List<VectorObjectDesc>(o, p, "objects", Object);
    return f;
}

}  // namespace

VectorDesc ReadVector(json_object* o, const std::string& path)
{
    NeedObject(o, path);
    OnlyKeys(o, path, {"version", "bounds", "items", "frames", "masks", "images"});
    VectorDesc v;
    Opt(o, path, "version", &v.version, 4, 8);
    // The range above admits 4 to 8, so 7 has to be turned away separately.
    if (v.version == 7) Fail(Join(path, "version"), "must be 4, 5, 6 or 8");
    FixedFloats(o, path, "bounds", v.bounds, 4);
    v.items = List<VectorItemDesc>(o, path, "items", Item);
    v.frames = List<VectorFrameDesc>(o, path, "frames", Frame);
    if (json_object* m = Member(o, "masks")) {
        const std::string mp = Join(path, "masks");
        NeedObject(m, mp);
        OnlyKeys(m, mp, {"width", "height", "frames"});
        // Both sizes must be read before "frames", because the lambda below compares each mask
        // with them. A mask of 16 by 8 needs 128 entries.
        Opt(m, mp, "width", &v.maskWidth, 1, 4096);
        Opt(m, mp, "height", &v.maskHeight, 1, 4096);
        v.masks = List<std::vector<uint8_t>>(m, mp, "frames", [&](json_object* f, const std::string& fp) {
            const std::vector<int32_t> pixels = Ints(f, fp, 0, 1);
            if (pixels.size() != size_t(v.maskWidth) * size_t(v.maskHeight)) Fail(fp, "must hold width x height pixels");
            // Each value was limited to 0 or 1 above, so narrowing it to a byte loses nothing.
            return std::vector<uint8_t>(pixels.begin(), pixels.end());
        });
    }
    // Written as given: subshape fringes must suit the version, which the writer checks.
    for (const VectorItemDesc& item : v.items)
        for (const VectorStyleGroupDesc& g : item.groups)
            for (const VectorSubshapeDesc& s : g.subshapes) {
                // Subshape is not given the version, so this waits until the items are read.
                // Segments or offsets alone are enough to trigger it. The limits match
                // ListVectorBody, which reads fill fringe counts from version 5 and line fringe
                // counts from version 6.
                if (v.version < 5 && (!s.fillFringeSegments.empty() || !s.fillFringeOffsets.empty()))
                    Fail(Join(path, "version"), "fill fringes need version 5 or later");
                if (v.version < 6 && (!s.lineFringeSegments.empty() || !s.lineFringeOffsets.empty()))
                    Fail(Join(path, "version"), "outline fringes need version 6 or later");
            }
    return v;
}

}  // namespace project
