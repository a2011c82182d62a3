// Skeleton data from JSON text. Every name reference must resolve; counts and indices are
// checked against what the text holds; a failed read frees what it made.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/skeleton/Skeleton.h"

namespace {

// Turns skeleton JSON into an spSkeletonData. The read function parses the text with json-c, then
// Reader walks the tree section by section and fills the one spSkeletonData it was given. Later
// sections look up what earlier ones stored, so the order is bones, slots, skins, events,
// animations. Small typed getters supply defaults for missing keys and call Fail on values of the
// wrong type. Fail throws ReadError, Owned frees half-built objects as the stack unwinds, and the
// read function turns the exception into json->error and a null result. Unsupported features are
// logged once and left out instead of failing the read.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxItems = 1 << 16;   // bones, slots, attachments, keys per list
constexpr size_t kMaxVertices = 1 << 20; // floats in one vertex list

// A type of its own lets the read function tell bad input, whose message goes into json->error,
// from std::bad_alloc, which gets a fixed message.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ReadError with "what: name", or just "what" when no name is given. Callers rely on it not
// returning: many use a pointer or index right after the check that calls it.
[[noreturn]] void Fail(const char* what, const char* name = nullptr)
{
    // snprintf cuts long names to fit the buffer, and the exception keeps its own copy of the
    // text, so a local buffer is enough here and in callers that build a message.
    char text[256];
    if (name) std::snprintf(text, sizeof text, "%s: %s", what, name);
    else std::snprintf(text, sizeof text, "%s", what);
    throw ReadError(text);
}

// Returns null when the object is not a JSON object, when the key is absent, and when the value is
// JSON null, which json-c represents as a null pointer. The getters built on it therefore treat
// "x": null just like a missing x. The result is borrowed from the tree.
json_object* Get(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_is_type(object, json_type_object) && json_object_object_get_ex(object, key, &value) ? value
                                                                                                          : nullptr;
}

// The fallback applies only to a missing or null key; a value of another type fails the read.
float Float(json_object* object, const char* key, float fallback)
{
    json_object* value = Get(object, key);
    if (!value) return fallback;
    // json-c would convert strings and booleans to numbers by itself, so the type is checked
    // first. Both numeric types are accepted because 1 parses as an int and 1.0 as a double.
    if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
        Fail("not a number", key);
    double d = json_object_get_double(value);
    if (!std::isfinite(d)) Fail("not a finite number", key);
    return float(d);
}

// Same missing-key rule as Float. A fractional number is accepted and truncated, so 2.7 reads as
// 2.
int Int(json_object* object, const char* key, int fallback)
{
    json_object* value = Get(object, key);
    if (!value) return fallback;
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        Fail("not a number", key);
    return json_object_get_int(value);
}

// The returned text belongs to the JSON tree, or is the fallback pointer itself, so it must not be
// used after the root object is released.
const char* String(json_object* object, const char* key, const char* fallback)
{
    json_object* value = Get(object, key);
    if (!value) return fallback;
    if (!json_object_is_type(value, json_type_string)) Fail("not a string", key);
    return json_object_get_string(value);
}

// Null means the key is missing, which callers treat either as an empty section or as an error of
// their own.
json_object* Array(json_object* object, const char* key)
{
    json_object* value = Get(object, key);
    if (!value) return nullptr;
    if (!json_object_is_type(value, json_type_array)) Fail("not an array", key);
    // The cap is 65536 * 16 = 1048576, equal to kMaxVertices, because vertex, uv and triangle
    // lists come through here too. Lists of records are held to the tighter kMaxItems by their
    // readers.
    if (json_object_array_length(value) > kMaxItems * 16) Fail("array too long", key);
    return value;
}

// Returns null for a missing key and fails for a value that is not an object, so callers need to
// test only for null.
json_object* Object(json_object* object, const char* key)
{
    json_object* value = Get(object, key);
    if (value && !json_object_is_type(value, json_type_object)) Fail("not an object", key);
    return value;
}

// Fetches entry i and insists that it is an object; a null entry fails as well. The caller keeps i
// below the array length.
json_object* Item(json_object* array, size_t i, const char* what)
{
    json_object* item = json_object_array_get_idx(array, i);
    if (!json_object_is_type(item, json_type_object)) Fail("entry is not an object", what);
    return item;
}

// An absent or null name fails, with the kind of record in the message since there is no name to
// report.
const char* RequiredName(json_object* object, const char* what)
{
    const char* name = String(object, "name", nullptr);
    if (!name) Fail("missing name", what);
    return name;
}

// Returns 0 to 15, or -1 for any other character, which Color uses to reject the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA" or "RRGGBB".
spColor Color(const char* text, const char* key)
{
    // With six digits the loop runs three times and alpha keeps its initial 1. "FF8000" gives 15 *
    // 16 + 15 = 255, so red is 1; 8 * 16 + 0 = 128, so green is about 0.502; blue is 0 and alpha
    // 1.
    size_t n = std::strlen(text);
    if (n != 8 && n != 6) Fail("bad colour", key);
    float parts[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n / 2; ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) Fail("bad colour", key);
        parts[i] = float(hi * 16 + lo) / 255.0f;
    }
    return spColor{parts[0], parts[1], parts[2], parts[3]};
}

// Copies a numeric array, multiplying each entry by scale. Lists that mix positions with counts,
// indices or weights must be read with scale 1 and scaled afterwards, as VertexList does.
spVector<float> Floats(json_object* array, const char* what, float scale)
{
    size_t n = json_object_array_length(array);
    if (n > kMaxVertices) Fail("too many values", what);
    spVector<float> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(array, i);
        if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))
            Fail("not a number", what);
        double d = json_object_get_double(v);
        if (!std::isfinite(d)) Fail("not a finite number", what);
        out.push_back(float(d) * scale);
    }
    return out;
}

// Holds an object until it has been handed to its container, so that a Fail in between frees it.
// Call release() once the container has the pointer; otherwise the object would be disposed while
// still referenced there.
template <class T>
struct Owned {
    T* p;
    explicit Owned(T* value) : p(value) {}
    ~Owned()
    {
        if (p) Dispose(p);
    }
    T* release() { return std::exchange(p, nullptr); }
    // These overloads pick the matching dispose function from the pointer type. An attachment must
    // be held as Owned<spAttachment>: with a derived type the template below would be the better
    // match and would call spDelete instead.
    static void Dispose(spAttachment* a) { spAttachment_dispose(a); }
    static void Dispose(spSkeletonData* d) { spSkeletonData_dispose(d); }
    static void Dispose(spSkin* s) { spSkin_dispose(s); }
    template <class U>
    static void Dispose(U* u) { spDelete(u); }
};

// State for one read. Both pointers are borrowed: json supplies the scale and the attachment
// loader, and data is owned by the read function, which frees it if any method here throws.
struct Reader {
    spSkeletonJson* json;
    spSkeletonData* data;
    bool loggedSkip = false;

    // Logs the first unsupported feature met during a read and stays silent after that, so a file
    // with hundreds of such entries gives one line. The caller still has to leave the entry out
    // itself.
    void Skip(const char* what)
    {
        if (loggedSkip) return;
        loggedSkip = true;
        char line[160];
        std::snprintf(line, sizeof line, "skeleton: %s are not supported and were skipped", what);
        spLog(line);
    }

    // Reads bones in list order. A bone's index is its position in data->bones, and weighted
    // vertices and bone timelines refer to bones by that index.
    void Bones(json_object* root)
    {
        json_object* bones = Array(root, "bones");
        if (!bones) return;
        size_t n = json_object_array_length(bones);
        if (n > kMaxItems) Fail("too many bones");
        for (size_t i = 0; i < n; ++i) {
            json_object* b = Item(bones, i, "bones");
            const char* name = RequiredName(b, "bone");
            if (spSkeletonData_findBone(data, name)) Fail("duplicate bone", name);
            // A parent must come earlier in the list, so parents form no cycle.
            spBoneData* parent = nullptr;
            // The lookup sees only bones already stored. The first bone therefore cannot name a
            // parent, and each later one must, which leaves a single root at index 0.
            if (const char* parentName = String(b, "parent", nullptr)) {
                parent = spSkeletonData_findBone(data, parentName);
                if (!parent) Fail("parent bone not found", parentName);
            } else if (i > 0) {
                Fail("only the first bone may have no parent", name);
            }
            Owned<spBoneData> bone(spNew<spBoneData>());
            bone.p->index = int(i);
            bone.p->name = name;
            bone.p->parent = parent;
            // Lengths and positions are multiplied by the scale; angles, scale factors and shear
            // are not, as they do not depend on the unit of length.
            float scale = json->scale;
            bone.p->length = Float(b, "length", 0) * scale;
            bone.p->x = Float(b, "x", 0) * scale;
            bone.p->y = Float(b, "y", 0) * scale;
            bone.p->rotation = Float(b, "rotation", 0);
            bone.p->scaleX = Float(b, "scaleX", 1);
            bone.p->scaleY = Float(b, "scaleY", 1);
            bone.p->shearX = Float(b, "shearX", 0);
            bone.p->shearY = Float(b, "shearY", 0);
            const char* mode = String(b, "transform", "normal");
            static const char* const kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                                 "noScaleOrReflection"};
            // The position in kModes is cast straight to spTransformMode, so the table must stay
            // in the order of that enum. The search stops at 5 when nothing matches.
            int m = 0;
            while (m < 5 && std::strcmp(kModes[m], mode) != 0) ++m;
            if (m == 5) Fail("unknown transform mode", mode);
            bone.p->transformMode = spTransformMode(m);
            // Push first, release second: if push_back throws, the Owned still frees the bone. The
            // other lists filled here follow the same order.
            data->bones.push_back(bone.p);
            bone.release();
        }
    }

    // Needs Bones to have run, since each slot must name an existing bone. The slot's position in
    // the list becomes the index used by skins and slot timelines.
    void Slots(json_object* root)
    {
        json_object* slots = Array(root, "slots");
        if (!slots) return;
        size_t n = json_object_array_length(slots);
        if (n > kMaxItems) Fail("too many slots");
        for (size_t i = 0; i < n; ++i) {
            json_object* s = Item(slots, i, "slots");
            const char* name = RequiredName(s, "slot");
            if (spSkeletonData_findSlot(data, name)) Fail("duplicate slot", name);
            const char* boneName = String(s, "bone", nullptr);
            spBoneData* bone = boneName ? spSkeletonData_findBone(data, boneName) : nullptr;
            // The message names the missing bone, or the slot itself when it gives no bone at all.
            if (!bone) Fail("slot bone not found", boneName ? boneName : name);
            Owned<spSlotData> slot(spNew<spSlotData>());
            slot.p->index = int(i);
            slot.p->name = name;
            slot.p->boneData = bone;
            if (const char* color = String(s, "color", nullptr)) slot.p->color = Color(color, "color");
            if (const char* dark = String(s, "dark", nullptr)) {
                slot.p->darkColor = Color(dark, "dark");
                slot.p->hasDarkColor = true;
            }
            // Only the name is stored. It is not checked against any skin, because skins are read
            // later.
            if (const char* attachment = String(s, "attachment", nullptr)) slot.p->attachmentName = attachment;
            const char* blend = String(s, "blend", "normal");
            static const char* const kBlends[] = {"normal", "additive", "multiply", "screen"};
            // As with the transform modes, the table position is cast to the enum, so kBlends must
            // keep the order of spBlendMode.
            int m = 0;
            while (m < 4 && std::strcmp(kBlends[m], blend) != 0) ++m;
            if (m == 4) Fail("unknown blend mode", blend);
            slot.p->blendMode = spBlendMode(m);
            data->slots.push_back(slot.p);
            slot.release();
        }
    }

    // Reads either plain or weighted vertices, telling them apart by length alone: exactly two
    // floats per vertex means plain x, y pairs. Weighted data with at least one bone per vertex
    // takes five or more floats per vertex, so the two cannot be confused.
    void VertexList(spVertexAttachment* attachment, json_object* a, size_t vertexCount)
    {
        json_object* vertices = Array(a, "vertices");
        if (!vertices) Fail("missing vertices", attachment->name.c_str());
        // Read with scale 1 because the list may hold bone counts, indices and weights; only the
        // positions are scaled below.
        spVector<float> values = Floats(vertices, "vertices", 1);
        // vertexCount may come directly from the JSON, so it is bounded before being doubled and
        // narrowed to int.
        if (vertexCount > kMaxVertices / 2) Fail("too many vertices", attachment->name.c_str());
        attachment->worldVerticesLength = int(vertexCount * 2);
        if (values.size() == vertexCount * 2) {
            for (float& v : values) v *= json->scale;
            attachment->vertices = std::move(values);
            return;
        }
        // Weighted: per vertex a bone count, then (bone index, x, y, weight) per bone.
        size_t i = 0;
        // Splits the list into two: bones receives each count followed by its indices, vertices
        // receives x, y, weight triples. For one vertex, [1, 2, 10, 20, 1] at scale 0.5 adds 1, 2
        // to bones and 5, 10, 1 to vertices, provided bone 2 exists.
        for (size_t v = 0; v < vertexCount; ++v) {
            if (i >= values.size()) Fail("weighted vertices end early", attachment->name.c_str());
            float countValue = values[i++];
            // Counts arrive as floats, so whole numbers are required before the cast. The limit of
            // 64 also keeps count * 4 small in the length check that follows.
            if (countValue < 0 || countValue > 64 || countValue != std::floor(countValue))
                Fail("bad bone count in vertices", attachment->name.c_str());
            int count = int(countValue);
            attachment->bones.push_back(count);
            // Checked for the whole vertex at once, so the inner loop can read four values per
            // bone without testing i again. The subtraction cannot wrap, as i is at most
            // values.size() here.
            if (values.size() - i < size_t(count) * 4) Fail("weighted vertices end early", attachment->name.c_str());
            for (int k = 0; k < count; ++k) {
                float boneValue = values[i];
                if (boneValue < 0 || boneValue >= float(data->bones.size()) || boneValue != std::floor(boneValue))
                    Fail("bad bone index in vertices", attachment->name.c_str());
                attachment->bones.push_back(int(boneValue));
                attachment->vertices.push_back(values[i + 1] * json->scale);
                attachment->vertices.push_back(values[i + 2] * json->scale);
                attachment->vertices.push_back(values[i + 3]);
                i += 4;
            }
        }
        // Leftover values mean that the counts and the vertex total disagree, so the list is
        // refused instead of being cut short.
        if (i != values.size()) Fail("weighted vertices have extra values", attachment->name.c_str());
    }

    // Builds one attachment through the loader and fills in its fields. Returns null for kinds
    // that are skipped, which the caller must not treat as an error; real errors throw. The caller
    // takes ownership of a non-null result.
    spAttachment* Attachment(json_object* a, spSkin* skin, const char* key)
    {
        // The defaults chain: key "head" with neither name nor path gives name "head" and path
        // "head". With name "face" and no path, both become "face", while the skin still files the
        // attachment under "head".
        const char* name = String(a, "name", key);
        const char* path = String(a, "path", name);
        const char* type = String(a, "type", "region");
        spAttachmentType kind;
        if (!std::strcmp(type, "region")) kind = SP_ATTACHMENT_REGION;
        else if (!std::strcmp(type, "mesh")) kind = SP_ATTACHMENT_MESH;
        else if (!std::strcmp(type, "boundingbox")) kind = SP_ATTACHMENT_BOUNDING_BOX;
        else if (!std::strcmp(type, "clipping")) kind = SP_ATTACHMENT_CLIPPING;
        else {
            Skip("attachment types other than region, mesh, boundingbox and clipping");
            return nullptr;
        }
        spAttachment* made = spAttachmentLoader_createAttachment(json->loader, skin, kind, name, path);
        // The loader's own message is preferred when it left one.
        if (!made) Fail(json->loader->error.empty() ? "attachment not made" : json->loader->error.c_str());
        Owned<spAttachment> owned(made);
        float scale = json->scale;
        switch (kind) {
        case SP_ATTACHMENT_REGION: {
            // The casts in this switch depend on the loader returning an object of the type that
            // kind asks for.
            auto* r = static_cast<spRegionAttachment*>(made);
            r->x = Float(a, "x", 0) * scale;
            r->y = Float(a, "y", 0) * scale;
            r->scaleX = Float(a, "scaleX", 1);
            r->scaleY = Float(a, "scaleY", 1);
            r->rotation = Float(a, "rotation", 0);
            r->width = Float(a, "width", 32) * scale;
            r->height = Float(a, "height", 32) * scale;
            if (const char* color = String(a, "color", nullptr)) r->color = Color(color, "color");
            // Comes last because it works from the position, size, scale and rotation set above.
            spRegionAttachment_updateOffset(r);
            break;
        }
        case SP_ATTACHMENT_MESH: {
            auto* m = static_cast<spMeshAttachment*>(made);
            if (const char* color = String(a, "color", nullptr)) m->color = Color(color, "color");
            m->width = Float(a, "width", 0) * scale;
            m->height = Float(a, "height", 0) * scale;
            json_object* uvs = Array(a, "uvs");
            json_object* triangles = Array(a, "triangles");
            // A mesh lacking either list is tolerated only if it names a parent. Returning null
            // then lets Owned dispose the attachment the loader has already made.
            if (!uvs || !triangles) {
                if (Get(a, "parent")) {
                    Skip("linked meshes");
                    return nullptr;
                }
                Fail("mesh without uvs or triangles", name);
            }
            m->regionUVs = Floats(uvs, "uvs", 1);
            if (m->regionUVs.size() % 2) Fail("odd uv count", name);
            // The mesh has no explicit vertex count; it is half the number of uv floats, and it
            // decides how VertexList reads the vertices and which triangle indices are valid.
            size_t vertexCount = m->regionUVs.size() / 2;
            VertexList(m, a, vertexCount);
            // Indices pass through float, which holds whole numbers up to 2^24 exactly, so every
            // index that a mesh may use survives unchanged.
            spVector<float> indices = Floats(triangles, "triangles", 1);
            if (indices.size() % 3) Fail("triangle list not a multiple of 3", name);
            for (float index : indices) {
                if (index < 0 || index >= float(vertexCount) || index != std::floor(index))
                    Fail("triangle index out of range", name);
                m->triangles.push_back((unsigned short)index);
            }
            // Triangles are stored as unsigned short. With at most 65535 vertices the highest
            // index is 65534, which fits; a larger mesh is thrown away here, along with the
            // indices already narrowed.
            if (vertexCount > 65535) Fail("too many mesh vertices", name);
            // The JSON counts hull points while hullLength counts coordinates. A hull of 4 in a
            // mesh of 6 vertices gives 8, checked against 12.
            m->hullLength = Int(a, "hull", 0) * 2;
            if (m->hullLength < 0 || size_t(m->hullLength) > vertexCount * 2) Fail("bad hull", name);
            spMeshAttachment_updateUVs(m);
            break;
        }
        case SP_ATTACHMENT_BOUNDING_BOX:
        case SP_ATTACHMENT_CLIPPING: {
            // The default of -1 makes a missing vertexCount fail the test below, while an explicit
            // 0 passes.
            int count = Int(a, "vertexCount", -1);
            if (count < 0) Fail("missing vertexCount", name);
            VertexList(static_cast<spVertexAttachment*>(made), a, size_t(count));
            if (kind == SP_ATTACHMENT_CLIPPING) {
                if (const char* end = String(a, "end", nullptr)) {
                    // Resolves against data->slots, one reason why slots are read before skins.
                    // The clipping attachment keeps a pointer to slot data that the skeleton owns.
                    spSlotData* endSlot = spSkeletonData_findSlot(data, end);
                    if (!endSlot) Fail("clipping end slot not found", end);
                    static_cast<spClippingAttachment*>(made)->endSlot = endSlot;
                }
            }
            break;
        }
        }
        return owned.release();
    }

    // Walks slot name, then attachment key, then attachment. An unknown slot fails the read, but
    // an attachment of an unsupported kind is just absent from the skin.
    void SkinAttachments(spSkin* skin, json_object* slots)
    {
        json_object_object_foreach(slots, slotName, slotMap)
        {
            spSlotData* slot = spSkeletonData_findSlot(data, slotName);
            if (!slot) Fail("skin slot not found", slotName);
            if (!json_object_is_type(slotMap, json_type_object)) Fail("skin slot is not an object", slotName);
            json_object_object_foreach(slotMap, attachmentName, attachmentMap)
            {
                if (skin->attachments.size() >= kMaxItems) Fail("too many attachments", skin->name.c_str());
                if (!json_object_is_type(attachmentMap, json_type_object))
                    Fail("attachment is not an object", attachmentName);
                if (spAttachment* attachment = Attachment(attachmentMap, skin, attachmentName))
                    spSkin_setAttachment(skin, slot->index, attachmentName, attachment);
            }
        }
    }

    // Creates a skin, fills it and hands it to data. Null slots give an empty skin, as happens for
    // a list entry without attachments. If an attachment fails, Owned disposes the skin with those
    // already set on it.
    void AddSkin(const char* name, json_object* slots)
    {
        if (spSkeletonData_findSkin(data, name)) Fail("duplicate skin", name);
        Owned<spSkin> skin(spSkin_create(name));
        if (slots) SkinAttachments(skin.p, slots);
        data->skins.push_back(skin.p);
        // The skin named exactly "default" is also remembered in defaultSkin; data->skins holds
        // the same pointer.
        if (!std::strcmp(name, "default")) data->defaultSkin = skin.p;
        skin.release();
    }

    // Skins come as an object of skin name -> slots, or as a list of {name, attachments}.
    void Skins(json_object* root)
    {
        json_object* skins = Get(root, "skins");
        if (!skins) return;
        if (json_object_is_type(skins, json_type_object)) {
            json_object_object_foreach(skins, name, slots)
            {
                if (!json_object_is_type(slots, json_type_object)) Fail("skin is not an object", name);
                AddSkin(name, slots);
            }
        } else if (json_object_is_type(skins, json_type_array)) {
            size_t n = json_object_array_length(skins);
            if (n > kMaxItems) Fail("too many skins");
            for (size_t i = 0; i < n; ++i) {
                json_object* s = Item(skins, i, "skins");
                // The skin itself is still added with its attachments; only its constraint lists
                // are dropped.
                if (Get(s, "bones") || Get(s, "ik") || Get(s, "transform") || Get(s, "path"))
                    Skip("skin constraints");
                AddSkin(RequiredName(s, "skin"), Object(s, "attachments"));
            }
        } else {
            Fail("skins are neither an object nor a list");
        }
    }

    // Stores the event definitions whose values serve as defaults for event keys in animations. An
    // entry that is not an object still defines an event, since the getters then return their
    // fallbacks.
    void Events(json_object* root)
    {
        json_object* events = Object(root, "events");
        if (!events) return;
        json_object_object_foreach(events, name, e)
        {
            if (data->events.size() >= kMaxItems) Fail("too many events");
            Owned<spEventData> event(spNew<spEventData>());
            event.p->name = name;
            event.p->intValue = Int(e, "int", 0);
            event.p->floatValue = Float(e, "float", 0);
            event.p->stringValue = String(e, "string", "");
            data->events.push_back(event.p);
            event.release();
        }
    }

    // Keys: {"time", values..., "curve"}; a "stepped" curve holds, anything else is linear.
    void Keys(spTimeline& timeline, json_object* keys, float& duration, const char* const* fields,
              const float* defaults, float scale)
    {
        // Appends each key to frames as its time followed by valuesPerFrame values, so one key
        // takes 1 + valuesPerFrame floats, while stepped gets one entry per key. A translate key
        // with time 0.5, x 10, y 4 at scale 0.5 is stored as 0.5, 5, 2.
        size_t n = json_object_array_length(keys);
        if (n > kMaxItems) Fail("too many keys");
        float last = -1;
        for (size_t i = 0; i < n; ++i) {
            json_object* k = Item(keys, i, "keys");
            float time = Float(k, "time", 0);
            // Equal times are allowed, going backwards is not. Starting last at -1 lets a first
            // key at time 0 through.
            if (time < last || time < 0) Fail("keys out of time order");
            last = time;
            timeline.frames.push_back(time);
            for (int v = 0; v < timeline.valuesPerFrame; ++v) {
                float value;
                if (timeline.type == SP_TIMELINE_COLOR) {
                    const char* color = String(k, "color", "FFFFFFFF");
                    spColor c = Color(color, "color");
                    const float parts[4] = {c.r, c.g, c.b, c.a};
                    value = parts[v];
                } else {
                    // fields holds up to three names, with alternatives three places further on. A
                    // rotate key tries "angle", then "value", then the default. The default is
                    // multiplied by scale too, so a default other than 0 needs scale 1, as in
                    // scale timelines. With valuesPerFrame 0 or colour keys, fields and defaults
                    // are not touched and may be null.
                    value = Float(k, fields[v], fields[v + 3] ? Float(k, fields[v + 3], defaults[v]) : defaults[v]) * scale;
                }
                timeline.frames.push_back(value);
            }
            json_object* curve = Get(k, "curve");
            timeline.stepped.push_back(curve && json_object_is_type(curve, json_type_string) &&
                                       !std::strcmp(json_object_get_string(curve), "stepped"));
            // duration is shared by all timelines of the animation, so it ends up at least as
            // large as the latest key time among them.
            if (time > duration) duration = time;
        }
    }

    // Builds one animation from its bone, slot and event timelines. Targets are stored as indices,
    // so bones and slots must already be complete. Unsupported timelines are left out while the
    // rest of the animation is kept.
    void Animation(const char* name, json_object* a)
    {
        if (spSkeletonData_findAnimation(data, name)) Fail("duplicate animation", name);
        Owned<spAnimation> animation(spNew<spAnimation>());
        animation.p->name = name;
        // A reference into the animation, so each Keys call raises the stored duration directly.
        float& duration = animation.p->duration;
        if (json_object* bones = Object(a, "bones")) {
            json_object_object_foreach(bones, boneName, timelines)
            {
                spBoneData* bone = spSkeletonData_findBone(data, boneName);
                if (!bone) Fail("timeline bone not found", boneName);
                if (!json_object_is_type(timelines, json_type_object)) Fail("bone timelines are not an object", boneName);
                json_object_object_foreach(timelines, kind, keys)
                {
                    if (!json_object_is_type(keys, json_type_array)) Fail("keys are not a list", kind);
                    spTimeline timeline;
                    timeline.target = bone->index;
                    // Value fields, then each one's alternative name (the later format's).
                    static const char* const kRotate[] = {"angle", nullptr, nullptr, "value", nullptr, nullptr};
                    static const char* const kXY[] = {"x", "y", nullptr, nullptr, nullptr, nullptr};
                    static const float kZero[] = {0, 0}, kOne[] = {1, 1};
                    if (!std::strcmp(kind, "rotate")) {
                        timeline.type = SP_TIMELINE_ROTATE;
                        Keys(timeline, keys, duration, kRotate, kZero, 1);
                    } else if (!std::strcmp(kind, "translate")) {
                        timeline.type = SP_TIMELINE_TRANSLATE;
                        timeline.valuesPerFrame = 2;
                        Keys(timeline, keys, duration, kXY, kZero, json->scale);
                    } else if (!std::strcmp(kind, "scale")) {
                        timeline.type = SP_TIMELINE_SCALE;
                        timeline.valuesPerFrame = 2;
                        Keys(timeline, keys, duration, kXY, kOne, 1);
                    } else if (!std::strcmp(kind, "shear")) {
                        timeline.type = SP_TIMELINE_SHEAR;
                        timeline.valuesPerFrame = 2;
                        Keys(timeline, keys, duration, kXY, kZero, 1);
                    } else {
                        // continue drops the local timeline before it is added, so no empty
                        // timeline reaches the animation.
                        Skip("bone timelines other than rotate, translate, scale and shear");
                        continue;
                    }
                    animation.p->timelines.push_back(std::move(timeline));
                }
            }
        }
        if (json_object* slots = Object(a, "slots")) {
            json_object_object_foreach(slots, slotName, timelines)
            {
                spSlotData* slot = spSkeletonData_findSlot(data, slotName);
                if (!slot) Fail("timeline slot not found", slotName);
                if (!json_object_is_type(timelines, json_type_object)) Fail("slot timelines are not an object", slotName);
                json_object_object_foreach(timelines, kind, keys)
                {
                    if (!json_object_is_type(keys, json_type_array)) Fail("keys are not a list", kind);
                    spTimeline timeline;
                    timeline.target = slot->index;
                    if (!std::strcmp(kind, "attachment")) {
                        timeline.type = SP_TIMELINE_ATTACHMENT;
                        // With no values per key, frames holds only times, and attachmentNames[i]
                        // belongs to frames[i].
                        timeline.valuesPerFrame = 0;
                        Keys(timeline, keys, duration, nullptr, nullptr, 1);
                        for (size_t i = 0; i < json_object_array_length(keys); ++i) {
                            // Keys has already failed on any entry that is not an object, so the
                            // entries need no second check. A missing or null name is accepted
                            // here.
                            const char* shown = String(json_object_array_get_idx(keys, i), "name", "");
                            timeline.attachmentNames.emplace_back(shown);
                        }
                        // Overrides whatever curve the keys gave: there is nothing to interpolate
                        // between two attachment names. Event keys get the same treatment below.
                        for (char& s : timeline.stepped) s = 1;
                    } else if (!std::strcmp(kind, "color")) {
                        timeline.type = SP_TIMELINE_COLOR;
                        timeline.valuesPerFrame = 4;
                        Keys(timeline, keys, duration, nullptr, nullptr, 1);
                    } else {
                        Skip("slot timelines other than attachment and colour");
                        continue;
                    }
                    animation.p->timelines.push_back(std::move(timeline));
                }
            }
        }
        // All events of an animation share one timeline, with events[i] matching frames[i]. Unlike
        // bone and slot timelines, this one sets no target.
        if (json_object* events = Array(a, "events")) {
            spTimeline timeline;
            timeline.type = SP_TIMELINE_EVENT;
            timeline.valuesPerFrame = 0;
            Keys(timeline, events, duration, nullptr, nullptr, 1);
            for (size_t i = 0; i < json_object_array_length(events); ++i) {
                json_object* k = json_object_array_get_idx(events, i);
                const char* eventName = RequiredName(k, "event key");
                spEventData* eventData = nullptr;
                // Event names were the keys of one JSON object, so at most one definition matches.
                for (spEventData* e : data->events)
                    if (e->name == eventName) eventData = e;
                if (!eventData) Fail("event not found", eventName);
                spEvent event;
                event.data = eventData;
                event.time = timeline.frames[i];
                // Values missing from the key come from the event's definition. With a definition
                // of int 3, a key without "int" gets 3 and a key with "int": 5 gets 5.
                event.intValue = Int(k, "int", eventData->intValue);
                event.floatValue = Float(k, "float", eventData->floatValue);
                event.stringValue = String(k, "string", eventData->stringValue.c_str());
                timeline.events.push_back(std::move(event));
            }
            for (char& s : timeline.stepped) s = 1;
            animation.p->timelines.push_back(std::move(timeline));
        }
        for (const char* skipped : {"ik", "transform", "path", "deform", "drawOrder", "draworder"})
            if (Get(a, skipped)) Skip("constraint, deform and draw-order timelines");
        data->animations.push_back(animation.p);
        animation.release();
    }

    // Animation names are object keys and each value must be an object, so a null animation fails
    // instead of giving an empty one.
    void Animations(json_object* root)
    {
        json_object* animations = Object(root, "animations");
        if (!animations) return;
        json_object_object_foreach(animations, name, a)
        {
            if (data->animations.size() >= kMaxItems) Fail("too many animations");
            if (!json_object_is_type(a, json_type_object)) Fail("animation is not an object", name);
            Animation(name, a);
        }
    }

    // The calls follow the dependencies between sections, not their order in the text: slots look
    // up bones, skins look up slots and the bone count, and animations look up bones, slots and
    // events. Moving a call earlier would make valid references fail as not found.
    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) Fail("skeleton text is not a JSON object");
        if (json_object* skeleton = Object(root, "skeleton")) {
            data->width = Float(skeleton, "width", 0);
            data->height = Float(skeleton, "height", 0);
        }
        Bones(root);
        Slots(root);
        for (const char* skipped : {"ik", "transform", "path"})
            if (Get(root, skipped)) Skip("constraints");
        Skins(root);
        Events(root);
        Animations(root);
    }
};

struct TokenerDeleter {
    void operator()(json_tokener* t) const { json_tokener_free(t); }
};
// json_object_put drops one reference. The root holds the only one taken here, so this frees the
// whole tree, including the strings that String returned.
struct ObjectDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};

} // namespace

// Wraps the atlas in a loader that the caller does not see, and so marks it as owned to have
// dispose free it.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    spSkeletonJson* json = spSkeletonJson_createWithLoader(spAtlasAttachmentLoader_create(atlas));
    json->ownsLoader = true;
    return json;
}

// Does not set ownsLoader; the atlas variant switches it on after this returns. The loader must
// outlive the reader object, since each read calls it.
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* loader)
{
    spSkeletonJson* json = spNew<spSkeletonJson>();
    json->loader = loader;
    return json;
}

// Accepts null. The loader is disposed first, while json can still be read, and only when it is
// owned.
void spSkeletonJson_dispose(spSkeletonJson* json)
{
    if (!json) return;
    if (json->ownsLoader) spAttachmentLoader_dispose(json->loader);
    spDelete(json);
}

// For null-terminated text. Null is passed on with length 0, so that it is reported through
// json->error like other failures.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text)
{
    return spSkeletonJson_readSkeletonDataLength(json, text, text ? std::strlen(text) : 0);
}

// Returns skeleton data that the caller must dispose, or null with the reason in json->error and
// in the last-error store. The text need not be null-terminated, as only length bytes are handed
// to the parser.
spSkeletonData* spSkeletonJson_readSkeletonDataLength(spSkeletonJson* json, const char* text, size_t length)
{
    json->error.clear();
    try {
        if (!text) Fail("no skeleton text");
        // The tokener takes its length as an int, so larger sizes are refused before the cast.
        if (length > size_t(INT32_MAX)) Fail("skeleton text too long");
        std::unique_ptr<json_tokener, TokenerDeleter> tokener(json_tokener_new_ex(kMaxDepth));
        if (!tokener) throw std::bad_alloc();
        std::unique_ptr<json_object, ObjectDeleter> root(json_tokener_parse_ex(tokener.get(), text, int(length)));
        // Text that stops halfway leaves the tokener waiting for more, which is also not success.
        // The root test catches the literal null, which parses successfully but yields no object.
        if (json_tokener_get_error(tokener.get()) != json_tokener_success || !root) {
            char what[160];
            std::snprintf(what, sizeof what, "malformed JSON at offset %zu: %s",
                          json_tokener_get_parse_end(tokener.get()),
                          json_tokener_error_desc(json_tokener_get_error(tokener.get())));
            Fail(what);
        }
        Owned<spSkeletonData> data(spNew<spSkeletonData>());
        Reader reader{json, data.p};
        reader.Read(root.get());
        // Ownership passes to the caller only here. If anything above throws, data and the JSON
        // tree are freed before the handlers below run.
        return data.release();
    } catch (const ReadError& e) {
        json->error = e.what();
    } catch (const std::bad_alloc&) {
        json->error = "out of memory";
    }
    spLastError_set(json->error.c_str());
    return nullptr;
}
