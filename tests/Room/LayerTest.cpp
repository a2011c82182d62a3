// Room layers on their own: depth order of made and moved layers, merging of depth-managed
// layers, element and layer ids, element placement, the collector's view of layer values,
// tilemap resizing and the global tile mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GC.h"
#include "tests/Code/GCTestUtil.h"
#include "tests/Code/ValueTestUtil.h"
#include "runner/Room/Layer_GCProxy.h"
#include "runner/Room/Layer_RoomData.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

class LayerTest : public LayerRoomGame {
protected:
    // Each layer as "<name>@<depth>" in list order; the list read backwards agrees.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> out;
        for (CLayer* l = room->layers; l; l = l->next)
            out.push_back(std::string(l->name ? l->name : "~") + "@" + std::to_string(l->depth));
        // Each name is inserted at the front, so the walk from the tail ends up in the same order
        // as the forward one.
        std::vector<std::string> back;
        for (CLayer* l = room->lastLayer; l; l = l->prev)
            back.insert(back.begin(), std::string(l->name ? l->name : "~") + "@" + std::to_string(l->depth));
        // These checks run on every call, so a test that asks for the order also proves the prev
        // links and the layer count.
        EXPECT_EQ(out, back);
        EXPECT_EQ(int32_t(out.size()), room->layerCount);
        return out;
    }

    // Lists the ids front to back, so an index into the result is a position on the layer.
    static std::vector<int32_t> ElementIds(const CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (LayerElement* e = layer->first; e; e = e->next) ids.push_back(e->id);
        return ids;
    }

};

TEST_F(LayerTest, MadeAndMovedLayersKeepTheirPlaceAmongEqualDepths)
{
    Start();
    Layer_Create(room, 10, "a");
    Layer_Create(room, 5, "b");
    Layer_Create(room, 10, "c");
    Layer_Create(room, 20, "d");
    EXPECT_EQ(Order(), (std::vector<std::string>{"b@5", "a@10", "c@10", "d@20"})) << "made: after equal depths";

    // The rows share one room, and each starts from the order the row before left. Lowering d from
    // 20 to 10 puts it ahead of a and c, while raising b from 5 to 10 puts it behind them: a layer
    // stops at the near edge of the equal depths it comes to.
    struct Case {
        const char* layer;
        int32_t depth;
        std::vector<std::string> order;
    } cases[] = {
        {"d", 10, {"b@5", "d@10", "a@10", "c@10"}},  // smaller depth: before those there
        {"b", 10, {"d@10", "a@10", "c@10", "b@10"}},  // greater depth: after those there
        {"a", 10, {"d@10", "a@10", "c@10", "b@10"}},  // same depth: nothing moves
        {"c", 30, {"d@10", "a@10", "b@10", "c@30"}},  // past the end
        {"c", -1, {"c@-1", "d@10", "a@10", "b@10"}},  // to the head
    };
    for (const Case& c : cases) {
        Layer_SetDepth(room, Layer_FindByName(room, c.layer), c.depth, true);
        EXPECT_EQ(Order(), c.order) << c.layer << " to " << c.depth;
    }
}

TEST_F(LayerTest, MergingMovesEveryElementAndKeepsDeactivatedAtTheTail)
{
    Start();
    // Both layers are managed, which is what lets one take over the other's elements when their
    // depths meet.
    CLayer* moving = Layer_CreateManaged(room, 10);
    CLayer* receiving = Layer_CreateManaged(room, 20);
    CInstance* a = Room_AddInstanceAt(room, 0, 0, 20, 0);
    CInstance* b = Room_AddInstanceAt(room, 0, 0, 20, 0);
    CInstance* c = Room_AddInstanceAt(room, 0, 0, 10, 0);
    // The fourth argument above is the depth, and each instance must have landed on the managed
    // layer of that depth, or the merge below would test nothing.
    ASSERT_EQ(a->layer, receiving->id);
    ASSERT_EQ(c->layer, moving->id);
    // b deactivated: its element sits at the tail of the receiving layer.
    b->instanceFlags |= INSTANCE_DEACTIVATED;
    // Setting the flag moves nothing by itself; this call puts the element where the flag says it
    // belongs.
    Layer_ReorderInstanceElement(room, b);
    // Both ids are copied before the merge, because the emptied layer is removed and its pointer
    // must not be read afterwards.
    const int32_t movingId = moving->id;
    const int32_t cElement = room->instanceElementMap.Find(c->id)[0]->id;

    // Moving the layer from 10 to 20 brings it to the depth of the receiving one, which triggers
    // the merge.
    Layer_SetDepth(room, moving, 20, true);
    EXPECT_EQ(Layer_FindById(room, movingId), nullptr) << "the emptied layer goes";
    EXPECT_EQ(room->layerCount, 1);
    EXPECT_EQ(c->layer, receiving->id);
    EXPECT_EQ(receiving->elementCount, 3);
    ASSERT_NE(receiving->last, nullptr);
    // c arrived after b was put at the tail, so a plain append would have left c last.
    EXPECT_EQ(static_cast<LayerInstanceElement*>(receiving->last)->instance, b) << "deactivated last";
    CLayer* holder = nullptr;
    // The element keeps its id through the merge; only the layer reported as its holder changes.
    EXPECT_NE(Layer_FindElement(room, cElement, &holder), nullptr);
    EXPECT_EQ(holder, receiving);
    b->instanceFlags &= ~INSTANCE_DEACTIVATED;

    // A named layer at the depth never receives: the managed one goes after it.
    CLayer* named = Layer_Create(room, 40, "named");
    // The managed layer comes from depth 20, the smaller side, so it lands behind the named layer
    // and keeps its three elements.
    Layer_SetDepth(room, receiving, 40, true);
    EXPECT_EQ(named->next, receiving);
    EXPECT_EQ(receiving->elementCount, 3);
}

TEST_F(LayerTest, ElementAndLayerIds)
{
    Start();
    EXPECT_EQ(Layer_NextElementId(), 0) << "a fresh game's first element has id 0";
    // Layer ids continue from this number, and named, nameless and managed layers draw on the same
    // count: 1001, then 1002.
    Layer_SetRoomDataMaxId(1000);
    CLayer* l = Layer_Create(room, 0, nullptr);
    EXPECT_EQ(l->id, 1001) << "after the largest room-data id";
    EXPECT_EQ(Layer_CreateManaged(room, 0)->id, 1002);
    // The first call took 0. Making two layers in between used up no element id.
    EXPECT_EQ(Layer_NextElementId(), 1) << "one counter for every element";
}

TEST_F(LayerTest, ElementPlacementAndFinding)
{
    Start();
    CLayer* layer = Layer_Create(room, 7, "things");
    CInstance* live = Room_AddInstanceAt(room, 0, 0, 7, 0);
    // Adding the instance to the room already gave it a place on a layer, so it is taken off that
    // one before it goes on the named layer.
    Layer_RemoveInstance(room, live);
    Layer_AddInstance(room, layer, live);
    const int32_t sprite = Layer_AddElement(room, layer, Layer_NewSpriteElement(), true);
    // The tile is added after the sprite but ends up before it, giving the order instance, tile,
    // sprite.
    const int32_t tile = Layer_AddElement(room, layer, Layer_NewTileElement(), false);
    // Other elements go after the leading live instance elements, newest first among them.
    ASSERT_EQ(layer->elementCount, 3);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(layer->first)->instance, live);
    EXPECT_EQ(ElementIds(layer)[1], tile);
    EXPECT_EQ(ElementIds(layer)[2], sprite);

    CLayer* found = nullptr;
    EXPECT_EQ(Layer_FindElement(room, sprite, &found)->kind, LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(found, layer);
    EXPECT_EQ(room->lastElement->id, sprite) << "the lookup is remembered";
    // The room still remembers this element from the lookup above. Destroying it has to clear that
    // pointer too, or the next lookup could reach an element that is gone.
    Layer_DestroyElement(room, sprite, true, false);
    EXPECT_EQ(room->lastElement, nullptr) << "the remembered element left the map";
    EXPECT_EQ(Layer_FindElement(room, sprite, nullptr), nullptr);
    EXPECT_EQ(layer->elementCount, 2);

    // Depth 7 has the named layer, which accepts the element. Depth 8 has no layer, so the plain
    // form refuses, while managedOnly makes a managed layer there and succeeds.
    struct Case {
        int32_t depth;
        bool managedOnly;
        bool added;
    } cases[] = {{7, false, true}, {8, false, false}, {8, true, true}};
    for (const Case& c : cases) {
        LayerTileElement* e = Layer_NewTileElement();
        const int32_t id = Layer_AddElementAtDepth(room, c.depth, e, false, c.managedOnly);
        EXPECT_EQ(id != -1, c.added) << c.depth << " " << c.managedOnly;
        // A refused element still belongs to the caller and has to be freed here; an added one
        // belongs to its layer.
        if (id == -1) Layer_FreeElement(e);
    }
    EXPECT_TRUE(Layer_FindManagedAtDepth(room, 8)) << "managedOnly makes a managed layer";
    LayerTileElement* unplaced = Layer_NewTileElement();
    EXPECT_EQ(Layer_AddElement(room, nullptr, unplaced, false), -1);
    Layer_FreeElement(unplaced);
}

TEST_F(LayerTest, TilemapResizeKeepsTheOverlap)
{
    Start();
    // This element is never put on a layer, so the test frees it itself at the end.
    LayerTilemapElement* map = Layer_NewTilemapElement();
    const uint32_t cells[] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    map->width = 3;
    map->height = 2;
    Tilemap_CopyCells(map, cells, 6);
    // Cells are stored row by row: 1 2 3, then 4 5 6. A width of 0 is raised to 1, which keeps the
    // first column, 1 and 4, and fills the three new rows with 0. At 2 x 3 the third column is cut
    // and one row of zeros is added.
    struct Case {
        int32_t w, h, wantW, wantH;
        std::vector<uint32_t> want;
    } cases[] = {
        {3, 2, 3, 2, {1, 2, 3, 4, 5, 6}},
        {0, 5, 1, 5, {1, 4, 0, 0, 0}},
        {2, 3, 2, 3, {1, 2, 4, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        Tilemap_Resize(map, c.w, c.h);
        ASSERT_EQ(map->width, c.wantW);
        ASSERT_EQ(map->height, c.wantH);
        EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + c.want.size()), c.want) << c.w << "x" << c.h;
        // The row of width 3 asked for the size the map already had, so there is nothing to
        // restore.
        if (c.w == 3) continue;
        // Back to the starting map for the next row.
        map->width = 3;
        map->height = 2;
        // The resized cells are freed before the copy gives the map a new block, since the copy
        // doesn't release the old one.
        MEM_FREE(map->cells);
        Tilemap_CopyCells(map, cells, 6);
    }
    // One row past the cap: refused, the map as it was.
    EXPECT_FALSE(Tilemap_Resize(map, 1 << 14, (1 << 14) + 1));
    // 2147483647 * 2 is 4294967294, which as a signed 32-bit number would be -2 and slip under an
    // upper limit. The size has to be worked out in a wider type.
    EXPECT_FALSE(Tilemap_Resize(map, INT32_MAX, 2)) << "a product past 32 bits";
    ASSERT_EQ(map->width, 3);
    ASSERT_EQ(map->height, 2);
    EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6), std::vector<uint32_t>(cells, cells + 6));
    Layer_FreeElement(map);
}

TEST_F(LayerTest, InitPoolsResetsTheGlobalMaskAndTheScriptInstance)
{
    Start();
    Tilemap_GlobalMask = 0x1234;
    // The instance must exist before the reset, or finding none afterwards would prove nothing.
    ASSERT_NE(Layer_GetScriptInstance(), nullptr);
    Layer_InitPools();
    EXPECT_EQ(Tilemap_GlobalMask, 0x7FFFFFFFu);
    EXPECT_EQ(Layer_FindScriptInstance(), nullptr);
}

TEST_F(LayerTest, NamesMatchIgnoringAsciiCase)
{
    Start();
    CLayer* upper = Layer_Create(room, 0, "Instances");
    // Depth -5 puts this layer ahead of the named one in the list, so the name search has to get
    // past it.
    Layer_CreateManaged(room, -5);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"Instances", true}, {"instances", true}, {"INSTANCES", true}, {"Instance", false}, {"", false}};
    // A row marked false only requires that the answer isn't the named layer.
    for (const Case& c : cases) EXPECT_EQ(Layer_FindByName(room, c.name) == upper, c.found) << c.name;
    EXPECT_EQ(Layer_FindByName(room, nullptr), nullptr);
    EXPECT_EQ(Layer_FindByName(nullptr, "Instances"), nullptr);
}

class LayerCollectTest : public GCFixture {};

// Begin script, end script and effect each keep an object alive through the layer's proxy,
// until the layer goes.
TEST_F(LayerCollectTest, ObjectsInLayerValuesLiveAsLongAsTheLayer)
{
    using Setter = void (*)(CLayer*, const RValue*);
    const Setter setters[] = {Layer_SetBeginScript, Layer_SetEndScript, Layer_SetEffect};
    for (Setter set : setters) {
        // The layer is made without a room and freed by hand, so the proxy is the only thing tying
        // the object to it.
        CLayer* layer = Layer_Create(nullptr, 0, "fx");
        const RValue number = RValue_Real(3);
        set(layer, &number);
        EXPECT_EQ(layer->proxy, nullptr) << "a number needs no proxy";
        // A method: the script setters take nothing else that is an object.
        QBObjectBase* object = NativeMethod(nullptr);
        // The watch doesn't keep the object alive, and neither do the local variables: the object
        // is expected to go at the end while both are still in scope.
        CWeakRef* held = Watch(object);
        RValue value = RValue_Object(object);
        set(layer, &value);
        ASSERT_NE(layer->proxy, nullptr);
        GC_CollectAll();
        EXPECT_FALSE(Freed(held));
        // Freeing the layer has to detach its proxy. A proxy still holding the value would keep
        // the object through the next collection.
        Layer_Free(layer);
        GC_CollectAll();
        EXPECT_TRUE(Freed(held)) << "the detached proxy no longer holds it";
    }
}

TEST_F(LayerCollectTest, TheLayerScriptInstanceIsARootWhileARoomIsCurrent)
{
    Room_InitGlobals();
    CRoom* room = Room_Create();
    // The room is made current by hand, because the script instance is expected to survive a
    // collection only on that condition.
    g_CurrentRoom = room;
    // Instances share a prototype from the table they were first made in: this test's own.
    Instance_ForgetPrototype();
    CWeakRef* held = Watch(Layer_GetScriptInstance());
    GC_CollectAll();
    EXPECT_FALSE(Freed(held));
    Layer_FreeScriptInstance();
    GC_CollectAll();
    EXPECT_TRUE(Freed(held)) << "forgotten, it is the collector's";
    // The global is cleared before the room is destroyed, so that it never points at a freed room.
    g_CurrentRoom = nullptr;
    Room_Destroy(room, false);
    // Forgotten again, so that no later test picks up a prototype from this test's table.
    Instance_ForgetPrototype();
}

TEST(LayerScripts, ANumberAtLeastZeroOrAMethodIsAScript)
{
    CLayer* layer = Layer_Create(nullptr, 0, nullptr);
    // The sign decides for every numeric kind: 0 is already a script, and true counts as 1.
    struct Case {
        RValue value;
        bool script;
    } cases[] = {
        {RValue_Real(-1), false}, {RValue_Real(0), true}, {RValue_Int32(4), true},
        {RValue_Int64(-2), false}, {RValue_Bool(true), true},
    };
    for (const Case& c : cases) {
        Layer_SetBeginScript(layer, &c.value);
        Layer_SetEndScript(layer, &c.value);
        EXPECT_EQ(Layer_HasBeginScript(layer), c.script) << RValue_KindName(&c.value);
        EXPECT_EQ(Layer_HasEndScript(layer), c.script);
    }
    // Other kinds are no script reference and change nothing.
    const RValue none = RValue_Undefined();
    // The last row left both scripts set from true, so the check after these two calls can show
    // that a refused value doesn't clear the old one.
    EXPECT_EQ(ErrorOf([&] { Layer_SetBeginScript(layer, &none); }), "layer_script_begin :: invalid script reference");
    EXPECT_EQ(ErrorOf([&] { Layer_SetEndScript(layer, &none); }), "layer_script_end :: invalid script reference");
    EXPECT_TRUE(Layer_HasBeginScript(layer));
    Layer_Free(layer);
}

}  // namespace
