// The properties scripts see on sequences, tracks, keyframes, key payloads, sequence instances,
// evaluation nodes and curves: their errors and log lines, and what each setter stores.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "tests/Sequence/SequencePropertyTestUtil.h"

namespace {
using namespace seqprop_test;

// The fields stay null until Build() runs, so a case calls it before using them. The case on
// unmanaged setters makes its own owners and children instead and does without it. Build() wires
// up only a few objects: the tracks hang on the sequence, the instance names the sequence and the
// curve holds the channel, while the rest stand alone so that a write to one can be checked in
// isolation.
class SequencePropertyTest : public SequencePropertyFixture {
protected:
    // The objects every case may use.
    void Build()
    {
        sequence = Sequence_Create();
        sequence->length = 60;
        trackA = new CSequenceGraphicTrack();
        trackB = new CSequenceGraphicTrack();
        // The order is deliberately b before a: the sequence's setter puts each element at the
        // front, so the finished list runs a, b and index 0 is trackA.
        Value both = Objects({trackB, trackA});
        Sequence_SetTracks(sequence, &both.v, ARRAY_NO_INDEX);
        // One key at 4 with length 2 gives trackA a keyframe list that is not empty, so a refused
        // write to its "keyframes" has something to lose.
        Keyframe_Add(trackA->GetKeyframeStore(), 4, 2, false, false, nullptr);
        group = new CSequenceGroupTrack();
        clipMask = new CSequenceClipMaskTrack();
        realTrack = new CSequenceRealTrack();
        keyframe = new Keyframe();
        colourKey = new CColorTrackKey();
        realKey = new CRealTrackKey();
        messageKey = new CMessageEventKey();
        sequenceKey = new CSequenceTrackKey();
        instance = SequenceInstance_Create();
        // The index goes straight into the field, which bypasses the "sequence" setter and its log
        // line. The length of 60 set above thereby becomes the upper limit for this instance's
        // head position.
        instance->sequenceId = sequence->index;
        node = new TrackEvalNode();
        curve = new CAnimCurve();
        channel = new CAnimCurveChannel();
        point = new CCurvePoint();
        // Exactly one channel is attached: the out-of-range case asks for entry 3 and expects the
        // message to speak of 1 element.
        Value channels = Objects({channel});
        Write(curve, "channels", channels.v);
    }

    CSequence* sequence = nullptr;
    CSequenceBaseTrack *trackA = nullptr, *trackB = nullptr, *group = nullptr;
    CSequenceClipMaskTrack* clipMask = nullptr;
    CSequenceRealTrack* realTrack = nullptr;
    Keyframe* keyframe = nullptr;
    CColorTrackKey* colourKey = nullptr;
    CRealTrackKey* realKey = nullptr;
    CMessageEventKey* messageKey = nullptr;
    CSequenceTrackKey* sequenceKey = nullptr;
    CSequenceInstance* instance = nullptr;
    TrackEvalNode* node = nullptr;
    CAnimCurve* curve = nullptr;
    CAnimCurveChannel* channel = nullptr;
    CCurvePoint* point = nullptr;
};

// An array of the given length with no storage, as a script can hand over; emptied again
// before it is freed.
struct StoragelessArray {
    StoragelessArray()
    {
        RefDynamicArrayOfRValue* a = Array_Create();
        // The array is put into the value's raw fields by hand, not through a constructor, so the
        // reference that the value stands for has to be counted by hand as well.
        Array_AddRef(a);
        a->length = 2;
        value.v.pArray = a;
        value.v.kind = KIND_ARRAY;
    }
    // A destructor's body runs before the members are destroyed, so by the time the value lets go
    // of the array its length is 0 and freeing it has no two entries to walk that were never
    // stored.
    ~StoragelessArray() { value.v.pArray->length = 0; }
    Value value;
};

// Table of refused accesses. Each row makes one read or write and compares three things: the error
// raised, the text logged, and the whole property before and after. Each row expects either an
// error or a log line and leaves the other string empty, so it also proves that the other route
// stayed silent.
TEST_F(SequencePropertyTest, EveryErrorAndLogTextLeavesTheObjectAsItWas)
{
    Build();
    StoragelessArray bare;
    // Without its event stores the sequence's data counts as corrupted.
    CSequence* hollow = Sequence_Create();
    // The store is deleted and its pointer cleared together, so that the setter meets a null store
    // and nothing later follows the pointer to freed memory.
    delete hollow->moments;
    hollow->moments = nullptr;
    // A plain graphic track is a track but not a mask track, which is what the clip mask's "mask"
    // setter has to tell apart. It is never attached to an owner, so the case deletes it itself at
    // the end.
    auto* other = new CSequenceGraphicTrack();

    struct Case {
        const char* what;
        QBObjectBase* object;
        const char* property;
        int32_t index;  // ARRAY_NO_INDEX for a whole access
        // Values come from functions so that they are built when their row runs, not when the
        // table is. An empty function is what marks the row as a read.
        std::function<Value()> value;  // null: a read
        std::string raised;
        std::string logged;
    };
    const int32_t whole = ARRAY_NO_INDEX;
    // Messages are compared whole, so wording and capitals count: reading the node's "matrix" at
    // 16 says "trying", writing there says "Trying". The rows also rely on 99 and 42 naming no
    // sequence, and on Build() having given the sequence two tracks and the curve one channel.
    const std::vector<Case> cases = {
        {"sequence", sequence, "messageEventKeyframes", 0, nullptr, "trying to index a property which is not an array", ""},
        {"sequence", sequence, "tracks", 5, nullptr, "trying to access index 5 from an array with 2 elements", ""},
        {"colour key", colourKey, "colour", 4, nullptr, "trying to access index 4 from an array with 4 elements", ""},
        {"node", node, "coloradd", 4, [] { return Number(1); }, "Trying to access index 4 from an array with 4 elements", ""},
        {"node", node, "matrix", 16, nullptr, "trying to access index 16 from an array with 16 elements", ""},
        {"node", node, "matrix", 16, [] { return Number(1); }, "Trying to access index 16 from an array with 16 elements", ""},
        {"curve", curve, "channels", 3, nullptr, "Trying to access entry 3 in an array with 1 elements", ""},
        {"sequence", sequence, "tracks", 0, [&] { return Object(trackA); },
         "Can't currently set an individual element of the tracks property", ""},
        {"track", trackA, "keyframes", 0, [&] { return Object(keyframe); },
         "Can't currently set an individual element of the keyframes property", ""},
        {"keyframe", keyframe, "channels", 0, [&] { return Object(colourKey); },
         "Can't currently set an individual element of the channels property", ""},
        {"message key", messageKey, "events", 0, [] { return Value("a"); },
         "Can't currently set an individual element of the events property", ""},
        {"channel", channel, "points", 0, [&] { return Object(point); },
         "Can't currently set an individual element of the points property", ""},
        {"sequence", sequence, "tracks", whole, [&] { return bare.value; }, "Invalid array passed to tracks property", ""},
        {"curve", curve, "channels", whole, [&] { return bare.value; }, "Invalid array passed to channels property", ""},
        {"message key", messageKey, "events", whole, [&] { return bare.value; }, "Invalid array passed to events property", ""},
        {"colour key", colourKey, "color", whole, [] { return Numbers({1, 1, 1}); }, "Invalid array passed to color property", ""},
        {"node", node, "matrix", whole, [] { return Numbers({1, 0}); }, "Invalid array passed to matrix property", ""},
        {"node", node, "colormultiply", whole, [] { return Numbers({1}); }, "Invalid array passed to colorMultiply property", ""},
        {"node", node, "coloradd", whole, [] { return Numbers({1, 1, 1, 1, 1}); }, "Invalid array passed to colorAdd property", ""},
        {"track", trackA, "tracks", whole, [&] { return Objects({trackB, keyframe}); },
         "Entry 1 in array passed to tracks property is not a track", ""},
        {"keyframe", keyframe, "channels", whole, [&] { return Objects({curve}); },
         "Entry 0 in array passed to channels property is not an keyframe channel", ""},
        {"curve", curve, "channels", whole, [&] { return Objects({channel, point}); },
         "Entry 1 in array passed to channels property is not an animation curve channel", ""},
        {"channel", channel, "points", whole, [&] { return Objects({point, channel}); },
         "Entry 1 in array passed to points property is not a point", ""},
        {"message key", messageKey, "events", whole, [] { return Numbers({2}); },
         "Entry 0 in array passed to events property is not a string", ""},
        {"track", trackA, "keyframes", whole, [&] { return Objects({keyframe, colourKey}); },
         "Invalid value found in keyframe array passed to keyframes property", ""},
        {"sequence", hollow, "momentKeyframes", whole, [&] { return Objects({keyframe}); }, "Sequence data is corrupted", ""},
        {"group track", group, "keyframes", whole, [&] { return Objects({keyframe}); }, "Track data is corrupted", ""},
        {"clip mask", clipMask, "mask", whole, [&] { return Object(other); },
         "Attempting to set mask track to an invalid value", ""},
        {"clip mask", clipMask, "subject", whole, [] { return Number(3); },
         "Attempting to set subject track to an invalid value", ""},
        {"real key", realKey, "curve", whole, [] { return Number(3); },
         "Invalid curve passed to curve property of keyframe channel", ""},
        {"sequence key", sequenceKey, "sequence", whole, [] { return Number(99); },
         "Invalid sequence passed to sequence property of keyframe channel", ""},
        {"track", trackA, "linked", whole, [] { return Number(1); }, "Unable to set property", ""},
        {"sequence", sequence, "loopmode", whole, [] { return Number(3); }, "",
         "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"sequence", sequence, "playbackSpeedType", whole, [] { return Number(2); }, "",
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"real track", realTrack, "interpolation", whole, [] { return Number(4); }, "",
         "Trying to set interpolation property of track to out-of-bounds value 4.000000\n"},
        {"instance", instance, "sequence", whole, [] { return Object(nullptr); }, "",
         "sequence property - invalid sequence specified\n"},
        {"instance", instance, "sequence", whole, [&] { return Object(trackA); }, "",
         "sequence property - specified object is not a sequence\n"},
        {"instance", instance, "sequence", whole, [] { return Number(42); }, "",
         "sequence property - specified sequence does not exist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << "." << c.property << "[" << c.index << "]");
        // The snapshot is text of the whole property even when the row uses an index, so a change
        // to a neighbouring element would show too. Being text, it cannot change along with the
        // object.
        const std::string before = Snapshot(Read(c.object, c.property).v);
        // Cleared after the snapshot is read, so the text compared below comes from the access
        // under test alone.
        log.text.clear();
        // The result is an empty string when nothing is raised, which is what the rows that only
        // log compare against.
        const std::string raised = RaisedMessage([&] {
            if (c.value) {
                Value v = c.value();
                Write(c.object, c.property, v.v, c.index);
            } else {
                Read(c.object, c.property, c.index);
            }
        });
        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(log.text, c.logged);
        EXPECT_EQ(Snapshot(Read(c.object, c.property).v), before);
    }

    // The one log line of a change that is made.
    log.text.clear();
    // The instance already names this sequence, and the setter logs all the same: the line reports
    // an accepted write, not a difference in value.
    Write(instance, "sequence", Object(sequence).v);
    EXPECT_EQ(log.text, "setting sequence ID " + std::to_string(sequence->index) + "!!!\n");
    EXPECT_EQ(instance->sequenceId, sequence->index);
    delete other;
}

// The rows share one sequence and run in order, so a refused value shows up as the value of the
// row before. Loopmode takes 1, refuses 3 and -1 with one warning each and still reads 1, then
// takes 2.7 as 2. Length and volume behave differently: a negative value becomes 0 and nothing is
// logged, while xorigin accepts -3 as it is.
TEST_F(SequencePropertyTest, SequenceSettersClampAndRefuseAsTheyShould)
{
    Build();
    struct Case {
        const char* property;
        double value;
        double stored;
        int warnings;
    };
    const Case cases[] = {
        {"loopmode", 1, 1, 0},          {"loopmode", 3, 1, 1},       {"loopmode", -1, 1, 1},
        {"loopmode", 2.7, 2, 0},        {"playbackSpeedType", 1, 1, 0}, {"playbackSpeedType", 5, 1, 1},
        {"length", -5, 0, 0},           {"length", 12.5, 12.5, 0},   {"volume", -1, 0, 0},
        {"volume", 0.5, 0.5, 0},        {"playbackSpeed", 24, 24, 0}, {"xorigin", -3, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " = " << c.value);
        log.text.clear();
        Write(sequence, c.property, Number(c.value).v);
        EXPECT_DOUBLE_EQ(ReadNumber(sequence, c.property), c.stored);
        int lines = 0;
        // A warning ends in one newline, so counting newlines counts warnings; the comparison adds
        // 1 when true and 0 when false.
        for (char ch : log.text) lines += ch == '\n';
        EXPECT_EQ(lines, c.warnings) << log.text;
    }

    Write(sequence, "name", Value("intro").v);
    EXPECT_STREQ(sequence->name, "intro");
    // An existing but empty store reads as an empty array. With the store pointer null, the same
    // property reads as the number -1, so code that reads it has to expect both kinds.
    EXPECT_EQ(Snapshot(Read(sequence, "momentKeyframes").v), "[]");
    sequence->moments = nullptr;
    EXPECT_EQ(ReadNumber(sequence, "momentKeyframes"), -1);
}

// Sequence and group track order their lists differently for the same array: given b, a, the
// sequence reads back a, b and the group reads back b, a. Code that moves a track list from one to
// the other must allow for the reversal.
TEST_F(SequencePropertyTest, TrackListsReadInListOrder)
{
    Build();
    // The sequence's own setter puts each element at the front: [b, a] reads a first.
    EXPECT_EQ(ObjectsOf(Read(sequence, "tracks")), (std::vector<QBObjectBase*>{trackA, trackB}));
    // The index follows the list as it reads back, not the array that was assigned: trackB was
    // entry 0 of that array and is entry 1 here.
    EXPECT_EQ(Read(sequence, "tracks", 1).v.pObj, trackB);
    // A track's sub-track list reads back as assigned, each sub-track knowing its parent.
    Write(group, "tracks", Objects({trackB, trackA}).v);
    EXPECT_EQ(ObjectsOf(Read(group, "tracks")), (std::vector<QBObjectBase*>{trackB, trackA}));
    EXPECT_EQ(Read(group, "tracks", 0).v.pObj, trackB);
    EXPECT_EQ(trackA->parent, group);
    EXPECT_EQ(trackB->parent, group);
    // A value that is not an array changes nothing.
    Write(group, "tracks", Number(3).v);
    EXPECT_EQ(ObjectsOf(Read(group, "tracks")).size(), 2u);

    EXPECT_EQ(ReadNumber(trackA, "type"), SEQUENCE_TRACK_GRAPHIC);
    // Just the kind is checked: the traits must reach scripts as a 32-bit integer, whatever bits
    // are set.
    EXPECT_EQ(ReadKind(trackA, "traits"), KIND_INT32);
    // With no track linked, "linked" reads 0 and "linkedTrack" reads -1 rather than an object. The
    // error table above shows that "linked" cannot be written.
    EXPECT_EQ(ReadNumber(trackA, "linked"), 0);
    EXPECT_EQ(ReadNumber(trackA, "linkedTrack"), -1);
    // A track named after a parameter takes its parameter id.
    Write(realTrack, "name", Value("rotation").v);
    EXPECT_EQ(ReadNumber(realTrack, "subType"), TRACK_PARAM_ROTATION);
    Write(realTrack, "interpolation", Number(1).v);
    EXPECT_EQ(realTrack->interpolation, 1);

    // The clip mask takes its two children by class, so each property gets the track type made for
    // it; a plain graphic track is refused as a mask in the error table.
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    Write(clipMask, "mask", Object(mask).v);
    Write(clipMask, "subject", Object(subject).v);
    EXPECT_EQ(Read(clipMask, "mask").v.pObj, mask);
    EXPECT_EQ(Read(clipMask, "subject").v.pObj, subject);
}

// Both properties are stored inverted, as the absence of a tag: a track with no tags reads 1 for
// each, writing 0 adds the tag and writing 1 removes it.
TEST_F(SequencePropertyTest, VisibleAndEnabledAddAndRemoveOneTag)
{
    Build();
    struct Case {
        const char* property;
        int32_t tag;
    };
    for (const Case& c : {Case{"visible", TRACK_TAG_INVISIBLE}, Case{"enabled", TRACK_TAG_DISABLE}}) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(ReadNumber(trackA, c.property), 1);
        // Reading must not create the tag map as a side effect, so the pointer is still null after
        // the read above.
        EXPECT_EQ(trackA->tags, nullptr);
        // The second pass repeats the same write: the count has to stay at 1, which shows that a
        // tag already present is not added twice.
        for (int i = 0; i < 2; ++i) {
            Write(trackA, c.property, Number(0).v);
            ASSERT_NE(trackA->tags, nullptr);
            EXPECT_NE(trackA->FindTag(c.tag), nullptr);
            EXPECT_EQ(trackA->tags->Used(), 1u);
            EXPECT_EQ(ReadNumber(trackA, c.property), 0);
        }
        // Here the second pass removes a tag that is already gone. The map itself stays allocated
        // with no entries in use, so a null map and an empty one both mean that the property reads
        // 1.
        for (int i = 0; i < 2; ++i) {
            Write(trackA, c.property, Number(1).v);
            EXPECT_EQ(trackA->FindTag(c.tag), nullptr);
            EXPECT_EQ(trackA->tags->Used(), 0u);
        }
        // The map is dropped so that the next property starts from a null pointer, as the check at
        // the top of the loop demands.
        delete trackA->tags;
        trackA->tags = nullptr;
    }
}

// A keyframe holds its payloads in a map keyed by channel. Reading lists them by rising channel
// whatever order they were assigned in, and assigning replaces the whole map instead of merging
// into it.
TEST_F(SequencePropertyTest, KeyframeChannelsReadByChannelAndReplaceTheMap)
{
    Build();
    CGraphicTrackKey* keys[3];
    // The channels are out of order on purpose: with 3, 1, 2 the payloads read back as the second,
    // the third and then the first.
    const int32_t channels[3] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        keys[i] = new CGraphicTrackKey();
        keys[i]->channel = channels[i];
    }
    Write(keyframe, "channels", Objects({keys[0], keys[1], keys[2]}).v);
    EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<QBObjectBase*>{keys[1], keys[2], keys[0]}));
    // A later payload of the same channel replaces the earlier.
    auto* again = new CGraphicTrackKey();
    again->channel = 1;
    Write(keyframe, "channels", Objects({keys[1], again}).v);
    EXPECT_EQ(ObjectsOf(Read(keyframe, "channels")), (std::vector<QBObjectBase*>{again}));
    // An index counts payloads in channel order and is not a channel number: this payload sits on
    // channel 1 but is entry 0, being the sole one left.
    EXPECT_EQ(Read(keyframe, "channels", 0).v.pObj, again);

    struct Case {
        const char* property;
        double value;
    };
    for (const Case& c : {Case{"frame", 7}, Case{"length", 3}, Case{"stretch", 1}, Case{"disabled", 1}}) {
        SCOPED_TRACE(c.property);
        Write(keyframe, c.property, Number(c.value).v);
        EXPECT_EQ(ReadNumber(keyframe, c.property), c.value);
    }
    // Fractions are cut off, not rounded: 4.9 is stored as 4.
    Write(again, "spriteIndex", Number(4.9).v);
    EXPECT_EQ(again->spriteIndex, 4);
}

// With no collector to find them unreachable, every setter that replaces an owner's children
// deletes at once the ones the new array leaves out, and only those.
TEST_F(SequencePropertyTest, UnmanagedSettersDeleteOnlyTheChildrenLeftOut)
{
    // This switches the setters to deleting dropped children themselves, so it has to come before
    // any owner or child is made and written to.
    GC_SetManagesEngineObjects(false);
    struct Case {
        const char* owner;
        const char* property;
        std::function<QBObjectBase*()> make;
        std::function<QBObjectBase*(int32_t)> child;  // the n-th child
        // Teardown has to match creation: sequences and curves come from their Create functions
        // and go through the matching Destroy functions, while the others are plain new and
        // delete.
        std::function<void(QBObjectBase*)> destroy;
    };
    const auto track = [](int32_t) -> QBObjectBase* { return new CSequenceRealTrack(); };
    const auto remove = [](QBObjectBase* o) { delete o; };
    const Case cases[] = {
        {"sequence", "tracks", [] { return Sequence_Create(); }, track,
         [](QBObjectBase* o) { Sequence_Destroy(static_cast<CSequence*>(o)); }},
        {"group track", "tracks", [] { return new CSequenceGroupTrack(); }, track, remove},
        {"track", "keyframes", [] { return new CSequenceRealTrack(); }, [](int32_t) { return new Keyframe(); },
         remove},
        {"keyframe", "channels", [] { return new Keyframe(); },
         [](int32_t n) {
             auto* key = new CRealTrackKey();
             // The two children need different channels. If both sat on channel 0, the second
             // would replace the first in the keyframe's map, and the first write would already
             // drop a child that the test expects to keep.
             key->channel = n;
             return key;
         },
         remove},
        {"curve", "channels", [] { return AnimCurve_Create(); }, [](int32_t) { return new CAnimCurveChannel(); },
         [](QBObjectBase* o) { AnimCurve_Destroy(static_cast<CAnimCurve*>(o)); }},
        {"curve channel", "points", [] { return new CAnimCurveChannel(); }, [](int32_t) { return new CCurvePoint(); },
         remove},
    };
    // A deleted object leaves its slot in the object table.
    const auto alive = [](QBObjectBase* o, int32_t slot) { return g_ObjectTable.slots[slot] == o; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "." + c.property);
        QBObjectBase* owner = c.make();
        QBObjectBase* kept = c.child(0);
        QBObjectBase* dropped = c.child(1);
        // The slots are noted while both objects surely exist. After the second write the dropped
        // one is gone and its fields may not be read, so the checks compare the table's entry with
        // the bare pointer and never look inside the object.
        const int32_t keptSlot = kept->tableSlot, droppedSlot = dropped->tableSlot;
        Write(owner, c.property, Objects({kept, dropped}).v);
        // An assertion, because the later check that the child is gone proves nothing unless it
        // survived being assigned in the first place.
        ASSERT_TRUE(alive(dropped, droppedSlot));
        Write(owner, c.property, Objects({kept}).v);
        EXPECT_FALSE(alive(dropped, droppedSlot));
        EXPECT_TRUE(alive(kept, keptSlot));
        EXPECT_EQ(ObjectsOf(Read(owner, c.property)), std::vector<QBObjectBase*>{kept});
        // Destroying the owner must take the remaining child with it, which the next check
        // confirms through the slot noted earlier.
        c.destroy(owner);
        EXPECT_FALSE(alive(kept, keptSlot));
    }
}

// Arrays for a colour key run alpha, red, green, blue, while the stored integer has alpha in the
// top byte and red in the lowest. So {1, 1, 0, 0} becomes 0xFF0000FF, opaque red. A single index
// uses the array's order: 1 is red and 3 is blue.
TEST_F(SequencePropertyTest, ColourKeysReadAlphaFirstAndDropTheirCurve)
{
    Build();
    Write(colourKey, "colour", Numbers({1, 1, 0, 0}).v);
    EXPECT_EQ(colourKey->colour, 0xFF0000FFu);
    EXPECT_EQ(NumbersOf(Read(colourKey, "colour")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(NumbersOf(Read(colourKey, "color")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(ReadNumber(colourKey, "colour", 1), 1);
    EXPECT_EQ(ReadNumber(colourKey, "colour", 3), 0);
    // Any other value is the colour itself, red in the low byte.
    Write(colourKey, "color", Number(0x80FF0000).v);
    EXPECT_EQ(colourKey->colour, 0x80FF0000u);

    // Two kinds of curve are needed because a key stores them differently: a curve from the table
    // by its id, with no embedded curve, and a free-standing one as a pointer to the object.
    // Reading gives back the curve object in either case, and -1 when the key has neither.
    CAnimCurve* tabled = AnimCurve_Create();
    auto* standalone = new CAnimCurve();
    EXPECT_EQ(ReadNumber(colourKey, "curve"), -1);
    Write(colourKey, "curve", Object(tabled).v);
    EXPECT_EQ(colourKey->curveId, tabled->id);
    EXPECT_EQ(colourKey->embeddedCurve, nullptr);
    EXPECT_EQ(Read(colourKey, "curve").v.pObj, tabled);
    Write(colourKey, "curve", Object(standalone).v);
    EXPECT_EQ(colourKey->embeddedCurve, standalone);
    EXPECT_EQ(Read(colourKey, "curve").v.pObj, standalone);
    // A value that is not a curve keeps a valid table curve, and the colour key its own too.
    Write(colourKey, "curve", Number(0).v);
    EXPECT_EQ(colourKey->embeddedCurve, standalone);
    // Writing a colour ends the use of a curve: the id returns to -1 and the embedded pointer to
    // null, so the fixed colour is no longer overruled by either.
    Write(colourKey, "colour", Number(0).v);
    EXPECT_EQ(colourKey->curveId, -1);
    EXPECT_EQ(colourKey->embeddedCurve, nullptr);
    EXPECT_EQ(ReadNumber(colourKey, "curve"), -1);

    // The real key's "value" clears the curve; a non-curve drops its own curve.
    realKey->curveId = tabled->id;
    Write(realKey, "curve", Object(standalone).v);
    // This number passes without an error because curveId still names a table curve. On the fresh
    // real key in the error table, a number raised "Invalid curve passed to curve property of
    // keyframe channel" instead.
    Write(realKey, "curve", Number(tabled->id).v);
    EXPECT_EQ(realKey->embeddedCurve, nullptr);
    EXPECT_EQ(realKey->curveId, tabled->id);
    Write(realKey, "value", Number(2.5).v);
    EXPECT_EQ(realKey->value, 2.5f);
    EXPECT_EQ(realKey->curveId, -1);
}

// The sequence key accepts either a sequence object or the index of an existing sequence, and
// stores the index both ways. An object of another type raises an error, and the index stored
// before survives it.
TEST_F(SequencePropertyTest, SequenceEventAndStringKeysTakeWhatTheyShould)
{
    Build();
    CSequence* second = Sequence_Create();
    Write(sequenceKey, "sequence", Object(second).v);
    EXPECT_EQ(sequenceKey->sequenceId, second->index);
    Write(sequenceKey, "sequence", Number(sequence->index).v);
    EXPECT_EQ(Read(sequenceKey, "sequence").v.pObj, sequence);
    const std::string refused = RaisedMessage([&] { Write(sequenceKey, "sequence", Object(trackA).v); });
    EXPECT_EQ(refused, "Invalid sequence passed to sequence property of keyframe channel");
    EXPECT_EQ(sequenceKey->sequenceId, sequence->index);

    // A plain string is ignored and the count stays 0; it is not treated as a list of one. An
    // array without storage, by contrast, raises an error in the table above.
    Write(messageKey, "events", Value("unused").v);
    EXPECT_EQ(messageKey->messageCount, 0);
    {
        // The block ends the life of the strings and the array before the checks below, so those
        // see what the key itself holds on to.
        Value a("go"), b("stop");
        Value list = MakeArray({a.v, b.v});
        Write(messageKey, "events", list.v);
    }
    ASSERT_EQ(messageKey->messageCount, 2);
    EXPECT_STREQ(messageKey->messages[1], "stop");
    EXPECT_EQ(Snapshot(Read(messageKey, "events").v), "['go','stop',]");
    EXPECT_EQ(Snapshot(Read(messageKey, "events", 0).v), "'go'");

    auto* text = new CStringTrackKey();
    Write(text, "value", Number(12).v);
    EXPECT_STREQ(text->value, "12");
    auto* flag = new CBoolTrackKey();
    // The flag is a test for truth and not a cut to an integer, which would have turned 0.7 into
    // 0.
    Write(flag, "value", Number(0.7).v);
    EXPECT_EQ(flag->value, 1);
}

// The rows build on each other. Direction keeps just the sign, and 0 leaves it alone, so the -1
// from the first row is still there after the second. Head position is held between 0 and the
// sequence's length of 60, so 1000 becomes 60 and -4 becomes 0.
TEST_F(SequencePropertyTest, InstanceHeadAndSequenceSetters)
{
    Build();
    struct Case {
        const char* property;
        double value;
        double stored;
    };
    const Case cases[] = {
        {"headDirection", -0.5, -1}, {"headDirection", 0, -1},   {"headDirection", 3, 1},
        {"headPosition", 1000, 60},  {"headPosition", -4, 0},   {"headPosition", 12.5, 12.5},
        {"volume", -1, 0},           {"speedScale", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " = " << c.value);
        Write(instance, c.property, Number(c.value).v);
        EXPECT_EQ(ReadNumber(instance, c.property), c.stored);
    }
    Write(instance, "headPosition", Number(1000).v);
    // The previous position moves along with the head: it is 60, the clamped value, and not the
    // 12.5 that the rows above left behind.
    EXPECT_EQ(instance->previousHeadPosition, 60);

    CSequence* second = Sequence_Create();
    log.text.clear();
    Write(instance, "sequence", Number(second->index).v);
    EXPECT_EQ(log.text, "setting sequence ID " + std::to_string(second->index) + "!!!\n");
    EXPECT_EQ(Read(instance, "sequence").v.pObj, second);
    // An index that names no sequence any more reads as the number.
    instance->sequenceId = 77;
    EXPECT_EQ(ReadNumber(instance, "sequence"), 77);

    EXPECT_EQ(ReadNumber(instance, "paused"), 0);
    g_BuiltinFrame.eventData = 9;
    EXPECT_EQ(ReadNumber(instance, "event_data"), 9);
    // The frame is global, so the 9 must not stay behind. With -1 in place, "async_load" is
    // expected to match the global of the same name.
    g_BuiltinFrame.eventData = -1;
    EXPECT_EQ(ReadNumber(instance, "async_load"), async_load);
}

// The element id is a cache on the instance that a read fills in and checks. A read with -1 or a
// wrong id searches for the element and stores what it finds; a read that finds none gives -1.
TEST_F(SequencePropertyTest, ElementIdIsFoundCachedAndForgotten)
{
    Build();
    LayerSequenceElement* element = Place(sequence);
    CSequenceInstance* playing = InstanceOf(element);
    ASSERT_NE(playing, nullptr);
    playing->elementId = -1;
    EXPECT_EQ(ReadNumber(playing, "elementID"), element->id);
    EXPECT_EQ(playing->elementId, element->id);
    // A cache that no longer names this instance's element is looked up again.
    playing->elementId = 12345;
    EXPECT_EQ(ReadNumber(playing, "elementID"), element->id);
    // This instance was made by Build() and never placed on a layer, so there is no element to
    // find.
    EXPECT_EQ(ReadNumber(instance, "elementID"), -1);

    CRoom* room = g_CurrentRoom;
    // The cached id was correct a moment ago, yet with no current room the read must give -1 and
    // also wipe the cache.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(ReadNumber(playing, "elementID"), -1);
    EXPECT_EQ(playing->elementId, -1);
    // The checks above are EXPECTs, which do not leave the test when they fail, so the global room
    // is always put back.
    g_CurrentRoom = room;
}

TEST_F(SequencePropertyTest, NodeColoursMatrixAndTransform)
{
    Build();
    // Bytes from the low one: red 0, green 0, blue 255, alpha 64.
    Write(node, "coloradd", Number(0x40FF0000).v);
    const std::vector<double> whole = NumbersOf(Read(node, "coloradd"));
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_NEAR(whole[0], 64 / 255.0, 1e-6);
    EXPECT_EQ(std::vector<double>(whole.begin() + 1, whole.end()), (std::vector<double>{0, 0, 1}));
    // A single index into a node's colour starts at red, unlike the whole array, which starts at
    // alpha. Here index 0 is red, 0, and index 2 is blue, 1, although the same blue is entry 3 of
    // the array. Colour keys differ: there, index and array agree.
    EXPECT_EQ(ReadNumber(node, "coloradd", 0), 0);
    EXPECT_EQ(ReadNumber(node, "colouradd", 2), 1);
    EXPECT_EQ(node->valueFlags, uint32_t(TRACK_VALUE_COLOUR_ADD));

    node->valueFlags = 0;
    Write(node, "colourmultiply", Numbers({0.5, 1, 0, 0.25}).v);
    EXPECT_EQ(NumbersOf(Read(node, "colormultiply")), (std::vector<double>{0.5, 1, 0, 0.25}));
    // The stored components run red, green, blue, alpha, so the alpha that came first in the
    // array, 0.5, ends up at position 3.
    EXPECT_EQ(node->multiply[3], 0.5f);
    EXPECT_EQ(node->valueFlags, uint32_t(TRACK_VALUE_COLOUR_MULTIPLY | TRACK_VALUE_IMAGE_BLEND));
    // An element write stores one component and no flag.
    node->valueFlags = 0;
    Write(node, "colormultiply", Number(0.75).v, 1);
    EXPECT_EQ(node->multiply[1], 0.75f);
    EXPECT_EQ(node->valueFlags, 0u);

    // A matrix write marks rotation, position, scale and image angle together. Writing one matrix
    // element does the same, whereas writing one colour component sets no flag, as checked just
    // above.
    const uint32_t matrixFlags = TRACK_VALUE_ROTATION | TRACK_VALUE_POSITION | TRACK_VALUE_SCALE | TRACK_VALUE_IMAGE_ANGLE;
    std::vector<double> m(16, 0);
    m[0] = 2;
    Write(node, "matrix", Numbers(m).v);
    EXPECT_EQ(NumbersOf(Read(node, "matrix")), m);
    EXPECT_EQ(node->valueFlags, matrixFlags);
    node->valueFlags = 0;
    Write(node, "matrix", Number(5).v, 13);
    EXPECT_EQ(ReadNumber(node, "matrix", 13), 5);
    EXPECT_EQ(node->valueFlags, matrixFlags);

    // A transform field rebuilds the matrix from identity; the origins mark themselves set.
    Write(node, "posx", Number(10).v);
    Write(node, "yorigin", Number(3).v);
    // These three values show that the matrix was built anew: the 2 written at element 0 is back
    // to 1, posx 10 is at element 12, and element 13 holds -3, the origin subtracted, in place of
    // the 5 written before.
    EXPECT_EQ(node->localTransform[0], 1);
    EXPECT_EQ(node->localTransform[12], 10);
    EXPECT_EQ(node->localTransform[13], -3);
    EXPECT_EQ(node->overrideFlags, TRACK_OVERRIDE_YORIGIN);
    struct Override {
        const char* property;
        uint8_t flag;
    };
    for (const Override& o : {Override{"width", TRACK_OVERRIDE_WIDTH}, Override{"height", TRACK_OVERRIDE_HEIGHT},
                              Override{"imageindex", TRACK_OVERRIDE_IMAGE_INDEX},
                              Override{"imagespeed", TRACK_OVERRIDE_IMAGE_SPEED}}) {
        SCOPED_TRACE(o.property);
        // Cleared on each pass because the flags of earlier writes would otherwise still be set,
        // and the comparison is for exactly one flag.
        node->overrideFlags = 0;
        Write(node, o.property, Number(2).v);
        EXPECT_EQ(node->overrideFlags, o.flag);
        EXPECT_EQ(ReadNumber(node, o.property), 2);
    }
}

// The two driven numbers have no fixed meaning; the node's track decides which properties they
// answer. Under an audio track the first is the emitter and the second the sound, and properties
// of other track kinds read -1.
TEST_F(SequencePropertyTest, NodesReadWhatTheirTrackDrives)
{
    Build();
    auto* audio = new CSequenceAudioTrack();
    node->track = audio;
    node->drivenA = 5;
    node->drivenB = 6;
    struct Case {
        const char* property;
        double value;
    };
    for (const Case& c : {Case{"spriteIndex", -1}, Case{"emitterIndex", 5}, Case{"soundIndex", 6},
                          Case{"instanceID", -1}, Case{"sequenceID", -1}, Case{"sequence", -1}}) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(ReadNumber(node, c.property), c.value);
    }
    // Nothing but the track changes: the same 5 that was the emitter index now reads as the sprite
    // index.
    node->track = trackA;
    EXPECT_EQ(ReadNumber(node, "spriteIndex"), 5);
    EXPECT_EQ(Read(node, "track").v.pObj, trackA);
    EXPECT_EQ(ReadNumber(node, "parent"), -1);
    auto* child = new TrackEvalNode();
    // The link is made by hand in both directions: "parent" on the child and "activeTracks" on the
    // parent read different fields.
    child->parent = node;
    node->firstChild = child;
    EXPECT_EQ(ObjectsOf(Read(node, "activeTracks")), (std::vector<QBObjectBase*>{child}));
    EXPECT_EQ(Read(child, "parent").v.pObj, node);
    instance->activeTracks = node;
    EXPECT_EQ(Read(instance, "activeTracks", 0).v.pObj, node);
    // The links set by hand are taken back before the fixture's teardown runs.
    node->track = nullptr;
    instance->activeTracks = nullptr;
}

// Edits to a curve channel do not resample at once. A write drops the samples, leaving a count of
// 0, and the next evaluation builds them again exactly once.
TEST_F(SequencePropertyTest, CurveChannelEditsRebuildSamplesAtTheNextEvaluation)
{
    Build();
    auto* a = new CCurvePoint();
    auto* b = new CCurvePoint();
    Write(b, "posx", Number(1).v);
    Write(b, "value", Number(4).v);
    Write(channel, "points", Objects({a, b}).v);
    EXPECT_EQ(ObjectsOf(Read(channel, "points")), (std::vector<QBObjectBase*>{a, b}));
    // Halfway between value 0 at position 0 and value 4 at position 1 lies 2. The call also builds
    // the samples, so the count of 0 seen in the loop is the work of the write there.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 2.0f);

    struct Case {
        const char* property;
        std::function<Value()> value;
    };
    const Case cases[] = {
        {"type", [] { return Number(ANIMCURVE_CATMULL_ROM); }},
        {"iterations", [] { return Number(4); }},
        {"points", [&] { return Objects({a, b}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        // The counter is read before the write, so a setter that rebuilt at once, in addition to
        // the evaluation, would raise it by 2 and fail the check.
        const int32_t rebuilds = channel->rebuilds;
        Write(channel, c.property, c.value().v);
        EXPECT_EQ(channel->sampleCount, 0);
        AnimCurveChannel_Evaluate(channel, 0.5f);
        EXPECT_EQ(channel->rebuilds, rebuilds + 1);
    }
    EXPECT_EQ(channel->iterations, 4);

    Write(curve, "name", Value("ease").v);
    Write(channel, "name", Value("x").v);
    EXPECT_STREQ(curve->name, "ease");
    EXPECT_EQ(Snapshot(Read(channel, "name").v), "'x'");
    EXPECT_EQ(Read(curve, "channels", 0).v.pObj, channel);
}

using KeyframeSortTest = SequencePropertyFixture;

// Reads the store's array directly, without a property read or a lookup, so a test can see an
// order that has not been settled yet.
std::vector<float> KeysOf(const CKeyFrameStore* store)
{
    std::vector<float> out;
    for (int32_t i = 0; i < store->count; ++i) out.push_back(store->keyframes[i]->key);
    return out;
}

Keyframe* KeyAt(float key, float length)
{
    auto* k = new Keyframe();
    k->key = key;
    k->length = length;
    return k;
}

// What the two lookups answer over a store, positions and head steps alike; the keys stand
// for the indices so that stores of equal keys in other orders compare equal.
std::string Answers(CKeyFrameStore* store)
{
    std::string out;
    for (float at : {0.f, 2.f, 5.f, 6.f, 9.f, 10.f, 11.5f, 20.f}) {
        // The lookup may put the keys back in order, and the index it returns belongs to the order
        // after the call. The key must therefore be fetched from the store afterwards, as the next
        // line does.
        const int32_t k = KeyframeStore_FindAt(store, at, 30);
        out += k < 0 ? "-" : std::to_string(int(store->keyframes[k]->key));
        out += " ";
    }
    // The windows are 0 to 7, 4 to 11 and 9 to 16, so they overlap and start before, between and
    // after the lower keys in use. Each adds its first and last key found, or -1 where there is
    // none.
    for (float from : {0.f, 4.f, 9.f}) {
        int32_t first[2], last[2];
        KeyframeStore_FindInRange(store, 0, 1, 30, from, from + 7, 1, first, last, false, false);
        out += "|" + std::to_string(first[0] < 0 ? -1 : int(store->keyframes[first[0]]->key)) + ".." +
               std::to_string(last[0] < 0 ? -1 : int(store->keyframes[last[0]]->key));
    }
    return out;
}

// Assigning an array sorts the keys by frame straight away, before any lookup. The test compares
// the result with a store filled one key at a time through Keyframe_Add, so both ways of filling
// must answer lookups alike.
TEST_F(KeyframeSortTest, AssignedKeysReadBackInKeyOrderAtOnce)
{
    auto* track = new CSequenceGraphicTrack();
    CKeyFrameStore* store = track->GetKeyframeStore();
    Keyframe* late = KeyAt(10, 2);
    Keyframe* early = KeyAt(5, 2);
    Write(track, "keyframes", Objects({late, early}).v);
    EXPECT_EQ(ObjectsOf(Read(track, "keyframes")), (std::vector<QBObjectBase*>{early, late}));
    EXPECT_EQ(KeysOf(store), (std::vector<float>{5, 10}));

    // Equal keys keep their array order.
    Keyframe* twin = KeyAt(5, 1);
    // The twin now stands before the other key at 5, so it must come first in the result; a sort
    // that does not keep equal keys in order could swap them.
    Write(track, "keyframes", Objects({late, twin, early}).v);
    EXPECT_EQ(ObjectsOf(Read(track, "keyframes")), (std::vector<QBObjectBase*>{twin, early, late}));

    // The store's own member reads and writes the same keys.
    Write(store, "keyframes", Objects({late, early}).v);
    EXPECT_EQ(ObjectsOf(Read(store, "keyframes")), (std::vector<QBObjectBase*>{early, late}));

    CKeyFrameStore* reference = new CKeyFrameStore();
    Keyframe_Add(reference, 5, 2, false, false, nullptr);
    Keyframe_Add(reference, 10, 2, false, false, nullptr);
    EXPECT_EQ(Answers(store), Answers(reference));
}

// Moving a key that is already in a store only changes the key; the store's array stays out of
// order until a lookup sorts it. Code that walks the array directly after such a write can
// therefore meet 11, 6, 9.
TEST_F(KeyframeSortTest, AMovedKeyIsPutBackInOrderBeforeTheNextLookup)
{
    auto* track = new CSequenceGraphicTrack();
    CKeyFrameStore* store = track->GetKeyframeStore();
    Keyframe* a = KeyAt(2, 2);
    Keyframe* b = KeyAt(6, 2);
    Keyframe* c = KeyAt(9, 2);
    Write(track, "keyframes", Objects({a, b, c}).v);
    // The first key moves past both neighbours.
    Write(a, "frame", Number(11).v);
    // The store is not touched by the write; the lookups settle it.
    EXPECT_EQ(KeysOf(store), (std::vector<float>{11, 6, 9}));

    CKeyFrameStore* reference = new CKeyFrameStore();
    for (float key : {6.f, 9.f, 11.f}) Keyframe_Add(reference, key, 2, false, false, nullptr);
    // This must come before the next check: the lookups made inside Answers are what put the keys
    // in order, and the array read afterwards shows that the new order was kept in the store.
    EXPECT_EQ(Answers(store), Answers(reference));
    EXPECT_EQ(KeysOf(store), (std::vector<float>{6, 9, 11}));
    // A longer key changes what the lookups see just the same.
    Write(b, "length", Number(5).v);
    CKeyFrameStore* longer = new CKeyFrameStore();
    // Key 6 now has length 5 and reaches to 11, across the whole of key 9, so the reference store
    // needs the same overlap to give comparable answers.
    for (float key : {6.f, 9.f, 11.f}) Keyframe_Add(longer, key, key == 6 ? 5 : 2, false, false, nullptr);
    EXPECT_EQ(Answers(store), Answers(longer));
}

}  // namespace
