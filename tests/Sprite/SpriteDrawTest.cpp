// Sprite draws on the null device: which frame each draw shows, the view culling, refusals and
// the log lines of a missing page.
#include <gtest/gtest.h>

#include <string>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Object/Instance.h"
#include "runner/Platform/Console.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sprite/Sprite_DrawEntries.h"
#include "tests/Sprite/SpriteDrawFixture.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace {

using spritetest::DrawnVertex;

// The tests draw, then judge the vertices that the fixture collected. Reading them also empties
// the collection: the culling test reads after a visible draw and expects nothing after the next,
// hidden one. So a draw that is to be judged alone needs its own read straight after it. Globals
// that a test changes, such as GR_SkipCulling, the format flag and the active camera, are put back
// in the test body and not in TearDown.
class SpriteDraw : public spritetest::SpriteDrawTest {
protected:
    void SetUp() override
    {
        SpriteDrawTest::SetUp();
        // The shared instance prototype is made with the first instance and kept.
        delete new CInstance(0, 0, 0, -1, false);
        // At 50, 50 the instance lies well inside the view, so its draws are not culled unless a
        // test moves it first.
        inst = new CInstance(50, 50, 100001, -1, false);
    }
    void TearDown() override
    {
        // The instance goes before the base class takes down its own state, the reverse of the
        // order in SetUp.
        delete inst;
        SpriteDrawTest::TearDown();
    }

    CInstance* inst = nullptr;
};

TEST_F(SpriteDraw, FrameSelectionWrapsFloorsOrTruncates)
{
    CSprite* s = MakeSprite(3, 16, 16);
    struct Case {
        const char* what;
        float subImage;
        int frame;
        void (*draw)(CSprite*, CInstance*, float);
    };
    // Draw receives the fraction itself and floors it, so -0.5 becomes -1 and wraps to the last
    // frame, 2.
    auto draw = [](CSprite* s, CInstance*, float v) { s->Draw(v, 50, 50, 1, 1, 0, 0xFFFFFF, 1); };
    // The cast has already truncated the value, so DrawSimple only has a whole number to wrap.
    auto simple = [](CSprite* s, CInstance*, float v) { s->DrawSimple(int32_t(v), 50, 50); };
    // The sub-image comes from the instance here and is truncated towards zero: -0.5 becomes 0,
    // and 5.9 becomes 5, which wraps to 5 - 3 = 2.
    auto instance = [](CSprite* s, CInstance* i, float v) {
        i->imageIndex = v;
        s->DrawInstance(i);
    };
    // The case of -1.5 tells the roundings apart: truncated it is -1 and wraps to frame 2, floored
    // it would be -2 and wrap to frame 1.
    auto instanceSimple = [](CSprite* s, CInstance* i, float v) {
        i->imageIndex = v;
        s->DrawInstanceSimple(i);
    };
    auto stretched = [](CSprite* s, CInstance*, float v) { s->DrawStretched(int32_t(v), 0, 0, 10, 10, 0xFFFFFF, 1); };
    // With three frames the wrap is a modulo that never goes negative: 4 gives 1, 7 gives 1 and -1
    // gives 2.
    const Case cases[] = {
        {"Draw -1", -1, 2, draw},          {"Draw 4", 4, 1, draw},
        {"Draw 2.7", 2.7f, 2, draw},       {"Draw -0.5 floors", -0.5f, 2, draw},
        {"DrawSimple -1", -1, 2, simple},  {"DrawInstance -0.5 truncates", -0.5f, 0, instance},
        {"DrawInstance 5.9", 5.9f, 2, instance}, {"DrawInstanceSimple -1.5", -1.5f, 2, instanceSimple},
        {"DrawStretched 7", 7, 1, stretched},
    };
    for (const Case& c : cases) {
        c.draw(s, inst, c.subImage);
        EXPECT_EQ(FrameDrawn(16), c.frame) << c.what;
    }
}

TEST_F(SpriteDraw, ASequencedSpriteDrawsNoNegativeSubImageExceptThroughItsInstance)
{
    CSprite* s = MakeSprite(3, 16, 16);
    CSequence sequence;
    // A sequence that is merely present, with nothing set on it, is enough to make the sprite
    // count as sequenced.
    s->sequence = &sequence;
    s->Draw(-1, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
    s->DrawSimple(-1, 50, 50);
    s->DrawStretched(-1, 50, 50, 8, 8, 0xFFFFFF, 1);
    s->DrawPart(-1, 0, 0, 8, 8, 50, 50, 1, 1, 0xFFFFFF, 1);
    s->DrawTiled(-1, 0, 0, 1, 1, true, true, 0, 0, 50, 50, 0xFFFFFF, 1);
    // The five draws above share this one check, so a single vertex from one of them fails it.
    EXPECT_TRUE(Vertices().empty());
    // Through the instance the same -1 is still wrapped, to frame 2 of 3.
    inst->imageIndex = -1;
    s->DrawInstance(inst);
    EXPECT_EQ(FrameDrawn(16), 2);
    // The sequence is a local of this test, so the sprite must let go of its address before the
    // body returns.
    s->sequence = nullptr;
}

TEST_F(SpriteDraw, DirectEntriesTakeSelfsImageIndexTruncatedAndRefuseUnknownSprites)
{
    CSprite* s = MakeSprite(3, 16, 16);
    // A sub-image of -1 stands for the image index of the instance passed as self; 2.7 is
    // truncated to frame 2.
    inst->imageIndex = 2.7f;
    Draw_Sprite(inst, s->index, -1, 50, 50);
    EXPECT_EQ(FrameDrawn(16), 2);
    inst->imageIndex = -0.5f;
    Draw_SpriteExt(inst, s->index, -1, 50, 50, 1, 1, 0, int32_t(0xFF123456), 1);
    const std::vector<DrawnVertex> v = Vertices();
    // One sprite is a single quad, sent as two triangles of three vertices each.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].u, 0.0f);  // truncated to 0, not floored to -1
    EXPECT_EQ(v[0].colour, 0xFF123456u);  // the colour's own top byte is dropped for alpha 1
    // A null self is enough here because sub-image 0 does not ask for an image index; the message
    // is about the sprite number alone.
    EXPECT_EQ(RaisedMessage([] { Draw_Sprite(nullptr, 99, 0, 0, 0); }), "Unable to render sprite 99\n");
    EXPECT_EQ(RaisedMessage([] { Draw_SpriteExt(nullptr, 99, 0, 0, 0, 1, 1, 0, 0, 1); }),
              "Unable to render sprite 99\n");
}

TEST_F(SpriteDraw, CullingKeepsWhatTouchesTheBox)
{
    CSprite* s = MakeSprite(1, 16, 16);  // origin 8, 8: radius ceil(sqrt(128)) = 12
    ASSERT_EQ(s->cullRadius, 12);
    struct Case {
        const char* what;
        void (*draw)(CSprite*, float x);
        float touching, outside;  // x of a draw at y 50
    };
    // The view reaches from 0 to 100 in x. A draw at -12 with radius 12 just touches the left
    // edge, while -12.5 ends at -0.5 and is dropped; on the right 112 - 12 = 100 still touches. A
    // scale of 1 by -2 doubles the radius to 24, so the larger scale counts, without its sign. For
    // DrawGeneral x is the part's left edge: the circle ends at x + 8 + 11.31, which is just above
    // 0 for -19.3 and just below for -19.4.
    const Case cases[] = {
        {"Draw", [](CSprite* s, float x) { s->Draw(0, x, 50, 1, 1, 0, 0xFFFFFF, 1); }, -12, -12.5f},
        {"Draw scaled", [](CSprite* s, float x) { s->Draw(0, x, 50, 1, -2, 0, 0xFFFFFF, 1); }, -24, -24.5f},
        {"DrawSimple unscaled", [](CSprite* s, float x) { s->DrawSimple(0, x, 50); }, -12, -12.5f},
        {"DrawSimple right of the box", [](CSprite* s, float x) { s->DrawSimple(0, x, 50); }, 112, 112.5f},
        // The part's circle: centre x + 8, radius sqrt(512) / 2.
        {"DrawGeneral", [](CSprite* s, float x) { s->DrawGeneral(0, 0, 0, 16, 16, x, 50, 1, 1, 0, ~0u, ~0u, ~0u, ~0u, 1); },
         -19.3f, -19.4f},
    };
    for (const Case& c : cases) {
        c.draw(s, c.touching);
        EXPECT_FALSE(Vertices().empty()) << c.what;
        c.draw(s, c.outside);
        EXPECT_TRUE(Vertices().empty()) << c.what;
        // The same hidden position drawn again without culling shows that the position, and not a
        // refused draw, kept the vertices away.
        GR_SkipCulling = true;
        c.draw(s, c.outside);
        EXPECT_FALSE(Vertices().empty()) << c.what << " without culling";
        // The flag is global and has to be cleared before the next case, whose outside draw would
        // otherwise produce vertices.
        GR_SkipCulling = false;
    }
    // With radius 12 the circle ends at -13 + 12 = -1, left of the view, for both instance draws.
    inst->x = -13;
    s->DrawInstance(inst);
    s->DrawInstanceSimple(inst);
    EXPECT_TRUE(Vertices().empty());
}

TEST_F(SpriteDraw, ACullRadiusFromFarOriginsSaturates)
{
    // The radius is the distance from the origin to the farthest corner. For 30000, 40000 that
    // corner is 0, 0, and a 3-4-5 triangle gives exactly 50000. For an x origin of -2147483640 the
    // right edge is 16 + 2147483640 = 2147483656 away, 9 more than an int32_t holds, so the result
    // has to stop at INT32_MAX instead of wrapping to a negative radius.
    CSprite* s = MakeSprite(1, 16, 16);
    const struct {
        int32_t xOrigin, yOrigin, radius;
    } cases[] = {
        {30000, 40000, 50000},
        {-2147483640, 0, INT32_MAX},
        {INT32_MAX, INT32_MIN, INT32_MAX},
        {INT32_MIN, 8, INT32_MAX},
    };
    for (const auto& c : cases) {
        s->xOrigin = c.xOrigin, s->yOrigin = c.yOrigin;
        // Writing the origin fields does not touch the stored radius, so it is worked out again
        // for each case.
        s->ComputeCullRadius();
        EXPECT_EQ(s->cullRadius, c.radius) << c.xOrigin << ", " << c.yOrigin;
    }
}

TEST_F(SpriteDraw, APerspectiveCameraOfANewerGameSeesPastTheBox)
{
    CSprite* s = MakeSprite(1, 16, 16);
    CCamera* camera = CameraManager::Create();
    camera->SetViewWidth(kView), camera->SetViewHeight(kView);
    camera->BuildPerspectiveView(50, 50);
    ASSERT_FALSE(camera->Is2D());
    // The camera has to be the active one, since the draws are given no camera and look it up
    // themselves.
    Camera_SetActive(camera->GetId());
    // The format flag is global; it is remembered here and put back at the end for the tests that
    // follow.
    const bool newer = Game_IsNewFormat();
    for (bool format : {false, true}) {
        Console_SetNewFormatGame(format);
        // At x = -200 the sprite ends at -188, far outside the view, so vertices can only appear
        // if the box test is passed over.
        s->DrawSimple(0, -200, 50);
        EXPECT_EQ(Vertices().size(), format ? 6u : 0u) << format;
    }
    // The loop has left the newer format on, so only the projection changes here. Culling returns,
    // which shows that it takes both the newer format and a perspective camera to pass over the
    // box.
    camera->BuildOrthoView(50, 50);
    ASSERT_TRUE(camera->Is2D());
    s->DrawSimple(0, -200, 50);
    EXPECT_TRUE(Vertices().empty());
    Console_SetNewFormatGame(newer);
    // Frees the perspective test's camera, so that no later test draws through it.
    CameraManager::FreeAll();
}

TEST_F(SpriteDraw, TilingCoversTheRegionOrWithEntriesTheView)
{
    CSprite* withEntries = MakeSprite(1, 16, 16, 0, 0);
    CSprite* whole = MakeSprite(1, 16, 16, 0, 0);
    // Without entries, the sprite draws from its texture list instead, and one tile is then the
    // whole page.
    whole->entries.clear();
    whole->textures.push_back(page);
    // Gives the rightmost x of one tiled draw. It starts from 0, so a draw without vertices gives
    // 0, which is why the whole page is also checked to be above 0.
    auto reach = [&](CSprite* s) {
        s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 32, 32, 0xFFFFFF, 1);
        float right = 0;
        for (const DrawnVertex& v : Vertices()) right = std::max(right, v.x);
        return right;
    };
    // The whole page is 128 wide: its tiles start before the region and stop past its end.
    EXPECT_LE(reach(whole), 32 + 128);
    EXPECT_GT(reach(whole), 0);
    // The region is only 32 wide, yet with entries the tiles run on to the right edge of the view.
    EXPECT_GE(reach(withEntries), kView);
    whole->textures.clear();  // the page is the fixture's
}

TEST_F(SpriteDraw, NineSliceSpritesAreRefusedWhereTheyCannotBeDrawn)
{
    CSprite* s = MakeSprite(1, 32, 32);
    NineSliceOn(s, 8);
    const std::string refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    // The sprite and positions are ordinary ones that would draw, so the refusal comes from the
    // nine-slice data alone.
    EXPECT_EQ(RaisedMessage([&] { s->DrawPart(0, 0, 0, 8, 8, 50, 50, 1, 1, 0xFFFFFF, 1); }), refusal);
    EXPECT_EQ(RaisedMessage([&] { s->DrawGeneral(0, 0, 0, 8, 8, 50, 50, 1, 1, 0, ~0u, ~0u, ~0u, ~0u, 1); }), refusal);
    EXPECT_EQ(RaisedMessage([&] { s->DrawPos(0, 0, 0, 8, 0, 8, 8, 0, 8, ~0u, 1); }), refusal);
    EXPECT_EQ(RaisedMessage([&] { s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 50, 50, 0xFFFFFF, 1); }), refusal);
    // Culled first: nothing to refuse.
    EXPECT_EQ(RaisedMessage([&] { s->DrawGeneral(0, 0, 0, 8, 8, -500, 50, 1, 1, 0, ~0u, ~0u, ~0u, ~0u, 1); }), "");
    // Covers all the calls above: a refused draw must not leave part of its vertices behind.
    EXPECT_TRUE(Vertices().empty());
}

TEST_F(SpriteDraw, AMissingPageWritesItsNumberedLineAndTheGameGoesOn)
{
    CSprite* onEntry = MakeSprite(1, 16, 16);
    CSprite* onTexture = MakeSprite(1, 16, 16);
    // Two ways to reach a missing page: this sprite has an entry that names page 999, the other
    // has no entries and names 999 as its whole texture.
    onEntry->ownedEntries[0].texture = 999;
    onTexture->entries.clear();
    onTexture->textures.push_back(999);
    struct Case {
        const char* line;
        CSprite* sprite;
        void (*draw)(CSprite*, CInstance*);
    };
    auto draw = [](CSprite* s, CInstance*) { s->Draw(0, 50, 50, 1, 1, 0, 0xFFFFFF, 1); };
    auto instance = [](CSprite* s, CInstance* i) { s->DrawInstance(i); };
    auto simple = [](CSprite* s, CInstance*) { s->DrawSimple(0, 50, 50); };
    auto instanceSimple = [](CSprite* s, CInstance* i) { s->DrawInstanceSimple(i); };
    auto stretched = [](CSprite* s, CInstance*) { s->DrawStretched(0, 50, 50, 8, 8, 0xFFFFFF, 1); };
    auto part = [](CSprite* s, CInstance*) { s->DrawPart(0, 0, 0, 8, 8, 50, 50, 1, 1, 0xFFFFFF, 1); };
    auto general = [](CSprite* s, CInstance*) { s->DrawGeneral(0, 0, 0, 8, 8, 50, 50, 1, 1, 0, ~0u, ~0u, ~0u, ~0u, 1); };
    auto pos = [](CSprite* s, CInstance*) { s->DrawPos(0, 0, 0, 8, 0, 8, 8, 0, 8, ~0u, 1); };
    auto tiled = [](CSprite* s, CInstance*) { s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 50, 50, 0xFFFFFF, 1); };
    // The number in the line tells which draw failed and by which of the two ways. The pairs are
    // not in a fixed order: DrawSimple has 7 for the entry and 6 for the texture, DrawStretched 10
    // and 11. Draw has no number, and DrawPos writes nothing for a sprite without entries.
    const Case cases[] = {
        {"Error attempting to draw sprite %s\n", onEntry, draw},
        {"Error attempting to draw sprite %s\n", onTexture, draw},
        {"Error attempting to draw sprite (3) %s\n", onEntry, instance},
        {"Error attempting to draw sprite (4) %s\n", onTexture, instance},
        {"Error attempting to draw sprite (5) %s\n", onEntry, pos},
        {"", onTexture, pos},
        {"Error attempting to draw sprite (7) %s\n", onEntry, simple},
        {"Error attempting to draw sprite (6) %s\n", onTexture, simple},
        {"Error attempting to draw sprite (9) %s\n", onEntry, instanceSimple},
        {"Error attempting to draw sprite (8) %s\n", onTexture, instanceSimple},
        {"Error attempting to draw sprite (10) %s\n", onEntry, stretched},
        {"Error attempting to draw sprite (11) %s\n", onTexture, stretched},
        {"Error attempting to draw sprite (12) %s\n", onEntry, part},
        {"Error attempting to draw sprite (13) %s\n", onTexture, part},
        {"Error attempting to draw sprite (14) %s\n", onEntry, general},
        {"Error attempting to draw sprite (15) %s\n", onTexture, general},
        {"Error attempting to draw sprite (16) %s\n", onEntry, tiled},
        {"Error attempting to draw sprite (17) %s\n", onTexture, tiled},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison covers the whole output of one draw and a
        // second line would fail it.
        log.text.clear();
        c.draw(c.sprite, inst);
        std::string want = c.line;
        // The table keeps the line with its %s, which is filled with the sprite's name; the empty
        // line has none and stays empty.
        if (const size_t at = want.find("%s"); at != std::string::npos) want.replace(at, 2, c.sprite->name);
        EXPECT_EQ(log.text, want) << c.line;
    }
    EXPECT_TRUE(Vertices().empty());
    onTexture->textures.clear();
}

TEST_F(SpriteDraw, StretchingToNothingDrawsNothing)
{
    CSprite* s = MakeSprite(1, 16, 16);
    // Each size is tried once as the width and once as the height, with a valid 10 on the other
    // side.
    for (float w : {0.0f, -10.0f}) {
        s->DrawStretched(0, 50, 50, w, 10, 0xFFFFFF, 1);
        s->DrawStretched(0, 50, 50, 10, w, 0xFFFFFF, 1);
    }
    EXPECT_TRUE(Vertices().empty());
    // The same call with a real size does draw, so the empty result above is due to the size.
    s->DrawStretched(0, 50, 50, 10, 10, 0xFFFFFF, 1);
    EXPECT_EQ(Vertices().size(), 6u);
}

}  // namespace
