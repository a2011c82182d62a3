// Particle systems on room layers: where they are made, queued depth changes and destructions,
// moves between layers, and how they follow the game from room to room.
#include <string>

#include "runner/Function/Function_Particle.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Particle/Particle.h"
#include "tests/Room/RoomTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

using namespace datawriter;
using namespace roomtest;

namespace {

// Runs particle systems against a loaded two-room game and checks which room layer each one ends
// up on. SetUp empties the particle tables, loads the game and enters room 0; the tests then
// create or move systems and read the result back through two helpers that search the current
// room. Moves by SetLayer and Clear show at once, while the layer change of SetDepth and the
// destruction of QueueDestroy wait for UpdateActiveLists, so tests of those call it before they
// check layers.
class ParticleLayerTest : public RoomGame {
protected:
    // Room 0: "Effects" (id 10, depth 100) and "Inst" (id 11, depth 0); room 1: "effects" (id 20,
    // depth 200). Room 0 is entered.
    void SetUp() override
    {
        RoomGame::SetUp();
        Particle_ResetAll();
        GameDesc g;
        g.header.major = 2;
        g.header.lastInstanceId = 100000;
        g.header.roomOrder = {0, 1};
        g.objects = {Obj("a", {}, 0)};
        RoomDesc first, second;
        first.name = "rm0", second.name = "rm1";
        first.format = second.format = 2;
        first.layers = {Layer("Effects", 10, LAYER_INSTANCES, 100), Layer("Inst", 11, LAYER_INSTANCES, 0)};
        second.layers = {Layer("effects", 20, LAYER_INSTANCES, 200)};
        g.rooms = {first, second};
        ASSERT_TRUE(Load(g)) << log.text;
        Run_GameStart();
        ASSERT_NE(g_CurrentRoom, nullptr);
    }
    void TearDown() override
    {
        Particle_ResetAll();
        RoomGame::TearDown();
    }

    // Looks the layer up afresh in the current room, so after a move or a room change it answers
    // for the new place.
    static CLayer* LayerOf(int32_t system)
    {
        return Layer_FindById(g_CurrentRoom, ParticleSystem_GetLayer(system));
    }
    // The element the system names is a particle element that names the system back.
    static bool ElementNamesSystem(int32_t system)
    {
        // The system must exist. Its element id is read anew on each call because a move can give
        // it a new element.
        LayerElement* e = Layer_FindElement(g_CurrentRoom, ParticleSystem_Get(system)->elementId, nullptr);
        return e && e->kind == LAYER_ELEMENT_PARTICLE && static_cast<LayerParticleElement*>(e)->systemId == system;
    }
};

TEST_F(ParticleLayerTest, SystemsAreMadeOnTheirLayerOrAManagedOneAtDepthZero)
{
    const int32_t plain = ParticleSystem_Create(-1, true);
    ASSERT_NE(LayerOf(plain), nullptr);
    EXPECT_TRUE(LayerOf(plain)->managed);
    EXPECT_EQ(LayerOf(plain)->depth, 0);
    EXPECT_TRUE(ElementNamesSystem(plain));

    const int32_t onLayer = ParticleSystem_Create(10, false);
    EXPECT_EQ(ParticleSystem_GetLayer(onLayer), 10);
    EXPECT_EQ(ParticleSystem_Get(onLayer)->depth, 100);
    EXPECT_TRUE(ElementNamesSystem(onLayer));

    EXPECT_EQ(ParticleSystem_Create(999, true), -1);
    EXPECT_EQ(ParticleSystem_Count(), 2) << "nothing made for a missing layer";
}

TEST_F(ParticleLayerTest, DepthChangesWaitForThePhaseEndAndAreQueuedOnce)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t element = ParticleSystem_Get(s)->elementId;
    ParticleSystem_SetDepth(s, 30);
    // The system keeps the fraction, 40.7, but its layer's depth is a whole number cut down to 40;
    // rounding would give 41.
    ParticleSystem_SetDepth(s, 40.7f);
    EXPECT_EQ(LayerOf(s)->depth, 0) << "not before the phase ends";
    EXPECT_FLOAT_EQ(ParticleSystem_Get(s)->depth, 40.7f);
    UpdateActiveLists();
    EXPECT_EQ(LayerOf(s)->depth, 40);
    EXPECT_TRUE(LayerOf(s)->managed);
    // Element ids run on by one here, so a move for each of the two SetDepth calls would have
    // ended at element + 2.
    EXPECT_EQ(ParticleSystem_Get(s)->elementId, element + 1) << "one new element: queued once";
    EXPECT_EQ(Layer_FindManagedAtDepth(g_CurrentRoom, 0), nullptr) << "the emptied managed layer went";
}

TEST_F(ParticleLayerTest, DestructionWaitsForThePhaseEndAfterTheQueuedDepths)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(s, 30);
    ParticleSystem_QueueDestroy(s);
    ParticleSystem_QueueDestroy(s);
    EXPECT_TRUE(ParticleSystem_Exists(s)) << "still there for scripts until the phase ends";
    UpdateActiveLists();
    EXPECT_FALSE(ParticleSystem_Exists(s));
    // The queued move to depth 30 runs first and the destruction after it, so neither the old
    // layer at 0 nor the one at 30 may remain.
    EXPECT_EQ(Layer_FindManagedAtDepth(g_CurrentRoom, 30), nullptr);
    EXPECT_EQ(Layer_FindManagedAtDepth(g_CurrentRoom, 0), nullptr);
    const int32_t next = ParticleSystem_Create(-1, true);
    EXPECT_EQ(next, s);
    // The new system has the id of the destroyed one, so a second queue entry left from the double
    // QueueDestroy would hit it in this pass.
    UpdateActiveLists();
    EXPECT_TRUE(ParticleSystem_Exists(next)) << "destroyed once, not again in its slot";
}

TEST_F(ParticleLayerTest, MovingToALayerTakesItsDepthAndAMissingLayerLeavesALiveElement)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_SetLayer(s, 10);
    EXPECT_EQ(ParticleSystem_GetLayer(s), 10);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 100);
    // Layer 10 also has depth 100 but belongs to the room, so the system must land on a managed
    // layer instead of going back there.
    ParticleSystem_SetLayer(s, 999);
    ASSERT_NE(LayerOf(s), nullptr);
    EXPECT_TRUE(ElementNamesSystem(s));
    EXPECT_TRUE(LayerOf(s)->managed);
    EXPECT_EQ(LayerOf(s)->depth, 100) << "at the system's depth";

    ParticleSystem_Clear(s, true);
    EXPECT_EQ(LayerOf(s)->depth, 0) << "clearing brings it to depth 0";
    EXPECT_TRUE(ElementNamesSystem(s));
}

TEST_F(ParticleLayerTest, PersistentSystemsFollowTheGameToTheirLayerName)
{
    const int32_t roomOnly = ParticleSystem_Create(10, false);
    const int32_t named = ParticleSystem_Create(10, true);
    const int32_t missingName = ParticleSystem_Create(11, true);
    const int32_t managed = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(managed, 40);
    // Carries out the queued depth first, so that the managed system is already on its layer at 40
    // when the room changes.
    UpdateActiveLists();
    Run_GotoRoom(1);
    ASSERT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_FALSE(ParticleSystem_Exists(roomOnly)) << "made without persistence: ends with its room";
    EXPECT_EQ(ParticleSystem_GetLayer(named), 20) << "the layer of the same name, any case";
    // Room 1 has no layer called "Inst", so one is made there; it counts as an ordinary layer, not
    // a managed one.
    CLayer* made = LayerOf(missingName);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "Inst") << "made under the old name";
    EXPECT_FALSE(made->managed);
    ASSERT_NE(LayerOf(managed), nullptr);
    EXPECT_TRUE(LayerOf(managed)->managed);
    EXPECT_EQ(LayerOf(managed)->depth, 40);
    for (int32_t s : {named, missingName, managed}) EXPECT_TRUE(ElementNamesSystem(s)) << s;
}

TEST_F(ParticleLayerTest, LayerBuiltinsTakeNamesOrIdsAndMovingAnswersMinusOne)
{
    Function_Clear();
    InitParticleFunctions();
    const auto call = [](const char* name, RValue a, RValue b) {
        RValue args[2] = {a, b};
        RValue result = RValue_Undefined();
        CallBuiltinByName(name, &result, nullptr, nullptr, 2, args);
        for (RValue& v : args) RValue_Free(&v);
        return result.val;
    };
    const auto text = [](const char* t) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, t);
        return v;
    };
    // The name matches layer "Inst" in another case, and the 0 for persistence becomes
    // destroyAtRoomEnd.
    const double s = call("part_system_create_layer", text("INST"), RValue_Real(0));
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(s)), 11);
    EXPECT_TRUE(ParticleSystem_Get(int32_t(s))->destroyAtRoomEnd);
    EXPECT_EQ(call("part_system_create_layer", text("nope"), RValue_Real(1)), -1);
    // The answer is -1 whether or not the move worked, so only the system's layer can tell the two
    // apart.
    EXPECT_EQ(call("part_system_layer", RValue_Real(s), RValue_Real(10)), -1) << "even when it moved";
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(s)), 10);
    // Unlike ParticleSystem_SetLayer with the unknown id 999, which moves the system to a managed
    // layer, the built-in leaves it on layer 10.
    EXPECT_EQ(call("part_system_layer", RValue_Real(s), text("missing")), -1);
    EXPECT_EQ(ParticleSystem_GetLayer(int32_t(s)), 10) << "a missing layer changes nothing";
    Function_Clear();
}

}  // namespace
