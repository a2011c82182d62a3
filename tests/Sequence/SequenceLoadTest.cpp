// The data file's sequences through the writer and the runner's chunk walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/Function/Function_Type.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/Sequence_Load.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/SequenceWriter.h"

using namespace datawriter;

namespace {

// Each test describes sequences as plain structs, turns them into a file image with Build, reads
// that image with Load and then looks at the global sequence and curve tables. A load that fails
// returns false and leaves its reason in log.text, which the tests search for the expected
// message.
class SequenceLoadTest : public LoadLogFixture {
protected:
    void SetUp() override
    {
        // Both tables must have no live entry before they are cleared, so anything an earlier test
        // left behind is reported here and not silently dropped. The tests depend on empty tables:
        // they expect the first sequence of the file at index 0.
        ASSERT_EQ(g_SequenceTable.live, 0);
        ASSERT_EQ(g_AnimCurveTable.live, 0);
        g_SequenceTable.Clear();
        g_AnimCurveTable.Clear();
        LoadLogFixture::SetUp();
        // "method" and a few built-ins whose names the sequences call.
        Type_AddTestRows();
    }

    // The result is a whole file image, the GEN8 chunk first and then the SEQN chunk. It is
    // returned by value, so a test can load the same bytes twice or change single words in a copy.
    static std::vector<uint8_t> Build(const std::vector<SequenceDesc>& sequences)
    {
        DataWriter w;
        WriteGen8(w, GameHeaderDesc{});
        WriteSeqn(w, sequences);
        return w.Finish();
    }

    // The log is emptied first, so text found after a call comes from that load and not from an
    // earlier one in the same test.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        log.text.clear();
        return LoadGame_FromMemory(bytes.data(), bytes.size());
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // each load of a test.
    LoadSandbox sandbox;
};

// Follows next from the given track until null, so a null start gives an empty vector. The order
// is that of the linked list, which for loaded tracks is the reverse of the file's order.
std::vector<CSequenceBaseTrack*> List(CSequenceBaseTrack* first)
{
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = first; t; t = t->next) tracks.push_back(t);
    return tracks;
}

// Turns a null name into an empty string so that it can be compared as text; a missing name and an
// empty one therefore look the same to the caller.
std::string NameOf(const CSequenceBaseTrack* track) { return track->name ? track->name : ""; }

// The fourth field of the description stays false here. The channel list is taken by value and
// moved into the key, so callers can pass a braced list.
TrackKeyDesc Key(float key, float length, std::vector<TrackKeyChannelDesc> channels, bool stretch = false)
{
    return {key, length, stretch, false, std::move(channels)};
}

// An unnamed curve with one channel through the points (0, 0) and (1, 8). Halfway along it gives
// 4, which is the value the embedded curve is checked against.
AnimCurveDesc Ramp() { return {"", {{"", 0, 16, {{0, 0}, {1, 8}}}}}; }

TEST_F(SequenceLoadTest, RecordsRoundTripWithTracksLastFirstAndClampedEventKeys)
{
    SequenceDesc s;
    s.name = "seq_intro";
    s.loopmode = 2;
    s.playbackSpeed = 12;
    s.playbackSpeedType = 1;
    s.length = 60;
    s.xorigin = -3;
    s.yorigin = 7;
    s.volume = 0.5f;
    // The first key holds two records for channel 0, and the second key lies earlier in time
    // although it comes later in the file. Both have a length, 5 and 2, that must not survive the
    // load.
    s.messageKeys = {{59.9999f, 5, {{0, {"go", "", "stop"}}, {0, {"later"}}}}, {59.9997f, 2, {{1, {"b"}}}}};
    s.tracks = {{"GMRealTrack", "A"}, {"GMBoolTrack", "B"}};
    s.tracks[0].keys = {Key(0, 10, {{0, 0, 5}})};
    s.tracks[1].keys = {Key(3, 1, {{0, 1}})};
    // With no name the record is 8 bytes, with one 12: the key after each must still be read.
    s.moments = {{1, 0, {{0, {}, ""}}}, {2, 0, {{0, {}, "is_real"}}}, {4, 0, {{0, {}, "no_such_script"}}}};
    ASSERT_TRUE(Load(Build({s}))) << log.text;

    CSequence* loaded = Sequence_Get(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->name, "seq_intro");
    EXPECT_EQ(loaded->fromDataFile, 1);
    EXPECT_EQ(loaded->loopmode, 2);
    EXPECT_EQ(loaded->playbackSpeed, 12);
    EXPECT_EQ(loaded->playbackSpeedType, 1);
    EXPECT_EQ(loaded->xorigin, -3);
    EXPECT_EQ(loaded->yorigin, 7);
    EXPECT_EQ(loaded->volume, 0.5f);

    // The file lists A and then B, but the loaded list starts with B and its lastTrack is A. Each
    // track read goes in at the front.
    const std::vector<CSequenceBaseTrack*> tracks = List(loaded->firstTrack);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(NameOf(tracks[0]), "B");
    EXPECT_EQ(NameOf(tracks[1]), "A");
    EXPECT_EQ(loaded->lastTrack, tracks[1]);
    float value = 0;
    // Frame 4 lies inside A's key, which starts at 0 and is 10 long, so channel 0 gives the key's
    // value of 5. The cast relies on tracks[1] being A, the real track.
    ASSERT_TRUE(static_cast<CSequenceRealTrack*>(tracks[1])->Evaluate(0, 4, 60, &value));
    EXPECT_EQ(value, 5);

    const CKeyFrameStore* messages = loaded->messageEvents;
    // The keys are ordered by time, so the file's second key comes first. 59.9999 is raised to the
    // sequence's length of 60 while 59.9997 stays as written, so the limit for rounding up to the
    // end lies between the two.
    ASSERT_EQ(messages->count, 2);
    EXPECT_EQ(messages->keyframes[0]->key, 59.9997f);
    EXPECT_EQ(messages->keyframes[1]->key, 60.0f);
    EXPECT_EQ(messages->keyframes[0]->length, 0);
    EXPECT_EQ(messages->keyframes[1]->length, 0);
    // A later record of one channel replaces the earlier.
    auto* message = static_cast<CMessageEventKey*>(*messages->keyframes[1]->channels->Find(0));
    ASSERT_EQ(message->messageCount, 1);
    EXPECT_STREQ(message->messages[0], "later");
    // This payload was written for channel 1, so it has to be looked up there and not under 0.
    // Find gives the address of the stored pointer, hence the dereference before the cast.
    auto* first = static_cast<CMessageEventKey*>(*messages->keyframes[0]->channels->Find(1));
    EXPECT_STREQ(first->messages[0], "b");

    ASSERT_EQ(loaded->moments->count, 3);
    std::vector<std::string> names;
    // Until the event functions are resolved, a moment carries only the name from the file. An
    // empty name is read as either null or "", and an unknown one is kept without failing the
    // load.
    for (int32_t k = 0; k < 3; ++k) {
        auto* moment = static_cast<CMomentEventKey*>(Keyframe_FirstPayload(loaded->moments->keyframes[k]));
        names.push_back(moment->eventName ? moment->eventName : "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "is_real", "no_such_script"}));

    // After preparation the known name holds a method and every name is gone.
    ASSERT_TRUE(Sequence_ResolveEventFunctions());
    for (int32_t k = 0; k < 3; ++k) {
        auto* moment = static_cast<CMomentEventKey*>(Keyframe_FirstPayload(loaded->moments->keyframes[k]));
        EXPECT_EQ(moment->eventName, nullptr);
        // Only "is_real", the moment at k == 1, names a function that exists, so only its event
        // member becomes an object. The empty and the unknown name leave the member as a number.
        EXPECT_EQ(RValue_GetKind(moment->FindMemberByName("event")), k == 1 ? KIND_OBJECT : KIND_NUMBER) << k;
    }

    EXPECT_EQ(Sequence_FindIndexByName("seq_intro"), 0);
    // The lookup by name is case-sensitive and answers -1 when nothing matches.
    EXPECT_EQ(Sequence_FindIndexByName("SEQ_INTRO"), -1);
    EXPECT_TRUE(Sequence_Exists(0));
    EXPECT_FALSE(Sequence_Exists(1));
    EXPECT_STREQ(Sequence_GetName(0), "seq_intro");
    EXPECT_EQ(Sequence_GetName(-1), nullptr);
}

// The first two characters of a type name may be anything, as "zzGraphicTrack" and "..BoolTrack"
// show, while the rest decides which track class is made. All cases go into one sequence, so a
// record read with the wrong size would also upset the tracks after it.
TEST_F(SequenceLoadTest, TypeNamesPickTheKindAfterTwoUncomparedCharacters)
{
    struct Case {
        const char* typeName;
        int32_t type;
        bool keys;
    };
    // The keys flag is false for the group and the three clip mask kinds, whose records are
    // written without keyframes.
    const Case cases[] = {
        {"GMRealTrack", SEQUENCE_TRACK_REAL, true},
        {"zzGraphicTrack", SEQUENCE_TRACK_GRAPHIC, true},
        {"GMInstanceTrack", SEQUENCE_TRACK_INSTANCE, true},
        {"GMColourTrack", SEQUENCE_TRACK_COLOR, true},
        {"GMSpriteFramesTrack", SEQUENCE_TRACK_SPRITE_FRAMES, true},
        {"GMSequenceTrack", SEQUENCE_TRACK_SEQUENCE, true},
        {"GMAudioTrack", SEQUENCE_TRACK_AUDIO, true},
        {"GMGroupTrack", SEQUENCE_TRACK_GROUP, false},
        {"GMClipMaskTrack", SEQUENCE_TRACK_CLIPMASK, false},
        {"GMClipMask_Mask", SEQUENCE_TRACK_CLIPMASK_MASK, false},
        {"GMClipMask_Subject", SEQUENCE_TRACK_CLIPMASK_SUBJECT, false},
        {"GMStringTrack", SEQUENCE_TRACK_STRING, true},
        {"..BoolTrack", SEQUENCE_TRACK_BOOL, true},
    };
    SequenceDesc s;
    for (const Case& c : cases) {
        // The type name doubles as the track's name, which lets the checks below tell which case a
        // loaded track came from.
        TrackDesc t{c.typeName, c.typeName};
        // One description fills the fields of all kinds with different values: index 4, real 1.5,
        // a colour, a text, and 9 and 1 for audio. A loader that read the wrong field for a kind
        // would give a value that does not match.
        if (c.keys) t.keys = {Key(2, 1, {{0, 4, 1.5f, 0x11223344u, "text", 9, 1}})};
        s.tracks.push_back(t);
    }
    ASSERT_TRUE(Load(Build({s}))) << log.text;
    std::vector<CSequenceBaseTrack*> tracks = List(Sequence_Get(0)->firstTrack);
    ASSERT_EQ(tracks.size(), std::size(cases));
    for (size_t i = 0; i < tracks.size(); ++i) {
        // The loaded list is the reverse of the file's, so the cases are read from the back: of
        // the 13 cases, track 0 belongs to case 12, the bool track, and track 12 to case 0.
        const Case& c = cases[std::size(cases) - 1 - i];
        SCOPED_TRACE(c.typeName);
        CSequenceBaseTrack* track = tracks[i];
        EXPECT_EQ(track->type, c.type);
        EXPECT_EQ(NameOf(track), c.typeName);
        ASSERT_EQ(track->GetKeyframeCount(), c.keys ? 1 : 0);
        // Kinds without keys stop here, since the lines below need a first keyframe; a group track
        // has no keyframe store at all.
        if (!c.keys) continue;
        CTrackKeyBase* payload = Keyframe_FirstPayload(track->GetKeyframeStore()->keyframes[0]);
        // The switch goes by the expected type and not by the loaded one, so each payload is cast
        // to the class its case asks for.
        switch (c.type) {
        case SEQUENCE_TRACK_GRAPHIC: EXPECT_EQ(static_cast<CGraphicTrackKey*>(payload)->spriteIndex, 4); break;
        case SEQUENCE_TRACK_INSTANCE: EXPECT_EQ(static_cast<CInstanceTrackKey*>(payload)->objectIndex, 4); break;
        case SEQUENCE_TRACK_SPRITE_FRAMES: EXPECT_EQ(static_cast<CSpriteFramesTrackKey*>(payload)->imageIndex, 4); break;
        case SEQUENCE_TRACK_SEQUENCE: EXPECT_EQ(static_cast<CSequenceTrackKey*>(payload)->sequenceId, 4); break;
        case SEQUENCE_TRACK_BOOL: EXPECT_EQ(static_cast<CBoolTrackKey*>(payload)->value, 1); break;
        case SEQUENCE_TRACK_STRING: EXPECT_STREQ(static_cast<CStringTrackKey*>(payload)->value, "text"); break;
        case SEQUENCE_TRACK_REAL: EXPECT_EQ(static_cast<CRealTrackKey*>(payload)->value, 1.5f); break;
        case SEQUENCE_TRACK_COLOR: EXPECT_EQ(static_cast<CColorTrackKey*>(payload)->colour, 0x11223344u); break;
        case SEQUENCE_TRACK_AUDIO: {
            auto* audio = static_cast<CAudioTrackKey*>(payload);
            EXPECT_EQ(std::vector<int32_t>({audio->soundIndex, audio->emitterIndex, audio->playbackMode}),
                      std::vector<int32_t>({4, 9, 1}));
            break;
        }
        default: break;
        }
    }
}

// A group track holding resources, tags and two sub-tracks is loaded from a record that does not
// start on a word boundary. A part read with the wrong length would shift the parts after it, so
// the checks on the sub-tracks also cover the skipped resources and tags.
TEST_F(SequenceLoadTest, CurvesTagsSubTracksAndAlignedKeyBlocks)
{
    SequenceDesc s;
    TrackDesc group{"GMGroupTrack", "group"};
    // Any other resource type is one word; an owned curve joins the curve table.
    group.resources = {{"Other"}, {"CLAnimCurve", Ramp()}, {"", {}}};
    // Tag 7 stands between two tags that are checked below. The disable tag behind it must still
    // take effect, so a tag the track makes no use of has to be stepped over by its right length.
    group.tags = {{TRACK_TAG_INVISIBLE}, {7}, {TRACK_TAG_DISABLE}};
    TrackDesc text{"GMStringTrack", "text"};
    // Two keys share frame 1 and a third lies at frame 5. The one read first, "first", keeps its
    // place, so two keys remain out of three.
    text.keys = {Key(1, 1, {{0, 0, 0, 0, "first"}}), Key(1, 3, {{0, 0, 0, 0, "again"}}), Key(5, 1, {{0, 0, 0, 0, "x"}})};
    TrackDesc real{"GMRealTrack", "real"};
    TrackKeyChannelDesc curved{0};
    // With embedsCurve set, the channel carries a curve of its own in place of a plain value. Such
    // a curve belongs to the key and not to the track's resources.
    curved.embedsCurve = true;
    curved.curve = Ramp();
    real.keys = {Key(10, 4, {curved})};
    group.subTracks = {text, real};
    s.tracks = {group};
    // Every word of the record lies at 4k + 2; the key blocks are read from the next word.
    s.offsetBy = 2;
    ASSERT_TRUE(Load(Build({s}))) << log.text;

    CSequenceBaseTrack* loadedGroup = Sequence_Get(0)->firstTrack;
    EXPECT_FALSE(loadedGroup->IsVisible());
    EXPECT_FALSE(loadedGroup->IsEnabled());
    // Of the three resources only the one of type "CLAnimCurve" becomes an owned curve; the other
    // two are read past and leave nothing in the array.
    ASSERT_EQ(loadedGroup->ownedCurveCount, 1);
    EXPECT_TRUE(AnimCurve_IsInTable(loadedGroup->ownedCurves[0]));
    EXPECT_EQ(g_AnimCurveTable.live, 1);
    // Sub-tracks are linked in reverse just like top-level ones: the file has text and then real,
    // so real is subs[0] and text is subs[1].
    const std::vector<CSequenceBaseTrack*> subs = List(loadedGroup->firstSubTrack);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(NameOf(subs[0]), "real");
    EXPECT_EQ(subs[0]->parent, loadedGroup);
    // The second key of one frame is refused (and its map freed, under LeakSanitizer).
    const CKeyFrameStore* texts = subs[1]->GetKeyframeStore();
    ASSERT_EQ(texts->count, 2);
    EXPECT_STREQ(static_cast<CStringTrackKey*>(Keyframe_FirstPayload(texts->keyframes[0]))->value, "first");
    // The embedded curve spans its key and stays out of the table.
    float value = 0;
    // The key covers frames 10 to 14, so frame 12 is halfway through it. The ramp from 0 to 8
    // gives 4 at 0.5.
    ASSERT_TRUE(static_cast<CSequenceRealTrack*>(subs[0])->Evaluate(0, 12, 60, &value));
    EXPECT_FLOAT_EQ(value, 4);
}

// The count and the map differ on purpose of the format: each entry with a name counts, but only
// usable ones are stored. Of the six entries the one with an empty name is left out, which gives
// 5, while the map keeps just event 3.
TEST_F(SequenceLoadTest, EventFunctionsKeepTheLaterEntryAndCountEveryName)
{
    SequenceDesc s;
    s.eventFunctions = {{3, "is_bool"}, {3, "is_real"}, {-1, "typeof"}, {5, "no_such_script"}, {9, "is_bool"}, {0, ""}};
    ASSERT_TRUE(Load(Build({s}))) << log.text;
    CSequence* loaded = Sequence_Get(0);
    EXPECT_EQ(loaded->eventFunctionCount, 5);
    int32_t isReal = -1;
    // The function's index is looked up and not written as a number, since it depends on what was
    // registered before. The stored value must be that of "is_real", the later of the two entries
    // for event 3.
    ASSERT_TRUE(Function_FindByName("is_real", &isReal));
    ASSERT_NE(loaded->eventFunctions.Find(3), nullptr);
    EXPECT_EQ(*loaded->eventFunctions.Find(3), isReal);
    // The names given for events -1 and 9 are real functions, yet neither entry is stored, so the
    // event number itself is checked. Event 5 is absent for the other reason: its name is unknown.
    EXPECT_EQ(loaded->eventFunctions.Find(-1), nullptr);
    EXPECT_EQ(loaded->eventFunctions.Find(5), nullptr);
    EXPECT_EQ(loaded->eventFunctions.Find(9), nullptr);

    ASSERT_TRUE(Sequence_ResolveEventFunctions());
    // Resolving turns the map entry for event 3 into a method on event_step. The other members
    // exist as well but keep the number -1, which means that no method is set.
    for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                               "event_step_end", "event_async_system", "event_broadcast_message"}) {
        SCOPED_TRACE(member);
        const RValue* v = loaded->FindMemberByName(member);
        ASSERT_NE(v, nullptr);
        if (std::strcmp(member, "event_step") == 0) {
            EXPECT_EQ(RValue_GetKind(v), KIND_OBJECT);
        } else {
            EXPECT_EQ(RValue_GetKind(v), KIND_NUMBER);
            EXPECT_EQ(v->val, -1);
        }
    }
}

// The linked track has no keys of its own, so a key count of 1 can come only from the track in the
// other sequence. This shows that a link may cross from one sequence to another.
TEST_F(SequenceLoadTest, LinkTagsNameTracksRelativeToTheFilesFirstTrack)
{
    std::vector<SequenceDesc> sequences(2);
    sequences[0].tracks = {{"GMRealTrack", "keys"}};
    sequences[0].tracks[0].keys = {Key(0, 10, {{0, 0, 3}})};
    sequences[1].tracks = {{"GMRealTrack", "linked"}};
    // The ids are given out before the link tag is written, because the tag has to hold the id of
    // the first sequence's track.
    NumberTracks(sequences);
    sequences[1].tracks[0].tags = {{TRACK_TAG_LINK, sequences[0].tracks[0].id}};
    const std::vector<uint8_t> bytes = Build(sequences);
    // The second load stands for a restart into the same file: track ids have moved on.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Load(bytes)) << log.text;
        CSequenceBaseTrack* linked = Sequence_Get(1)->firstTrack;
        ASSERT_NE(linked->GetLinkedTrack(), nullptr);
        EXPECT_EQ(linked->GetLinkedTrack(), Sequence_Get(0)->firstTrack);
        EXPECT_EQ(linked->GetKeyframeCount(), 1);
        // The game is freed between the rounds so that the second load finds the sequences at 0
        // and 1 again, while the track ids go on from where they were.
        RunnerFreeGame();
    }
    // Ids have moved on by now, so a link to the last id a file can hold names no track.
    sequences[1].tracks[0].tags = {{TRACK_TAG_LINK, INT32_MAX}};
    // A link id that does not fit fails the whole load with a message. This is stricter than a
    // link set at run time, where an id without a track merely ends the chain.
    EXPECT_FALSE(Load(Build(sequences)));
    EXPECT_NE(log.text.find("SEQN chunk: a linked track id is out of range"), std::string::npos) << log.text;
    RunnerFreeGame();
}

// One good file is built, and each case then overwrites a single word of it. The load must fail
// with a message that names both the chunk and the cause.
TEST_F(SequenceLoadTest, DamagedChunksFailTheLoadNamingIt)
{
    SequenceDesc s;
    s.name = "s";
    // The sequence is kept small but has one of each part that the cases damage: a message key, a
    // track, a resource curve and a key.
    s.messageKeys = {{1, 0, {{0, {"m"}}}}};
    TrackDesc real{"GMRealTrack", "r"};
    real.resources = {{"CLAnimCurve", Ramp()}};
    real.keys = {Key(0, 1, {{0, 0, 1}})};
    s.tracks = {real};
    const std::vector<uint8_t> good = Build({s});
    // Adding 8 steps over the chunk's header. At body + 4 lies the sequence count and at body + 8
    // the file offset of the first record, so record can be used directly as an index into the
    // bytes.
    const size_t body = FindChunk(good, "SEQN") + 8;
    const uint32_t record = WordAt(good, body + 8);
    // Record: 32 message-key count, 36 its header (+16 channel count), 56 channel, 60 texts,
    // 64 text; 68 track count, 72 track type, 92 tag count, 96 resources, 100 sub-tracks.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* message;
    };
    const uint32_t size = uint32_t(good.size());
    // A large count must be refused by comparing it with the bytes left: 0x40000000 four-byte
    // words make 2 to the power of 32, which a 32-bit product would turn into 0. The type name is
    // pointed at record + 84, an address inside the file, so that case fails on the unknown type
    // and not on the string's place. An offset of size - 2 starts inside the file but has no room
    // for a word.
    const Case cases[] = {
        {"sequence count past the chunk", body + 4, 1000, "sequences do not fit in the chunk"},
        {"record outside the file", body + 8, size - 2, "past the end of the data file"},
        {"name outside the file", record, size + 4, "a string lies outside the data file"},
        {"message keys past the end", record + 32, 0x10000000, "more message keys than bytes left"},
        {"negative key channels", record + 52, 0xFFFFFFFF, "more key channels than bytes left"},
        {"messages past the end", record + 60, 0x01000000, "more messages than bytes left"},
        {"tracks past the end", record + 68, 0x7FFFFFFF, "more tracks than bytes left"},
        {"unknown track type", record + 72, record + 84, "unknown track type"},
        {"tags past the end", record + 92, 0x40000000, "more tags than bytes left"},
        {"owned curve channels past the end", record + 112, 0x10000000, "channels of an embedded curve do not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so just one word is wrong at a time and the message
        // can be tied to it.
        std::vector<uint8_t> bytes = good;
        SetWordAt(bytes, c.at, c.value);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(log.text.find("SEQN chunk: "), std::string::npos) << log.text;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
        // A failed load may have made some objects already. They are freed here so that the next
        // case starts from empty tables.
        RunnerFreeGame();
    }
    // Both chunks are well formed on their own, so only the repetition can make this load fail.
    DataWriter twice;
    WriteGen8(twice, GameHeaderDesc{});
    WriteSeqn(twice, {s});
    WriteSeqn(twice, {s});
    EXPECT_FALSE(Load(twice.Finish()));
    EXPECT_NE(log.text.find("a second SEQN chunk"), std::string::npos) << log.text;
}

}  // namespace
