// Rooms of record format 1 written with the writer and read by the ROOM reader; the room table,
// its order and the run-time additions; what room start runs for a room built from its record.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Code numbers the test game gives to events, instances and the room. The log prints them before
// "@", so "2@100010" is the create code run on instance 100010.
enum : int32_t {
    kPreCreate = 1,
    kCreate = 2,
    kInstancePreCode = 3,
    kInstanceCode = 4,
    kRoomCode = 5,
    kGameStart = 6,
    kRoomStart = 7,
};

// A room that sets most kinds of record content. The read-back test repeats these values, and the
// damage test needs its instance list to be non-empty, so a change here must be followed there.
RoomDesc FullRoom()
{
    RoomDesc r;
    r.name = "rm_full";
    r.caption = "The Full Room";
    r.width = 800;
    r.height = 600;
    r.speed = 45;
    r.persistent = true;
    r.colour = 0x123456;
    r.showColour = false;
    r.creationCode = kRoomCode;
    // Only these two bits are set. The second is stored the other way round in the loaded room,
    // where clearDisplayBuffer reads false.
    r.flags = ROOM_FLAG_VIEWS_ENABLED | ROOM_FLAG_KEEP_DISPLAY_BUFFER;
    RoomBackgroundDesc b;
    b.visible = 1;
    b.index = 3;
    b.x = 10;
    b.y = -20;
    b.tileHorizontally = 0;
    b.hspeed = 2;
    b.vspeed = -1;
    // Slot 0 keeps the defaults, so the values of b must turn up in slot 1.
    r.backgrounds = {RoomBackgroundDesc{}, b};
    RoomViewDesc v;
    v.visible = 1;
    v.xview = 5;
    v.yview = 6;
    v.wview = 320;
    v.hview = 240;
    v.wport = 640;
    v.hport = 480;
    v.object = 0;
    r.views = {v};
    RoomInstanceDesc i = At(0, 100010, 32, 48);
    i.creationCode = kInstanceCode;
    i.preCreateCode = kInstancePreCode;
    i.xscale = 2.0f;
    // Packed with alpha in the top byte: 0x80 becomes an alpha of 128/255 and 0xFF0000 the blend
    // colour when the instance is made.
    i.colour = 0x80FF0000u;
    i.angle = 90.0f;
    r.instances = {i, At(0, 100011, 64, 48)};
    RoomTileDesc t;
    t.x = 16;
    t.y = 32;
    t.background = 2;
    t.depth = 1000;
    t.id = 10000001;
    t.colour = 0xFF00FF00u;
    r.tiles = {t};
    r.physicsWorld = true;
    r.gravityX = 1.5f;
    r.gravityY = -9.8f;
    r.pixelsToMetres = 0.25f;
    return r;
}

// The parameter is the bytecode version written into the header, so each test runs once per
// version in the list at the end of the file.
class RoomLoadTest : public RoomGame, public ::testing::WithParamInterface<int32_t> {
protected:
    GameDesc Game(std::vector<RoomDesc> rooms, std::vector<int32_t> order = {0})
    {
        GameDesc g;
        g.header.bytecodeVersion = uint8_t(GetParam());
        // Ids given out at run time start after this one, so the first is 200001.
        g.header.lastInstanceId = 200000;
        g.header.roomOrder = std::move(order);
        // Each entry is event type, event number and code number. Every lifecycle step has its own
        // code, which lets the log show their order.
        g.objects = {Obj("thing", {{14, 0, kPreCreate}, {0, 0, kCreate}, {7, 2, kGameStart}, {7, 4, kRoomStart}})};
        g.rooms = std::move(rooms);
        return g;
    }
};

TEST_P(RoomLoadTest, RecordFieldsReadBack)
{
    RoomDesc empty;
    // Writes an empty slot. It still takes an index, so rm_plain is room 2 and not room 1.
    empty.present = false;
    RoomDesc plain;
    plain.name = "rm_plain";
    ASSERT_TRUE(Load(Game({FullRoom(), empty, plain}))) << log.text;
    ASSERT_EQ(Room_GetCount(), 3);
    CRoom* r = Room_Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(Room_GetName(0), "rm_full");
    EXPECT_STREQ(r->caption, "The Full Room");
    EXPECT_EQ(r->width, 800);
    EXPECT_EQ(r->height, 600);
    EXPECT_EQ(r->speed, 45);
    EXPECT_TRUE(r->persistent);
    EXPECT_EQ(r->colour, 0x123456u);
    EXPECT_FALSE(r->showColour);
    EXPECT_NE(r->creationCode, nullptr);
    EXPECT_TRUE(r->viewsEnabled);
    EXPECT_FALSE(r->clearViewBackground);
    EXPECT_FALSE(r->clearDisplayBuffer);
    EXPECT_STREQ(r->creationCodeName, "");

    const RoomBackground* b = r->backgrounds[1];
    EXPECT_TRUE(b->visible);
    EXPECT_EQ(b->index, 3);
    EXPECT_FLOAT_EQ(b->x, 10.0f);
    EXPECT_FLOAT_EQ(b->y, -20.0f);
    EXPECT_FALSE(b->tileHorizontally);
    EXPECT_TRUE(b->tileVertically);
    EXPECT_FLOAT_EQ(b->hspeed, 2.0f);
    EXPECT_FLOAT_EQ(b->vspeed, -1.0f);
    EXPECT_EQ(b->blend, 0xFFFFFF);
    EXPECT_FLOAT_EQ(b->alpha, 1.0f);
    EXPECT_FLOAT_EQ(b->xscale, 1.0f);
    // The record holds two backgrounds, so slot 2 was not written by the reader.
    EXPECT_EQ(r->backgrounds[2]->index, -1) << "slots past the list keep their defaults";

    const RoomView* v = r->views[0];
    EXPECT_TRUE(v->visible);
    EXPECT_FLOAT_EQ(v->xview, 5.0f);
    EXPECT_FLOAT_EQ(v->wview, 320.0f);
    EXPECT_EQ(v->wport, 640);
    // FullRoom does not set the border, so this is the writer's default carried through the file.
    EXPECT_EQ(v->hborder, 32);
    EXPECT_EQ(v->object, 0);
    EXPECT_EQ(v->surface, -1);
    EXPECT_EQ(r->views[1]->wview, 640.0f);

    ASSERT_EQ(r->instanceRecords.count, 2);
    const RoomInstanceRecord* i = r->instanceRecords.items[0];
    EXPECT_EQ(i->x, 32);
    EXPECT_EQ(i->id, 100010);
    EXPECT_FLOAT_EQ(i->xscale, 2.0f);
    EXPECT_NE(Code_Get(i->creationCode), nullptr) << "the code field holds a code-table slot";
    EXPECT_NE(Code_Get(i->preCreateCode), nullptr);
    // The second instance names no code, and looking up its slot gives null.
    EXPECT_EQ(Code_Get(r->instanceRecords.items[1]->creationCode), nullptr);
    ASSERT_EQ(r->tileRecords.count, 1);
    // The tile count is ready after the load, before any room has started.
    EXPECT_EQ(r->tileCount, 1);
    EXPECT_EQ(r->tileRecords.items[0]->id, 10000001);

    EXPECT_TRUE(r->physicsWorldEnabled);
    EXPECT_EQ(r->physicsGravityX, 1);
    EXPECT_EQ(r->physicsGravityY, -9) << "gravity is truncated toward zero";
    EXPECT_FLOAT_EQ(r->physicsPixelsToMetres, 0.25f);

    CRoom* p = Room_Get(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->instanceRecords.count, 0);
    // An empty list allocates no array, so code must go by the count before touching items.
    EXPECT_EQ(p->instanceRecords.items, nullptr);
    EXPECT_TRUE(p->clearDisplayBuffer);
    EXPECT_EQ(p->creationCode, nullptr);
    EXPECT_FALSE(p->physicsWorldEnabled);
    EXPECT_EQ(p->layers, nullptr) << "format 1 has no layers";
}

TEST_P(RoomLoadTest, AnEmptySlotIsNoRoom)
{
    RoomDesc empty;
    empty.present = false;
    RoomDesc a;
    a.name = "rm_a";
    RoomDesc b;
    // Differs from rm_a only in case; both names must be found separately.
    b.name = "rm_A";
    ASSERT_TRUE(Load(Game({empty, a, b, empty}, {1}))) << log.text;
    EXPECT_EQ(Room_GetCount(), 4);
    EXPECT_EQ(Room_CountLive(), 2);
    struct Case {
        int32_t index;
        bool exists;
        const char* name;
    } cases[] = {{0, false, "<undefined>"}, {1, true, "rm_a"}, {2, true, "rm_A"},
                 {3, false, "<undefined>"}, {4, false, "<undefined>"}, {-1, false, "<undefined>"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Exists(c.index), c.exists) << c.index;
        EXPECT_STREQ(Room_GetName(c.index), c.name) << c.index;
    }
    EXPECT_EQ(Room_FindByName("rm_A"), 2);
    EXPECT_EQ(Room_FindByName("rm_a"), 1);
    // The text returned for a missing room is not a name that can be looked up.
    EXPECT_EQ(Room_FindByName("<undefined>"), -1);
    EXPECT_EQ(Room_FindByName(""), -1);
}

TEST_P(RoomLoadTest, ExtraBackgroundsAndViewsAreIgnored)
{
    RoomDesc r;
    r.name = "rm_many";
    // Ten entries are written for slots 0 to 7. The last slot must hold entry 7, so entries 8 and
    // 9 neither overwrite it nor fail the load.
    for (int32_t k = 0; k < 10; ++k) {
        RoomBackgroundDesc b;
        b.index = k;
        r.backgrounds.push_back(b);
        RoomViewDesc v;
        v.object = k;
        r.views.push_back(v);
    }
    ASSERT_TRUE(Load(Game({r}))) << log.text;
    EXPECT_EQ(Room_Get(0)->backgrounds[7]->index, 7);
    EXPECT_EQ(Room_Get(0)->views[7]->object, 7);
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t w;
    // Copying the bytes avoids a misaligned read, as the offset may be any number. The caller must
    // make sure that four bytes are there.
    std::memcpy(&w, &bytes[at], 4);
    return w;
}

// Overwrites in place, so the file's size and every other offset stay valid.
void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { std::memcpy(&(*bytes)[at], &value, 4); }

size_t ChunkBody(const std::vector<uint8_t>& bytes, const char* tag)
{
    // Skips the outer header of tag and length. Each chunk then has a 4-byte tag, a 4-byte length
    // and its body, so the next one is 8 plus the length further on.
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        if (std::memcmp(&bytes[at], tag, 4) == 0) return at + 8;
        at += 8 + WordAt(bytes, at + 4);
    }
    // Zero can mean "not found" because a body starts at 16 at the earliest.
    return 0;
}

TEST_P(RoomLoadTest, DamagedRecordsFailTheLoadWithAMessage)
{
    const std::vector<uint8_t> good = Build(Game({FullRoom()}));
    const size_t body = ChunkBody(good, "ROOM");
    ASSERT_NE(body, 0u);
    // The body starts with the room count, followed by one position per room. Positions count from
    // the start of the file, so they index the bytes directly.
    const uint32_t record = WordAt(good, body + 4);
    // The word at 48 in the record points to the instance list, itself a count followed by
    // positions. The cases use 40, 44 and 52 for the backgrounds, views and tiles in the same way.
    const uint32_t instances = WordAt(good, record + 48);
    const uint32_t size = uint32_t(good.size());
    struct Case {
        const char* what;
        size_t at;
        // Some values point beyond the file, while others, such as size - 8, start inside it but
        // leave too little room for what should follow. Both kinds must be refused.
        uint32_t value;
    } cases[] = {
        {"room count past the chunk", body, 0x10000000u},
        {"record past the end", body + 4, size - 8},
        {"name past the end", record, size + 100},
        {"background list past the end", record + 40, size},
        {"view list past the end", record + 44, 0xFFFFFFF0u},
        {"instance count past the end", instances, 0x3FFFFFFFu},
        {"instance entry past the end", instances + 4, size - 20},
        {"instance entry misaligned", instances + 4, WordAt(good, instances + 4) + 1},
        {"tile list past the end", record + 52, size - 2},
    };
    for (const Case& c : cases) {
        // Each case damages one word of a fresh copy, so the failure comes from that word alone.
        std::vector<uint8_t> damaged = good;
        PutWord(&damaged, c.at, c.value);
        // Cleared so that a message from an earlier case cannot satisfy the check for "ROOM".
        log.text.clear();
        LoadGame_SetDescriptor(&descriptor);
        EXPECT_FALSE(LoadGame_FromMemory(damaged.data(), damaged.size())) << c.what;
        EXPECT_NE(log.text.find("ROOM"), std::string::npos) << c.what << ": " << log.text;
        EXPECT_EQ(Room_GetCount(), 0) << c.what;
        // Clears away what the failed load left behind before the next case loads again.
        RunnerFreeGame();
    }
}

TEST_P(RoomLoadTest, RoomStartCreatesRecordInstancesAndRunsTheirCodeInOrder)
{
    RoomDesc r = FullRoom();
    r.persistent = false;
    // A record without an object is skipped. The record after it must still be made.
    RoomInstanceDesc skipped = At(-1, 100012);
    RoomInstanceDesc third = At(0, 100013);
    third.preCreateCode = kInstancePreCode;
    r.instances.push_back(skipped);
    r.instances.push_back(third);
    ASSERT_TRUE(Load(Game({r}))) << log.text;
    Run_GameStart();
    ASSERT_NE(g_CurrentRoom, nullptr);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100010, 100011, 100013}));
    // Each instance finishes its own sequence (pre-create, its pre-create code, create, its
    // creation code) before the next one begins. Game Start, the room's code and Room Start follow
    // once all instances exist, so that code can count on finding every instance of the room.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "1@100010", "3@100010", "2@100010", "4@100010",  // first instance
                         "1@100011", "2@100011",                          // second, no code of its own
                         "1@100013", "3@100013", "2@100013",              // the record of object -1 made nothing
                         "6@100010", "6@100011", "6@100013",              // Game Start
                         "5@0",                                           // room creation code
                         "7@100010", "7@100011", "7@100013"}));            // Room Start
    // The room's code belongs to no event, so it runs with the context -2, -1, -1 and is logged
    // with id 0.
    for (const Seen& s : g_seen)
        if (s.code == kRoomCode) {
            EXPECT_EQ(s.type, -2);
            EXPECT_EQ(s.number, -1);
            EXPECT_EQ(s.object, -1);
        }
    CInstance* first = Find(100010);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->x, 32.0f);
    EXPECT_FLOAT_EQ(first->imageXScale, 2.0f);
    EXPECT_FLOAT_EQ(first->imageAngle, 90.0f);
    // The packed colour 0x80FF0000 is split: the lower three bytes become the blend and the top
    // byte the alpha checked next.
    EXPECT_EQ(first->imageBlend, 0xFF0000u);
    EXPECT_NEAR(first->imageAlpha, 128.0f / 255.0f, 1e-6);
    EXPECT_TRUE(first->instanceFlags & INSTANCE_CREATED);
    // The first instance has a scale, angle and colour of its own, which rules out plain drawing;
    // the second keeps the defaults and is marked for it.
    EXPECT_FALSE(first->instanceFlags & INSTANCE_PLAIN_DRAWING);
    EXPECT_TRUE(Find(100011)->instanceFlags & INSTANCE_PLAIN_DRAWING);
    ASSERT_EQ(g_CurrentRoom->tileCount, 1);
    EXPECT_FLOAT_EQ(g_CurrentRoom->tiles[0].depth, 1000.0f);
    // The tile's 0xFF00FF00 loses its top byte here, since blend holds only the colour.
    EXPECT_EQ(g_CurrentRoom->tiles[0].blend, 0x00FF00);
    EXPECT_EQ(g_CurrentRoom->createdIds, nullptr) << "room start consumes the created-id list";
}

TEST_P(RoomLoadTest, OrderNextAndPrevious)
{
    RoomDesc r;
    r.name = "rm";
    ASSERT_TRUE(Load(Game({r, r, r, r}, {2, 0, 1, 0, 3}))) << log.text;
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 3);
    struct Case {
        int32_t room;
        int32_t next;
        int32_t previous;
    } cases[] = {{2, 0, -1}, {0, 3, 2}, {1, 0, 0}, {3, -1, 0}, {7, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
}

TEST_P(RoomLoadTest, AnOrderOfOneHasNoNeighbours)
{
    RoomDesc r;
    r.name = "rm";
    ASSERT_TRUE(Load(Game({r, r}, {1}))) << log.text;
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Last(), 1);
    // Room 0 exists but is not in the order, room 1 is its only entry, and room 2 does not exist.
    // None has a neighbour.
    for (int32_t room : {0, 1, 2}) {
        EXPECT_EQ(Room_Next(room), -1);
        EXPECT_EQ(Room_Previous(room), -1);
    }
}

TEST_P(RoomLoadTest, RoomAddDuplicateAndAssign)
{
    std::vector<RoomDesc> rooms;
    for (int k = 0; k < 5; ++k) {
        RoomDesc r = FullRoom();
        r.name = "rm_" + std::to_string(k);
        // The width tells the rooms apart, so after a copy it shows which room was the source.
        r.width = 100 + k;
        r.persistent = false;
        rooms.push_back(r);
    }
    ASSERT_TRUE(Load(Game(rooms))) << log.text;
    EXPECT_EQ(Room_Add(), 5);
    // The name is built from the new slot's index, here 5, the first free one after rooms 0 to 4.
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Get(5)->speed, 30);
    EXPECT_EQ(Room_Get(5)->instanceRecords.count, 0);
    EXPECT_EQ(Room_Duplicate(2), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    CRoom* copy = Room_Get(6);
    EXPECT_EQ(copy->width, 102);
    EXPECT_STREQ(copy->caption, "The Full Room");
    // The duplicate holds a record of its own, and its instance records are separate objects with
    // the same ids.
    EXPECT_NE(copy->ownRecord, nullptr);
    ASSERT_EQ(copy->instanceRecords.count, 2);
    EXPECT_NE(copy->instanceRecords.items[0], Room_Get(2)->instanceRecords.items[0]) << "the records are copies";
    EXPECT_EQ(copy->instanceRecords.items[0]->id, 100010);
    EXPECT_EQ(copy->activeInstances.count, 0) << "a duplicate makes no instances";
    // Neither room has been entered. Records with equal ids may exist side by side, as no live
    // instance has been made from them.
    EXPECT_EQ(g_InstanceMap->Count(), 0);
    EXPECT_EQ(Room_Duplicate(-1), -1);
    // At this point rooms 0 to 6 exist, so 7 is just past the end. A refused call adds no slot, as
    // the count below shows.
    EXPECT_EQ(Room_Duplicate(7), -1);
    EXPECT_EQ(Room_GetCount(), 7);

    // The first argument is the target and the second the source: room 1 takes the width 103 of
    // room 3.
    EXPECT_TRUE(Room_Assign(1, 3));
    EXPECT_EQ(Room_Get(1)->width, 103);
    EXPECT_STREQ(Room_GetName(1), "rm_1") << "the slot keeps its name";
    EXPECT_EQ(g_InstanceMap->Count(), 0) << "assigning makes no instances";
    // Assigning a room to itself counts as success.
    EXPECT_TRUE(Room_Assign(4, 4));
    EXPECT_FALSE(Room_Assign(7, 0));
    EXPECT_FALSE(Room_Assign(0, -1));
    EXPECT_EQ(Room_CountLive(), 7);
}

TEST_P(RoomLoadTest, AnAddedInstanceRecordIsMadeWhenTheRoomIsEntered)
{
    RoomDesc r = FullRoom();
    r.persistent = false;
    RoomDesc second;
    second.name = "rm_second";
    ASSERT_TRUE(Load(Game({r, second}, {0, 1}))) << log.text;
    // The record stores whole positions: 12.7 is cut to 12, which the instance then shows. The id
    // is one past the header's last id, 200000.
    const int32_t id = Room_AddInstanceRecord(Room_Get(1), 12.7f, 3.2f, 0);
    EXPECT_EQ(id, 200001);
    EXPECT_EQ(g_RoomLastInstanceId, 200001u);
    Run_GameStart();
    // The game starts in room 0. The record waits in room 1 and becomes an instance only on entry.
    Run_GotoRoom(1);
    EXPECT_EQ(ActiveIds(), std::vector<int32_t>{id});
    EXPECT_FLOAT_EQ(Find(id)->x, 12.0f);
    EXPECT_TRUE(Find(id)->instanceFlags & INSTANCE_CREATED);
}

INSTANTIATE_TEST_SUITE_P(Versions, RoomLoadTest, ::testing::Values(14, 17),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // The suffix of a test name may hold only letters, digits and
                             // underscores; 14 gives "Version14".
                             return "Version" + std::to_string(info.param);
                         });

}  // namespace
