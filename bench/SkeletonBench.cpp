// One pose of a 30-bone, 30-slot skeleton while two animations cross-fade: state update and
// apply, world transform, bounds with their box, and the world vertices of every slot
// (goal: at most 20 µs per pose on one core). Beside it, a frame of 100 instances of a skeletal
// sprite of that skeleton, each posed at its next image index and drawn on the null device
// (goal: at most 3 ms per frame on one core).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/GraphicsBenchDevice.h"
#include "platform/skeleton/Skeleton.h"
#include "runner/Base/SkeletonScramble.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Object/Instance.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite.h"

namespace {

// Bone i hangs from bone (i - 1) / 2, so the bones form a binary tree: bone 29 reaches the root
// through 14, 6 and 2.
constexpr int kBones = 30;

// One pass over the bones fills five lists, which are joined into a single JSON text at the end.
// The slots mix the attachment kinds: slot 0 has a bounding box, slots 6, 12, 18 and 24 have
// weighted meshes, and the other 25 have plain regions.
std::string SkeletonText()
{
    std::string bones, slots, skin, rotateA, rotateB;
    for (int i = 0; i < kBones; ++i) {
        std::string name = "b" + std::to_string(i);
        // The parent's number is lower than the bone's own, so a parent stands in the list before
        // its children, as the reader needs. Bone 7 gets parent b3, x 8 and rotation 49; the root
        // gets a name only.
        bones += (i ? "," : "") + std::string("{\"name\":\"") + name + "\"" +
                 (i ? ",\"parent\":\"b" + std::to_string((i - 1) / 2) + "\",\"x\":8,\"rotation\":" + std::to_string(i * 7)
                    : "") +
                 "}";
        slots += (i ? "," : "") + std::string("{\"name\":\"s") + std::to_string(i) + "\",\"bone\":\"" + name +
                 "\",\"attachment\":\"a\"}";
        std::string attachment;
        // The only box in the skeleton, a 40 by 40 square around the root; without it the bounds
        // update would have no polygon to transform.
        if (i == 0) {
            attachment = R"({"type":"boundingbox","vertexCount":4,"vertices":[-20,-20,20,-20,20,20,-20,20]})";
        } else if (i % 6 == 0) {
            // Weighted between the bone and its parent.
            std::string b = std::to_string(i), p = std::to_string((i - 1) / 2);
            // Four uv pairs make four vertices. Each vertex lists its bone count, then index, x, y
            // and weight per bone: for slot 6 that is 2,6,1,2,0.5,2,3,4,0.5. The weights must add
            // up to 1, and the list being longer than the uvs marks the mesh as weighted.
            attachment = R"({"type":"mesh","uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,2,3,0],"vertices":[)";
            for (int v = 0; v < 4; ++v)
                attachment += std::string(v ? "," : "") + "2," + b + ",1,2,0.5," + p + ",3,4,0.5";
            attachment += "]}";
        } else {
            // With no type given, the attachment is read as a region.
            attachment = R"({"width":16,"height":12,"x":4,"rotation":15})";
        }
        skin += (i ? "," : "") + std::string("\"s") + std::to_string(i) + "\":{\"a\":" + attachment + "}";
        rotateA += (i ? "," : "") + std::string("\"") + name +
                   R"(":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":40},{"time":2,"angle":0}]})";
        // Unlike walk, run also moves and scales the bones, and it loops after half a second where
        // walk takes two.
        rotateB += (i ? "," : "") + std::string("\"") + name +
                   R"(":{"rotate":[{"time":0,"angle":-20},{"time":0.5,"angle":20}],"translate":[{"time":0,"x":0,"y":0},{"time":0.5,"x":2,"y":1}],"scale":[{"time":0,"x":1,"y":1},{"time":0.5,"x":1.2,"y":0.9}]})";
    }
    return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":{\"default\":{" + skin +
           "}},\"animations\":{\"walk\":{\"bones\":{" + rotateA + "}},\"run\":{\"bones\":{" + rotateB + "}}}}";
}

// The region's name must match the attachment name "a" in the skeleton text. It is packed rotated
// and trimmed from 18 x 14 to 16 x 12, so its offsets count too.
const char kAtlas[] = "page.png\nsize: 64,64\na\n  rotate: true\n  xy: 0, 0\n  size: 16, 12\n  orig: 18, 14\n"
                      "  offset: 1, 1\n  index: -1\n";

void BM_Skeleton_PoseWhileMixing(benchmark::State& state)
{
    // The size leaves out the literal's terminating zero.
    spAtlas* atlas = spAtlas_create(kAtlas, int(sizeof kAtlas - 1), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    std::string text = SkeletonText();
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.c_str());
    if (!data) {
        state.SkipWithError(json->error.c_str());
        return;
    }
    spSkeleton* skeleton = spSkeleton_create(data);
    spAnimationStateData* stateData = spAnimationStateData_create(data);
    // A mix that never ends keeps both animations applied on every pose.
    spAnimationStateData_setMixByName(stateData, "walk", "run", 1e9f);
    spAnimationState* animation = spAnimationState_create(stateData);
    spAnimationState_setAnimationByName(animation, 0, "walk", 1);
    // Walk stands 0.3 seconds in, between its first two keys, when run takes over the track.
    spAnimationState_update(animation, 0.3f);
    spAnimationState_setAnimationByName(animation, 0, "run", 1);
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    // The largest attachment drawn has four vertices, so eight floats are used; each slot writes
    // from the start again, over the one before.
    spVector<float> world(64);
    for (auto _ : state) {
        spAnimationState_update(animation, 1 / 60.0f);
        // The order matters: apply sets the bones' local poses, the world transform is worked out
        // from those, and the bounds and vertices read the result.
        spAnimationState_apply(animation, skeleton);
        spSkeleton_updateWorldTransform(skeleton);
        spSkeletonBounds_update(bounds, skeleton, 1);
        // The box in slot 0 matches neither branch below, as the bounds update has already handled
        // it.
        for (spSlot* slot : skeleton->drawOrder) {
            spAttachment* a = slot->attachment;
            if (!a) continue;
            if (a->type == SP_ATTACHMENT_REGION)
                spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(a), slot->bone, world.data(), 0, 2);
            else if (a->type == SP_ATTACHMENT_MESH)
                spVertexAttachment_computeWorldVertices(static_cast<spVertexAttachment*>(a), slot, 0,
                                                        static_cast<spVertexAttachment*>(a)->worldVerticesLength,
                                                        world.data(), 0, 2);
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(bounds->maxX);
    }
    // Shows whether the fade was still running at the end: 0 would mean that the last pose came
    // from one animation alone.
    state.counters["mixing"] = spAnimationState_getCurrent(animation, 0)->mixingFrom != nullptr;
    // Taken down from user to used: the state and skeleton point into the skeleton data, and its
    // attachments came from the atlas.
    spSkeletonBounds_dispose(bounds);
    spAnimationState_dispose(animation);
    spAnimationStateData_dispose(stateData);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
}
BENCHMARK(BM_Skeleton_PoseWhileMixing)->Unit(benchmark::kMicrosecond);

void BM_Skeleton_DrawHundredInstances(benchmark::State& state)
{
    // Declared first, so it outlives everything made below.
    benchdevice::Device device(GfxBackend::Null);
    if (!device.ok) {
        state.SkipWithError("no null device");
        return;
    }
    Sprite_Init();
    Graphics_SetView2D(0, 0, 256, 256, 0);
    std::string json = SkeletonText(), atlas = kAtlas;
    // LoadFromTexts is given scrambled bytes, so both texts are scrambled in place beforehand;
    // their lengths stay the same.
    SkeletonScramble::Scramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    SkeletonScramble::Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    CSprite* sprite = Sprite_Get(Sprite_CreateEmpty());
    sprite->skeleton = std::make_unique<CSkeletonSprite>();
    sprite->skeleton->LoadFromTexts(reinterpret_cast<const uint8_t*>(json.data()), json.size(),
                                    reinterpret_cast<const uint8_t*>(atlas.data()), atlas.size(), {});
    // The sprite was created empty, so its kind and frame count are set by hand beside the
    // skeleton.
    sprite->kind = SPRITE_KIND_SKELETON;
    sprite->frameCount = SPRITE_SKELETON_FRAMES;
    if (!sprite->skeleton->IsValid()) {
        state.SkipWithError(sprite->skeleton->error.c_str());
        return;
    }
    delete new CInstance(0, 0, 0, -1, false);
    std::vector<CInstance*> instances;
    for (int i = 0; i < 100; ++i) {
        // A grid of ten by ten, 24 apart, from 20 to 236 on both axes and so with its origins
        // inside the 256 x 256 view: instance 37 stands at 188, 92.
        instances.push_back(new CInstance(float(20 + (i % 10) * 24), float(20 + (i / 10) * 24), 100001 + i, -1, false));
        instances.back()->SetSpriteIndex(sprite->index);
        // Staggered starts put the instances at different image indices within one frame.
        instances.back()->imageIndex = float(i);
    }
    for (auto _ : state) {
        for (CInstance* inst : instances) {
            // Stepping before the draw means no instance is drawn twice running at the same index,
            // so the pose work belongs to the measured time.
            inst->imageIndex += 1;
            sprite->DrawInstance(inst);
        }
        // Submitting the gathered vertices is part of a frame's cost, and has to come before the
        // builder moves on to the next frame.
        VertexBuilder_Flush();
        VertexBuilder_NextFrame();
    }
    for (CInstance* inst : instances) delete inst;
    Sprite_Init();
}
BENCHMARK(BM_Skeleton_DrawHundredInstances)->Unit(benchmark::kMillisecond);

} // namespace
