// Skins, setup data and attachments with their world vertices.
#include <cmath>
#include <cstdio>

#include "platform/skeleton/Skeleton.h"

namespace {
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
}

spSkin* spSkin_create(const char* name)
{
    spSkin* skin = spNew<spSkin>();
    skin->name = name ? name : "";
    return skin;
}

// The skin owns its attachments and frees them with itself, so pointers obtained from
// spSkin_getAttachment end here too.
void spSkin_dispose(spSkin* skin)
{
    if (!skin) return;
    for (auto& entry : skin->attachments) spAttachment_dispose(entry.second);
    spDelete(skin);
}

void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment)
{
    // Takes ownership of the attachment. The key is slot and name together, so two slots can use
    // the same name.
    auto [it, added] = skin->attachments.try_emplace({slotIndex, spString(name)}, attachment);
    if (!added) {
        // A different attachment already under this key is freed on replacement, and pointers to
        // it become invalid.
        spAttachment_dispose(it->second);
        it->second = attachment;
    }
}

spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name)
{
    if (!skin || !name) return nullptr;
    auto it = skin->attachments.find(std::pair<int, spString>(slotIndex, spString(name)));
    return it == skin->attachments.end() ? nullptr : it->second;
}

void spAttachment_dispose(spAttachment* attachment) { spDelete(attachment); }

void spSkeletonData_dispose(spSkeletonData* data)
{
    if (!data) return;
    for (spBoneData* bone : data->bones) spDelete(bone);
    for (spSlotData* slot : data->slots) spDelete(slot);
    // Skins go through spSkin_dispose rather than spDelete so that their attachments are freed as
    // well.
    for (spSkin* skin : data->skins) spSkin_dispose(skin);
    for (spEventData* event : data->events) spDelete(event);
    for (spAnimation* animation : data->animations) spDelete(animation);
    spDelete(data);
}

// A linear search shared by the finders below. The first match wins, and a null name or no match
// gives null.
template <class T>
static T* FindByName(const spVector<T*>& list, const char* name)
{
    if (!name) return nullptr;
    for (T* item : list)
        if (item->name == name) return item;
    return nullptr;
}

spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name) { return FindByName(data->bones, name); }
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name) { return FindByName(data->slots, name); }
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name) { return FindByName(data->skins, name); }
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name)
{
    return FindByName(data->animations, name);
}

// Copies the region's measurements into the attachment and keeps a pointer to the region. The
// corner offsets are not recalculated: spRegionAttachment_updateOffset reads these values and has
// to run afterwards.
void spRegionAttachment_setRegion(spRegionAttachment* attachment, spAtlasRegion* region)
{
    attachment->rendererObject = region;
    attachment->regionOffsetX = region->offsetX;
    attachment->regionOffsetY = region->offsetY;
    attachment->regionWidth = float(region->width);
    attachment->regionHeight = float(region->height);
    attachment->regionOriginalWidth = float(region->originalWidth);
    attachment->regionOriginalHeight = float(region->originalHeight);
    float* uv = attachment->uvs;
    // Corners bottom-left, top-left, top-right, bottom-right; a region packed turned a
    // quarter clockwise starts one corner on.
    if (region->rotate) {
        uv[0] = region->u, uv[1] = region->v;
        uv[2] = region->u2, uv[3] = region->v;
        uv[4] = region->u2, uv[5] = region->v2;
        uv[6] = region->u, uv[7] = region->v2;
    } else {
        // Page coordinates grow downwards, so the bottom corners of an upright region take v2 and
        // the top ones v.
        uv[0] = region->u, uv[1] = region->v2;
        uv[2] = region->u, uv[3] = region->v;
        uv[4] = region->u2, uv[5] = region->v;
        uv[6] = region->u2, uv[7] = region->v2;
    }
}

// Works out the four corners in the bone's space. Run it again after a change to the size, scale,
// rotation, position or region, since spRegionAttachment_computeWorldVertices reads the stored
// offsets.
void spRegionAttachment_updateOffset(spRegionAttachment* a)
{
    // The trimmed image sits inside the original rectangle at its offsets; the original is
    // centred on (x, y) and scaled to width by height.
    float originalW = a->regionOriginalWidth > 0 ? a->regionOriginalWidth : a->width;
    float originalH = a->regionOriginalHeight > 0 ? a->regionOriginalHeight : a->height;
    // Without region sizes the image is taken to fill the whole original rectangle.
    float regionW = a->regionWidth > 0 ? a->regionWidth : originalW;
    float regionH = a->regionHeight > 0 ? a->regionHeight : originalH;
    // Converts image pixels to attachment units. For width 100, original width 50 and scaleX 1 the
    // factor is 2. An offset of 5 and a region width of 40 then give x1 = -50 + 10 = -40 and x2 =
    // -40 + 80 = 40.
    float scaleX = a->width / originalW * a->scaleX, scaleY = a->height / originalH * a->scaleY;
    float x1 = -a->width / 2 * a->scaleX + a->regionOffsetX * scaleX;
    float y1 = -a->height / 2 * a->scaleY + a->regionOffsetY * scaleY;
    float x2 = x1 + regionW * scaleX, y2 = y1 + regionH * scaleY;
    float cosR = std::cos(a->rotation * kDegRad), sinR = std::sin(a->rotation * kDegRad);
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int i = 0; i < 8; i += 2) {
        // Rotated about the attachment's own centre first and moved to (x, y) after; the other
        // order would swing it around the bone's origin.
        a->offset[i] = corners[i] * cosR - corners[i + 1] * sinR + a->x;
        a->offset[i + 1] = corners[i] * sinR + corners[i + 1] * cosR + a->y;
    }
}

// Writes x and y for four corners, `stride` floats apart. With a stride above 2 the floats between
// are left alone for the caller's other vertex data.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* attachment, const spBone* bone,
                                             float* worldVertices, int offset, int stride)
{
    for (int i = 0; i < 4; ++i) {
        float x = attachment->offset[2 * i], y = attachment->offset[2 * i + 1];
        float* out = worldVertices + offset + i * stride;
        out[0] = x * bone->a + y * bone->b + bone->worldX;
        out[1] = x * bone->c + y * bone->d + bone->worldY;
    }
}

void spVertexAttachment_computeWorldVertices(const spVertexAttachment* attachment, const spSlot* slot,
                                             int start, int count, float* worldVertices, int offset, int stride)
{
    // `start` and `count` are in floats (2 per vertex); `stride` too.
    count = offset + (count >> 1) * stride;
    // No bone list means the vertices are plain x, y pairs that follow the slot's bone.
    if (attachment->bones.empty()) {
        const spBone* bone = slot->bone;
        // `count` now holds the end index in the output: 8 floats are 4 vertices, so offset 0 and
        // stride 5 end at 20.
        for (int v = start, w = offset; w < count; v += 2, w += stride) {
            float x = attachment->vertices[size_t(v)], y = attachment->vertices[size_t(v + 1)];
            worldVertices[w] = x * bone->a + y * bone->b + bone->worldX;
            worldVertices[w + 1] = x * bone->c + y * bone->d + bone->worldY;
        }
        return;
    }
    const spVector<spBone*>& bones = slot->bone->skeleton->bones;
    // For weighted vertices this list holds a bone count followed by that many bone indices. The
    // vertices array holds x, y and weight for each of those bones, so the two are read side by
    // side.
    const spVector<int>& weights = attachment->bones;
    size_t v = 0, b = 0;
    // Vertices have different lengths here, so the start is found by stepping over the earlier
    // ones. One with 2 bones moves v by 3 and b by 6.
    for (int i = 0; i < start; i += 2) {
        int n = weights[v];
        v += size_t(n) + 1;
        b += size_t(n) * 3;
    }
    for (int w = offset; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = weights[v++];
        for (int k = 0; k < n; ++k, ++v, b += 3) {
            // The indices refer to the whole skeleton's bone list, not to the slot's bone.
            const spBone* bone = bones[size_t(weights[v])];
            float x = attachment->vertices[b], y = attachment->vertices[b + 1], weight = attachment->vertices[b + 2];
            // Each bone places the vertex by its own x and y, and the results are added by weight.
            // Weights are used as given, so they need to add up to 1 for an undistorted position.
            wx += (x * bone->a + y * bone->b + bone->worldX) * weight;
            wy += (x * bone->c + y * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

// Maps the mesh's coordinates, 0 to 1 within its image, onto the region's rectangle on the page.
// Both regionUVs and rendererObject must be set first, and a change to either needs another call.
void spMeshAttachment_updateUVs(spMeshAttachment* mesh)
{
    mesh->uvs.resize(mesh->regionUVs.size());
    const spAtlasRegion* region = static_cast<const spAtlasRegion*>(mesh->rendererObject);
    // Without a region the origin is 0 and the size 1, which copies the coordinates unchanged.
    float u = region ? region->u : 0, v = region ? region->v : 0;
    float width = region ? region->u2 - u : 1, height = region ? region->v2 - v : 1;
    bool rotate = region && region->rotate;
    for (size_t i = 0; i + 1 < mesh->regionUVs.size(); i += 2) {
        float ru = mesh->regionUVs[i], rv = mesh->regionUVs[i + 1];
        if (rotate) {
            // For a rotated region the axes swap: the image's vertical runs along the page's u,
            // and its horizontal runs backwards along v. The point (0, 0) lands on (u, v2) and (1,
            // 0) on (u, v).
            mesh->uvs[i] = u + rv * width;
            mesh->uvs[i + 1] = v + (1 - ru) * height;
        } else {
            mesh->uvs[i] = u + ru * width;
            mesh->uvs[i + 1] = v + rv * height;
        }
    }
}

spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas)
{
    spAttachmentLoader* loader = spNew<spAttachmentLoader>();
    // The loader keeps the pointer and looks regions up through it later, so the atlas must still
    // exist when attachments are created.
    loader->atlas = atlas;
    return loader;
}

void spAttachmentLoader_dispose(spAttachmentLoader* loader) { spDelete(loader); }

// Creates an attachment of the given type, or returns null with the reason in loader->error. The
// skin argument is not used, so the result belongs to the caller until it is handed to
// spSkin_setAttachment.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path)
{
    // Cleared first so that the text describes this call and not an earlier failure.
    loader->error.clear();
    spAttachment* attachment = nullptr;
    switch (type) {
    case SP_ATTACHMENT_REGION:
    case SP_ATTACHMENT_MESH: {
        // The region is looked up by path, not by attachment name, so differently named
        // attachments can share one image.
        spAtlasRegion* region = spAtlas_findRegion(loader->atlas, path);
        if (!region) {
            char text[200];
            std::snprintf(text, sizeof text, "region not found in atlas: %s (%s attachment: %s)", path,
                          type == SP_ATTACHMENT_MESH ? "mesh" : "region", name);
            loader->error = text;
            return nullptr;
        }
        if (type == SP_ATTACHMENT_REGION) {
            auto* region_attachment = spNew<spRegionAttachment>();
            region_attachment->path = path;
            // Fills in the region's values; the corners still wait for
            // spRegionAttachment_updateOffset once size and position are known.
            spRegionAttachment_setRegion(region_attachment, region);
            attachment = region_attachment;
        } else {
            auto* mesh = spNew<spMeshAttachment>();
            mesh->path = path;
            // A mesh just remembers its region here, because spMeshAttachment_updateUVs needs the
            // mesh coordinates as well.
            mesh->rendererObject = region;
            attachment = mesh;
        }
        break;
    }
    // Bounding boxes and clipping shapes have no image, so they need no atlas region.
    case SP_ATTACHMENT_BOUNDING_BOX: attachment = spNew<spBoundingBoxAttachment>(); break;
    case SP_ATTACHMENT_CLIPPING: attachment = spNew<spClippingAttachment>(); break;
    }
    // Reached with null for a type value the switch does not handle.
    if (!attachment) {
        loader->error = "unknown attachment type";
        return nullptr;
    }
    attachment->name = name;
    attachment->type = type;
    return attachment;
}
