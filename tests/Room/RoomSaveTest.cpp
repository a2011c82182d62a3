// The room's state in a saved game: written from a live room and read back into a fresh one,
// and refused when damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/TestSupport/SaveStream.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Saves a live room through Room_Serialise and checks what Room_Deserialise makes of the bytes.
// Each test calls Start first, which loads a small game and enters its one room, then writes that
// room into a SaveWriter and hands the bytes, whole or damaged, to a SaveReader. Most tests read
// into a separate Restored room with registration off, so the live instances keep their ids in the
// instance map.
class RoomSaveTest : public RoomGame {
protected:
    void Start(bool physics = false)
    {
        GameDesc g;
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = {0};
        g.objects = {Obj("a", {}, 3), Obj("b", {}, -2)};
        RoomDesc r;
        r.name = "rm_saved";
        r.caption = "Saved";
        r.width = 320;
        r.height = 200;
        r.speed = 50;
        r.colour = 0x00AA00;
        r.physicsWorld = physics;
        RoomBackgroundDesc b;
        b.visible = 1;
        b.index = 4;
        b.x = 12;
        r.backgrounds = {b};
        RoomViewDesc v;
        v.visible = 1;
        v.wview = 160;
        r.views = {v};
        r.flags = ROOM_FLAG_VIEWS_ENABLED;
        // Object 0 has depth 3 and object 1 depth -2, so 100002 comes before 100001 in the active
        // list, although it is placed second.
        r.instances = {At(0, 100001, 10, 20), At(1, 100002, 30, 40), At(0, 100003, 50, 60)};
        RoomTileDesc t;
        t.id = 10000001;
        t.depth = 7;
        // The top byte differs from zero so that the round trip can show it is kept out of the
        // tile's blend, which must come back as 0x123456.
        t.colour = 0x40123456u;
        r.tiles = {t};
        g.rooms = {r};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
    }

    // A room read back without registering its instances.
    struct Restored {
        CRoom* room = Room_Create();
        // Runs on every way out of the scope, including the early return of a failed ASSERT and a
        // refused read that leaves the room partly filled.
        ~Restored() { Room_Destroy(room); }
    };
};

TEST_F(RoomSaveTest, StateRoundTrips)
{
    Start();
    CRoom* live = g_CurrentRoom;
    // The fractions, one positive and one negative, show how rectangles are cut to whole numbers:
    // 5.75 becomes 5 and -3.5 becomes -3, towards zero rather than down to -4. The angle keeps its
    // fraction.
    live->views[0]->xview = 5.75f;
    live->views[0]->hview = -3.5f;
    live->views[0]->angle = 12.5f;
    live->backgrounds[0]->alpha = 0.5f;
    Find(100003)->Deactivate();
    // Deactivate alone leaves the move pending; the lists must be updated before saving for 100003
    // to be written as an inactive instance.
    UpdateActiveLists();
    Find(100001)->SetPosition(77, 88);
    Layer_Create(live, 9, "Named");

    SaveWriter out;
    Room_Serialise(live, &out);
    SaveReader in(out.Data(), out.Size());
    Restored r;
    ASSERT_TRUE(Room_Deserialise(r.room, &in, false));
    // The reader must use up exactly what the writer produced; leftover bytes would mean the two
    // disagree on the layout.
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_STREQ(r.room->caption, "Saved");
    EXPECT_EQ(r.room->width, 320);
    EXPECT_EQ(r.room->height, 200);
    EXPECT_EQ(r.room->speed, 50);
    EXPECT_EQ(r.room->colour, 0x00AA00u);
    EXPECT_STREQ(r.room->creationCodeName, "");
    EXPECT_TRUE(r.room->backgrounds[0]->visible);
    EXPECT_EQ(r.room->backgrounds[0]->index, 4);
    EXPECT_FLOAT_EQ(r.room->backgrounds[0]->x, 12.0f);
    EXPECT_FLOAT_EQ(r.room->backgrounds[0]->alpha, 0.5f);
    EXPECT_TRUE(r.room->viewsEnabled);
    EXPECT_FLOAT_EQ(r.room->views[0]->xview, 5.0f) << "view rectangles are kept as whole numbers";
    EXPECT_FLOAT_EQ(r.room->views[0]->hview, -3.0f);
    EXPECT_FLOAT_EQ(r.room->views[0]->wview, 160.0f);
    EXPECT_FLOAT_EQ(r.room->views[0]->angle, 12.5f);
    EXPECT_EQ(r.room->views[1]->camera, live->views[1]->camera) << "the view's camera id is kept";
    ASSERT_EQ(r.room->tileCount, 1);
    EXPECT_EQ(r.room->tiles[0].id, 10000001);
    EXPECT_FLOAT_EQ(r.room->tiles[0].depth, 7.0f);
    EXPECT_EQ(r.room->tiles[0].blend, 0x123456);
    EXPECT_EQ(r.room->lastTileIndex, 0);
    ASSERT_NE(Layer_FindByName(r.room, "Named"), nullptr);
    EXPECT_EQ(Layer_FindByName(r.room, "Named")->depth, 9);
    EXPECT_EQ(ActiveIds(r.room), (std::vector<int32_t>{100002, 100001}));
    ASSERT_EQ(r.room->inactiveInstances.count, 1);
    CInstance* sleeper = r.room->inactiveInstances.head;
    EXPECT_EQ(sleeper->id, 100003);
    EXPECT_TRUE(sleeper->instanceFlags & INSTANCE_ACTIVATION_QUEUED);
    // The tail is 100001, the instance moved to (77, 88) before the save, as the id order checked
    // above shows.
    CInstance* moved = r.room->activeInstances.tail;
    EXPECT_FLOAT_EQ(moved->x, 77.0f);
    EXPECT_EQ(moved->objectIndex, 0);
    EXPECT_NE(Find(100001), moved) << "not registered";
}

TEST_F(RoomSaveTest, LayersAloneRoundTrip)
{
    Start();
    CRoom* live = g_CurrentRoom;
    Room_DeleteActiveInstances(live);
    Room_DeleteInactiveInstances(live);
    // Even k passes no name and odd k a short one, so the layers take few bytes each. A check of
    // the layer count against the bytes left must not assume larger layers than these.
    for (int32_t k = 0; k < 20; ++k) Layer_Create(live, k, k % 2 ? "odd" : nullptr);
    SaveWriter out;
    Room_Serialise(live, &out);
    SaveReader in(out.Data(), out.Size());
    Restored r;
    ASSERT_TRUE(Room_Deserialise(r.room, &in, false)) << "the smallest layers still fit the bytes left";
    EXPECT_EQ(r.room->layerCount, live->layerCount);
    EXPECT_EQ(r.room->activeInstances.count, 0);
}

TEST_F(RoomSaveTest, EveryTruncationIsRefused)
{
    Start();
    SaveWriter out;
    Room_Serialise(g_CurrentRoom, &out);
    // Steps through prefixes from the empty stream upwards and stops short of the full size, which
    // would be a valid save.
    for (size_t n = 0; n < out.Size(); n += 3) {
        SaveReader in(out.Data(), n);
        Restored r;
        EXPECT_FALSE(Room_Deserialise(r.room, &in, false)) << n;
    }
}

TEST_F(RoomSaveTest, CountsBeyondTheBytesLeftAreRefused)
{
    Start();
    SaveWriter out;
    Room_Serialise(g_CurrentRoom, &out);
    std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());
    // The tile count follows the caption, six scalars, the code name, 8 backgrounds of 13
    // words, the views flag and 8 views of 17 words.
    const size_t tileCount = std::strlen("Saved") + 1 + 6 * 4 + 1 + 8 * 13 * 4 + 4 + 8 * 17 * 4;
    uint32_t one;
    std::memcpy(&one, &bytes[tileCount], 4);
    // Reading back the room's single tile proves the offset before anything is overwritten; a
    // change of layout stops the test here.
    ASSERT_EQ(one, 1u);
    // The largest signed count, one that is -1 when read as signed, and a modest one that still
    // asks for more tiles than the stream holds.
    for (uint32_t bad : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000u}) {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[tileCount], &bad, 4);
        SaveReader in(damaged.data(), damaged.size());
        Restored r;
        EXPECT_FALSE(Room_Deserialise(r.room, &in, false)) << bad;
    }
}

TEST_F(RoomSaveTest, RegisteredInstancesJoinTheMap)
{
    Start();
    SaveWriter out;
    Room_Serialise(g_CurrentRoom, &out);
    CRoom* room = g_CurrentRoom;
    // Clears the live instances first, so that their ids are free in the map when the same room
    // reads them back with registration on.
    Room_DeleteActiveInstances(room);
    EXPECT_EQ(Find(100001), nullptr);
    SaveReader in(out.Data(), out.Size());
    ASSERT_TRUE(Room_Deserialise(room, &in, true));
    ASSERT_NE(Find(100001), nullptr);
    EXPECT_EQ(Find(100001)->objectIndex, 0);
    // Registration also links an instance to its object: 100002 is the only instance of object 1,
    // so it must head that list.
    EXPECT_EQ(Object_Get(1)->instances.First()->item, Find(100002));
}

TEST_F(RoomSaveTest, ARoomWithAPhysicsWorldCannotBeSaved)
{
    Start(true);
    SaveWriter out;
    // Stays empty if nothing is thrown, so a save that wrongly succeeds fails the comparison
    // below.
    std::string message;
    try {
        Room_Serialise(g_CurrentRoom, &out);
    } catch (const QBKSLException& e) {
        message = QBKSLException_Message(e);
    }
    EXPECT_EQ(message, "ERROR: game_save unavailable for rooms using physics");
    // The refusal has to come before the first write, leaving no partial save behind.
    EXPECT_EQ(out.Size(), 0u);
}

}  // namespace
