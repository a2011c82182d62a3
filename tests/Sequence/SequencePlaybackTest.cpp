// Sequence instances playing in a room: playback modes, head advance, the event methods,
// crossed message keys broadcast with their maps, moments, and set-up and tear-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"
#include "tests/Sequence/SequenceRoomTestUtil.h"

namespace {
using namespace seqroom;

// The fixture places sequences in a room, and the methods that GiveEventMethods sets on a sequence
// write each call into g_calls. Tests step the room with Sequence_UpdateRoom or raise events and
// then compare the recorded calls.
class SequencePlaybackTest : public SequenceRoomFixture {
protected:
    // The broadcast calls, each "<message>".
    static std::vector<std::string> Broadcasts()
    {
        std::vector<std::string> out;
        // A recorded call reads as member, "@", instance id, ":" and message, so an entry ending
        // in "@4:late" gives "late". An entry with no colon comes back whole, because npos + 1
        // wraps to 0.
        const std::string prefix = std::string(kMembers[kBroadcast]) + "@";
        for (const std::string& c : g_calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c.substr(c.find(':') + 1));
        return out;
    }
};

// Runs the playback mode alone on a head that has already moved, with a sequence of length 10. A
// loop shifts the head by the length, so 10.5 becomes 0.5 and -0.5 becomes 9.5. Ping-pong mirrors
// it at the end, so 15 becomes 5, and past two lengths 20.5 leaves 0.5. The wrapped flag is also
// set when a sequence played once reaches the end it is heading for.
TEST(SequencePlaybackModeTest, EachModeAtBothEnds)
{
    struct Case {
        int32_t mode;
        float head, direction;
        float headAfter, directionAfter;
        uint8_t finished, wrapped;
    } cases[] = {
        {0, 10.5f, 1, 10, 1, 1, 1},     // once, forward past the end: stops there, finished
        {0, 10.5f, -1, 10, -1, 0, 0},   // once, past the end while going back: held, not finished
        {0, -0.5f, -1, 0, -1, 1, 1},    // once, backward past the start
        {0, -0.5f, 1, 0, 1, 0, 0},
        {0, 0, -1, 0, -1, 1, 1},        // resting on the start going back counts as there
        {0, 5, 1, 5, 1, 0, 0},
        {1, 10.5f, 1, 0.5f, 1, 0, 1},   // loop: wraps, never finishes
        {1, 10, 1, 0, 1, 0, 1},         // the end itself wraps to 0
        {1, -0.5f, -1, 9.5f, -1, 0, 1},
        {1, 3, 1, 3, 1, 0, 0},
        {2, 10.5f, 1, 9.5f, -1, 0, 1},  // ping-pong: turns back
        {2, -0.5f, -1, 0.5f, 1, 0, 1},
        {2, 15, 1, 5, -1, 0, 1},
        {2, 20.5f, -1, 0.5f, 1, 0, 1},  // two lengths on: forward again
        {3, 12, 1, 12, 1, 0, 0},        // no such mode
    };
    CSequence sequence;
    sequence.length = 10;
    for (const Case& c : cases) {
        sequence.loopmode = c.mode;
        float head = c.head, direction = c.direction;
        // Both flags start at 0, so a case that expects 0 shows that the call did not set them.
        uint8_t finished = 0, wrapped = 0;
        sequence.ApplyPlaybackMode(&head, &direction, &finished, &wrapped);
        // Uses the case's starting head, since the local head has been changed by the call.
        const std::string what = "mode " + std::to_string(c.mode) + " head " + std::to_string(c.head);
        EXPECT_FLOAT_EQ(head, c.headAfter) << what;
        EXPECT_EQ(direction, c.directionAfter) << what;
        EXPECT_EQ(finished, c.finished) << what;
        EXPECT_EQ(wrapped, c.wrapped) << what;
    }
}

// A value is brought into the range from 0 up to but not including the count by whole multiples of
// it: -4.75 in 4 becomes 3.25, and 4 in 4 becomes 0. With a count of 0 or -2 the value comes back
// unchanged.
TEST(SequencePlaybackModeTest, WrapFrameFollowsTheFormulaInDouble)
{
    struct Case {
        float value, count, expected;
    } cases[] = {
        {-0.5f, 4, 3.5f}, {9.25f, 4, 1.25f}, {8, 4, 0},       {-8, 4, 0},     {4, 4, 0},
        {-4.75f, 4, 3.25f}, {9.25f, 0, 9.25f}, {-3, -2, -3}, {0.1f, 0.3f, 0.1f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Sprite_WrapFrame(c.value, c.count), c.expected) << c.value << " in " << c.count;
}

TEST_F(SequencePlaybackTest, PlayOnceFinishesInTheFrameItReachesTheEndAndBroadcastsItsLastKeyOnce)
{
    // 30 frames per second at a game speed of 60: half a frame a step, 120 steps for 60.
    CSequence* sequence = MakeSequence(0, 60, 30, 0);
    // The key lies exactly on the last frame, so it is reached in the same step in which the
    // sequence finishes. It must be sent then, and not be lost because the instance has just
    // stopped.
    AddMessageKey(sequence, 60, {"end"});
    CSequenceInstance* instance = InstanceOf(Place(sequence));
    // A finished sequence hears no broadcasts: a looping one listens.
    CSequence* listener = MakeSequence(1, 10, 1, 1);
    GiveEventMethods(listener);
    Place(listener);
    ASSERT_NE(instance, nullptr);
    int finishedAt = -1, broadcastAt = -1, broadcasts = 0;
    // Five frames more than the 120 needed, to show that the key at the end is not sent again
    // while the head rests on it.
    for (int frame = 1; frame <= 125; ++frame) {
        // Cleared in each frame, so whatever is found after the update was sent in that frame.
        g_calls.clear();
        Sequence_UpdateRoom(room);
        if (instance->finished && finishedAt < 0) finishedAt = frame;
        if (!Broadcasts().empty()) broadcastAt = frame;
        broadcasts += int(Broadcasts().size());
    }
    EXPECT_EQ(finishedAt, 120);
    EXPECT_EQ(broadcastAt, 120);
    EXPECT_EQ(broadcasts, 1);
    EXPECT_FLOAT_EQ(instance->headPosition, 60);
}

// The head goes from 9.5 to 10.5, which wraps to 0.5. The step therefore covers 9.5 to 10 and then
// 0 to 0.5, and the keys at 9.7 and 0.2 must fire in that order although 0.2 is the smaller frame.
TEST_F(SequencePlaybackTest, ALoopWrapsAndFiresTheKeyBeforeTheEndThenTheOneAfterTheStart)
{
    CSequence* sequence = MakeSequence(1, 10, 1, 1);
    GiveEventMethods(sequence);
    AddMessageKey(sequence, 0.2f, {"early"});
    AddMessageKey(sequence, 9.7f, {"late"});
    CSequenceInstance* instance = InstanceOf(Place(sequence, 9.5f));
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(instance->headPosition, 0.5f);
    EXPECT_EQ(instance->wrappedThisFrame, 1);
    EXPECT_EQ(instance->finished, 0);
    EXPECT_EQ(Broadcasts(), (std::vector<std::string>{"late", "early"}));
}

// One frame on from 9.5 is 10.5, which is mirrored to 9.5. The head ends where it began, so only
// the direction of -1 shows that it turned.
TEST_F(SequencePlaybackTest, PingPongTurnsBackAtTheEnd)
{
    CSequenceInstance* instance = InstanceOf(Place(MakeSequence(2, 10, 1, 1), 9.5f));
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(instance->headPosition, 9.5f);
    EXPECT_EQ(instance->headDirection, -1);
}

// The step is speed times scale times direction, and for speed type 0 it is also divided by the 60
// steps per second: 30 / 60 * 2 * -1 gives -1. Starting at 20 of 60 keeps the head well away from
// both ends, so the playback mode does not alter it.
TEST_F(SequencePlaybackTest, TheHeadMovesBySpeedScaleDirectionAndSpeedPerSecondOrPerFrame)
{
    struct Case {
        int32_t speedType;
        float speed, speedScale, direction, moved;
    } cases[] = {
        {0, 30, 1, 1, 0.5f},    // 30 frames per second at 60 steps per second
        {0, 30, 2, -1, -1.0f},  // twice as fast, backwards
        {1, 2, 1, 1, 2.0f},     // per game frame
        {1, 2, 0.5f, -1, -1.0f},
    };
    for (const Case& c : cases) {
        CSequence* sequence = MakeSequence(0, 60, c.speed, c.speedType);
        LayerSequenceElement* element = Place(sequence, 20);
        CSequenceInstance* instance = InstanceOf(element);
        instance->speedScale = c.speedScale;
        instance->headDirection = c.direction;
        Sequence_UpdateRoom(room);
        EXPECT_FLOAT_EQ(instance->headPosition - 20, c.moved) << c.speedType << " " << c.speedScale;
        // The element is removed so that the next case's update moves only its own instance.
        Layer_DestroyElement(room, element->id, false, false);
    }
}

// Both heads stand at 4.5 and would cross the key at 5 in the first frame if they moved. Neither
// may move, call a step method or send the message.
TEST_F(SequencePlaybackTest, PausedAndFinishedInstancesGetNoStepMethodsAndFireNoKeys)
{
    CSequence* sequence = MakeSequence(1, 10, 1, 1);
    GiveEventMethods(sequence);
    AddMessageKey(sequence, 5, {"crossed"});
    LayerSequenceElement* paused = Place(sequence, 4.5f);
    LayerSequenceElement* finished = Place(sequence, 4.5f);
    InstanceOf(paused)->paused = 1;
    InstanceOf(finished)->finished = 1;
    // Placing the elements has already called event_create, so those entries are dropped before
    // the frames are counted.
    g_calls.clear();
    for (int frame = 0; frame < 3; ++frame) {
        Sequence_PerformRoomEvent(room, EVENT_STEP, STEP_BEGIN);
        Sequence_UpdateRoom(room);
        Sequence_PerformRoomEvent(room, EVENT_STEP, STEP_NORMAL);
        Sequence_PerformRoomEvent(room, EVENT_STEP, STEP_END);
    }
    EXPECT_TRUE(g_calls.empty()) << g_calls.front();
    EXPECT_FLOAT_EQ(InstanceOf(paused)->headPosition, 4.5f);
    EXPECT_FLOAT_EQ(InstanceOf(finished)->headPosition, 4.5f);

    // A script moved the paused head past the end: only a change of the element updates it.
    InstanceOf(paused)->headPosition = 12;
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(InstanceOf(paused)->headPosition, 12);
    // A non-zero change flag makes the update handle a paused instance once: the head at 12 is
    // looped to 2 and the flag is cleared. The head passes over the key's frame this way, yet
    // nothing is sent, since only playing on crosses keys.
    paused->changeFlags = 0x4000;
    Sequence_UpdateRoom(room);
    EXPECT_FLOAT_EQ(InstanceOf(paused)->headPosition, 2);
    EXPECT_EQ(paused->changeFlags, 0u);
    EXPECT_TRUE(Broadcasts().empty());

    SequenceInstance_Resume(InstanceOf(finished));
    EXPECT_EQ(InstanceOf(finished)->finished, 1) << "resuming touches only paused instances";
    SequenceInstance_Resume(InstanceOf(paused));
    EXPECT_EQ(InstanceOf(paused)->paused, 0);
}

// Covers the two ways in, the room event that reaches its sequence elements and the event for a
// single instance, and then the destruction of the element.
TEST_F(SequencePlaybackTest, EachEventReachesItsMethodWithTheInstanceAsSelfAndOther)
{
    CSequence* sequence = MakeSequence(0, 60, 1, 1);
    GiveEventMethods(sequence);
    LayerSequenceElement* element = Place(sequence);
    const int32_t elementId = element->id;
    const std::string id = std::to_string(element->instanceId);
    // Placing the element enters it in the room's list and calls event_create straight away, which
    // is why that call is already recorded here.
    ASSERT_EQ(room->sequenceElementIds.count, 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"event_create@" + id}));
    // A null member means that the event must call nothing. Step subtype 3, other event 74, and
    // the create and alarm events are such cases when they are raised for the room.
    const struct {
        int32_t type, subtype;
        const char* member;
    } cases[] = {
        {EVENT_STEP, STEP_BEGIN, "event_step_begin"}, {EVENT_STEP, STEP_NORMAL, "event_step"},
        {EVENT_STEP, STEP_END, "event_step_end"},     {EVENT_OTHER, OTHER_ASYNC_SYSTEM, "event_async_system"},
        {EVENT_STEP, 3, nullptr},                     {EVENT_OTHER, 74, nullptr},
        {EVENT_CREATE, 0, nullptr},                   {EVENT_ALARM, 0, nullptr},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        Sequence_PerformRoomEvent(room, c.type, c.subtype);
        EXPECT_EQ(g_calls, c.member ? std::vector<std::string>{std::string(c.member) + "@" + id}
                                    : std::vector<std::string>{})
            << c.type << "/" << c.subtype;
    }
    g_calls.clear();
    // Raised for one instance, the destroy event reaches its method, but the system async event
    // does not, although the same event does when raised for the room.
    Sequence_PerformInstanceEvent(InstanceOf(element), EVENT_DESTROY, 0);
    Sequence_PerformInstanceEvent(InstanceOf(element), EVENT_OTHER, OTHER_ASYNC_SYSTEM);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"event_destroy@" + id}));

    g_calls.clear();
    // The id is copied because the element is gone after the next call, and the check that the
    // instance has left its table still needs it.
    const int32_t instanceId = element->instanceId;
    Layer_DestroyElement(room, elementId, false, false);
    // Removing the element calls event_clean_up but not event_destroy. The instance and the room's
    // list entry go with it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"event_clean_up@" + id}));
    EXPECT_EQ(Sequence_GetInstance(instanceId), nullptr);
    EXPECT_EQ(room->sequenceElementIds.count, 0);
}

TEST_F(SequencePlaybackTest, MembersThatHoldNoMethodCallNothing)
{
    // Members start as the number -1; a struct is no method either.
    CSequence* sequence = MakeSequence(1, 10, 1, 1);
    // The member holds an object, so checking for an object alone is not enough: the caller has to
    // make sure that it is a method.
    Struct_SetObject(sequence, "event_step", new CSequenceInstance(), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    LayerSequenceElement* element = Place(sequence);
    Sequence_PerformRoomEvent(room, EVENT_STEP, STEP_NORMAL);
    Sequence_UpdateRoom(room);
    Layer_DestroyElement(room, element->id, false, false);
    EXPECT_TRUE(g_calls.empty());
}

// The step from 0.5 to 1.5 crosses the key once, and its two messages are sent in the order they
// were added.
TEST_F(SequencePlaybackTest, AMessageKeyWithTwoMessagesBroadcastsEachWithItsOwnMap)
{
    CSequence* sequence = MakeSequence(0, 10, 1, 1);
    GiveEventMethods(sequence);
    AddMessageKey(sequence, 1, {"first", "second"});
    Place(sequence, 0.5f);
    int32_t slots = 0;
    // Each broadcast gets a map for its event data. Afterwards the number of live maps must be
    // back to this value and the event data back to -1, so no map outlives its call.
    const int32_t mapsBefore = DsMap_CountLive(&slots);
    Sequence_UpdateRoom(room);
    EXPECT_EQ(Broadcasts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(g_BuiltinFrame.eventData, -1);
    EXPECT_EQ(DsMap_CountLive(&slots), mapsBefore);
}

// Kept apart from g_calls so that moments and broadcasts can be checked separately. It is a
// global, so each test that uses it clears it first.
std::vector<std::string> g_moments;
// Methods receive self as a CInstance pointer, but here it is the sequence instance that is
// passed, so it is cast back to read its id.
void MomentMethod(RValue*, CInstance* self, CInstance*, int, RValue*)
{
    g_moments.push_back("moment@" + std::to_string(reinterpret_cast<CSequenceInstance*>(self)->id));
}
// Throws a script error from inside an update, to test what is cleaned up on the way out.
void ThrowingMethod(RValue*, CInstance*, CInstance*, int, RValue*) { throw QBKSLException(RValue_Real(7)); }

// Three frames take the head from 0.5 to 3.5, past both moments. The one at 1 has a method and is
// called once; the one at 2 still holds -1 and is passed over.
TEST_F(SequencePlaybackTest, ACrossedMomentCallsItsMethodAndOneWithoutAMethodNothing)
{
    g_moments.clear();
    CSequence* sequence = MakeSequence(0, 10, 1, 1);
    Struct_SetObject(AddMoment(sequence, 1), "event", MethodOf(MomentMethod), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    AddMoment(sequence, 2);
    CSequenceInstance* instance = InstanceOf(Place(sequence, 0.5f));
    for (int frame = 0; frame < 3; ++frame) Sequence_UpdateRoom(room);
    EXPECT_EQ(g_moments, (std::vector<std::string>{"moment@" + std::to_string(instance->id)}));
}

// The payload's kind has to be checked before it is cast, because the store accepts any track key.
// Without the check a graphic key would be read as if it had a message count and message pointers.
TEST_F(SequencePlaybackTest, PayloadsOfAnotherKindThatAScriptPutInAmongMessagesAndMomentsAreSkipped)
{
    // Each stranger is crossed at frame 1: a graphic key whose sprite index reads like a
    // message count, and a message key carrying a method where a moment keeps it.
    enum Store { Messages, Moments };
    const struct {
        const char* name;
        Store store;
        CTrackKeyBase* (*make)();
    } cases[] = {
        {"a graphic key among the messages", Messages,
         []() -> CTrackKeyBase* {
             auto* key = new CGraphicTrackKey();
             key->spriteIndex = 2;
             return key;
         }},
        {"a message key among the moments", Moments,
         []() -> CTrackKeyBase* {
             auto* key = new CMessageEventKey();
             Struct_SetObject(key, "event", MethodOf(MomentMethod), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
             return key;
         }},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        g_moments.clear();
        CSequence* sequence = MakeSequence(0, 10, 1, 1);
        GiveEventMethods(sequence);
        CTrackKeyBase* stranger = c.make();
        stranger->channel = 0;
        auto* channels = new KeyframeChannelMap(1);
        channels->Insert(0, stranger);
        Keyframe_Add(c.store == Messages ? sequence->messageEvents : sequence->moments, 1, 0, false, false, channels);
        // This genuine message one frame later shows that playback went on after the stranger was
        // skipped.
        AddMessageKey(sequence, 2, {"own"});
        LayerSequenceElement* element = Place(sequence, 0.5f);
        for (int frame = 0; frame < 3; ++frame) Sequence_UpdateRoom(room);
        EXPECT_EQ(Broadcasts(), (std::vector<std::string>{"own"})) << c.name;
        EXPECT_TRUE(g_moments.empty()) << c.name;
        // Broadcasts reach every listening sequence in the room, so this one is removed before the
        // next case counts its own.
        Layer_DestroyElement(room, element->id, false, false);
    }
}

TEST_F(SequencePlaybackTest, AMethodThatThrowsLeavesTheEvaluationPathEmpty)
{
    CSequence* sequence = MakeSequence(0, 10, 1, 1);
    Struct_SetObject(AddMoment(sequence, 1), "event", MethodOf(ThrowingMethod), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
    // A list of one track needs both ends set to it. The track gives the update something to
    // evaluate besides the moment.
    sequence->firstTrack = sequence->lastTrack = new CSequenceGroupTrack();
    Place(sequence, 0.5f);
    EXPECT_THROW(Sequence_UpdateRoom(room), QBKSLException);
    // The path is shared state that outlives the call, so it must be emptied even when an
    // exception leaves the update early; otherwise the next evaluation would begin with stale
    // entries.
    EXPECT_EQ(TrackPath_Length(), 0);
}

// The room's list of sequence ids becomes elements on a single new layer named "Sequence". Ids
// that match no sequence are passed over without an error.
TEST_F(SequencePlaybackTest, ARoomListMakesOneSequenceLayerWithAnElementPerKnownSequence)
{
    CSequence* first = MakeSequence(0, 10, 1, 1);
    MakeSequence(0, 10, 1, 1);
    // Only the first and last ids belong to sequences; 7 and -1 match none. Two elements must come
    // out of the four entries.
    const int32_t ids[] = {first->index, 7, -1, 1};
    // The new layer's id must lie above the highest id used by the room data, so with 40 set here
    // it is at least 41. The highest id then moves up to it, which keeps a later layer from
    // getting the same one.
    Layer_SetRoomDataMaxId(40);
    Room_AddSequenceElements(room, ids, 4);
    CLayer* made = Layer_FindByName(room, "Sequence");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->depth, 0);
    EXPECT_GE(made->id, 41);
    EXPECT_EQ(Layer_GetRoomDataMaxId(), made->id);
    std::vector<int32_t> sequences;
    for (LayerElement* e = made->first; e; e = e->next) {
        auto* se = static_cast<LayerSequenceElement*>(e);
        EXPECT_EQ(se->setUp, 0) << "the layer code makes the instances";
        EXPECT_EQ(se->instanceId, -1);
        sequences.push_back(se->sequence);
    }
    // Each element is linked at the front, as the layer code links them.
    EXPECT_EQ(sequences, (std::vector<int32_t>{1, first->index}));
    // The same ids are passed with a count of 0, so the count alone decides that the list is
    // empty.
    Room_AddSequenceElements(room, ids, 0);
    EXPECT_EQ(room->layerCount, 2) << "an empty list makes no layer";
}

}  // namespace
