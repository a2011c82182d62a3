// Posed skeletons drawn on the null device (region quads, colours, blend modes, clipping), the
// slots under a point, and collision against the bounding polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "runner/Graphics/GPUState.h"
#include "runner/Platform/Console.h"
#include "runner/Code/FrameTimer.h"
#include "runner/Sprite/Sprite_InstanceCollision.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Graphics/ShaderFixture.h"
#include "tests/Skeleton/SkeletalSpriteFixture.h"

namespace {

using skeletaltest::Copy;
using skeletaltest::S;
using skeletaltest::SkeletalTest;
using gfxtest::Num;
using spritetest::DrawnVertex;

// Draws posed skeletons and checks the recorded vertices and batches, then queries slots and
// collisions on the same geometry. With the root at 50, 50 the body covers 42 to 58, the arm
// starts at 56 and the hitbox covers 40 to 60; many expected numbers follow from these. Slots are
// drawn in order with six vertices to an unclipped region, so index 6 starts the arm.
// SkeletalCollision puts the hitbox polygon against shapes and other instances, and
// SkeletalTintBlack adds a shader to watch the slot's dark colour arrive.
class SkeletalDraw : public SkeletalTest {};

TEST_F(SkeletalDraw, RegionsAreTwoTrianglesColouredBySkeletonSlotAttachmentAndDrawColour)
{
    Wear();
    Call("draw_self", {}, inst);
    const std::vector<DrawnVertex> v = Vertices();
    // Two regions of two triangles each: 2 * 6 = 12. It is an ASSERT because vertices are read by
    // index below.
    ASSERT_EQ(v.size(), 12u) << "body and arm; the bounding box draws nothing";
    // Corners bottom-left, top-left, top-right, bottom-right as 0, 1, 2, 2, 3, 0; y grows down.
    const float body[6][2] = {{42, 58}, {42, 42}, {58, 42}, {58, 42}, {58, 58}, {42, 58}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].x, body[i][0]) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, body[i][1]) << i;
    }
    // Vertices 1 and 2 are the top-left and top-right corners, so body takes the left half of the
    // texture's width.
    EXPECT_FLOAT_EQ(v[1].u, 0);
    EXPECT_FLOAT_EQ(v[2].u, 0.5f);
    EXPECT_EQ(v[0].colour, 0xFF0080FFu) << "orange slot, white draw";
    // The arm's centre is at 50 + 10 = 60 and it is 8 wide, so its left edge is at 60 - 4 = 56.
    EXPECT_FLOAT_EQ(v[6].x, 56) << "the arm sits 10 right of the root";
    EXPECT_EQ(v[6].colour, 0xFFFFFFFFu);

    Call("draw_skeleton", {Num(inst->spriteIndex), Num(0), Num(0), Num(0), Num(20), Num(20), Num(1), Num(1), Num(0),
                           Num(0x0000FF), Num(0.5)});
    const std::vector<DrawnVertex> red = Vertices();
    ASSERT_EQ(red.size(), 12u);
    // Orange 0x0080FF times red 0x0000FF keeps only the low byte, and the alpha is 0.5 * 255 =
    // 127.5, cut to 127 or 0x7F.
    EXPECT_EQ(red[0].colour, 0x7F0000FFu) << "times red, half alpha";
    // This draw places the root at 20, not at the instance, so body's left edge is at 20 - 8 = 12.
    EXPECT_FLOAT_EQ(red[0].x, 12);
}

TEST_F(SkeletalDraw, SlotBlendModesSplitBatchesAndPutTheFactorsBack)
{
    Wear();
    // Factors chosen by the test, so that the reads after each draw show whether the skeleton put
    // back what it found.
    GPUState_SetRenderState(GPU_RS_SRCBLEND, 9);
    GPUState_SetRenderState(GPU_RS_DESTBLEND, 3);
    struct Case {
        bool on;
        size_t batches;
    };
    // With slot blend modes off, body and arm share one batch. With them on, the factors change
    // between the two slots and the first batch has to end there.
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        Skeleton_SetBlendModesEnabled(c.on);
        inst->imageIndex = c.on ? 1 : 0;
        Call("draw_self", {}, inst);
        EXPECT_EQ(Drawn().size(), c.batches) << c.on;
        EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SRCBLEND), 9u) << c.on;
        EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLEND), 3u) << c.on;
    }
    // The render state is global, so the defaults go back for the tests that follow.
    GPUState_SetRenderState(GPU_RS_SRCBLEND, g_GPURenderStateDefaults[GPU_RS_SRCBLEND]);
    GPUState_SetRenderState(GPU_RS_DESTBLEND, g_GPURenderStateDefaults[GPU_RS_DESTBLEND]);
}

TEST_F(SkeletalDraw, AClippingAttachmentClipsTheSlotsUpToItsEndSlot)
{
    // The clip polygon covers x from -8 to 0, the left half of the 16 wide body. It ends at the
    // slot "body", so "after" is drawn whole.
    const char json[] = R"({
"bones": [{"name": "root"}],
"slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "body", "bone": "root", "attachment": "body"},
          {"name": "after", "bone": "root", "attachment": "arm"}],
"skins": {"default": {
  "clip": {"clip": {"type": "clipping", "end": "body", "vertexCount": 4, "vertices": [-8, -8, 0, -8, 0, 8, -8, 8]}},
  "body": {"body": {"width": 16, "height": 16}}, "after": {"arm": {"width": 8, "height": 8}}}}
})";
    inst->SetSpriteIndex(MakeSkeletal(json));
    Call("draw_self", {}, inst);
    const std::vector<DrawnVertex> v = Vertices();
    // Clipping may cut the body into a varying number of triangles, so only a minimum is asked:
    // one triangle of body plus the six vertices of "after", 3 + 6 = 9.
    ASSERT_GE(v.size(), 9u);
    // Slots are drawn in order and "after" is unclipped, so its quad is the last six vertices and
    // whatever comes before is body.
    const std::vector<DrawnVertex> body(v.begin(), v.end() - 6), after(v.end() - 6, v.end());
    for (const DrawnVertex& d : body) EXPECT_LE(d.x, 50.001f);
    // The rightmost vertex lies at 50 + 4 = 54, past the clip edge at 50, which shows that the
    // clipping has ended.
    EXPECT_FLOAT_EQ(std::max_element(after.begin(), after.end(), [](auto& a, auto& b) { return a.x < b.x; })->x, 54);
}

TEST_F(SkeletalDraw, ABoneMovedInAnimationUpdateShowsInTheVertices)
{
    CSkeletonInstance* s = Wear();
    // The event has to run after the animation is applied, or the pose would overwrite the bone,
    // and before the vertices are worked out, or the move would come too late for this draw.
    s_onEvent = [s](CInstance*, int32_t subtype) {
        if (subtype == OTHER_ANIMATION_UPDATE) spSkeleton_findBone(s->skeleton, "arm")->x = 20;
    };
    Call("draw_self", {}, inst);
    const std::vector<DrawnVertex> v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    // The left edge follows the bone from 10 to 20: 50 + 20 - 4 = 66.
    EXPECT_FLOAT_EQ(v[6].x, 66);
}

// Without an instance each draw poses a new skeleton from frame 0 to the frame given, in one
// step however far: the frame is a time of frame / rate, the rate being the sprite's playback
// speed in frames per second, the game speed for a sprite counted in game frames, and the room
// speed (30 without a room) in games of the older format.
TEST_F(SkeletalDraw, WithoutAnInstanceTheFrameIsATimeAtTheSpritesRate)
{
    // Takes the game speed before the test changes it and puts it back on leaving the scope, which
    // also covers an ASSERT that returns early.
    struct Restore {
        double gameSpeed = g_GameTimer.FramesPerSecond();
        ~Restore()
        {
            Console_SetNewFormatGame(false);
            GameTimer_Set(gameSpeed);
        }
    } restore;
    const int32_t index = MakeSkeletal();
    CSprite* sprite = Sprite_Get(index);
    // The seconds are frame / rate: 15 / 30 = 0.5, 15 / 15 = 1, 15 / 60 = 0.25 and 90 / 60 = 1.5.
    // The playback speed of 15 counts only in the second case; the other rates come from the room
    // or the game speed.
    const struct Case {
        const char* what;
        bool newFormat;
        int32_t speedType;
        float speed;
        float frame;
        float seconds;
    } cases[] = {
        {"older format: 30 a second without a room", false, 0, 15, 15, 0.5f},
        {"frames per second", true, 0, 15, 15, 1.0f},
        {"frames per game frame, at the game speed", true, 1, 15, 15, 0.25f},
        {"past half the animation in one jump", true, 1, 15, 90, 1.5f},
    };
    // The rate that the two cases counted in game frames divide by.
    GameTimer_Set(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console_SetNewFormatGame(c.newFormat);
        sprite->playbackSpeedType = c.speedType;
        sprite->playbackSpeed = c.speed;
        // Twice: nothing carries over from one draw to the next.
        for (int draw = 0; draw < 2; ++draw) {
            Call("draw_skeleton", {Num(index), S("walk"), Num(0), Num(c.frame), Num(50), Num(50), Num(1), Num(1),
                                   Num(0), Num(0xFFFFFF), Num(1)});
            const std::vector<DrawnVertex> v = Vertices();
            ASSERT_EQ(v.size(), 12u);
            // The arm's bottom edge, from its bottom-left to its bottom-right corner; the walk
            // turns the arm 90 degrees in 2 s.
            const float degrees = std::atan2(std::fabs(v[10].y - v[6].y), v[10].x - v[6].x) * 180.0f / 3.14159265f;
            // 90 degrees in 2 s is 45 a second, so the cases expect 22.5, 45, 11.25 and 67.5
            // degrees. Vertex 6 is the arm's bottom-left corner and 10 its bottom-right; fabs
            // makes the direction of the turn irrelevant.
            EXPECT_NEAR(degrees, 45.0f * c.seconds, 0.01f) << "draw " << draw;
        }
    }
}

TEST_F(SkeletalDraw, FindSlotListsTheSlotsUnderAPointTopmostFirst)
{
    Wear();
    const int32_t list = DsList_Create();
    // The order is the reverse of drawing. At x 57 the hitbox (40 to 60), the arm (56 to 64) and
    // body (42 to 58) overlap; at 62 only the arm is left.
    const struct {
        float x, y;
        std::vector<std::string> slots;
    } cases[] = {
        {50, 50, {"hitbox", "body"}},
        {57, 50, {"hitbox", "arm", "body"}},
        {62, 50, {"arm"}},
        {90, 90, {}},
    };
    for (const auto& c : cases) {
        // The list is not emptied between cases, so the built-in must do it: after three names at
        // x 57, only "arm" may remain at 62.
        Call("skeleton_find_slot", {Num(c.x), Num(c.y), Num(list)}, inst);
        std::vector<std::string> got;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; i < l->Size(); ++i) got.push_back(RValue_GetStringOrEmpty(l->GetAt(i)));
        EXPECT_EQ(got, c.slots) << c.x;
    }
}

class SkeletalCollision : public SkeletalTest {
protected:
    // Frame 0 at the given position, unscaled and unturned.
    CSkeletonInstance::PoseArgs At(float x, float y) { return {0, x, y, 1, 1, 0, nullptr, nullptr}; }
};

TEST_F(SkeletalCollision, WithoutBoundingBoxesThereIsNoBoxAndNoCollision)
{
    std::string json = skeletaltest::kJson;
    // 19 is the length of the text being replaced. The hitbox slot stays but shows nothing. If the
    // fixture's JSON no longer held that text, find would give npos and replace would throw.
    json.replace(json.find("\"attachment\": \"box\""), 19, "\"attachment\": null");
    CSkeletonInstance* s = Wear(json);
    SpriteRect r;
    EXPECT_FALSE(s->GetBoundingBox(At(50, 50), &r));
    EXPECT_FALSE(Instance_CollidePoint(inst, 50, 50, true));
    EXPECT_FALSE(Instance_CollideRectangle(inst, 0, 0, 100, 100, false));
    EXPECT_FALSE(Instance_CollideLine(inst, 0, 50, 100, 50, true));
    EXPECT_FALSE(Instance_CollideEllipse(inst, 40, 40, 60, 60, true));
}

TEST_F(SkeletalCollision, TheBoxIsTheBoundsPlusAHalfTruncated)
{
    CSkeletonInstance* s = Wear();
    SpriteRect r;
    // The bounds are 40.6 to 60.6 across and 40.2 to 60.2 down. Adding a half gives 41.1, 61.1,
    // 40.7 and 60.7, which truncate to 41, 61, 40 and 60.
    ASSERT_TRUE(s->GetBoundingBox(At(50.6f, 50.2f), &r));
    EXPECT_EQ(r.left, 41);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 61);
    EXPECT_EQ(r.bottom, 60);
}

TEST_F(SkeletalCollision, ShapesMeetThePolygonsNotTheBox)
{
    Wear();
    // The polygon spans 40 to 60 both ways. The precise rectangle from 35, 0 to 200, 65 surrounds
    // it without an edge touching it, and its diagonal is only at about y 10 where x is 60. The
    // rectangle from 55, 0 hits because its left edge cuts through the polygon.
    const struct {
        const char* what;
        bool (*test)(CInstance*);
        bool hit;
    } cases[] = {
        {"point inside", [](CInstance* i) { return Instance_CollidePoint(i, 55, 45, true); }, true},
        {"point outside", [](CInstance* i) { return Instance_CollidePoint(i, 65, 45, true); }, false},
        // The diagonal passes above the polygon.
        {"rectangle round it, precise",
         [](CInstance* i) { return Instance_CollideRectangle(i, 35, 0, 200, 65, true); }, false},
        {"rectangle round it, box only",
         [](CInstance* i) { return Instance_CollideRectangle(i, 35, 0, 200, 65, false); }, true},
        {"rectangle whose diagonal crosses",
         [](CInstance* i) { return Instance_CollideRectangle(i, 0, 0, 100, 100, true); }, true},
        {"rectangle across an edge",
         [](CInstance* i) { return Instance_CollideRectangle(i, 55, 0, 100, 100, true); }, true},
        {"line across", [](CInstance* i) { return Instance_CollideLine(i, 0, 50, 100, 50, true); }, true},
        {"line beside", [](CInstance* i) { return Instance_CollideLine(i, 0, 70, 100, 70, true); }, false},
        {"ellipse inside the bounds",
         [](CInstance* i) { return Instance_CollideEllipse(i, 45, 45, 55, 55, true); }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.test(inst), c.hit) << c.what;
}

TEST_F(SkeletalCollision, SkeletonsMeetSkeletonsAndSprites)
{
    Wear();
    Sprite_Get(inst->spriteIndex)->precise = true;
    // At 65 the other polygon covers 55 to 75 and overlaps 40 to 60; moved to 85 it covers 75 to
    // 95 and is clear.
    CInstance* other = new CInstance(65, 50, 100002, -1, false);
    other->SetSpriteIndex(inst->spriteIndex);
    EXPECT_TRUE(inst->Collision_Instance(other, true, true)) << "overlapping polygons";
    other->SetPosition(85, 50);
    EXPECT_FALSE(inst->Collision_Instance(other, true, true));

    other->SetSpriteIndex(MakeSprite(1, 16, 16)->index);
    // The hit at 66 and the miss at 75 lie on either side of the reach at which the 16 wide frame
    // still meets the polygon's right edge at 60.
    other->SetPosition(66, 50);
    EXPECT_TRUE(inst->Collision_Instance(other, true, true)) << "a frame over a polygon";
    EXPECT_TRUE(other->Collision_Instance(inst, true, true)) << "either way round";
    other->SetPosition(75, 50);
    EXPECT_FALSE(inst->Collision_Instance(other, true, true));
    delete other;
}

}  // namespace

namespace {

using skeletaltest::SkeletalTest;

// A shader whose vertex stage has the tint-black uniform at offset 0 of its block.
class SkeletalTintBlack : public SkeletalTest {
protected:
    // Builds and loads a shader file holding this one shader. The block is 16 bytes, just the four
    // floats of the colour. A failed load is fatal here, so the test body does not run without its
    // shader.
    void SetUp() override
    {
        SkeletalTest::SetUp();
        GfxShaderInfo v;
        v.constantBuffers = {{"VertexBlock", 0, 1, 16}};
        v.variables = {{"cl_SpineTintBlackColour", 0, 0, 16, GFX_CLASS_VECTOR, 4, 1, 0}};
        v.inputs = {{"POSITION", 0, 0}, {"COLOR", 0, 1}};
        v.code = GfxGlslContainer_Make("#version 330 core\nvoid main() {}\n");
        datawriter::ShaderDesc s;
        s.name = "shd_tint_black";
        s.vertexBlob = GfxShaderInfo_Write(v);
        s.pixelBlob = shadertest::PixelBlob();
        file = shadertest::File({s});
        ASSERT_TRUE(shadertest::Load(file));
    }
    void TearDown() override
    {
        // Selecting no shader and applying that comes before the free, so that no freed shader is
        // left current.
        Shader_SetPending(nullptr);
        Shader_Apply();
        Shader_FreeAll();
        SkeletalTest::TearDown();
    }
    // A member, so the file's bytes outlast the shaders, which TearDown frees.
    std::vector<uint8_t> file;
};

TEST_F(SkeletalTintBlack, TheSlotsDarkColourGoesToTheShaderAfterAFlush)
{
    Wear();
    Shader_SetPending(Shader_Get(0));
    Call("draw_self", {}, inst);
    // Body has no dark colour, arm has 10 20 30: the arm's value is written last, in a batch
    // of its own.
    const float want[4] = {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1};
    // The four floats lie at byte offsets 0, 4, 8 and 12; the hex bytes 10 20 30 are 16, 32 and 48
    // out of 255.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(shadertest::CpuAt<float>(0, 4 * i), want[i], 1e-6) << i;
    // Body's vertices must go out before the uniform changes for the arm, or they would be drawn
    // with the arm's dark colour.
    EXPECT_EQ(Drawn().size(), 2u);
    Shader_SetPending(nullptr);
    Call("draw_self", {}, inst);
    EXPECT_EQ(Drawn().size(), 1u) << "without a shader nothing splits the batch";
}

}  // namespace
