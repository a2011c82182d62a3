// Instances on layers: the depth-managed layers instances land on, adding and removing, depth
// changes, and the place of deactivated instances in a layer's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Run/Run_Events.h"
#include "runner/Code/RefArray.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Room/RoomTestUtil.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Each test calls Start first, because Add and LayerOf work on the room it sets up. Add makes an
// instance at a depth, LayerOf follows the instance's layer id back to the room's layer, and
// Instances reads that layer's list in order.
class LayerInstanceTest : public LayerRoomGame {
protected:
    CInstance* Add(float depth) { return Room_AddInstanceAt(room, 0, 0, depth, 0); }

    // Looks the layer up afresh by id, so an id that names no layer of the room gives null instead
    // of a stale pointer.
    CLayer* LayerOf(const CInstance* i) const { return Layer_FindById(room, i->layer); }

    // Walks from head to tail, and the order of the result is what the tests compare. The cast is
    // valid only after the kind check, since a layer's list can mix element kinds.
    static std::vector<CInstance*> Instances(const CLayer* layer)
    {
        std::vector<CInstance*> out;
        for (LayerElement* e = layer->first; e; e = e->next)
            if (e->kind == LAYER_ELEMENT_INSTANCE) out.push_back(static_cast<LayerInstanceElement*>(e)->instance);
        return out;
    }

    // Sets the depth and applies it as the frame step does.
    void ChangeDepth(CInstance* i, float depth)
    {
        // The new depth has to be in place before UpdateActiveLists works through the queue,
        // because the layer is settled from it.
        i->depth = depth;
        g_PendingDepthChanges.Append(i);
        UpdateActiveLists();
    }

};

TEST_F(LayerInstanceTest, InstancesLandOnADepthManagedLayerOfTheirDepth)
{
    Start();
    CLayer* named = Layer_Create(room, 100, "named");
    // The named layer also has depth 100, yet the instance gets a managed layer of its own beside
    // it.
    CInstance* a = Add(100);
    CLayer* managed = LayerOf(a);
    ASSERT_NE(managed, nullptr);
    EXPECT_TRUE(managed->managed);
    EXPECT_EQ(named->next, managed) << "after the named layer of the same depth";

    CInstance* b = Add(50);
    CInstance* c = Add(50);
    EXPECT_EQ(LayerOf(b), LayerOf(c)) << "one managed layer per depth";
    EXPECT_EQ(Instances(LayerOf(b)), (std::vector<CInstance*>{c, b})) << "newer at the head";
    EXPECT_EQ(Room_GetInstanceLayerId(room, b->id), LayerOf(b)->id);
    EXPECT_EQ(Room_GetInstanceLayerId(room, 12345), -1);
    EXPECT_EQ(Room_GetInstanceLayerId(nullptr, b->id), -1);
}

TEST_F(LayerInstanceTest, AddingTwiceChangesNothing)
{
    Start();
    CInstance* a = Add(5);
    CLayer* home = LayerOf(a);
    CLayer* other = Layer_Create(room, 9, "other");
    // The first guard: a is still on its layer, so the call returns with both layers as they were.
    Layer_AddInstance(room, other, a);
    EXPECT_EQ(LayerOf(a), home) << "already on a layer";
    EXPECT_EQ(other->elementCount, 0);

    // Off its layer, but the room has an element holding it under its id.
    LayerInstanceElement* e = Layer_NewInstanceElement();
    // Sets up the second guard. The element holds id 777 on another layer, and b, taken off its
    // layer, is then given that id, so only the room's record of the id can refuse it.
    e->instanceId = 777;
    e->instance = a;
    e->id = Layer_NextElementId();
    Layer_LinkElement(room, other, e, false);
    CInstance* b = Add(5);
    const int32_t bId = b->id;
    // a still sits on the same managed layer, so removing b does not empty it and home stays valid
    // for the call below.
    Layer_RemoveInstance(room, b);
    b->id = 777;
    log.text.clear();
    Layer_AddInstance(room, home, b);
    EXPECT_EQ(log.text, "Attempting to add instance 777 multiple times to a layer\n");
    EXPECT_FALSE(b->instanceFlags & INSTANCE_ON_LAYER);
    EXPECT_EQ(other->elementCount, 1);
    // Puts back b's id and clears the extra pointer to a, so the room is torn down without two
    // elements holding one instance.
    b->id = bId;
    e->instance = nullptr;
}

TEST_F(LayerInstanceTest, TheLastInstanceLeavingAManagedLayerDestroysIt)
{
    Start();
    CInstance* a = Add(5);
    CInstance* b = Add(5);
    // Keeps the id rather than the pointer, since the layer is destroyed when b leaves.
    const int32_t managed = a->layer;
    Layer_RemoveInstance(room, a);
    EXPECT_NE(Layer_FindById(room, managed), nullptr);
    EXPECT_EQ(a->layer, -1);
    Layer_RemoveInstance(room, b);
    EXPECT_EQ(Layer_FindById(room, managed), nullptr);

    CLayer* named = Layer_Create(room, 5, "named");
    Layer_AddInstance(room, named, a);
    Layer_RemoveInstance(room, a);
    EXPECT_EQ(Layer_FindByName(room, "named"), named) << "a named layer stays";
}

TEST_F(LayerInstanceTest, DepthChanges)
{
    Start();
    // Every case starts with a lone instance at 10. Going to 25.5 is a distance of 15.5, so its
    // layer moves along, with the fraction dropped to 25; going to 30 is a distance of 20 and
    // needs a new layer.
    struct Case {
        float to;
        bool sameLayer;
        int32_t layerDepth;
        bool oldLayerGone;
    } cases[] = {
        {25.5f, true, 25, false},   // alone and near: the layer moves
        {30.0f, false, 30, true},   // far: a layer of the new depth, the old one destroyed
        {10.9f, true, 10, false},   // the same whole depth: nothing
    };
    for (const Case& c : cases) {
        CInstance* i = Add(10);
        CLayer* before = LayerOf(i);
        const int32_t beforeId = before->id;
        ChangeDepth(i, c.to);
        EXPECT_EQ(i->layer == beforeId, c.sameLayer) << c.to;
        ASSERT_NE(LayerOf(i), nullptr);
        EXPECT_EQ(LayerOf(i)->depth, c.layerDepth) << c.to;
        EXPECT_EQ(Layer_FindById(room, beforeId) == nullptr, c.oldLayerGone) << c.to;
        EXPECT_FLOAT_EQ(i->depth, c.to) << "the instance keeps its own depth";
        // Emptying the managed layer destroys it, so the next case does not meet a leftover layer.
        Layer_RemoveInstance(room, i);
    }

    // Not alone: the instance moves to a layer of its new depth, the old layer stays.
    CInstance* a = Add(10);
    CInstance* b = Add(10);
    // A distance of 5 would let a lone instance take its layer along; here b shares the layer, so
    // a has to leave it.
    ChangeDepth(a, 15);
    EXPECT_EQ(LayerOf(a)->depth, 15);
    EXPECT_EQ(LayerOf(b)->depth, 10);
}

TEST_F(LayerInstanceTest, DeactivatedInstancesGatherAtTheTail)
{
    Start();
    CInstance* a = Add(3);
    CInstance* b = Add(3);
    CInstance* c = Add(3);
    CLayer* layer = LayerOf(a);
    ASSERT_EQ(Instances(layer), (std::vector<CInstance*>{c, b, a}));
    // The flag is set before the update, which reads it to choose the tail or the head.
    c->instanceFlags |= INSTANCE_DEACTIVATED;
    g_PendingActivations.Append(c);
    UpdateActiveLists();
    EXPECT_EQ(Instances(layer), (std::vector<CInstance*>{b, a, c})) << "deactivated to the tail";
    c->instanceFlags &= ~INSTANCE_DEACTIVATED;
    g_PendingActivations.Append(c);
    UpdateActiveLists();
    EXPECT_EQ(Instances(layer), (std::vector<CInstance*>{c, b, a})) << "activated to the head";

    // Walking from the tail, the deactivated elements met later end up later.
    a->instanceFlags |= INSTANCE_DEACTIVATED;
    c->instanceFlags |= INSTANCE_DEACTIVATED;
    // Called directly, without the queue. From c, b, a the walk meets a first and puts it at the
    // end, passes b, then puts c behind a, giving b, a, c.
    Layer_MoveDeactivatedToEnd(layer);
    EXPECT_EQ(Instances(layer), (std::vector<CInstance*>{b, a, c}));
    a->instanceFlags &= ~INSTANCE_DEACTIVATED;
    c->instanceFlags &= ~INSTANCE_DEACTIVATED;
}

// The instance's layer variable names only layers the game made; setting it moves the instance.
TEST_F(LayerInstanceTest, TheLayerVariable)
{
    Start();
    Variable_InitBuiltins();
    const int32_t index = Variable_FindBuiltin("layer");
    ASSERT_GE(index, 0);
    auto get = [&](CInstance* i) {
        RValue out = RValue_Undefined();
        EXPECT_TRUE(Variable_GetBuiltin(i, index, ARRAY_NO_INDEX, &out));
        return RValue_ToInt32(&out);
    };
    CInstance* a = Add(5);
    const int32_t managed = a->layer;
    // The instance does have a valid layer id here; the variable hides it because the layer is
    // managed.
    EXPECT_EQ(get(a), -1) << "on a depth-managed layer";
    CLayer* named = Layer_Create(room, 8, "named");
    RValue id = RValue_Real(named->id);
    EXPECT_TRUE(Variable_SetBuiltin(a, index, ARRAY_NO_INDEX, &id));
    EXPECT_EQ(get(a), named->id);
    EXPECT_EQ(LayerOf(a), named);
    EXPECT_EQ(Layer_FindById(room, managed), nullptr) << "left empty, the managed layer goes";
    Variable_FreeBuiltins();
}

}  // namespace
