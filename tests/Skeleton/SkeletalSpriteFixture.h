// Skeletal sprites in the runner on the null device: a small skeleton read from a skeletal body
// as the data file holds it, an instance wearing it, the graphics built-ins, and the animation
// events recorded instead of dispatched.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Room/Room_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Sprite/SkeletonSprite.h"
#include "runner/Sprite/Sprite_DrawSwitches.h"
#include "runner/Sprite/Sprite_Instance.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Sprite/SpriteBuiltinFixture.h"
#include "tools/datawriter/Image.h"
#include "tools/datawriter/SkeletalBodyWriter.h"

namespace skeletaltest {

// Root with a child "arm" 10 to the right; slots body (16 x 16, orange), arm (8 x 8, additive,
// with a dark colour) and a 20 x 20 bounding box round the root; walk lasts 2 s and fires
// "step" at 1 s.
inline const char kJson[] = R"({
"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
"slots": [
  {"name": "body", "bone": "root", "attachment": "body", "color": "ff8000ff"},
  {"name": "arm", "bone": "arm", "attachment": "arm", "blend": "additive", "dark": "102030"},
  {"name": "hitbox", "bone": "root", "attachment": "box"}
],
"skins": {
  "default": {
    "body": {"body": {"width": 16, "height": 16}},
    "arm": {"arm": {"width": 8, "height": 8}},
    "hitbox": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}
  },
  "alt": {"body": {"body": {"width": 4, "height": 4}}}
},
"events": {"step": {"int": 1, "float": 0.25, "string": "plain"}, "never": {}},
"animations": {
  "walk": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 90}]}},
           "events": [{"time": 1, "name": "step", "int": 7, "float": 0.5, "string": "left"}]},
  "idle": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 10}]}}}
}
})";

inline const char kAtlas[] = "page.png\nsize: 32,32\nbody\n  xy: 0, 0\n  size: 16, 16\narm\n  xy: 16, 0\n  size: 8, 8\n";

inline std::vector<uint8_t> WhitePng(int w, int h)
{
    datawriter::Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.Set(x, y, 0xFFFFFFFFu);
    return datawriter::EncodePng(image);
}

inline std::vector<uint8_t> Body(int32_t version = 3, const std::string& json = kJson,
                                 const std::string& atlas = kAtlas, int pages = 1)
{
    std::vector<datawriter::SkeletalPageDesc> p;
    for (int i = 0; i < pages; ++i) p.push_back({32, 32, WhitePng(32, 32)});
    return datawriter::SkeletalBody(version, json, atlas, p);
}

inline Value S(const char* text) { return Value(text); }
// A counted copy of an element.
inline Value Copy(const RValue& r)
{
    Value out;
    RValue_CopyConstruct(&out.v, &r);
    return out;
}

class SkeletalTest : public spritetest::SpriteBuiltinTest {
protected:
    void SetUp() override
    {
        SpriteBuiltinTest::SetUp();
        room = g_CurrentRoom;
        g_CurrentRoom = nullptr;
        hook = g_SkeletonPerformEvent;
        g_SkeletonPerformEvent = [](CInstance* i, int32_t subtype) {
            if (s_onEvent) s_onEvent(i, subtype);
        };
    }
    void TearDown() override
    {
        s_onEvent = nullptr;
        g_SkeletonPerformEvent = hook;
        g_CurrentRoom = room;
        Draw_SkeletonInstance = nullptr;
        Skeleton_SetBlendModesEnabled(false);
        g_BuiltinFrame.eventData = -1;
        inst->SetSpriteIndex(-1);
        spBone_setYDown(0);
        SpriteBuiltinTest::TearDown();
        // The built-ins' answers are left as garbage in the collector's tables; a game played later
        // in the process crashed marking them in its first collection.
        GC_CollectAll();
    }

    // A skeletal sprite in the table from a skeletal body; its index.
    int32_t MakeSkeletal(const std::string& json = kJson, const std::string& atlas = kAtlas)
    {
        const int32_t index = Sprite_CreateEmpty();
        CSprite* s = Sprite_Get(index);
        const std::vector<uint8_t>& body = bodies.emplace_back(Body(3, json, atlas));
        std::string damage;
        s->skeleton = SkeletonSprite_ReadBody(body.data(), body.size(), "spr_skeleton", &damage);
        s->kind = SPRITE_KIND_SKELETON;
        s->frameCount = SPRITE_SKELETON_FRAMES;
        return index;
    }
    // The instance wearing a new skeletal sprite; its skeleton.
    CSkeletonInstance* Wear(const std::string& json = kJson)
    {
        inst->SetSpriteIndex(MakeSkeletal(json));
        return Instance_GetSkeletonInstance(inst);
    }
    static float TrackTime(CSkeletonInstance* s) { return spAnimationState_getCurrent(s->state, 0)->trackTime; }

    static inline std::function<void(CInstance*, int32_t)> s_onEvent;
    // The page images are read in place, as from the data file.
    std::deque<std::vector<uint8_t>> bodies;
    CRoom* room = nullptr;
    void (*hook)(CInstance*, int32_t) = nullptr;
};

}  // namespace skeletaltest
