// Layers read from the room records of a writer-built game: what each layer type becomes, the
// effect descriptions, damaged layer lists, and the layers' part in entering, leaving and
// drawing rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runner/Room/Layer_RoomData.h"
#include "runner/Run/Run_CommandsInstance.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Sequence/Sequence.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Code indexes bound to object 0's events. The log pairs the index with the instance id, so
// "6@200001" means that Destroy ran for instance 200001.
constexpr int32_t kDrawCode = 5;
constexpr int32_t kDestroyCode = 6;
constexpr int32_t kCleanUpCode = 7;

// Tests describe rooms with RoomOf, and Start wraps them in a game, loads it and normally enters
// room 0. Kinds and ElementIds flatten the linked lists into vectors, so that content and order
// can be compared in one step.
class LayerRoomDataTest : public RoomGame {
protected:
    // Object 0 draws, logs its Destroy and CleanUp; object 1 is persistent. The first room is
    // entered unless enter is false.
    bool Start(std::vector<RoomDesc> rooms, bool enter = true)
    {
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 300000;
        for (size_t k = 0; k < rooms.size(); ++k) {
            g.header.roomOrder.push_back(int32_t(k));
            // A room with sequences is written in format 3, the others in format 2. The damage
            // test relies on this to get a sequence list in its room record.
            rooms[k].format = rooms[k].sequences.empty() ? 2 : 3;
            if (rooms[k].name.empty()) rooms[k].name = "rm" + std::to_string(k);
        }
        g.objects = {Obj("a",
                         {{EVENT_DRAW, 0, kDrawCode}, {EVENT_DESTROY, 0, kDestroyCode},
                          {EVENT_CLEANUP, 0, kCleanUpCode}},
                         0),
                     Obj("p", {}, 0, true)};
        g.rooms = std::move(rooms);
        if (!Load(g)) return false;
        if (enter) Run_GameStart();
        return true;
    }

    static RoomDesc RoomOf(std::vector<RoomLayerDesc> layers, std::vector<RoomInstanceDesc> instances = {})
    {
        RoomDesc r;
        r.layers = std::move(layers);
        r.instances = std::move(instances);
        return r;
    }

    static std::vector<int32_t> Kinds(const CLayer* layer)
    {
        std::vector<int32_t> kinds;
        for (LayerElement* e = layer->first; e; e = e->next) kinds.push_back(e->kind);
        return kinds;
    }

    // Goes layer by layer and head to tail within each, so the order depends on where elements
    // sit; tests that only care about which ids exist sort the result first.
    static std::vector<int32_t> ElementIds(const CRoom* room)
    {
        std::vector<int32_t> ids;
        for (CLayer* l = room->layers; l; l = l->next)
            for (LayerElement* e = l->first; e; e = e->next) ids.push_back(e->id);
        return ids;
    }
};

TEST_F(LayerRoomDataTest, EachLayerTypeBecomesItsElements)
{
    RoomLayerDesc bg = Layer("Background", 1, LAYER_BACKGROUND, 300);
    bg.background.sprite = 4;
    bg.background.htiled = 1;
    // The top byte becomes the alpha, 0x80 giving 128/255 or about 0.5, and the lower 24 bits
    // become the blend colour 0x112233.
    bg.background.colour = 0x80112233;
    bg.background.imageSpeed = 2.5f;
    RoomLayerDesc assets = Layer("Assets", 2, LAYER_ASSETS, 200);
    for (int k = 0; k < 2; ++k) {
        LayerTileDesc t;
        t.x = 10 * k;
        t.sprite = k;
        assets.tiles.push_back(t);
        LayerAssetDesc s;
        s.name = "spr" + std::to_string(k);
        s.index = k;
        // One stored position feeds two fields of the sprite element, the image index and the head
        // position.
        s.position = 3.0f;
        assets.sprites.push_back(s);
    }
    LayerAssetDesc seq;
    seq.name = "seq";
    seq.index = 0;
    assets.sequences.push_back(seq);
    RoomLayerDesc tiles = Layer("Tiles", 3, LAYER_TILES, 100);
    tiles.tileset = 2;
    tiles.cellsWide = 3;
    tiles.cellsHigh = 2;
    tiles.cells = {1, 2, 3, 4, 5, 6};
    // Has a size and a cell but leaves the tileset at its default, so the tileset alone decides
    // that no tilemap is made.
    RoomLayerDesc noMap = Layer("NoMap", 4, LAYER_TILES, 100);
    noMap.cellsWide = noMap.cellsHigh = 1;
    noMap.cells = {9};
    RoomLayerDesc odd = Layer("Odd", 5, 5, 100);
    ASSERT_TRUE(Start({RoomOf({bg, assets, tiles, noMap, odd})})) << log.text;
    CRoom* room = g_CurrentRoom;

    CLayer* b = Layer_FindByName(room, "Background");
    ASSERT_EQ(Kinds(b), (std::vector<int32_t>{LAYER_ELEMENT_BACKGROUND}));
    const LayerBackground* back = static_cast<LayerBackgroundElement*>(b->first)->background;
    EXPECT_EQ(back->sprite, 4);
    EXPECT_TRUE(back->htiled);
    EXPECT_EQ(back->blend, 0x112233u);
    EXPECT_FLOAT_EQ(back->alpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(back->imageSpeed, 2.5f);
    EXPECT_STREQ(b->first->name, "Background");

    CLayer* a = Layer_FindByName(room, "Assets");
    EXPECT_EQ(Kinds(a), (std::vector<int32_t>{LAYER_ELEMENT_TILE, LAYER_ELEMENT_TILE, LAYER_ELEMENT_SPRITE,
                                              LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SEQUENCE}))
        << "tiles, sprites, sequences, in data order";
    EXPECT_EQ(static_cast<LayerTileElement*>(a->first)->tileset, 0);
    EXPECT_EQ(static_cast<LayerTileElement*>(a->first->next)->tileset, 1);
    auto* sprite = static_cast<LayerSpriteElement*>(a->first->next->next);
    EXPECT_STREQ(sprite->name, "spr0");
    EXPECT_FLOAT_EQ(sprite->imageIndex, 3.0f);
    EXPECT_FLOAT_EQ(sprite->headPosition, 3.0f);
    // The sequence comes last in the list because sequences follow tiles and sprites. Element and
    // sequence instance refer to each other by id, and both directions are checked.
    auto* sequence = static_cast<LayerSequenceElement*>(a->last);
    EXPECT_TRUE(sequence->setUp) << "its sequence instance is made at set-up";
    ASSERT_NE(Sequence_GetInstance(sequence->instanceId), nullptr);
    EXPECT_EQ(Sequence_GetInstance(sequence->instanceId)->elementId, sequence->id);
    ASSERT_EQ(room->sequenceElementIds.count, 1);
    EXPECT_EQ(room->sequenceElementIds.items[0], sequence->id);

    CLayer* t = Layer_FindByName(room, "Tiles");
    ASSERT_EQ(Kinds(t), (std::vector<int32_t>{LAYER_ELEMENT_TILEMAP}));
    auto* map = static_cast<LayerTilemapElement*>(t->first);
    EXPECT_EQ(map->tileset, 2);
    // Stops the test on a wrong size, as the next line reads six cells straight from the pointer.
    ASSERT_EQ(map->width * map->height, 6);
    EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), tiles.cells);
    EXPECT_EQ(map->mask, 0x7FFFFFFFu);
    EXPECT_TRUE(Kinds(Layer_FindByName(room, "NoMap")).empty()) << "tileset -1: no tilemap";
    EXPECT_TRUE(Kinds(Layer_FindByName(room, "Odd")).empty()) << "type 5: no elements";

    // Layers of one depth keep the data's order.
    EXPECT_EQ(t->next, Layer_FindByName(room, "NoMap"));
    EXPECT_EQ(t->next->next, Layer_FindByName(room, "Odd"));
    // Layers run from the smallest depth to the largest, so the background at 300 is last.
    EXPECT_EQ(room->lastLayer, b);
    // The data uses ids 1 to 5, so the first layer made in the running game gets 6.
    EXPECT_EQ(Layer_Create(room, 0, nullptr)->id, 6) << "after the largest room-data id";
}

TEST_F(LayerRoomDataTest, EffectDescriptions)
{
    RoomLayerDesc fx = Layer("Fx", 1, LAYER_BACKGROUND, 0);
    fx.effectType = "_filter_tint";
    // Records that share a name gather into one parameter with the values in data order: the two
    // g_Pair records become 1.5, -2.
    fx.effectParams = {
        {EFFECT_PARAM_COLOUR, "g_Tint", "#FF112233"},
        {EFFECT_PARAM_COLOUR, "g_Plain", "112233"},
        {EFFECT_PARAM_REAL, "g_Pair", "1.5"},
        {EFFECT_PARAM_REAL, "g_Pair", "-2"},
        {EFFECT_PARAM_TEXTURE, "g_Image", "a.png.txt"},
        {EFFECT_PARAM_TEXTURE, "g_Image", "b.jpg"},
        {EFFECT_PARAM_TEXTURE, "g_Noise", "noise"},
        {9, "g_Unknown", "1"},
    };
    RoomLayerDesc wide = Layer("Wide", 2, LAYER_EFFECT, 0);
    wide.effectType = "_filter_wide";
    ASSERT_TRUE(Start({RoomOf({fx, wide})})) << log.text;
    const LayerEffectInfo* info = Layer_FindByName(g_CurrentRoom, "Fx")->effectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->typeName, "_filter_tint");
    // An effect on an ordinary layer, here a background, is limited to that layer; one on a layer
    // of the effect type is not.
    EXPECT_EQ(info->affectsSingleLayerOnly, 1);
    struct Want {
        const char* name;
        int32_t type;
        std::vector<float> floats;
        std::vector<std::string> texts;
    } want[] = {
        {"g_Tint", LAYER_PARAM_FLOAT, {0x33 / 255.0f, 0x22 / 255.0f, 0x11 / 255.0f, 1.0f}, {}},
        {"g_Plain", LAYER_PARAM_FLOAT, {0, 0, 0, 0}, {}},
        {"g_Pair", LAYER_PARAM_FLOAT, {1.5f, -2.0f}, {}},
        {"g_Noise", LAYER_PARAM_TEXTURE, {}, {"noise"}},
    };
    // Eight records leave four parameters: the g_Pair records merge, and two image files and the
    // type 9 record drop out. The loop below indexes by this count, so a mismatch must stop the
    // test.
    ASSERT_EQ(info->paramCount, int32_t(std::size(want))) << "image files and unknown types left out";
    for (size_t k = 0; k < std::size(want); ++k) {
        const LayerEffectParam& p = info->params[k];
        EXPECT_STREQ(p.name, want[k].name);
        EXPECT_EQ(p.type, want[k].type) << want[k].name;
        // The type decides what values points to, an array of strings for a texture and an array
        // of floats otherwise, so it has to be looked at before the cast.
        if (p.type == LAYER_PARAM_TEXTURE) {
            ASSERT_EQ(p.count, 1);
            EXPECT_STREQ(static_cast<char**>(p.values)[0], want[k].texts[0].c_str());
            continue;
        }
        auto* values = static_cast<float*>(p.values);
        EXPECT_EQ(std::vector<float>(values, values + p.count), want[k].floats) << want[k].name;
    }
    EXPECT_EQ(Layer_FindByName(g_CurrentRoom, "Wide")->effectInfo->affectsSingleLayerOnly, 0) << "effect layer";
}

TEST_F(LayerRoomDataTest, DamagedLayerListsFailTheLoad)
{
    RoomLayerDesc tiles = Layer("Tiles", 1, LAYER_TILES, 0);
    tiles.tileset = 0;
    tiles.cellsWide = tiles.cellsHigh = 2;
    tiles.cells = {1, 2, 3, 4};
    RoomDesc room = RoomOf({tiles});
    // Makes Start write the format that carries a sequence list, which the last two cases damage.
    room.sequences = {0};
    ASSERT_TRUE(Start({room}, false)) << log.text;
    // An untouched copy: each case overwrites bytes, and the offsets below are read from the good
    // data.
    const std::vector<uint8_t> good = bytes;
    // The room record, its layer list and the one layer record, as the writer laid them out.
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, good.data() + at, 4);
        return w;
    };
    const uint32_t roomChunk = uint32_t(std::search(good.begin(), good.end(), "ROOM", "ROOM" + 4) - good.begin()) + 8;
    // Offsets in the data count from its first byte, so each word read leads directly to the next
    // structure: chunk to room record, record to layer list, list to its first layer.
    const uint32_t record = word(roomChunk + 4);
    const uint32_t list = word(record + 88);
    const uint32_t layer = word(list + 4);
    const uint32_t sequences = word(record + 92);
    // Both lists were written with one entry, so a count of 1 shows that the offsets found are the
    // right ones before any case relies on them.
    ASSERT_EQ(word(list), 1u);
    ASSERT_EQ(word(sequences), 1u);
    // Each case replaces a single word. A count of 0x40000000 four-byte offsets takes 2^32 bytes,
    // which wraps to 0 in 32 bits; a width of 0x7FFFFFFF times the height of 2 exceeds a signed
    // 32-bit number; an offset two bytes before the end leaves no room for a four-byte count.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"layer count", list, 0x40000000},
        {"layer record offset", list + 4, uint32_t(good.size())},
        {"parameter count", layer + 44, 0x10000000},
        {"tile map width", layer + 48 + 4, 0x7FFFFFFF},
        {"layer list offset", record + 88, uint32_t(good.size() - 2)},
        {"sequence count", sequences, 0x40000000},
        {"sequence list offset", record + 92, uint32_t(good.size() - 2)},
    };
    for (const Case& c : cases) {
        // The game of the previous load is freed before the bytes it was read from are replaced.
        RunnerFreeGame();
        // Cleared for each case, so the word "damaged" has to come from this load and not from an
        // earlier one.
        log.text.clear();
        bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        LoadGame_SetDescriptor(&descriptor);
        EXPECT_FALSE(LoadGame_FromMemory(bytes.data(), bytes.size())) << c.what;
        EXPECT_NE(log.text.find("damaged"), std::string::npos) << c.what << ": " << log.text;
    }
}

TEST_F(LayerRoomDataTest, InstancesSitOnTheirDataLayerAndCreationFindsItInAnyCase)
{
    RoomLayerDesc inst = Layer("Instances", 7, LAYER_INSTANCES, 0);
    inst.instances = {200001, 200002};
    ASSERT_TRUE(Start({RoomOf({Layer("Background", 8, LAYER_BACKGROUND, 100), inst}, {At(0, 200001), At(0, 200002)})}))
        << log.text;
    CLayer* layer = Layer_FindByName(g_CurrentRoom, "Instances");
    ASSERT_NE(layer, nullptr);
    // Two instances give two elements, not four: entering the room attaches each instance to the
    // element already read for its id.
    EXPECT_EQ(layer->elementCount, 2) << "the data's elements are reused";
    for (int32_t id : {200001, 200002}) {
        EXPECT_EQ(Find(id)->layer, 7);
        EXPECT_TRUE(Find(id)->instanceFlags & INSTANCE_ON_LAYER);
    }
    // Elements from the data keep their order, unlike instances added while running, which go to
    // the head.
    EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->first)->instanceId, 200001) << "data order";

    CInstance* made = Command_CreateInstanceLayerByName(0, 5, 5, "instances", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->layer, 7);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->first)->instance, made) << "newest at the head";
}

TEST_F(LayerRoomDataTest, EnteringAgainGivesTheResourceIdsAndCarriedInstancesKeepTheirLayerName)
{
    RoomLayerDesc inst = Layer("Instances", 1, LAYER_INSTANCES, 0);
    inst.instances = {200001, 200002};
    RoomLayerDesc keep = Layer("Keep", 2, LAYER_ASSETS, 40);
    keep.tiles = {LayerTileDesc{}};
    RoomLayerDesc other = Layer("Other", 3, LAYER_BACKGROUND, 10);
    ASSERT_TRUE(Start({RoomOf({inst, keep}, {At(0, 200001), At(1, 200002)}), RoomOf({other})})) << log.text;
    // Three ids: one for each of the two instances and one for the tile. They are taken before the
    // room is left, to compare with the second visit.
    const std::vector<int32_t> ids = ElementIds(Room_Get(0));
    EXPECT_EQ(ElementIds(g_CurrentRoom).size(), ids.size());

    // The persistent instance moves to the "Keep" layer, then into a room without one.
    CInstance* p = Find(200002);
    // It has to come off its layer first, since adding an instance that is already on a layer does
    // nothing.
    Layer_RemoveInstance(g_CurrentRoom, p);
    Layer_AddInstance(g_CurrentRoom, Layer_FindByName(g_CurrentRoom, "Keep"), p);
    // The second room has no "Keep" layer, so one is made under that name for the persistent
    // instance, at depth 40 like the layer it came from.
    Run_GotoRoom(1);
    CLayer* made = Layer_FindByName(g_CurrentRoom, "Keep");
    ASSERT_NE(made, nullptr) << "made at the instance's depth";
    EXPECT_EQ(made->depth, 40);
    EXPECT_EQ(p->layer, made->id);

    Run_GotoRoom(0);
    std::vector<int32_t> again = ElementIds(g_CurrentRoom);
    std::vector<int32_t> resource = ids;
    // The carried instance's data element goes: it is placed on its layer by name, on an
    // element of its own.
    const int32_t carriedElement = (*g_CurrentRoom->instanceElementMap.Find(p->id))->id;
    EXPECT_EQ(std::count(resource.begin(), resource.end(), carriedElement), 0);
    // With the carried instance's new element taken out, the tile and instance 200001 remain, one
    // fewer than the three resource ids, and both must have ids from that set.
    again.erase(std::find(again.begin(), again.end(), carriedElement));
    EXPECT_EQ(again.size() + 1, resource.size());
    // std::includes needs both ranges sorted, and the order of the lists does not matter here.
    std::sort(again.begin(), again.end());
    std::sort(resource.begin(), resource.end());
    EXPECT_TRUE(std::includes(resource.begin(), resource.end(), again.begin(), again.end()));
    EXPECT_EQ(p->layer, Layer_FindByName(g_CurrentRoom, "Keep")->id);
    // The tile and the carried instance; the "Instances" layer is left with 200001 alone.
    EXPECT_EQ(Layer_FindByName(g_CurrentRoom, "Keep")->elementCount, 2);
    EXPECT_EQ(Layer_FindByName(g_CurrentRoom, "Instances")->elementCount, 1);
}

TEST_F(LayerRoomDataTest, DestroyingALayerDestroysItsInstancesAndRoomEndTakesEveryoneOff)
{
    RoomLayerDesc inst = Layer("Instances", 1, LAYER_INSTANCES, 0);
    inst.instances = {200001};
    // Instance 200002 is in the room but in no layer's list, so it lands on a managed layer and is
    // untouched when layer 1 is destroyed.
    ASSERT_TRUE(Start({RoomOf({inst}, {At(0, 200001), At(0, 200002)})})) << log.text;
    CInstance* onData = Find(200001);
    CInstance* managed = Find(200002);
    // Drops what was logged so far, so the comparison sees only the events set off by destroying
    // the layer.
    g_seen.clear();
    Layer_Destroy(g_CurrentRoom, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"6@200001", "7@200001"})) << "Destroy, then CleanUp";
    EXPECT_EQ(Layer_FindById(g_CurrentRoom, 1), nullptr);
    EXPECT_FALSE(onData->instanceFlags & INSTANCE_ON_LAYER);

    ASSERT_TRUE(managed->instanceFlags & INSTANCE_ON_LAYER);
    // Ending the layers detaches the instance without destroying it, which is why the same pointer
    // can be checked again after the restart.
    Room_EndLayers(g_CurrentRoom);
    EXPECT_FALSE(managed->instanceFlags & INSTANCE_ON_LAYER);
    EXPECT_EQ(managed->layer, -1);
    Room_StartLayers(g_CurrentRoom);
    EXPECT_TRUE(managed->instanceFlags & INSTANCE_ON_LAYER) << "started again, on a layer again";
}

TEST_F(LayerRoomDataTest, DrawEventsRunFromTheDeepestLayer)
{
    ASSERT_TRUE(Start({RoomOf({Layer("Front", 1, LAYER_INSTANCES, -10), Layer("Back", 2, LAYER_INSTANCES, 10)},
                              {At(0, 200001)})}))
        << log.text;
    CInstance* back = Find(200001);
    CInstance* front = Command_CreateInstanceLayerByName(0, 0, 0, "front", nullptr);
    CInstance* middle = Room_AddInstanceAt(g_CurrentRoom, 0, 0, 0, 0);
    // Moves the instance from the layer it got on entry to "Back", at depth 10; it must be taken
    // off first or the add is ignored.
    Layer_RemoveInstance(g_CurrentRoom, back);
    Layer_AddInstance(g_CurrentRoom, Layer_FindByName(g_CurrentRoom, "Back"), back);
    g_seen.clear();
    Room_DrawEventPass(Graphics_GetVisibleRegion(), EVENT_DRAW, 0);
    auto at = [](CInstance* i) { return "5@" + std::to_string(i->id); };
    // The instances were made in the order back, front, middle, but draw by depth, 10, then 0,
    // then -10, so creation order cannot produce this result.
    EXPECT_EQ(Log(), (std::vector<std::string>{at(back), at(middle), at(front)}));
}

}  // namespace
