// Sequence elements as the layer drawing sends them to the null device: the quads of their
// sprite tracks where the element and the track's position put them, clip masks around their
// subjects, nested sequences under their track's transform, the instances of instance keys
// drawn once, by the element, and nothing before the instance has been evaluated.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Run/Run_DrawRoom.h"
#include "runner/Run/Run_DrawSequence.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/SequenceInstance.h"
#include "tests/Graphics/DrawCapture.h"
#include "tests/Room/RoomTestUtil.h"
#include "tools/datawriter/AssetChunkWriters.h"
#include "tools/datawriter/SequenceWriter.h"
#include "tools/datawriter/TexturePacker.h"

namespace {

using namespace roomtest;
using namespace datawriter;

TrackDesc Track(const char* type, const char* name)
{
    TrackDesc t;
    t.typeName = type;
    t.name = name;
    return t;
}

// A parameter track holding its values over the whole sequence, one channel each.
TrackDesc Parameter(const char* name, int32_t subType, std::vector<float> values)
{
    TrackDesc parameter = Track("GMRealTrack", name);
    parameter.subType = subType;
    TrackKeyDesc at;
    at.length = 1;
    at.stretch = true;
    for (size_t c = 0; c < values.size(); ++c) {
        TrackKeyChannelDesc channel;
        channel.channel = int32_t(c);
        channel.real = values[c];
        at.channels.push_back(channel);
    }
    parameter.keys = {at};
    return parameter;
}

TrackDesc Position(float x, float y) { return Parameter("position", 14, {x, y}); }

// One key from the start given for the given length, its channel 0 holding the value.
TrackKeyDesc KeyOf(int32_t value, float length, float at = 0)
{
    TrackKeyDesc key;
    key.key = at;
    key.length = length;
    key.channels = {TrackKeyChannelDesc{}};
    key.channels[0].value = value;
    return key;
}

// A sprite track showing sprite 0 from 0 for the length given, at the position given.
TrackDesc SpriteTrack(const std::string& name, float x, float y, float length = 60)
{
    TrackDesc position = Position(x, y);
    TrackDesc graphic = Track("GMGraphicTrack", name.c_str());
    TrackKeyDesc shown;
    shown.length = length;
    shown.channels = {TrackKeyChannelDesc{}};
    shown.channels[0].value = 0;
    graphic.keys = {shown};
    graphic.subTracks = {position};
    return graphic;
}

// Sprite 0: one 8 x 8 frame on a packed page. Sequence 0 "seq_one": one sprite track at (4, 0).
// Sequence 1 "seq_clip": a clip mask whose mask is a sprite at (0, 0) and subject one at (2, 2).
// Sequence 2 "seq_two": sprite tracks at (4, 0) and (20, 20), the first tagged as the test asks.
// Sequence 3 "seq_spawn": an instance track at (4, 0) whose key makes spawnObject over frames
// 0-30 of 60. Sequence 4 "seq_nest": a sequence track playing seq_one, placed by nest.
// Sequence 5 "seq_short": 10 frames (loop mode shortLoop), a sprite track at (4, 0) over frames
// 0-5. Sequence 6 "seq_late": a sequence track playing seq_short over frames 30-60.
// Objects: 0 obj_any; 1 obj_shown and 2 obj_drawing with sprite 0, obj_drawing with a Draw event.
// Room format 2 with one asset layer (id 1, "Assets"); the view is 64 x 64 at the origin.
class SequenceElementDraw : public RoomGame {
protected:
    void SetUp() override {}
    // Each test starts the game, with its sequences as the fields ask.
    void Start()
    {
        started = true;
        device.SetUp();
        RoomGame::SetUp();
        LoadGame_SetTexturePageHooks({TexturePage_CreateForLoad, TexturePage_FinishLoad});
        Image image(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) image.Set(x, y, 0xFF0000FFu);
        PackOptions options;
        options.pageWidth = options.pageHeight = 32;
        const PackedPages packed = PackFrames({image}, options);
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0};
        g.objects = {Obj("obj_any", {}), Obj("obj_shown", {}), Obj("obj_drawing", {{EVENT_DRAW, 0, kDrawCode}})};
        g.objects[1].sprite = g.objects[2].sprite = 0;
        RoomDesc room;
        room.name = "rm_sequences";
        room.format = 2;
        room.layers = {Layer("Assets", 1, LAYER_ASSETS, 0)};
        g.rooms = {room};
        SpriteDesc red;
        red.name = "spr_red";
        red.width = red.height = 8;
        red.bboxRight = red.bboxBottom = 7;
        SequenceDesc one, clip;
        one.name = "seq_one";
        one.tracks = {SpriteTrack("sprite", 4, 0)};
        clip.name = "seq_clip";
        TrackDesc mask = Track("GMClipMask_Mask", "mask"), subject = Track("GMClipMask_Subject", "subject");
        mask.subTracks = {SpriteTrack("masking", 0, 0)};
        subject.subTracks = {SpriteTrack("masked", 2, 2)};
        TrackDesc clipping = Track("GMClipMaskTrack", "clip");
        clipping.subTracks = {mask, subject};
        clip.tracks = {clipping};
        SequenceDesc two;
        two.name = "seq_two";
        two.tracks = {SpriteTrack("first", 4, 0), SpriteTrack("second", 20, 20)};
        if (firstTag >= 0) two.tracks[0].tags = {TrackTagDesc{firstTag, 0}};
        SequenceDesc spawn, nesting;
        spawn.name = "seq_spawn";
        TrackDesc instances = Track("GMInstanceTrack", "instances");
        instances.keys = {KeyOf(spawnObject, 30)};
        instances.subTracks = {Position(4, 0)};
        spawn.tracks = {instances};
        nesting.name = "seq_nest";
        TrackDesc nested = Track("GMSequenceTrack", "nested");
        nested.keys = {KeyOf(0, 60)};
        nested.subTracks = {Position(nest.x, nest.y), Parameter("rotation", 8, {nest.rotation}),
                            Parameter("scale", 15, {nest.xscale, nest.yscale})};
        nesting.tracks = {nested};
        SequenceDesc shortOne, late;
        shortOne.name = "seq_short";
        shortOne.length = 10;
        shortOne.loopmode = shortLoop;
        shortOne.tracks = {SpriteTrack("early", 4, 0, 5)};
        late.name = "seq_late";
        TrackDesc playing = Track("GMSequenceTrack", "playing");
        playing.keys = {KeyOf(5, 30, 30)};
        late.tracks = {playing};
        std::vector<SequenceDesc> sequences = {one, clip, two, spawn, nesting, shortOne, late};
        NumberTracks(sequences);
        DataWriter w;
        WriteGen8(w, g.header);
        red.frames = WriteTpag(w, packed.entries);
        WriteSprt(w, {red}, true);
        WriteObjt(w, g.objects, g.header.bytecodeVersion);
        WriteRoom(w, g.rooms, g.header.bytecodeVersion);
        WriteSeqn(w, sequences);
        WriteTxtr(w, EncodePages(packed), true);
        bytes = w.Finish();
        LoadGame_SetDescriptor(&descriptor);
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
        layer = Layer_FindById(g_CurrentRoom, 1);
        ASSERT_NE(layer, nullptr);
        Graphics_SetView2D(0, 0, 64, 64, 0);
        device.Drawn();
    }
    void TearDown() override
    {
        if (!started) return;
        started = false;
        RoomGame::TearDown();
        TexturePage_FreeAll();
        LoadGame_SetTexturePageHooks(TexturePageHooks{});
        device.TearDown();
    }

    // A set-up element of the sequence on the layer.
    LayerSequenceElement* Place(int32_t sequence, float x, float y, float angle)
    {
        LayerSequenceElement* e = Layer_NewSequenceElement();
        e->sequence = sequence;
        e->x = x;
        e->y = y;
        e->angle = angle;
        Layer_AddElement(g_CurrentRoom, layer, e, true);
        return e;
    }

    // Two updates, the first building the evaluation tree; the second lands the head where
    // asked (set back by the step an update takes from 0).
    void PlayTo(const LayerSequenceElement* e, float head)
    {
        Sequence_UpdateRoom(g_CurrentRoom);
        CSequenceInstance* instance = Sequence_GetInstance(e->instanceId);
        ASSERT_NE(instance, nullptr);
        const float step = instance->headPosition;
        instance->headPosition = instance->previousHeadPosition = head - step;
        Sequence_UpdateRoom(g_CurrentRoom);
        ASSERT_FLOAT_EQ(instance->headPosition, head);
    }

    // The quads the layers sent, each as its four corners "x,y" in order.
    std::vector<std::vector<std::string>> Quads()
    {
        Room_DrawLayers(Graphics_GetVisibleRegion());
        std::vector<std::string> corners;
        for (const gfxtest::DrawnCall& call : device.Drawn())
            for (const gfxtest::DrawnVertex& v : call.vertices)
                corners.push_back(std::to_string(int(std::lround(v.x))) + "," + std::to_string(int(std::lround(v.y))));
        // Two triangles a quad: 0 1 2 and 2 3 0 as the sprite drawing writes them.
        std::vector<std::vector<std::string>> quads;
        for (size_t at = 0; at + 6 <= corners.size(); at += 6)
            quads.push_back({corners[at], corners[at + 1], corners[at + 2], corners[at + 4]});
        return quads;
    }

    gfxtest::NullDrawDevice device;
    CLayer* layer = nullptr;
    bool started = false;
    // The tag of seq_two's first track (1 invisible, 2 disabled), -1 for none.
    int32_t firstTag = -1;
    // The object seq_spawn's key makes.
    int32_t spawnObject = 1;
    // seq_short's loop mode.
    int32_t shortLoop = 0;
    // Where seq_nest's sequence track places seq_one.
    struct Placement {
        float x = 0, y = 0, rotation = 0, xscale = 1, yscale = 1;
    } nest;
    static constexpr int32_t kDrawCode = 5;
};

TEST_F(SequenceElementDraw, ASpriteTrackDrawsWhereTheElementAndItsPositionPutIt)
{
    Start();
    Place(0, 10, 20, 90);
    Sequence_UpdateRoom(g_CurrentRoom);
    // (4, 0) + the 8 x 8 frame, turned a quarter anticlockwise about the element at (10, 20).
    EXPECT_EQ(Quads(), (std::vector<std::vector<std::string>>{{"10,16", "10,8", "18,8", "18,16"}}));

    auto* e = static_cast<LayerSequenceElement*>(layer->first);
    e->angle = 0;
    layer->x = 5;
    EXPECT_EQ(Quads(), (std::vector<std::vector<std::string>>{{"19,20", "27,20", "27,28", "19,28"}}))
        << "unturned, moved by its layer";
}

TEST_F(SequenceElementDraw, AnInstanceNotYetEvaluatedOrMissingDrawsNothing)
{
    Start();
    LayerSequenceElement* e = Place(0, 10, 20, 0);
    EXPECT_TRUE(Quads().empty()) << "no evaluation tree before its first update";
    Sequence_UpdateRoom(g_CurrentRoom);
    EXPECT_EQ(Quads().size(), 1u);
    e->instanceId = 12345;
    EXPECT_TRUE(Quads().empty()) << "no instance";
}

TEST_F(SequenceElementDraw, AClipMaskDrawsItsMaskAroundItsSubjectAndPutsTheStatesBack)
{
    Start();
    const int states[] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
    std::vector<uint32_t> before;
    for (int s : states) before.push_back(GPUState_GetRenderState(s));
    Place(1, 0, 0, 0);
    Sequence_UpdateRoom(g_CurrentRoom);
    const std::vector<std::string> mask = {"0,0", "8,0", "8,8", "0,8"};
    const std::vector<std::string> subject = {"2,2", "10,2", "10,10", "2,10"};
    EXPECT_EQ(Quads(), (std::vector<std::vector<std::string>>{mask, subject, mask}));
    EXPECT_EQ(Sequence_ClipMaskDepth(), 0);
    std::vector<uint32_t> after;
    for (int s : states) after.push_back(GPUState_GetRenderState(s));
    EXPECT_EQ(after, before);
}

TEST_F(SequenceElementDraw, HiddenAndDisabledTracksDrawNothingAndTheRestKeepTheirOwnPlaces)
{
    const std::vector<std::string> first = {"4,0", "12,0", "12,8", "4,8"};
    const std::vector<std::string> second = {"20,20", "28,20", "28,28", "20,28"};
    const struct {
        int32_t tag;
        std::vector<std::vector<std::string>> quads;
    } cases[] = {{-1, {second, first}}, {1, {second}}, {2, {second}}};  // the list holds the data's last track first
    for (const auto& c : cases) {
        firstTag = c.tag;
        Start();
        Place(2, 0, 0, 0);
        Sequence_UpdateRoom(g_CurrentRoom);
        EXPECT_EQ(Quads(), c.quads) << "tag " << c.tag;
        TearDown();
    }
}

TEST_F(SequenceElementDraw, AnInstanceKeysInstanceIsDrawnOnceByTheElementWhileItsKeyIsAtTheHead)
{
    using Quad = std::vector<std::string>;
    const struct {
        const char* what;
        int32_t object;
        float angle, head;
        std::vector<Quad> quads;
        size_t drawEvents;
    } cases[] = {
        {"its sprite, at the key's position", 1, 0, 10, {{"14,20", "22,20", "22,28", "14,28"}}, 0},
        {"turned with the element", 1, 90, 10, {{"10,16", "10,8", "18,8", "18,16"}}, 0},
        {"past its key", 1, 0, 40, {}, 0},
        {"its Draw event in place of its sprite", 2, 0, 10, {}, 1},
    };
    for (const auto& c : cases) {
        spawnObject = c.object;
        Start();
        LayerSequenceElement* e = Place(3, 10, 20, c.angle);
        // Marked as layer_sequence_angle marks it: only then does the instance take the angle.
        if (c.angle != 0) e->changeFlags = 0x80000;
        PlayTo(e, c.head);
        g_seen.clear();
        EXPECT_EQ(Quads(), c.quads) << c.what;
        size_t drawEvents = 0;
        for (const Seen& s : g_seen) drawEvents += s.code == kDrawCode && s.type == EVENT_DRAW;
        EXPECT_EQ(drawEvents, c.drawEvents) << c.what;
        TearDown();
    }
}

TEST_F(SequenceElementDraw, ANestedSequenceDrawsUnderItsTracksTransformAndTheElements)
{
    using Quad = std::vector<std::string>;
    // seq_one's sprite sits at (4, 0) of its own sequence.
    const struct {
        Placement nest;
        float x, y, angle;
        Quad quad;
    } cases[] = {
        {{10, 20, 0, 1, 1}, 0, 0, 0, {"14,20", "22,20", "22,28", "14,28"}},
        {{10, 20, 0, 2, 1}, 0, 0, 0, {"18,20", "34,20", "34,28", "18,28"}},
        {{10, 20, 90, 1, 1}, 0, 0, 0, {"10,16", "10,8", "18,8", "18,16"}},
        {{10, 20, 90, 2, 1}, 5, 5, 0, {"15,17", "15,1", "23,1", "23,17"}},
        {{10, 0, 0, 1, 1}, 30, 30, 90, {"30,16", "30,8", "38,8", "38,16"}},
    };
    for (const auto& c : cases) {
        nest = c.nest;
        Start();
        Place(4, c.x, c.y, c.angle);
        Sequence_UpdateRoom(g_CurrentRoom);
        EXPECT_EQ(Quads(), std::vector<Quad>{c.quad})
            << "track at (" << c.nest.x << ", " << c.nest.y << ") turned " << c.nest.rotation << " scaled "
            << c.nest.xscale << "; element at (" << c.x << ", " << c.y << ") turned " << c.angle;
        TearDown();
    }
}

TEST_F(SequenceElementDraw, ANestedSequenceShowsWhatItsOwnHeadReachesUnderItsPlaybackMode)
{
    using Quad = std::vector<std::string>;
    // seq_late plays the 10 frames of seq_short from its frame 30; seq_short shows its sprite
    // over its frames 0-5.
    const std::vector<Quad> shown = {{"4,0", "12,0", "12,8", "4,8"}};
    const struct {
        float head;
        int32_t loop;
        bool drawn;
    } cases[] = {
        {20, 0, false},  // before the key
        {32, 0, true},   // 2 into seq_short
        {37, 0, false},  // 7: past the sprite's key
        {44, 0, false},  // 14: held at the end of a sequence played once
        {44, 1, true},   // 14 wraps to 4 in a looping one
    };
    for (const auto& c : cases) {
        shortLoop = c.loop;
        Start();
        PlayTo(Place(6, 0, 0, 0), c.head);
        EXPECT_EQ(Quads(), c.drawn ? shown : std::vector<Quad>{}) << "head " << c.head << " loop mode " << c.loop;
        TearDown();
    }
}

}  // namespace
