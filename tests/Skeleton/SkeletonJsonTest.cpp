/*
 * Reads the shared skeleton text through the JSON reader and checks both outcomes. The good text
 * is followed into the finished data: bones, slots, skins, attachments, events and animations,
 * including the pointers between them. Then single pieces of that text are spoiled, and each bad
 * text must give null, a matching error and no block left allocated. The leak check counts blocks
 * through an allocator hook, which has to be in place before the atlas and reader are created and
 * stay until they are disposed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/Skeleton/SkeletonFixture.h"

namespace {

using namespace skeleton_test;

TEST(SkeletonJsonTest, TheFixtureReadsBackEveryField)
{
    // Members are built in order: the atlas first, then the reader that looks regions up in it,
    // then the data. They are disposed in reverse, so the data goes while the atlas its regions
    // point into still exists.
    Loaded loaded;
    ASSERT_NE(loaded.data, nullptr) << loaded.json->error.c_str();
    const spSkeletonData* data = loaded.data.get();
    EXPECT_EQ(data->width, 40);
    EXPECT_EQ(data->height, 30);

    // Bones keep the order of the text, parents before children, so an index can be checked
    // directly: root 0, arm 1, hand 2.
    ASSERT_EQ(data->bones.size(), 3u);
    const spBoneData* arm = spSkeletonData_findBone(data, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->index, 1);
    EXPECT_EQ(arm->parent, data->bones[0]);
    EXPECT_EQ(data->bones[2]->parent, arm);
    EXPECT_EQ(data->bones[0]->parent, nullptr);
    EXPECT_EQ(arm->length, 12);
    EXPECT_EQ(arm->x, 10);
    EXPECT_EQ(arm->y, 2);
    EXPECT_EQ(arm->rotation, 30);
    EXPECT_EQ(arm->scaleX, 1.5f);
    EXPECT_EQ(arm->scaleY, 0.5f);
    EXPECT_EQ(arm->shearX, 5);
    EXPECT_EQ(arm->shearY, -5);
    EXPECT_EQ(arm->transformMode, SP_TRANSFORMMODE_NOSCALE);
    EXPECT_EQ(data->bones[2]->transformMode, SP_TRANSFORMMODE_NORMAL);
    EXPECT_EQ(data->bones[2]->scaleX, 1); // defaults

    ASSERT_EQ(data->slots.size(), 4u);
    const struct {
        const char* name;
        const char* bone;
        const char* attachment;
        spBlendMode blend;
    } slots[] = {{"clip", "root", "clipper", SP_BLEND_MODE_NORMAL},
                 {"body", "root", "body", SP_BLEND_MODE_ADDITIVE},
                 {"arm", "arm", "arm", SP_BLEND_MODE_MULTIPLY},
                 {"hitbox", "root", "box", SP_BLEND_MODE_SCREEN}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(slots[i].name);
        const spSlotData* slot = data->slots[size_t(i)];
        EXPECT_EQ(slot->index, i);
        EXPECT_STREQ(slot->name.c_str(), slots[i].name);
        EXPECT_STREQ(slot->boneData->name.c_str(), slots[i].bone);
        EXPECT_STREQ(slot->attachmentName.c_str(), slots[i].attachment);
        EXPECT_EQ(slot->blendMode, slots[i].blend);
    }
    const spSlotData* body = data->slots[1];
    // Colours are hex pairs in the order red, green, blue, alpha, scaled to 0..1: ff800080 gives
    // 1, 128/255, 0 and 128/255. The dark colour has three pairs and no alpha, so the green of
    // 102030 is 0x20 / 255.
    EXPECT_FLOAT_EQ(body->color.r, 1);
    EXPECT_FLOAT_EQ(body->color.g, 128 / 255.f);
    EXPECT_FLOAT_EQ(body->color.b, 0);
    EXPECT_FLOAT_EQ(body->color.a, 128 / 255.f);
    EXPECT_TRUE(body->hasDarkColor);
    EXPECT_FLOAT_EQ(body->darkColor.g, 0x20 / 255.f);
    EXPECT_FALSE(data->slots[2]->hasDarkColor);

    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_NE(data->defaultSkin, nullptr);
    EXPECT_STREQ(data->defaultSkin->name.c_str(), "default");
    // An attachment is looked up by slot index and name together, here slot 0. The cast is
    // unchecked, so the type is compared before the fields of the derived struct are relied on.
    auto* clip = static_cast<spClippingAttachment*>(spSkin_getAttachment(data->defaultSkin, 0, "clipper"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->type, SP_ATTACHMENT_CLIPPING);
    EXPECT_EQ(clip->endSlot, data->slots[2]);
    // Vertex lengths count coordinates, not points: 4 points make 8.
    EXPECT_EQ(clip->worldVerticesLength, 8);
    auto* region = static_cast<spRegionAttachment*>(spSkin_getAttachment(data->defaultSkin, 1, "body"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->type, SP_ATTACHMENT_REGION);
    EXPECT_EQ(region->width, 24);
    // The region's renderer object is the atlas's own entry, not a copy, so the atlas must outlive
    // the skeleton data.
    EXPECT_EQ(region->rendererObject, spAtlas_findRegion(loaded.atlas.get(), "body"));
    auto* mesh = static_cast<spMeshAttachment*>(spSkin_getAttachment(data->defaultSkin, 2, "arm"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->type, SP_ATTACHMENT_MESH);
    EXPECT_EQ(mesh->worldVerticesLength, 6);
    // Each vertex gives its bone count, then that many bone indices. The text's first vertex hangs
    // on bone 0, the second on bones 0 and 1, the third on bone 1, hence 1,0 then 2,0,1 then 1,1.
    // Positions and weights are not in this list.
    EXPECT_EQ(mesh->bones, (spVector<int>{1, 0, 2, 0, 1, 1, 1}));
    EXPECT_EQ(mesh->triangles, (spVector<unsigned short>{0, 1, 2}));
    // The hull is stored as a coordinate count too, so 3 in the text becomes 6.
    EXPECT_EQ(mesh->hullLength, 6);
    ASSERT_EQ(mesh->uvs.size(), 6u);
    EXPECT_FLOAT_EQ(mesh->uvs[2], 30 / 64.f + 16 / 64.f); // (1, 0) on the "arm" region
    auto* box = spSkin_getAttachment(data->defaultSkin, 3, "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, SP_ATTACHMENT_BOUNDING_BOX);
    EXPECT_EQ(spSkin_getAttachment(data->defaultSkin, 2, "body"), nullptr); // keyed by slot too
    const spSkin* alt = spSkeletonData_findSkin(data, "alt");
    ASSERT_NE(alt, nullptr);
    auto* altBody = static_cast<spRegionAttachment*>(spSkin_getAttachment(alt, 1, "body"));
    ASSERT_NE(altBody, nullptr);
    // The alt skin keeps the attachment name body, but its path sends the region lookup to
    // body-alt on the second page.
    EXPECT_STREQ(altBody->path.c_str(), "body-alt");

    ASSERT_EQ(data->events.size(), 2u);
    // The order of the event list is not relied on; the event is picked by name.
    const spEventData* step = data->events[0]->name == "step" ? data->events[0] : data->events[1];
    EXPECT_EQ(step->intValue, 1);
    EXPECT_EQ(step->floatValue, 0.25f);
    EXPECT_STREQ(step->stringValue.c_str(), "plain");

    ASSERT_EQ(data->animations.size(), 2u);
    const spAnimation* walk = spSkeletonData_findAnimation(data, "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->duration, 2);
    EXPECT_EQ(walk->timelines.size(), 6u); // 2 rotate, translate, attachment, colour, events
    const spTimeline* events = spAnimation_findEventTimeline(walk);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->frameCount(), 1);
    EXPECT_EQ(events->frames[0], 1);
    EXPECT_EQ(events->events[0].data, step);
    // Values written on the key win over the event's defaults of 1, 0.25 and "plain" checked
    // above.
    EXPECT_EQ(events->events[0].intValue, 7);
    EXPECT_EQ(events->events[0].floatValue, 0.5f);
    EXPECT_STREQ(events->events[0].stringValue.c_str(), "left");
    const spAnimation* idle = spSkeletonData_findAnimation(data, "idle");
    ASSERT_NE(idle, nullptr);
    // The duration is the time of the last key, and both of idle's timelines have their only key
    // at 0.
    EXPECT_EQ(idle->duration, 0);
    EXPECT_EQ(spSkeletonData_findAnimation(data, "run"), nullptr);
}

// Counts live blocks through the allocator hook, so a failed read that leaks shows here too.
long g_live = 0;
void* CountingAlloc(size_t size, const char*, int)
{
    ++g_live;
    return std::malloc(size);
}
// Takes one off for every call, whatever the pointer, so the count balances only while frees pair
// up with allocations.
void CountingFree(void* p)
{
    --g_live;
    std::free(p);
}
// A resized block is still one block, so the count stays as it is.
void* CountingRealloc(void* p, size_t size, const char*, int) { return std::realloc(p, size); }

// Changes the first match only. A piece that is not found fails the test, since the row would
// otherwise feed the good text to the reader after an edit to the fixture.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SkeletonJsonTest, BadTextsFailWithAnErrorAndLeaveNothing)
{
    const std::string good = kSkeleton;
    // Some rows work indirectly. With vertexCount 7 the box's 16 numbers no longer equal 2 * 7, so
    // they are taken for weighted vertices and fail as such. Triangle index 3 is one past the
    // three vertices, and bone 9 is past the three bones. The hundred nested brackets are
    // balanced, so it is their depth that is refused.
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {Replace(good, R"("parent": "arm")", R"("parent": "leg")"), "parent bone not found: leg"},
        {Replace(good, R"({"name": "arm", "parent": "root",)", R"({"name": "arm",)"), "only the first bone"},
        {Replace(good, R"("bone": "arm", "attachment": "arm")", R"("bone": "leg", "attachment": "arm")"),
         "slot bone not found: leg"},
        {Replace(good, R"("hitbox": {"box")", R"("hatbox": {"box")"), "skin slot not found: hatbox"},
        {Replace(good, R"("end": "arm")", R"("end": "leg")"), "clipping end slot not found: leg"},
        {Replace(good, R"("arm": {"rotate")", R"("leg": {"rotate")"), "timeline bone not found: leg"},
        {Replace(good, R"("name": "step", "int": 7)", R"("name": "jump", "int": 7)"), "event not found: jump"},
        {Replace(good, R"("path": "body-alt")", R"("path": "body-gone")"), "region not found in atlas: body-gone"},
        {Replace(good, R"("triangles": [0, 1, 2])", R"("triangles": [0, 1, 3])"), "triangle index out of range"},
        {Replace(good, R"("vertices": [1, 0, 2, 3, 1,)", R"("vertices": [1, 9, 2, 3, 1,)"),
         "bad bone index in vertices"},
        {Replace(good, R"(0, 0, 0.5, 1, 0, 0, 0.5,  1, 1, 1, 0, 1])", R"(0, 0, 0.5, 1, 0, 0, 0.5,  1, 1, 1, 0])"),
         "weighted vertices end early"},
        {Replace(good, R"("vertexCount": 8)", R"("vertexCount": 7)"), "weighted vertices"},
        {Replace(good, R"("time": 2, "angle": 90)", R"("time": -2, "angle": 90)"), "keys out of time order"},
        {Replace(good, R"("blend": "screen")", R"("blend": "glow")"), "unknown blend mode: glow"},
        {Replace(good, R"("color": "ff800080")", R"("color": "ff80zz80")"), "bad colour"},
        {Replace(good, R"("length": 12)", R"("length": "long")"), "not a number: length"},
        {good.substr(0, good.size() / 2), "malformed JSON"},
        {"[1, 2]", "not a JSON object"},
        {std::string(100, '[') + std::string(100, ']'), "malformed JSON"},
        {"", "malformed JSON"},
    };
    spAllocator counting{CountingAlloc, CountingFree, CountingRealloc};
    spAllocator_install(&counting);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // Starting each row from zero keeps a leak in one row from being blamed on the next.
        g_live = 0;
        {
            // This scope disposes the atlas, the reader and the good data before the count is
            // checked. The reader has already read the good text once, so the error below must
            // come from its second read.
            Loaded loaded;
            ASSERT_NE(loaded.atlas, nullptr);
            // The length is passed explicitly, so the halved and the empty text end where the row
            // says.
            spSkeletonData* data =
                spSkeletonJson_readSkeletonDataLength(loaded.json.get(), row.text.data(), row.text.size());
            EXPECT_EQ(data, nullptr);
            // Null on the expected path; if a bad text does load, its data is released here and
            // does not show up as a leak as well.
            spSkeletonData_dispose(data);
            // The expected text is only a fragment, so the reader may add detail around it.
            EXPECT_NE(std::string(loaded.json->error.c_str()).find(row.error), std::string::npos)
                << loaded.json->error.c_str();
            EXPECT_STREQ(spLastError_get(), loaded.json->error.c_str());
        }
        EXPECT_EQ(g_live, 0);
    }
    // The hook is a local struct, so it must be uninstalled before the function returns.
    spAllocator_install(nullptr);
}

} // namespace
