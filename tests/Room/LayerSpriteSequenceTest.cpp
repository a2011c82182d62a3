// Sprites whose own sequence times their frames: the sequence read with the sprite, and sprite
// elements that play it (the head's step and playback mode, the frame under the head, and
// layer_sprite_index moving the head to a frame key).
#include <string>

#include "runner/Function/Function_SpriteInfo.h"
#include "runner/Room/Room_LayerAnimation.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Room/LayerElementTestUtil.h"
#include "tests/Sequence/SpriteSequenceDesc.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace layerelementtest {
namespace {

// Sprite 0 ("spr_four", 4 frames) embeds 4 frame keys of length 2 (key k shows image k from
// 2k), a message "hi" at 3 and the origin (3, 5); it plays 30 frames a second.
void EmbedFrames(GameDesc& g)
{
    // Four keys of length 2 make the sequence 8 long, which is the length the tests below wrap,
    // turn and stop at.
    SequenceDesc s = spriteseq::FramesSequence(4, 2.0f, 1, 30.0f, {{3.0f, "hi"}});
    s.xorigin = 3;
    s.yorigin = 5;
    spriteseq::Embed(g.sprites[0], s);
}

// Answers null for anything but an object with a live pointer, so a test can ask after a member
// without checking the value first. The result is read before the value that holds it is freed.
const RValue* MemberOf(const RValue& v, const char* name)
{
    return RValue_GetKind(&v) == KIND_OBJECT && v.pObj ? v.pObj->FindMemberByName(name) : nullptr;
}

class LayerSpriteSequence : public LayerElementGame {
protected:
    // Looks the element up afresh on each call. The cast relies on ElementOf having picked an
    // element of the sprite kind.
    LayerSpriteElement* Element() const
    {
        return static_cast<LayerSpriteElement*>(Layer_FindElement(room, ElementOf(2, LAYER_ELEMENT_SPRITE), nullptr));
    }
};

TEST_F(LayerSpriteSequence, TheSpriteCarriesItsOwnSequence)
{
    Start(EmbedFrames);
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite->sequence, nullptr);
    EXPECT_EQ(sprite->sequence->length, 8.0f);
    ASSERT_NE(sprite->sequence->firstTrack, nullptr);
    EXPECT_EQ(sprite->sequence->firstTrack->type, SEQUENCE_TRACK_SPRITE_FRAMES);
    EXPECT_EQ(sprite->sequence->firstTrack->GetKeyframeCount(), 4);
    EXPECT_EQ(sprite->sequence->messageEvents->count, 1);
    EXPECT_EQ(sprite->xOrigin, 3) << "the origin is the sequence's";
    EXPECT_EQ(sprite->yOrigin, 5);
    EXPECT_EQ(g_SequenceTable.live, 0) << "the sprite's own, in no table";
    // Only sprite 0 had a sequence embedded, so sprite 1 serves as the plain sprite here and in
    // the tests below.
    EXPECT_EQ(Sprite_Get(1)->sequence, nullptr);

    SpriteInfo_AddRows();
    RValue info = RValue_Undefined();
    RValue arg = RValue_Real(0);
    CallBuiltinByName("sprite_get_info", &info, nullptr, nullptr, 1, &arg);
    const RValue* messages = MemberOf(info, "messages");
    ASSERT_TRUE(messages && RValue_GetKind(messages) == KIND_ARRAY);
    ASSERT_EQ(messages->pArray->length, 1);
    EXPECT_EQ(RValue_ToReal(MemberOf(messages->pArray->items[0], "frame")), 3.0);
    EXPECT_STREQ(RValue_GetStringOrEmpty(MemberOf(messages->pArray->items[0], "message")), "hi");
    const RValue* frames = MemberOf(info, "frame_info");
    ASSERT_TRUE(frames && RValue_GetKind(frames) == KIND_ARRAY);
    ASSERT_EQ(frames->pArray->length, 4);
    // Key k starts at twice its number, so the last one, k = 3, reports frame 6 and image 3.
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(RValue_ToReal(MemberOf(frames->pArray->items[k], "frame")), 2.0 * k);
        EXPECT_EQ(RValue_ToReal(MemberOf(frames->pArray->items[k], "image_index")), k);
    }
    // The first answer is released before the same variable takes the second one.
    RValue_Free(&info);
    arg = RValue_Real(1);
    CallBuiltinByName("sprite_get_info", &info, nullptr, nullptr, 1, &arg);
    for (const char* absent : {"messages", "frame_info"}) {
        // A missing member and a member that holds no array both count as absent.
        const RValue* cell = MemberOf(info, absent);
        EXPECT_TRUE(!cell || RValue_GetKind(cell) != KIND_ARRAY) << absent << " of a plain sprite";
    }
    RValue_Free(&info);
}

TEST_F(LayerSpriteSequence, IndexMovesTheHeadToTheFrameKey)
{
    Start(EmbedFrames);
    const int32_t id = ElementOf(2, LAYER_ELEMENT_SPRITE);
    // The index wraps over the 4 keys and the head lands at twice the result. -1 becomes 3 and the
    // head 6; 9 becomes 9 - 8 = 1 and the head 2; 1.5 is kept and the head is 3, between the key
    // starts at 2 and 4.
    const struct {
        int32_t sprite;
        double index;
        float stored, head;
        const char* what;
    } cases[] = {
        {0, -1, 3.0f, 6.0f, "wrapped to the last key, the head at its start"},
        {0, 1.5, 1.5f, 3.0f, "half way through the second key"},
        {0, 9, 1.0f, 2.0f, "past the keys: wrapped"},
        {1, 5.5, 5.5f, 0.25f, "a plain sprite stores the index as given; the head stays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sprite is changed first because the setter's effect depends on it: only a sprite
        // with a sequence wraps the index and moves the head.
        Call("layer_sprite_change", {id, c.sprite});
        // No row with a sequence expects 0.25, so finding it afterwards shows that the head was
        // left alone.
        Element()->headPosition = 0.25f;
        EXPECT_EQ(Real("layer_sprite_index", {id, c.index}), 0);
        EXPECT_EQ(Element()->imageIndex, c.stored);
        EXPECT_EQ(Element()->headPosition, c.head);
    }
}

TEST_F(LayerSpriteSequence, TheHeadStepsAtTheSpritesSpeedUnderThePlaybackMode)
{
    Start(EmbedFrames);
    // One step is 30 / fps times the image speed, taken in the head's direction. Row one: 30 / 60
    // * 2 = 1, so 5 goes back to 4, and 4 / 2 gives frame 2. From 7.75 a step of 0.5 reaches 8.25,
    // past the length of 8: looping leaves 0.25, ping-pong reflects to 7.75 and flips the
    // direction, and playing once clamps to 8 while the frame stays 3, not 4.
    const struct {
        int32_t mode;
        float direction, imageSpeed;
        double fps;
        float head;
        float headAfter, directionAfter, frameAfter;
        const char* what;
    } cases[] = {
        {1, -1, 2, 60, 5, 4, -1, 2, "backwards twice as fast: 30 frames a second at 60 steps, 1 a step"},
        {1, 1, 1, 60, 0, 0.5f, 1, 0, "forwards half a frame"},
        {1, 1, 1, 30, 3, 4, 1, 2, "a slower game steps further"},
        {1, 1, 0, 60, 3, 3, 1, 1, "image speed 0: the head stays"},
        {1, 1, 1, 60, 7.75f, 0.25f, 1, 0, "a loop wraps"},
        {2, 1, 1, 60, 7.75f, 7.75f, -1, 3, "ping-pong turns back at the end"},
        {0, 1, 1, 60, 7.75f, 8, 1, 3, "play once stops at the end, on the last key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameTimer_Set(c.fps);
        // The mode belongs to the sprite's sequence, not to the element, so it outlasts the row
        // and each row has to set it.
        Sprite_Get(0)->sequence->loopmode = c.mode;
        LayerSpriteElement* e = Element();
        e->headDirection = c.direction;
        e->imageSpeed = c.imageSpeed;
        e->headPosition = c.head;
        e->speedType = 1;
        // One call is one game step, so each row measures a single move from the position it set.
        Room_UpdateLayerAnimations(room);
        EXPECT_FLOAT_EQ(e->headPosition, c.headAfter);
        EXPECT_EQ(e->headDirection, c.directionAfter);
        EXPECT_EQ(e->imageIndex, c.frameAfter);
    }
    // Messages the steps may have gathered are dropped, so that none is left for a later test.
    Sequence_ClearSpriteMessages();
}

class SpriteSequenceLoad : public RoomGame {};

// The description is built by hand because the load itself has to fail, where the other tests need
// a started game.
TEST_F(SpriteSequenceLoad, ADamagedSequenceFailsTheLoad)
{
    GameDesc g;
    g.header.major = 2;
    g.header.roomOrder = {0};
    g.objects = {Obj("a", {})};
    SpriteDesc sprite = SquareSprite();
    sprite.extended = true;
    // The record's name lies far outside the file.
    sprite.sequence = {0xF0, 0xFF, 0xFF, 0x7F};
    g.sprites = {sprite};
    RoomDesc r;
    r.name = "rm";
    g.rooms = {r};
    EXPECT_FALSE(Load(g));
    // rfind with position 0 matches only at the start of the text, so the failure must be blamed
    // on the sprite chunk and not on some other part of the file.
    EXPECT_EQ(0u, LoadGame_FailureReason().rfind("SPRT chunk: ", 0)) << LoadGame_FailureReason();
}

}  // namespace
}  // namespace layerelementtest
