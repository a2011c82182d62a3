// Skeletons built from setup data, and their world transforms.
#include <algorithm>
#include <cmath>

#include "platform/skeleton/Skeleton.h"

namespace {

// Builds a live skeleton from shared setup data and turns each bone's local values into a world
// matrix and position. Setup-pose calls, skins and callers change only local values and slots; the
// world values follow when the transforms are updated. Attachments are looked up by slot index and
// name, first in the current skin and then in the default one. The y-down switch below is global
// and is read on every bone update.
int g_yDown = 0;
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

} // namespace

void spColor_setFromFloats(spColor* color, float r, float g, float b, float a) { *color = spColor{r, g, b, a}; }
void spColor_setFromColor(spColor* color, const spColor* other) { *color = *other; }
void spColor_clamp(spColor* color)
{
    for (float* c : {&color->r, &color->g, &color->b, &color->a}) *c = std::clamp(*c, 0.0f, 1.0f);
}

// World values already computed keep the old direction until the bones are updated again.
void spBone_setYDown(int yDown) { g_yDown = yDown; }

// Resets the local values only; the world matrix stays as it was until the next update.
void spBone_setToSetupPose(spBone* bone)
{
    const spBoneData* d = bone->data;
    bone->x = d->x, bone->y = d->y, bone->rotation = d->rotation;
    bone->scaleX = d->scaleX, bone->scaleY = d->scaleY, bone->shearX = d->shearX, bone->shearY = d->shearY;
}

// Reads the parent's world values, so the parent must have been updated first.
void spBone_updateWorldTransform(spBone* bone)
{
    // Records the local values this transform is built from, so later changes to them can be told
    // apart.
    bone->ax = bone->x, bone->ay = bone->y, bone->arotation = bone->rotation;
    bone->ascaleX = bone->scaleX, bone->ascaleY = bone->scaleY;
    bone->ashearX = bone->shearX, bone->ashearY = bone->shearY;
    const spSkeleton* skeleton = bone->skeleton;
    float sx = skeleton->scaleX, sy = g_yDown ? -skeleton->scaleY : skeleton->scaleY;
    // The y axis stands 90 degrees ahead of the x axis unless shear moves it. With no rotation or
    // shear and a scale of 1, the local matrix is the identity, up to rounding.
    float rx = (bone->rotation + bone->shearX) * kDegRad, ry = (bone->rotation + 90 + bone->shearY) * kDegRad;
    float la = std::cos(rx) * bone->scaleX, lb = std::cos(ry) * bone->scaleY;
    float lc = std::sin(rx) * bone->scaleX, ld = std::sin(ry) * bone->scaleY;
    const spBone* parent = bone->parent;
    // Only a bone without a parent adds the skeleton's position; children get it through the
    // parent's world position.
    if (!parent) {
        bone->a = la * sx, bone->b = lb * sx, bone->c = lc * sy, bone->d = ld * sy;
        bone->worldX = bone->x * sx + skeleton->x;
        bone->worldY = bone->y * sy + skeleton->y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the parent's full matrix in all transform modes; the modes differ
    // only in the matrix that follows.
    bone->worldX = pa * bone->x + pb * bone->y + parent->worldX;
    bone->worldY = pc * bone->x + pd * bone->y + parent->worldY;
    switch (bone->data->transformMode) {
    case SP_TRANSFORMMODE_NORMAL:
        // Parent matrix times local matrix. The skeleton's flips are already in the parent's
        // values, so sx and sy are not applied again.
        bone->a = pa * la + pb * lc, bone->b = pa * lb + pb * ld;
        bone->c = pc * la + pd * lc, bone->d = pc * lb + pd * ld;
        return;
    case SP_TRANSFORMMODE_ONLYTRANSLATION:
        // Only the skeleton's flips reach the bone.
        bone->a = la * sx, bone->b = lb * sx, bone->c = lc * sy, bone->d = ld * sy;
        return;
    case SP_TRANSFORMMODE_NOROTATIONORREFLECTION: {
        // The parent's scale magnitudes, none of its rotation or mirroring.
        float psx = std::sqrt(pa * pa + pc * pc), psy = std::sqrt(pb * pb + pd * pd);
        bone->a = la * psx * sx, bone->b = lb * psx * sx;
        bone->c = lc * psy * sy, bone->d = ld * psy * sy;
        return;
    }
    case SP_TRANSFORMMODE_NOSCALE:
    case SP_TRANSFORMMODE_NOSCALEORREFLECTION: {
        // The parent's rotation without its scale; with reflection kept the parent's mirroring
        // (a negative determinant) mirrors the bone too.
        float pr = std::atan2(pc, pa);
        float cr = std::cos(pr), sr = std::sin(pr);
        float ma = cr, mb = -sr, mc = sr, md = cr;
        float det = pa * pd - pb * pc;
        // Negating the second column mirrors the y axis. A parent with a = 1, d = -1 and b = c = 0
        // has determinant -1, so md goes from 1 to -1.
        if (bone->data->transformMode == SP_TRANSFORMMODE_NOSCALE && det < 0) mb = -mb, md = -md;
        bone->a = ma * la + mb * lc, bone->b = ma * lb + mb * ld;
        bone->c = mc * la + md * lc, bone->d = mc * lb + md * ld;
        return;
    }
    }
}

// The world direction of the bone's x axis in degrees, from -180 to 180, as of the last update.
float spBone_getWorldRotationX(const spBone* bone) { return std::atan2(bone->c, bone->a) * kRadDeg; }
float spBone_getWorldRotationY(const spBone* bone) { return std::atan2(bone->d, bone->b) * kRadDeg; }
// A length, so a mirrored bone also reports a positive scale.
float spBone_getWorldScaleX(const spBone* bone) { return std::sqrt(bone->a * bone->a + bone->c * bone->c); }
float spBone_getWorldScaleY(const spBone* bone) { return std::sqrt(bone->b * bone->b + bone->d * bone->d); }

// Undoes localToWorld by subtracting the world position and applying the inverse matrix. With a =
// d = 2, b = c = 0 and the bone at (10, 0), world (14, 6) becomes local (2, 3).
void spBone_worldToLocal(const spBone* bone, float worldX, float worldY, float* localX, float* localY)
{
    float det = bone->a * bone->d - bone->b * bone->c;
    float x = worldX - bone->worldX, y = worldY - bone->worldY;
    // A matrix flattened by a zero scale has no inverse, so the result is (0, 0) instead of a
    // division by zero.
    if (det == 0) {
        *localX = 0, *localY = 0;
        return;
    }
    *localX = (x * bone->d - y * bone->b) / det;
    *localY = (y * bone->a - x * bone->c) / det;
}

void spBone_localToWorld(const spBone* bone, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = localX * bone->a + localY * bone->b + bone->worldX;
    *worldY = localX * bone->c + localY * bone->d + bone->worldY;
}

// The slot only borrows the attachment; the skin owns it, so the previous one is not freed here.
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) { slot->attachment = attachment; }

void spSlot_setToSetupPose(spSlot* slot)
{
    slot->color = slot->data->color;
    if (slot->darkColor) *slot->darkColor = slot->data->darkColor;
    const spSkeleton* skeleton = slot->bone->skeleton;
    // The lookup goes through the skeleton's current skin, so the same setup name can give
    // different attachments after a skin change.
    slot->attachment = slot->data->attachmentName.empty()
                           ? nullptr
                           : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index,
                                                                  slot->data->attachmentName.c_str());
}

// The skeleton keeps pointers into data, which must outlive it. It comes back in the setup pose,
// but its bones hold identity matrices until spSkeleton_updateWorldTransform runs.
spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    spSkeleton* skeleton = spNew<spSkeleton>();
    skeleton->data = data;
    skeleton->bones.reserve(data->bones.size());
    for (spBoneData* boneData : data->bones) {
        spBone* bone = spNew<spBone>();
        bone->data = boneData;
        bone->skeleton = skeleton;
        // Looks the parent up among the bones made so far, so a parent needs a lower index than
        // its children, and each index must match the position in the list.
        if (boneData->parent) bone->parent = skeleton->bones[size_t(boneData->parent->index)];
        spBone_setToSetupPose(bone);
        skeleton->bones.push_back(bone);
    }
    skeleton->root = skeleton->bones.empty() ? nullptr : skeleton->bones[0];
    for (spSlotData* slotData : data->slots) {
        spSlot* slot = spNew<spSlot>();
        slot->data = slotData;
        slot->bone = skeleton->bones[size_t(slotData->boneData->index)];
        // Points into the slot itself, so a copied spSlot would still refer to the original's
        // colour.
        if (slotData->hasDarkColor) slot->darkColor = &slot->darkColorValue;
        skeleton->slots.push_back(slot);
    }
    skeleton->drawOrder = skeleton->slots;
    spSkeleton_setSkin(skeleton, data->defaultSkin);
    spSkeleton_setToSetupPose(skeleton);
    return skeleton;
}

// Setup data and skins are not freed. drawOrder holds the same pointers as slots, so freeing
// through slots covers both.
void spSkeleton_dispose(spSkeleton* skeleton)
{
    if (!skeleton) return;
    for (spBone* bone : skeleton->bones) spDelete(bone);
    for (spSlot* slot : skeleton->slots) spDelete(slot);
    spDelete(skeleton);
}

// Needed after any change to local values, to the skeleton's position or scale, or to y-down.
void spSkeleton_updateWorldTransform(spSkeleton* skeleton)
{
    // Parents come before their children in the bone list.
    for (spBone* bone : skeleton->bones) spBone_updateWorldTransform(bone);
}

void spSkeleton_setToSetupPose(spSkeleton* skeleton)
{
    spSkeleton_setBonesToSetupPose(skeleton);
    spSkeleton_setSlotsToSetupPose(skeleton);
}

void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton)
{
    for (spBone* bone : skeleton->bones) spBone_setToSetupPose(bone);
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton)
{
    skeleton->drawOrder = skeleton->slots;
    for (spSlot* slot : skeleton->slots) spSlot_setToSetupPose(slot);
}

spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name)
{
    // The comparison below reads name as a C string, so null is caught first.
    if (!name) return nullptr;
    for (spBone* bone : skeleton->bones)
        if (bone->data->name == name) return bone;
    return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name)
{
    if (!name) return nullptr;
    for (spSlot* slot : skeleton->slots)
        if (slot->data->name == name) return slot;
    return nullptr;
}

// With an old skin, slots are matched by the name of what they show now; without one, by their
// setup attachment name. A slot keeps its attachment when the new skin has no match, and a null
// skin changes no slot.
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin)
{
    // Slots showing the old skin's attachment of a name show the new skin's of that name.
    if (skin && skeleton->skin) {
        for (spSlot* slot : skeleton->slots) {
            if (!slot->attachment) continue;
            spAttachment* shown = spSkin_getAttachment(skin, slot->data->index, slot->attachment->name.c_str());
            if (shown) slot->attachment = shown;
        }
    } else if (skin) {
        for (spSlot* slot : skeleton->slots) {
            if (slot->data->attachmentName.empty()) continue;
            spAttachment* shown = spSkin_getAttachment(skin, slot->data->index, slot->data->attachmentName.c_str());
            if (shown) slot->attachment = shown;
        }
    }
    // Assigned last, because the branches above test the old skin.
    skeleton->skin = skin;
}

// An unknown name leaves the current skin in place.
int spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name)
{
    if (!name) {
        spSkeleton_setSkin(skeleton, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(skeleton->data, name);
    if (!skin) return 0;
    spSkeleton_setSkin(skeleton, skin);
    return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int slotIndex, const char* name)
{
    if (skeleton->skin) {
        // A miss falls through to the default skin, so a skin need hold only what differs from it.
        if (spAttachment* found = spSkin_getAttachment(skeleton->skin, slotIndex, name)) return found;
    }
    if (skeleton->data->defaultSkin) return spSkin_getAttachment(skeleton->data->defaultSkin, slotIndex, name);
    return nullptr;
}
