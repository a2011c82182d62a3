// The sequence_* built-ins over sequences, tracks and keyframes built in code: the argument
// readers, the setters' rules, track listings, keyframe maps, the constructors and the table.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "runner/Function/Function_Sequence.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Sequence/SequencePropertyTestUtil.h"
#include "tests/TestSupport/EveryBuiltin.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace {

// Built-ins are called by name through the function table. Call gives the result and Error gives
// the text raised, while Append and AddKey build tracks and keyframes directly, without going
// through the built-ins under test.
class SequenceBuiltins : public SequenceFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the table is filled, and TearDown undoes the two in
        // the opposite order.
        SequenceFixture::SetUp();
        RegisterEveryBuiltinAsNewerGame();
    }
    void TearDown() override
    {
        // The function table and the argument scratch are cleared while the base fixture is still
        // in place.
        Function_Clear();
        ArgScratch_Reset();
        SequenceFixture::TearDown();
    }

    static Value Call(const char* name, std::vector<Value> args)
    {
        Value result;
        // The built-in gets a pointer to the first RValue and walks argc of them, so this relies
        // on Value holding nothing but its RValue. An empty vector has no element 0 to point at,
        // hence the null.
        CallBuiltinByName(name, &result.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    static std::string Error(const char* name, std::vector<Value> args)
    {
        // The call really runs and its result is dropped, so a test that uses Error and then Call
        // with the same arguments performs the work twice. A call that raises nothing gives "".
        return RaisedMessage([&] { Call(name, std::move(args)); });
    }
    static double Real(const Value& v) { return RValue_ToReal(&v.v); }

    static CSequence* Named(const char* name)
    {
        CSequence* sequence = Sequence_Create();
        sequence->name = String_Duplicate(name);
        return sequence;
    }
    // Appends at the end of the sequence's top-level list.
    static void Append(CSequence* sequence, CSequenceBaseTrack* track)
    {
        // The back link must be taken before lastTrack moves on to the new track. In an empty list
        // lastTrack is null, so the track becomes the first as well as the last.
        track->previous = sequence->lastTrack;
        if (sequence->lastTrack) sequence->lastTrack->next = track;
        else sequence->firstTrack = track;
        sequence->lastTrack = track;
    }
    static void AddKey(CSequenceBaseTrack* track, float key, CTrackKeyBase* payload, float length = 1,
                       bool stretch = false, bool disabled = false)
    {
        auto* channels = new KeyframeChannelMap(1);
        // A null payload leaves the channel map empty, which makes a keyframe that exists and has
        // an index but describes nothing.
        if (payload) {
            // The payload's own channel and the key it is stored under must agree; both are 0
            // here.
            payload->channel = 0;
            channels->Insert(0, payload);
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so the test
        // carries on without the key.
        ASSERT_TRUE(Keyframe_Add(*track->KeyframeStoreField(), key, length, stretch, disabled, channels));
    }

    // "key=value,..." sorted by key (texts quoted); the map is destroyed. "-1" when the result
    // names no map.
    static std::string MapOf(const Value& result)
    {
        const int32_t index = int32_t(Real(result));
        // Map index 0 is valid, so only negative numbers skip the lookup. When there is no map the
        // number itself becomes the text, for example "-1".
        CDS_Map* map = index >= 0 ? DsMap_Get(index) : nullptr;
        if (!map) return std::to_string(index);
        std::vector<std::string> entries;
        for (CDS_MapNode* node = map->FirstNode(); node; node = map->NextNode(node)) {
            std::string entry = std::string(RValue_GetStringOrEmpty(&node->entry.key)) + "=";
            const RValue& value = node->entry.value;
            if (RValue_GetKind(&value) == KIND_STRING) {
                // The quotes keep a text apart from a number: '1' and 1 would otherwise compare as
                // equal.
                entry += "'" + std::string(RValue_GetStringOrEmpty(&value)) + "'";
            } else {
                char text[32];
                // Ten significant digits are enough to print a 32-bit colour such as 4278190335 in
                // full; the default of six would turn it into an exponent form.
                std::snprintf(text, sizeof text, "%.10g", RValue_ToReal(&value));
                entry += text;
            }
            entries.push_back(entry);
        }
        // Reading a map uses it up, so each result can be passed to MapOf only once.
        DsMap_Destroy(index);
        return Sorted(entries);
    }
    // The entries of a "key=value,..." text sorted by key.
    static std::string Sorted(std::vector<std::string> entries)
    {
        // Sorting both the map's entries and the expected text frees the tests from the order in
        // which the map is walked.
        std::sort(entries.begin(), entries.end());
        std::string out;
        for (const std::string& entry : entries) out += (out.empty() ? "" : ",") + entry;
        return out;
    }
    static std::string Sorted(const std::string& text)
    {
        std::vector<std::string> entries;
        // For "a=1,b=2", seven characters long, the first pass cuts at 3 and continues at 4. The
        // second finds no comma, takes the end, 7, as its cut and sets at to 8, which ends the
        // loop. A comma inside a value would be taken as a separator, so expected texts must not
        // contain one.
        for (size_t at = 0; at <= text.size();) {
            const size_t comma = std::min(text.find(',', at), text.size());
            entries.push_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        return Sorted(entries);
    }
};

TEST_F(SequenceBuiltins, SettersStoreTheirArgumentByTheirRules)
{
    CSequence* sequence = Named("seq_a");
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double stored;
    };
    // A length loses its fraction and is held at 0 or above: 12.7 becomes 12 and -3 becomes 0. The
    // speed has the same floor but keeps its fraction, and the loop mode is stored as given, even
    // 7 or -2.
    const Case cases[] = {
        {"sequence_length", 12.7, "sequence_get_length", 12},  {"sequence_length", -3, "sequence_get_length", 0},
        {"sequence_length", 0.5, "sequence_get_length", 0},    {"sequence_fps", -3, "sequence_get_fps", 0},
        {"sequence_fps", 12.5, "sequence_get_fps", 12.5},      {"sequence_loopmode", 7, "sequence_get_loopmode", 7},
        {"sequence_loopmode", -2, "sequence_get_loopmode", -2},
    };
    for (const Case& c : cases) {
        // Setters answer -1 even when they succeed, so only the getter shows whether the value
        // arrived. The setter gets the object and the getter the name, which exercises both ways
        // of naming a sequence.
        EXPECT_EQ(Real(Call(c.setter, {Obj(sequence), N(c.value)})), -1.0) << c.setter;
        EXPECT_EQ(Real(Call(c.getter, {S("seq_a")})), c.stored) << c.setter << " " << c.value;
    }

    // The sequence is named by its index here, since its name is the very thing that changes.
    EXPECT_EQ(Real(Call("sequence_name", {N(sequence->index), S("seq_b")})), -1.0);
    EXPECT_STREQ(sequence->name, "seq_b");
    EXPECT_EQ(Text(Call("sequence_get_name", {S("seq_b")})), "seq_b");
    EXPECT_EQ(Real(Call("sequence_get_length", {S("seq_a")})), -1.0) << "the old name names nothing";

    CSequence* unnamed = Sequence_Create();
    // A sequence without a name answers an empty string, which differs from the -1 given when no
    // sequence is found. That is why the kind is checked as well as the text.
    Value name = Call("sequence_get_name", {Obj(unnamed)});
    EXPECT_EQ(KindOf(name), uint32_t(KIND_STRING));
    EXPECT_EQ(Text(name), "");
}

TEST_F(SequenceBuiltins, ArgumentsNameSequencesAndTracksOrNothing)
{
    CSequence* sequence = Named("seq_a");
    CSequenceBaseTrack* track = new CSequenceGroupTrack();
    struct Case {
        Value argument;
        CSequence* sequence;
    };
    // An object, an exact name and a table index all find the sequence. Names are case-sensitive,
    // so "SEQ_A" finds nothing, and a track object is refused although it is an object too.
    const Case sequences[] = {
        {Obj(sequence), sequence}, {S("seq_a"), sequence},  {S("SEQ_A"), nullptr},
        {S("nothing"), nullptr},   {N(sequence->index), sequence}, {N(sequence->index + 5), nullptr},
        {Obj(track), nullptr},
    };
    for (const Case& c : sequences) {
        Value argument = c.argument;
        EXPECT_EQ(Sequence_FromArgument(&argument.v), c.sequence) << TextOf(argument.v);
    }
    struct TrackCase {
        Value argument;
        CSequenceBaseTrack* track;
    };
    // Tracks are found by object or by track id; a sequence object does not pass for a track.
    const TrackCase tracks[] = {
        {Obj(track), track}, {N(track->trackId), track}, {N(Track_NextId() + 5), nullptr}, {Obj(sequence), nullptr},
    };
    for (const TrackCase& c : tracks) {
        Value argument = c.argument;
        EXPECT_EQ(SequenceTrack_FromArgument(&argument.v), c.track) << TextOf(argument.v);
    }

    // Arguments that name nothing answer the initial result without an error.
    struct Missing {
        const char* name;
        std::vector<Value> args;
        double result;
    };
    // The initial results are not all alike: the keyframe count and the sub-track listing answer
    // 0, the others -1. Code that shares one default between these built-ins would break a row
    // here.
    const Missing missing[] = {
        {"sequence_get_length", {Obj(track)}, -1},     {"sequence_length", {S("nothing"), N(5)}, -1},
        {"sequence_get_tracks", {N(9)}, -1},           {"sequence_get_name", {N(9)}, -1},
        {"sequence_track_get_name", {Obj(sequence)}, -1}, {"sequence_track_get_type", {N(-1)}, -1},
        {"sequence_track_get_numkeyframes", {N(-1)}, 0}, {"sequence_track_get_tracks", {N(-1)}, 0},
        {"sequence_track_get_animcurves", {N(-1)}, -1}, {"sequence_track_get_keyframe", {N(-1), N(0)}, -1},
    };
    for (const Missing& m : missing) {
        // Checked first, so that an unexpected error shows up as its text before the result is
        // read.
        EXPECT_EQ(Error(m.name, m.args), "") << m.name;
        EXPECT_EQ(Real(Call(m.name, m.args)), m.result) << m.name;
    }
}

TEST_F(SequenceBuiltins, WrongArgumentCountsRaiseTheirOwnMessages)
{
    struct Case {
        const char* name;
        int argc;
        const char* error;
    };
    // The messages are compared word for word, and some differ from the usual pattern. The three
    // constructors leave out the underscore after "sequence", and sequence_keyframe_new asks for a
    // type parameter even when it is given two arguments.
    const Case cases[] = {
        {"sequence_length", 1, "sequence_length() - wrong number of arguments"},
        {"sequence_fps", 3, "sequence_fps() - wrong number of arguments"},
        {"sequence_loopmode", 1, "sequence_loopmode() - wrong number of arguments"},
        {"sequence_name", 1, "sequence_name() - wrong number of arguments"},
        {"sequence_get_length", 0, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", 2, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", 0, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_get_name", 0, "sequence_get_name() - wrong number of arguments"},
        {"sequence_get_tracks", 0, "sequence_get_tracks() - wrong number of arguments"},
        {"sequence_get_objects", 0, "sequence_get_objects() - wrong number of arguments"},
        {"sequence_track_get_name", 0, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_type", 2, "sequence_track_get_type() - wrong number of arguments"},
        {"sequence_track_get_animcurves", 0, "sequence_track_get_animcurves() - wrong number of arguments"},
        {"sequence_track_get_numkeyframes", 0, "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_tracks", 0, "sequence_track_get_tracks() - wrong number of arguments"},
        {"sequence_track_get_keyframe", 1, "sequence_track_get_keyframe() - wrong number of arguments"},
        {"sequence_get", 0, "sequence_get() - requires a sequence ID"},
        {"sequence_destroy", 2, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_exists", 0, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_instance_override_object", 2, "sequence_instance_override_object() - wrong number of arguments"},
        {"sequence_track_new", 0, "sequencetrack_new() - requires a type parameter"},
        {"sequence_keyframe_new", 2, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframedata_new", 0, "sequencekeyframedata_new() - requires a type parameter"},
    };
    // The arguments are filler zeros, because the count alone must decide. Some rows give too few
    // and others too many.
    for (const Case& c : cases) EXPECT_EQ(Error(c.name, std::vector<Value>(size_t(c.argc), N(0))), c.error) << c.name;
}

TEST_F(SequenceBuiltins, TracksAndCurvesAreListedByIdInTheirOrder)
{
    CSequence* empty = Sequence_Create();
    // A sequence that exists but has no tracks answers an empty array, whereas one that is not
    // found answers -1.
    Value none = Call("sequence_get_tracks", {Obj(empty)});
    EXPECT_EQ(KindOf(none), uint32_t(KIND_ARRAY));
    EXPECT_EQ(Elements(none), "");

    CSequence* sequence = Sequence_Create();
    auto* real = new CSequenceRealTrack();
    auto* group = new CSequenceGroupTrack();
    Append(sequence, real);
    Append(sequence, group);
    EXPECT_EQ(Elements(Call("sequence_get_tracks", {Obj(sequence)})),
              std::to_string(real->trackId) + "," + std::to_string(group->trackId));

    // The expected list is put together in the order the curves are added, so a listing in another
    // order fails even with the right ids.
    std::string curves;
    for (int i = 0; i < 3; ++i) {
        CAnimCurve* curve = AnimCurve_Create();
        Track_AddOwnedCurve(real, curve);
        curves += (i ? "," : "") + std::to_string(curve->id);
    }
    EXPECT_EQ(Elements(Call("sequence_track_get_animcurves", {N(real->trackId)})), curves);
    EXPECT_EQ(Elements(Call("sequence_track_get_animcurves", {Obj(group)})), "");

    auto* first = new CSequenceBoolTrack();
    auto* second = new CSequenceStringTrack();
    // The sub-tracks are linked by hand through the group's two ends and the next pointer. The
    // listing has to follow next from the first one.
    group->firstSubTrack = first;
    first->next = second;
    group->lastSubTrack = second;
    EXPECT_EQ(Elements(Call("sequence_track_get_tracks", {Obj(group)})),
              std::to_string(first->trackId) + "," + std::to_string(second->trackId));
    EXPECT_EQ(Text(Call("sequence_track_get_name", {Obj(first)})), "");
    EXPECT_EQ(Real(Call("sequence_track_get_type", {Obj(second)})), double(SEQUENCE_TRACK_STRING));

    // A linked track counts the keys at the end of its link.
    AddKey(first, 0, new CBoolTrackKey());
    AddKey(first, 5, new CBoolTrackKey());
    auto* linked = new CSequenceBoolTrack();
    // The link holds the target's track id, not a pointer. The linked track is given no keys of
    // its own, so the count of 2 can only come from the first track.
    linked->SetTag(new TagLink(first->trackId));
    EXPECT_EQ(Real(Call("sequence_track_get_numkeyframes", {Obj(linked)})), 2.0);
    EXPECT_EQ(Real(Call("sequence_track_get_numkeyframes", {Obj(group)})), 0.0);
}

TEST_F(SequenceBuiltins, KeyframeMapsDescribeTheKeyByTrackKind)
{
    auto* graphic = new CGraphicTrackKey();
    // The numbers in these payloads differ from field to field, so a map that reads the wrong
    // field shows a wrong value.
    graphic->spriteIndex = 3;
    auto* audio = new CAudioTrackKey();
    audio->soundIndex = 4;
    audio->emitterIndex = 5;
    audio->playbackMode = 1;
    auto* colour = new CColorTrackKey();
    // As an unsigned number this is 4278190335; read as a signed one it would come out as
    // -16776961.
    colour->colour = 0xFF0000FFu;
    auto* flag = new CBoolTrackKey();
    flag->value = 1;
    auto* text = new CStringTrackKey();
    text->value = String_Duplicate("hello");
    auto* nested = new CSequenceTrackKey();
    nested->sequenceId = 2;
    auto* spawn = new CInstanceTrackKey();
    spawn->objectIndex = 6;
    struct Case {
        CSequenceBaseTrack* track;
        CTrackKeyBase* payload;
        // Null stands for a result of -1, where no map is made.
        const char* map;
    };
    const Case cases[] = {
        {new CSequenceGraphicTrack(), graphic, "sprite_index=3"},
        {new CSequenceAudioTrack(), audio, "sound_index=4,emitter_index=5,mode=1"},
        {new CSequenceColorTrack(), colour, "value=4278190335"},
        {new CSequenceBoolTrack(), flag, "value=1"},
        {new CSequenceStringTrack(), text, "value='hello'"},
        {new CSequenceSequenceTrack(), nested, "sequence_index=2"},
        {new CSequenceInstanceTrack(), spawn, "object_index=6"},
        {new CSequenceSpriteFramesTrack(), new CSpriteFramesTrackKey(), nullptr},
        // A payload of another kind than the track's describes nothing.
        {new CSequenceGraphicTrack(), new CBoolTrackKey(), nullptr},
    };
    for (const Case& c : cases) {
        // Length 2 and stretch on differ from AddKey's defaults, so the map must take them from
        // the keyframe.
        AddKey(c.track, 3, c.payload, 2, true, false);
        const std::string expected = c.map ? Sorted(std::string("key=3,length=2,stretch=1,disabled=0,") + c.map) : "-1";
        EXPECT_EQ(MapOf(Call("sequence_track_get_keyframe", {Obj(c.track), N(0)})), expected) << c.track->type;
    }

    auto* track = new CSequenceGraphicTrack();
    // This keyframe still takes index 0 although it has no payload, which puts the next one at
    // index 1.
    AddKey(track, 0, nullptr);
    AddKey(track, 4, new CGraphicTrackKey(), 1, false, true);
    struct Index {
        double index;
        const char* map;
    };
    const Index indices[] = {
        {-1, "-1"}, {2, "-1"}, {0, "-1"},  // the first keyframe has no payload
        {1, "key=4,length=1,stretch=0,disabled=1,sprite_index=-1"},
    };
    for (const Index& i : indices)
        EXPECT_EQ(MapOf(Call("sequence_track_get_keyframe", {Obj(track), N(i.index)})), Sorted(i.map)) << i.index;
}

TEST_F(SequenceBuiltins, RealKeyframesNameTheirCurveWhereTheyFindIt)
{
    auto* track = new CSequenceRealTrack();
    CAnimCurve* shared = AnimCurve_Create();
    CAnimCurve* owned = AnimCurve_Create();
    // Only this curve is attached to the track; the other can be found by its id alone.
    Track_AddOwnedCurve(track, owned);
    struct Case {
        int32_t curveId;
        bool embedded;
        int32_t found;
    };
    // The embedded flag picks where the id is looked up. The shared curve is found without the
    // flag and missed with it, while the owned one is found with it. An id that finds no curve is
    // reported as -1, not as the id stored in the key.
    const Case cases[] = {
        {-1, false, -1},
        {shared->id, false, shared->id},
        {owned->id, true, owned->id},
        {shared->id, true, -1},  // embedded curves are the track's own only
        {shared->id + 10, false, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* payload = new CRealTrackKey();
        payload->value = 2.5f;
        payload->curveId = cases[i].curveId;
        payload->embeddedCurveFlag = cases[i].embedded;
        // Case i becomes the key at position i, so the keys stay in ascending order and the
        // keyframe index equals the case index.
        AddKey(track, float(i), payload);
        // The value 2.5 is exact in a float, so it prints without stray digits. It is listed
        // whether or not a curve is found.
        EXPECT_EQ(MapOf(Call("sequence_track_get_keyframe", {Obj(track), N(double(i))})),
                  Sorted("key=" + std::to_string(i) + ",length=1,stretch=0,disabled=0,value=2.5,curve_index=" +
                         std::to_string(cases[i].found)))
            << i;
    }
}

TEST_F(SequenceBuiltins, ConstructorsMakeTracksKeyframesAndPayloadsOfEachKind)
{
    struct Case {
        int32_t kind;
        bool track, keyframe;
        const char* payloadClass;  // null: no payload of the kind
    };
    // Tracks and keyframes cover different kinds: 8 to 11 exist only as tracks, 15 and 16 only as
    // keyframes. In each row a payload class is given exactly when a keyframe can be made. Kinds 0
    // and 17 lie just outside the range and 12 is a gap within it.
    const Case cases[] = {
        {0, false, false, nullptr},
        {1, true, true, "SequenceGraphicKeyframeData"},
        {2, true, true, "SequenceAudioKeyframeData"},
        {3, true, true, "SequenceRealKeyframeData"},
        {4, true, true, "SequenceColourKeyframeData"},
        {5, true, true, "SequenceBoolKeyframeData"},
        {6, true, true, "SequenceStringKeyframeData"},
        {7, true, true, "SequenceSequenceKeyframeData"},
        {8, true, false, nullptr},
        {9, true, false, nullptr},
        {10, true, false, nullptr},
        {11, true, false, nullptr},
        {12, false, false, nullptr},
        {13, true, true, "SequenceSpriteFramesKeyframeData"},
        {14, true, true, "SequenceInstanceKeyframeData"},
        {15, false, true, "SequenceMessageEventKeyframeData"},
        {16, false, true, "SequenceKeyframeData"},
        {17, false, false, nullptr},
    };
    int stores = 0;
    for (const Case& c : cases) {
        // For a supported kind this call already makes one track, which is dropped; the track
        // examined below is a second one.
        const std::string trackError = Error("sequence_track_new", {N(c.kind)});
        EXPECT_EQ(trackError, c.track ? "" : "Unsupported track type") << c.kind;
        if (c.track) {
            Value made = Call("sequence_track_new", {N(c.kind)});
            auto* track = static_cast<CSequenceBaseTrack*>(made.v.pObj);
            ASSERT_EQ(track->kind, OBJECT_KIND_TRACK) << c.kind;
            EXPECT_EQ(track->type, c.kind);
            // A new track must be reachable by its id straight away, since scripts may pass the id
            // in place of the object.
            EXPECT_EQ(Track_FindById(track->trackId), track);
            CKeyFrameStore* store = track->GetKeyframeStore();
            EXPECT_EQ(store != nullptr, c.keyframe) << c.kind;
            if (store) {
                ++stores;
                // The cell is looked up on the store itself and must hold an accessor, so that
                // reading "keyframes" goes through the property and not to a plain stored value.
                RValue* cell = store->FindOwnCell(Variable_GetSlotForName("keyframes"));
                ASSERT_NE(cell, nullptr) << c.kind;
                ASSERT_EQ(RValue_GetKind(cell), uint32_t(KIND_OBJECT));
                EXPECT_EQ(cell->pObj->kind, OBJECT_KIND_ACCESSOR) << "a property, bound to the store";
                EXPECT_EQ(Elements(seqprop_test::Read(store, "keyframes")), "");
            }
        }
        EXPECT_EQ(Error("sequence_keyframe_new", {N(c.kind)}), c.keyframe ? "" : "Unsupported keyframe type")
            << c.kind;
        if (c.keyframe) {
            Value keyframe = Call("sequence_keyframe_new", {N(c.kind)});
            EXPECT_EQ(keyframe.v.pObj->kind, OBJECT_KIND_KEYFRAME);
            EXPECT_STREQ(keyframe.v.pObj->className, "SequenceKeyframe");
            // A new keyframe already has its channel map, only with nothing in it.
            EXPECT_EQ(static_cast<Keyframe*>(keyframe.v.pObj)->channels->Used(), 0u);
        }
        EXPECT_EQ(Error("sequence_keyframedata_new", {N(c.kind)}), c.payloadClass ? "" : "Unsupported keyframe type")
            << c.kind;
        if (c.payloadClass) {
            Value payload = Call("sequence_keyframedata_new", {N(c.kind)});
            EXPECT_EQ(payload.v.pObj->kind, OBJECT_KIND_TRACK_KEY);
            EXPECT_STREQ(payload.v.pObj->className, c.payloadClass);
        }
    }
    // Kinds 1 to 7 are seven stores, and 13 and 14 make nine.
    EXPECT_EQ(stores, 9);
}

TEST_F(SequenceBuiltins, TheTableGivesFirstFreeSlotsAndKeepsLoadedSequences)
{
    std::vector<Value> made;
    // The results are kept so that the objects can still be passed as arguments after one of them
    // is destroyed.
    for (int i = 0; i < 3; ++i) made.push_back(Call("sequence_create", {}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<CSequence*>(made[size_t(i)].v.pObj)->index, i);
    // Three sequences take the capacity from 1 to 2 and then to 4.
    EXPECT_EQ(g_SequenceTable.capacity, 4) << "doubled from 1";

    EXPECT_EQ(Error("sequence_destroy", {N(1)}), "");
    // Holding the object is not enough: once its sequence has left the table, the object and the
    // index both answer 0, and destroying it again raises an error.
    EXPECT_EQ(Real(Call("sequence_exists", {made[1]})), 0.0) << "a destroyed sequence's object";
    EXPECT_EQ(Real(Call("sequence_exists", {N(1)})), 0.0);
    EXPECT_EQ(Error("sequence_destroy", {made[1]}), "sequence_destroy() - specified sequence not valid");
    EXPECT_EQ(Real(Call("sequence_exists", {made[2]})), 1.0);
    EXPECT_EQ(Real(Call("sequence_exists", {N(2)})), 1.0);
    EXPECT_EQ(Real(Call("sequence_exists", {Obj(new CSequenceGroupTrack())})), 0.0);
    Value again = Call("sequence_create", {});
    EXPECT_EQ(static_cast<CSequence*>(again.v.pObj)->index, 1) << "the freed slot is taken first";

    CSequence* loaded = Named("seq_loaded");
    // Setting this flag by hand is enough to make the sequence count as loaded, so the refusal can
    // be tested without a data file.
    loaded->fromDataFile = 1;
    EXPECT_EQ(Error("sequence_destroy", {S("seq_loaded")}),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    EXPECT_TRUE(Sequence_IsInTable(loaded));

    // The result is the very object in the table, not a copy, whether it is asked for by name or
    // by index.
    EXPECT_EQ(Call("sequence_get", {S("seq_loaded")}).v.pObj, loaded);
    EXPECT_EQ(Call("sequence_get", {N(0)}).v.pObj, made[0].v.pObj);
    // Unlike the getters, which answer -1 for a sequence they can't find, sequence_get raises an
    // error.
    EXPECT_EQ(Error("sequence_get", {S("nothing")}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Error("sequence_get", {Obj(new CSequenceGroupTrack())}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Error("sequence_destroy", {S("nothing")}), "sequence_destroy() - specified sequence not valid");
}

TEST_F(SequenceBuiltins, ObjectsAreListedOnceEachInTheOrderFirstMet)
{
    CSequence* sequence = Sequence_Create();
    auto* track = new CSequenceInstanceTrack();
    Append(sequence, track);
    // The second 4 is a repeat and -1 names no object, so four keys yield the list 4, 2.
    const int32_t objects[] = {4, 2, 4, -1};
    for (int32_t i = 0; i < 4; ++i) {
        auto* payload = new CInstanceTrackKey();
        payload->objectIndex = objects[i];
        // Keys at 0, 10, 20 and 30 keep the array's order, which makes 4 the first object met.
        AddKey(track, float(10 * i), payload);
    }
    Value listed = Call("sequence_get_objects", {Obj(sequence)});
    EXPECT_EQ(KindOf(listed), uint32_t(KIND_ARRAY));
    EXPECT_EQ(Elements(listed), "4,2");
    EXPECT_EQ(Elements(Call("sequence_get_objects", {Obj(Sequence_Create())})), "");
    EXPECT_EQ(Real(Call("sequence_get_objects", {S("nothing")})), -1.0);
}

TEST_F(SequenceBuiltins, ObjectOverridesNeedASequenceInstance)
{
    CSequence* sequence = Sequence_Create();
    // A number, a text and even the sequence's own object are refused, because the override
    // applies to an instance of a sequence, not to the sequence itself.
    for (Value notAnInstance : {N(0), S("x"), Obj(sequence)})
        EXPECT_EQ(Error("sequence_instance_override_object", {notAnInstance, N(0), N(1)}),
                  "sequence_instance_override_object() - specified sequence instance is not valid");
}

}  // namespace
