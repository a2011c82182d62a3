// Sequence elements as the layer drawing sends them to the null device: the quads of their
// sprite tracks where the element and the track's position put them, clip masks around their
// subjects, and nothing before the instance has been evaluated.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Room/Room_Draw.h"
#include "runner/Room/Room_DrawSequence.h"
#include "runner/Runner/Runner_Load.h"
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

// A sprite track showing sprite 0 over the whole sequence, at the position given.
TrackDesc SpriteTrack(const std::string& name, float x, float y)
{
    TrackDesc position = Track("GMRealTrack", "position");
    position.subType = 14;
    TrackKeyDesc at;
    at.length = 1;
    at.stretch = true;
    at.channels = {TrackKeyChannelDesc{}, TrackKeyChannelDesc{}};
    at.channels[0].real = x;
    at.channels[1].channel = 1;
    at.channels[1].real = y;
    position.keys = {at};
    TrackDesc graphic = Track("GMGraphicTrack", name.c_str());
    TrackKeyDesc shown;
    shown.length = 60;
    shown.channels = {TrackKeyChannelDesc{}};
    shown.channels[0].value = 0;
    graphic.keys = {shown};
    graphic.subTracks = {position};
    return graphic;
}

// Sprite 0: one 8 x 8 frame on a packed page. Sequence 0 "seq_one": one sprite track at (4, 0).
// Sequence 1 "seq_clip": a clip mask whose mask is a sprite at (0, 0) and subject one at (2, 2).
// Sequence 2 "seq_two": sprite tracks at (4, 0) and (20, 20), the first tagged as the test asks.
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
        g.objects = {Obj("obj_any", {})};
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
        std::vector<SequenceDesc> sequences = {one, clip, two};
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

}  // namespace
