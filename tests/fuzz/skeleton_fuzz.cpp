// Untrusted atlas and skeleton texts: the input is an atlas text, a zero byte and a skeleton
// text (all skeleton text without a zero byte). Whatever reads must pose, animate and bound without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/skeleton/Skeleton.h"

namespace {

// Reads an atlas and a skeleton that refers to it, then drives the result through the calls a game
// would make: animate, change skins, compute world transforms, test bounds, and compute and clip
// vertices in draw order. Nothing computed is compared with an expected value; the run only has to
// finish without a fault. The log callback is an empty function, so messages about bad input are
// dropped.
void Quiet(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    spLog_install(Quiet);
    std::string input(reinterpret_cast<const char*>(bytes), size);
    // Only the first zero byte splits the input; later ones stay in the skeleton text, which is
    // passed by length.
    size_t zero = input.find('\0');
    std::string atlasText = zero == std::string::npos ? "" : input.substr(0, zero);
    std::string jsonText = zero == std::string::npos ? input : input.substr(zero + 1);
    spAtlas* atlas = spAtlas_create(atlasText.data(), int(atlasText.size()), "", nullptr);
    // A refused atlas is replaced by an empty one, so the skeleton text is still read.
    if (!atlas) atlas = spAtlas_create("", 0, "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    if (spSkeletonData* data = spSkeletonJson_readSkeletonDataLength(json, jsonText.data(), jsonText.size())) {
        spSkeleton* skeleton = spSkeleton_create(data);
        spAnimationStateData* stateData = spAnimationStateData_create(data);
        spAnimationState* state = spAnimationState_create(stateData);
        spSkeletonBounds* bounds = spSkeletonBounds_create();
        spSkeletonClipping* clipping = spSkeletonClipping_create();
        for (spAnimation* animation : data->animations) {
            spAnimationState_setAnimation(state, 0, animation, 1);
            // Three steps of 0.4 reach 1.2, and with the loop flag set a shorter animation wraps
            // round.
            for (int i = 0; i < 3; ++i) {
                spAnimationState_update(state, 0.4f);
                spAnimationState_apply(state, skeleton);
            }
        }
        // The last skin stays set, so the slot reset below looks up its attachments with that
        // skin.
        for (spSkin* skin : data->skins) spSkeleton_setSkin(skeleton, skin);
        spSkeleton_setSlotsToSetupPose(skeleton);
        // Bounds and vertices are computed from the bones' world transforms, so this must come
        // before them.
        spSkeleton_updateWorldTransform(skeleton);
        spSkeletonBounds_update(bounds, skeleton, 1);
        spSkeletonBounds_containsPoint(bounds, 1, 1);
        spSkeletonBounds_intersectsSegment(bounds, -5, -5, 5, 5);
        spVector<float> world;
        for (spSlot* slot : skeleton->drawOrder) {
            spAttachment* attachment = slot->attachment;
            if (!attachment) continue;
            if (attachment->type == SP_ATTACHMENT_REGION) {
                // Four corners of x and y, written with a stride of 2, fill 8 floats.
                world.resize(8);
                spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(attachment), slot->bone,
                                                        world.data(), 0, 2);
            } else if (attachment->type == SP_ATTACHMENT_CLIPPING) {
                // The clip stays active over the following slots until its end slot is passed to
                // the clipEnd call below.
                spSkeletonClipping_clipStart(clipping, slot, static_cast<spClippingAttachment*>(attachment));
            } else {
                auto* vertices = static_cast<spVertexAttachment*>(attachment);
                // This length counts floats, not vertices: a mesh of 5 vertices needs 10.
                world.resize(size_t(vertices->worldVerticesLength));
                spVertexAttachment_computeWorldVertices(vertices, slot, 0, vertices->worldVerticesLength, world.data(), 0,
                                                        2);
                if (attachment->type == SP_ATTACHMENT_MESH && spSkeletonClipping_isClipping(clipping)) {
                    auto* mesh = static_cast<spMeshAttachment*>(attachment);
                    spSkeletonClipping_clipTriangles(clipping, world.data(), int(world.size()), mesh->triangles.data(),
                                                     int(mesh->triangles.size()), mesh->uvs.data(), 2);
                }
            }
            spSkeletonClipping_clipEnd(clipping, slot);
        }
        // Closes a clip still open after the last slot.
        spSkeletonClipping_clipEnd2(clipping);
        spSkeletonClipping_dispose(clipping);
        spSkeletonBounds_dispose(bounds);
        // Users go before what they point to: the state before its state data, and both, like the
        // skeleton, before the skeleton data.
        spAnimationState_dispose(state);
        spAnimationStateData_dispose(stateData);
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(data);
    }
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
    return 0;
}
