/*
 * Checks sequence, curve and track objects directly, with no data file: change stamps, slot
 * tables, lookup by name, defaults, track links and what is freed on destruction. Objects made
 * with the Create functions take a slot in a global table, while those made with plain new do not,
 * and several tests rest on that difference. Results are read from shared state such as
 * g_SequenceTable, g_AnimCurveTable, g_ObjectTable and g_ModificationCounter, so counts are
 * compared with values taken earlier in the same test. The last two tests switch off the
 * collector's management of engine objects, after which destroying a sequence has to free what
 * hangs from it at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "tests/Sequence/SequenceTestUtil.h"

namespace {
using SequenceObjectTest = SequenceFixture;

// Stamps come from one global counter, so a larger stamp means a later change, whichever object it
// belongs to. IsModifiedSince compares an object's stamp with a given one and, for a curve, takes
// its channels into account.
TEST_F(SequenceObjectTest, StampsFollowConstructionEditsAndChildren)
{
    CCurvePoint* a = new CCurvePoint();
    CCurvePoint* b = new CCurvePoint();
    EXPECT_EQ(b->modifiedStamp, a->modifiedStamp + 1);
    EXPECT_EQ(b->refreshedStamp, b->modifiedStamp);

    CKeyFrameStore* store = new CKeyFrameStore();
    // The value before + 1 is the counter as it stands right after the store was made. A new store
    // therefore does not count as modified since then, but adding a keyframe gives it a later
    // stamp.
    const int32_t before = g_ModificationCounter - 1;
    EXPECT_FALSE(store->IsModifiedSince(before + 1));
    ASSERT_TRUE(Keyframe_Add(store, 3, 1, false, false, nullptr));
    EXPECT_TRUE(store->IsModifiedSince(before + 1));

    // Refreshing a curve raises its stamp to that of its newest channel.
    CAnimCurve* curve = new CAnimCurve();
    CAnimCurveChannel* older = new CAnimCurveChannel();
    CAnimCurveChannel* newer = new CAnimCurveChannel();
    // The curve is put together by hand here. channelCount is set only once both slots are filled,
    // since the memory starts without valid pointers and the curve walks as many channels as the
    // count says.
    curve->channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(2 * sizeof(CAnimCurveChannel*)));
    curve->channels[0] = older;
    curve->channels[1] = newer;
    curve->channelCount = 2;
    // Marking the curve after its channels makes its stamp the newest of the three. When the newer
    // channel is marked next, the curve can report a change only by looking at its channels.
    curve->MarkModified();
    const int32_t curveStamp = curve->modifiedStamp;
    newer->MarkModified();
    EXPECT_TRUE(curve->IsModifiedSince(curveStamp));
    EXPECT_EQ(curve->modifiedStamp, newer->modifiedStamp);
    // Asked again within one counter value, nothing is walked again.
    EXPECT_FALSE(curve->IsModifiedSince(curve->modifiedStamp));
}

TEST_F(SequenceObjectTest, TablesReuseTheLowestSlotAndDouble)
{
    struct Step {
        const char* action;  // "make" or "drop <slot>"
        int32_t slot;        // the slot a made sequence takes
        int32_t capacity;
    };
    // Capacity grows 1, 2, 4 and then 8, and dropping a sequence does not shrink it. Slot 1 is
    // freed before slot 0, yet 0 is taken first, so the lowest free slot wins and not the one
    // freed last. With 0 to 3 in use again, the final sequence takes slot 4 and the table doubles.
    const Step steps[] = {{"make", 0, 1}, {"make", 1, 2}, {"make", 2, 4}, {"make", 3, 4}, {"drop", 1, 4},
                          {"drop", 0, 4}, {"make", 0, 4}, {"make", 1, 4}, {"make", 4, 8}};
    // Indexed by slot and not by step, so a drop finds the sequence that holds the slot at that
    // moment.
    CSequence* made[8] = {};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.action << " " << s.slot);
        if (std::string(s.action) == "make") {
            CSequence* sequence = Sequence_Create();
            ASSERT_NE(sequence, nullptr);
            EXPECT_EQ(sequence->index, s.slot);
            EXPECT_EQ(Sequence_Get(s.slot), sequence);
            made[s.slot] = sequence;
        } else {
            Sequence_Destroy(made[s.slot]);
            EXPECT_EQ(Sequence_Get(s.slot), nullptr);
        }
        EXPECT_EQ(g_SequenceTable.capacity, s.capacity);
    }
    // Seven sequences were made and two dropped, which leaves five.
    EXPECT_EQ(g_SequenceTable.live, 5);
    EXPECT_EQ(Sequence_Get(-1), nullptr);
    // The capacity is the first index past the table, so it must give null like -1 does. The
    // instance and curve tables have had nothing added yet, so even index 0 is null there.
    EXPECT_EQ(Sequence_Get(g_SequenceTable.capacity), nullptr);
    EXPECT_EQ(Sequence_GetInstance(0), nullptr);
    EXPECT_EQ(AnimCurve_Get(0), nullptr);

    // An object that is not in its table changes nothing.
    CSequence* stray = new CSequence();
    Sequence_Destroy(stray);
    Sequence_Destroy(nullptr);
    EXPECT_EQ(g_SequenceTable.live, 5);
    EXPECT_FALSE(Sequence_IsInTable(stray));
    CAnimCurve* curve = AnimCurve_Create();
    // The curve passed in was made with new and never entered the table, so the one registered
    // curve must stay there and the live count must remain 1.
    AnimCurve_Destroy(new CAnimCurve());
    EXPECT_EQ(g_AnimCurveTable.live, 1);
    EXPECT_TRUE(AnimCurve_IsInTable(curve));
}

// Two objects may share a name. The search then gives the one in the lower slot, and the other is
// found once the first has been destroyed.
TEST_F(SequenceObjectTest, NamesFindTheLowerSlot)
{
    CSequence* first = Sequence_Create();
    CSequence* second = Sequence_Create();
    // This sequence keeps no name but stays in the table, so the search that finds nothing has to
    // get past an entry without one.
    CSequence* unnamed = Sequence_Create();
    first->name = String_Duplicate("seq_intro");
    second->name = String_Duplicate("seq_intro");
    EXPECT_EQ(Sequence_FindByName("seq_intro"), first);
    EXPECT_EQ(Sequence_FindByName("seq_other"), nullptr);
    Sequence_Destroy(first);
    EXPECT_EQ(Sequence_FindByName("seq_intro"), second);
    (void)unnamed;

    CAnimCurve* a = AnimCurve_Create();
    CAnimCurve* b = AnimCurve_Create();
    b->name = String_Duplicate("curve_ease");
    // The curve lookup answers with an id, or -1 when nothing matches, whereas the sequence lookup
    // above gives a pointer or null.
    EXPECT_EQ(AnimCurve_FindByName("curve_ease"), b->id);
    EXPECT_EQ(AnimCurve_FindByName("missing"), -1);
    EXPECT_STREQ(AnimCurve_GetName(b->id), "curve_ease");
    EXPECT_EQ(AnimCurve_GetName(a->id), nullptr);
    EXPECT_TRUE(AnimCurve_Exists(a->id));
    EXPECT_FALSE(AnimCurve_Exists(7));
}

// These defaults are what later code leans on: scripts see the class names, and a member holding
// the number -1 stands for an event without a method.
TEST_F(SequenceObjectTest, NewObjectsCarryTheirKindsClassesAndDefaults)
{
    CSequence* sequence = Sequence_Create();
    EXPECT_EQ(sequence->kind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(sequence->className, "Sequence");
    EXPECT_STREQ(sequence->prototype->className, "SequencePrototype");
    EXPECT_EQ(sequence->playbackSpeed, 30.0f);
    EXPECT_EQ(sequence->eventFunctions.Size(), 128u);
    // The member read is event_broadcast_message, in spite of the variable's name. It must exist
    // from construction on and hold -1.
    const RValue* create = sequence->FindMemberByName("event_broadcast_message");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->val, -1);
    EXPECT_STREQ(sequence->moments->className, "SequenceKeyframeStore");
    // A keyframe store has a class name of its own but only the plain object prototype, unlike a
    // sequence, which has a prototype of its own.
    EXPECT_STREQ(sequence->moments->prototype->className, "[[Object]]");

    CSequenceInstance* instance = SequenceInstance_Create();
    EXPECT_EQ(instance->kind, OBJECT_KIND_SEQUENCE_INSTANCE);
    // Instances are numbered in a table of their own, so the first one gets 0 no matter how many
    // sequences there are.
    EXPECT_EQ(instance->id, 0);
    EXPECT_EQ(Sequence_GetInstance(0), instance);

    CMomentEventKey* moment = new CMomentEventKey();
    EXPECT_EQ(moment->kind, OBJECT_KIND_TRACK_KEY);
    EXPECT_EQ(moment->FindMemberByName("event")->val, -1);

    CSequenceRealTrack* real = new CSequenceRealTrack();
    CSequenceGroupTrack* group = new CSequenceGroupTrack();
    EXPECT_EQ(real->type, SEQUENCE_TRACK_REAL);
    // Track ids are shared by all kinds and handed out in order of construction, so a group track
    // made right after a real track has the next id.
    EXPECT_EQ(group->trackId, real->trackId + 1);
    EXPECT_EQ(Track_FindById(real->trackId), real);
    // A group track holds no keys and so has no store, which means callers must be ready for null.
    // For a real track the stamp asked for is that of its store.
    EXPECT_EQ(group->GetKeyframeStore(), nullptr);
    EXPECT_EQ(real->StoreModifiedStamp(), real->keyframeStore->modifiedStamp);
}

// A link tag holds the id of another track, and asking for the store follows such links until a
// track without a usable one is reached. Each track here also has a store of its own, which is
// passed over while its link leads on.
TEST_F(SequenceObjectTest, LinkedTracksShareTheStoreAtTheEndOfTheChain)
{
    CSequenceGraphicTrack* end = new CSequenceGraphicTrack();
    CSequenceGraphicTrack* middle = new CSequenceGraphicTrack();
    CSequenceGraphicTrack* start = new CSequenceGraphicTrack();
    // The links run from start to middle to end, so start must reach the store of end in two
    // steps.
    middle->SetTag(new TagLink(end->trackId));
    start->SetTag(new TagLink(middle->trackId));
    EXPECT_EQ(start->GetKeyframeStore(), end->keyframeStore);
    // A link to itself ends the walk instead of hanging it.
    end->SetTag(new TagLink(end->trackId));
    EXPECT_EQ(start->GetKeyframeStore(), end->keyframeStore);
    // A dangling link ends the chain at its track.
    middle->SetTag(new TagLink(99999));
    EXPECT_EQ(start->GetKeyframeStore(), middle->keyframeStore);
}

// Assigning the tracks property takes a whole array. Each entry is checked before the list is
// touched, so a refused array leaves the old list as it was.
TEST_F(SequenceObjectTest, TracksSetterLinksLastToFirstAndChecksFirst)
{
    CSequence* sequence = Sequence_Create();
    CSequenceBaseTrack* a = new CSequenceRealTrack();
    CSequenceBaseTrack* b = new CSequenceGroupTrack();
    CSequenceBaseTrack* c = new CSequenceAudioTrack();
    // Walks the list anew on each call, so it shows the state after the latest assignment.
    auto list = [&] {
        std::vector<CSequenceBaseTrack*> out;
        for (CSequenceBaseTrack* t = sequence->firstTrack; t; t = t->next) out.push_back(t);
        return out;
    };
    // The null object between a and b is skipped without an error. The other three are linked in
    // reverse, which gives c, b, a with a as the last track.
    Value tracks = MakeArray({RValue_Object(a), RValue_Object(nullptr), RValue_Object(b), RValue_Object(c)});
    Sequence_SetTracks(sequence, &tracks.v, ARRAY_NO_INDEX);
    EXPECT_EQ(list(), (std::vector<CSequenceBaseTrack*>{c, b, a}));
    EXPECT_EQ(sequence->lastTrack, a);
    EXPECT_EQ(b->previous, c);

    struct Case {
        Value value;
        int32_t index;
        const char* error;
    };
    // The first case is refused for naming a single element. In the second, entry 0 is a valid
    // track and entry 1 is not, which shows that nothing is linked before the whole array has been
    // checked. A plain number and an empty array give no error and change nothing.
    const Case cases[] = {
        {MakeArray({RValue_Object(a)}), 0, "Can't currently set an individual element of the tracks property"},
        {MakeArray({RValue_Object(a), RValue_Real(4)}), ARRAY_NO_INDEX,
         "Entry 1 in array passed to tracks property is not a track"},
        {MakeArray({RValue_Object(sequence)}), ARRAY_NO_INDEX,
         "Entry 0 in array passed to tracks property is not a track"},
        {Value(RValue_Real(3)), ARRAY_NO_INDEX, ""},
        {MakeArray({}), ARRAY_NO_INDEX, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        EXPECT_EQ(ErrorOf([&] { Sequence_SetTracks(sequence, &k.value.v, k.index); }), k.error);
        EXPECT_EQ(list(), (std::vector<CSequenceBaseTrack*>{c, b, a}));
    }
}

// With the collector no longer in charge of engine objects, setting the track list and destroying
// a sequence must delete what they let go of. The live counts show this right after each call.
TEST_F(SequenceObjectTest, UnmanagedObjectsDieAtOnce)
{
    GC_SetManagesEngineObjects(false);
    // Taken before the two tracks are made, so the count must be one higher while only the kept
    // track lives and equal again once the sequence is gone.
    const int32_t tracksBefore = Track_CountLive();
    CSequence* sequence = Sequence_Create();
    CSequenceBaseTrack* kept = new CSequenceRealTrack();
    CSequenceBaseTrack* dropped = new CSequenceAudioTrack();
    Value both = MakeArray({RValue_Object(kept), RValue_Object(dropped)});
    Sequence_SetTracks(sequence, &both.v, ARRAY_NO_INDEX);
    ASSERT_TRUE(Keyframe_Add(kept->GetKeyframeStore(), 1, 1, false, false, nullptr));
    // Setting the list again keeps the track it names and deletes the other.
    Value one = MakeArray({RValue_Object(kept)});
    Sequence_SetTracks(sequence, &one.v, ARRAY_NO_INDEX);
    EXPECT_EQ(Track_CountLive(), tracksBefore + 1);
    EXPECT_EQ(Track_FindById(kept->trackId), kept);
    // This count is taken after the unwanted track has gone, so the difference below covers only
    // what the sequence takes with it.
    const uint32_t objectsBefore = g_ObjectTable.count;
    Sequence_Destroy(sequence);
    EXPECT_EQ(Track_CountLive(), tracksBefore);
    // The sequence, its two stores, the track, its store and its keyframe.
    EXPECT_EQ(g_ObjectTable.count, objectsBefore - 6);

    CAnimCurve* curve = AnimCurve_Create();
    AnimCurve_Destroy(curve);
    EXPECT_EQ(g_AnimCurveTable.live, 0);
}

// A keyframe's payloads, and a curve one of them embeds, go with it: nothing else holds them
// once no collector is there to find them unreachable.
TEST_F(SequenceObjectTest, UnmanagedKeyframesTakeTheirPayloadsAlong)
{
    GC_SetManagesEngineObjects(false);
    CSequence* sequence = Sequence_Create();
    CSequenceBaseTrack* track = new CSequenceRealTrack();
    Value tracks = MakeArray({RValue_Object(track)});
    Sequence_SetTracks(sequence, &tracks.v, ARRAY_NO_INDEX);
    auto* channels = new KeyframeChannelMap(2);
    // The second payload embeds a curve made with new, which is in no table. It can be reached
    // only through this payload, so it has to be deleted together with it.
    auto* curved = new CRealTrackKey();
    curved->channel = 1;
    curved->embeddedCurve = new CAnimCurve();
    channels->Insert(0, new CRealTrackKey());
    channels->Insert(1, curved);
    // The payloads and the curve exist already, but the keyframe is made by the call below. That
    // is why the expected count adds 1 before taking off the 9 objects that go.
    const uint32_t objectsBefore = g_ObjectTable.count;
    ASSERT_TRUE(Keyframe_Add(track->GetKeyframeStore(), 1, 1, false, false, channels));
    Sequence_Destroy(sequence);
    // The sequence, its two stores, the track and its store, the keyframe, two payloads and
    // the embedded curve.
    EXPECT_EQ(g_ObjectTable.count, objectsBefore + 1 - 9);
}
}  // namespace
