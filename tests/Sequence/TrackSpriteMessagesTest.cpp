// A graphic track showing a sprite made from a sequence of its own: the sprite's message keys
// that its frame crosses as the track's head moves are queued with the sequence instance's id
// and dispatched as "sprite event" broadcasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Sequence/TrackSpriteMessages.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"

namespace {
using namespace seqroom;

// Listen has a fixed script function signature with no room for a test's own state, so it leaves
// its results here. SetUp, Heard and TearDown empty the list so that nothing carries over between
// tests or calls.
std::vector<std::string> g_heard;

// "<event_type>/<element_id>/<message>" of each broadcast the listening sequence gets.
void Listen(RValue*, CInstance*, CInstance*, int, RValue*)
{
    // The broadcast's fields arrive in a map whose id is in the built-in event data, so they are
    // read while the dispatch is calling this function.
    const int32_t map = g_BuiltinFrame.eventData;
    g_heard.push_back(MapText(map, "event_type") + "/" + MapText(map, "element_id") + "/" + MapText(map, "message"));
}

class TrackSpriteMessagesTest : public SequenceRoomFixture {
protected:
    void SetUp() override
    {
        SequenceRoomFixture::SetUp();
        g_heard.clear();
        // The sprite's own sequence: 4 frame keys of one frame, a message at 2.5, looping at
        // 30 frames a second.
        own = MakeSequence(1, 4, 30, 0);
        auto* frames = new CSequenceSpriteFramesTrack();
        own->firstTrack = own->lastTrack = frames;
        // Key k starts at frame k and shows image k, so the sprite's frame number and its position
        // in its own sequence are the same. The message at 2.5 then lies between images 2 and 3.
        for (int32_t k = 0; k < 4; ++k) {
            auto* key = new CSpriteFramesTrackKey();
            key->imageIndex = k;
            auto* channels = new KeyframeChannelMap(1);
            channels->Insert(0, key);
            Keyframe_Add(frames->keyframeStore, float(k), 1, false, false, channels);
        }
        AddMessageKey(own, 2.5f, {"crossed"});
        sprite.frameCount = 4;
        sprite.sequence = own;
        // The graphic track shows the sprite from 10 for 20 frames.
        store = new CKeyFrameStore();
        // The key covers heads 10 up to 30, and the sprite's frame is the head minus 10: head 12
        // is frame 2 and head 13 is frame 3.
        Keyframe_Add(store, 10, 20, false, false, nullptr);
        node = new TrackEvalNode();
        CSequence* listener = MakeSequence(1, 100, 0, 1);
        Struct_SetObject(listener, "event_broadcast_message", MethodOf(Listen), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
        instance = InstanceOf(Place(listener));
    }
    void TearDown() override
    {
        // The fixture deletes the sequence with the other objects the test made.
        sprite.sequence = nullptr;
        Sequence_ClearSpriteMessages();
        g_heard.clear();
        SequenceRoomFixture::TearDown();
    }

    // One step of the track's head: crossed messages are queued, then dispatched to the listener,
    // then cleared. Without the last call, messages from this step could be sent again by the next
    // one.
    std::vector<std::string> Heard(float previousHead, float head)
    {
        g_heard.clear();
        Track_QueueSpriteSequenceMessages(node, instance, 60, head, previousHead, &sprite, store);
        Sequence_DispatchSpriteMessages();
        Sequence_ClearSpriteMessages();
        return g_heard;
    }

public:
    // These are public because the plain lambdas in the tests reach them through a reference to
    // the fixture, which protected access from the derived test classes would not allow.
    CSequence* own = nullptr;
    CSprite sprite;
    CKeyFrameStore* store = nullptr;
    TrackEvalNode* node = nullptr;
    CSequenceInstance* instance = nullptr;
};

TEST_F(TrackSpriteMessagesTest, TheSpritesFrameCrossingAMessageKeyQueuesItWithTheInstancesId)
{
    const std::string sent = "sprite event/" + std::to_string(instance->id) + "/crossed";
    const struct {
        float previousHead, head;
        bool heard;
        const char* what;
    } cases[] = {
        {11, 12, false, "frames 1 to 2"},
        {12, 13, true, "frames 2 to 3 pass 2.5"},
        {13, 12, true, "backwards over it"},
        {5, 12.75f, true, "entering the key starts the sprite at its first frame"},
        {12.6f, 12.9f, false, "already past it"},
        {30, 31, false, "no key of the track under the head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Heard(c.previousHead, c.head), c.heard ? std::vector<std::string>{sent} : std::vector<std::string>{});
    }
}

TEST_F(TrackSpriteMessagesTest, NothingIsQueuedWhenTheFrameIsNotTheSequences)
{
    const struct {
        const char* what;
        void (*change)(TrackSpriteMessagesTest&);
    } cases[] = {
        {"an image index set on the node", [](TrackSpriteMessagesTest& t) { t.node->overrideFlags = TRACK_OVERRIDE_IMAGE_INDEX; }},
        {"a sprite of one frame", [](TrackSpriteMessagesTest& t) { t.sprite.frameCount = 1; }},
        {"a sprite without its own sequence", [](TrackSpriteMessagesTest& t) { t.sprite.sequence = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        // Heads 12 to 13 cross the message when nothing is changed, so an empty result comes from
        // the case's change alone. Each change is undone afterwards to keep the cases independent.
        EXPECT_TRUE(Heard(12, 13).empty());
        node->overrideFlags = 0;
        sprite.frameCount = 4;
        sprite.sequence = own;
    }
}

TEST_F(TrackSpriteMessagesTest, AnImageSpeedTrackMovesTheFrameByItsIntegral)
{
    node->overrideFlags = TRACK_OVERRIDE_IMAGE_SPEED;
    node->imageSpeed = 2;
    // The integral is the frame at the current head, and the previous frame is worked back from
    // it: 2.75 - 2 * (12.5 - 12) = 1.75, which passes 2.5. In the second step 2.25 - 2 * 0.1 =
    // 2.05, and neither end reaches the message.
    node->integratedImageIndex = 2.75f;
    EXPECT_EQ(Heard(12, 12.5f).size(), 1u) << "1.75 to 2.75 at twice the head's pace";
    node->integratedImageIndex = 2.25f;
    EXPECT_TRUE(Heard(12, 12.1f).empty()) << "2.05 to 2.25";
}

}  // namespace
