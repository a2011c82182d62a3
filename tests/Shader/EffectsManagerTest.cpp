// The effects manager over a room made in code: layer set-up from effect descriptions and from
// layer names, stepping once per frame, room events, and the temporary-surface pool.
#include "runner/Code/RefString.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Shader/EffectInstance.h"
#include "tests/Shader/FilterFixture.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace filtertest;

// CountStep is a plain function with no state of its own, so the count lives at file scope and
// SetUp puts it back to 0 for each test.
int g_steps = 0;
void CountStep(RValue*, CInstance*, CInstance*, int, RValue*) { ++g_steps; }

class EffectsManager : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        room = Room_Create();
        g_steps = 0;
    }
    void TearDown() override
    {
        // The room goes first: its layers hold effect instances, and the base TearDown then
        // forgets the manager and sweeps the objects.
        Room_Destroy(room, false);
        FilterFixture::TearDown();
    }

    // A room-data effect description with one float parameter.
    static LayerEffectInfo* Described(const char* type, float strength, uint8_t single)
    {
        // Raw memory runs no constructor, so the fields are filled by hand. The strings, the
        // parameter array and the value are separate allocations, and the test frees none of them
        // once the description hangs on a layer.
        auto* info = static_cast<LayerEffectInfo*>(MEM_ALLOC(sizeof(LayerEffectInfo)));
        info->typeName = String_Duplicate(type);
        info->paramCount = 1;
        info->params = static_cast<LayerEffectParam*>(MEM_ALLOC(sizeof(LayerEffectParam)));
        info->params[0].name = String_Duplicate("g_Strength");
        info->params[0].type = LAYER_PARAM_FLOAT;
        info->params[0].count = 1;
        auto* value = static_cast<float*>(MEM_ALLOC(sizeof(float)));
        *value = strength;
        info->params[0].values = value;
        info->affectsSingleLayerOnly = single;
        return info;
    }

    // Does by hand what EffectsManager_SetUpLayer does for a layer: stores the instance in
    // layer->effect and enters the layer's id in the room's list of effect layers. Taking the
    // instance as an argument lets two layers share one.
    CLayer* WithEffect(const char* name, EffectInstance* fx)
    {
        CLayer* layer = Layer_Create(room, 0, name);
        RValue value = RValue_Object(fx);
        Layer_SetEffect(layer, &value);
        Room_AddEffectLayer(room, layer->id);
        return layer;
    }

    static double Member(EffectInstance* fx, const char* name)
    {
        RValue out = RValue_Undefined();
        EffectInstance_GetMember(fx, name, &out);
        // The number is taken out before the value is freed, because the member may hold something
        // that RValue_Free lets go.
        const double x = RValue_ToReal(&out);
        RValue_Free(&out);
        return x;
    }

    CRoom* room = nullptr;
};

TEST_F(EffectsManager, LayersGetTheirEffectsFromDescriptionsAndNames)
{
    // The name "Blur" has no filter prefix, so this layer's effect can only come from the
    // description.
    CLayer* described = Layer_Create(room, 10, "Blur");
    described->effectInfo = Described("fx_invert", 0.75f, 1);
    CLayer* byName = Layer_Create(room, 20, "filter_w");
    CLayer* noShader = Layer_Create(room, 30, "filter_q");
    CLayer* plain = Layer_Create(room, 40, "Instances");
    for (CLayer* l : {described, byName, noShader, plain}) EffectsManager_SetUpLayer(room, l);

    EffectInstance* fx = EffectInstance_FromValue(&described->effect);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(Member(fx, "g_Strength"), double(0.75f)) << "the layer's value over the default";
    EXPECT_EQ(Member(fx, "clAffectsSingleLayerOnly"), 1);
    EffectInstance* named = EffectInstance_FromValue(&byName->effect);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->info->name, "_filter_w");
    // The layer name "filter_w" leads to the effect "_filter_w", and that to the shader
    // "_filter_w_shader".
    EXPECT_EQ(Host(named)->shader->name, "_filter_w_shader");
    EXPECT_EQ(Member(named, "clAffectsSingleLayerOnly"), 0);
    EXPECT_EQ(RValue_GetKind(&noShader->effect), uint32_t(KIND_UNDEFINED)) << "no shader, no effect";
    EXPECT_EQ(RValue_GetKind(&plain->effect), uint32_t(KIND_UNDEFINED));
    const std::vector<int32_t> ids(room->effectLayerIds.items, room->effectLayerIds.items + room->effectLayerIds.count);
    EXPECT_EQ(ids, (std::vector<int32_t>{described->id, byName->id}));
    EXPECT_NE(described->proxy, nullptr) << "the layer keeps its effect alive";
}

// Four layers carry three instances with the same counting step. The shared one counts once
// although two layers hold it, and the hidden and disabled ones add nothing, so the total is 1
// after the first step and 2 after the second.
TEST_F(EffectsManager, AnInstanceSharedByTwoLayersStepsOncePerFrame)
{
    EffectInstance* shared = EffectInstance_Create("fx_invert");
    EffectInstance* hidden = EffectInstance_Create("fx_invert");
    EffectInstance* disabled = EffectInstance_Create("fx_invert");
    for (EffectInstance* fx : {shared, hidden, disabled}) {
        ASSERT_NE(fx, nullptr);
        Struct_SetObject(fx->host, "step", Effect_NativeMethod(CountStep), MEMBER_WRITABLE);
    }
    WithEffect("a", shared);
    WithEffect("b", shared);
    WithEffect("c", hidden)->visible = 0;
    CLayer* off = WithEffect("d", disabled);
    off->effectEnabled = 0;
    EffectsManager_Step(room);
    EXPECT_EQ(g_steps, 1);
    EXPECT_EQ(off->effectActive, 0) << "the requested flag takes effect in the step";
    EffectsManager_Step(room);
    EXPECT_EQ(g_steps, 2);
}

// The manual clock already stands at 1000000 when the first step comes, and that step adds
// nothing. Two advances of 250000 follow, each picked up by a step, so elapsed ends at 500000.
TEST_F(EffectsManager, TheHostsClockStartsAtItsFirstStep)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    WithEffect("a", fx);
    EffectsManager_Step(room);
    clock.Advance(250000);
    EffectsManager_Step(room);
    clock.Advance(250000);
    EffectsManager_Step(room);
    EXPECT_EQ(Host(fx)->elapsed, 500000);
}

TEST_F(EffectsManager, RoomEndFreesASingleLayerSurface)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    SetSingleLayer(fx, true);
    WithEffect("a", fx);
    const int32_t target = Make(4, 4);
    ASSERT_TRUE(Surface_SetTarget(target));
    Call(fx, "layer_begin");
    const int32_t layer = Host(fx)->tempSurface;
    ASSERT_GE(layer, 0);
    // layer_begin redirected drawing and pushed the GPU states. layer_end is left out so that the
    // temporary surface stays with the host, and these two calls undo the redirection instead.
    Surface_ResetTarget();
    GPUState_Pop();
    Room_CallLayerEffectEvent("room_start", room, false);
    EXPECT_TRUE(Surface_Exists(layer));
    Room_CallLayerEffectEvent("room_end", room, false);
    EXPECT_FALSE(Surface_Exists(layer));
    EXPECT_EQ(Host(fx)->tempSurface, -1);
    EffectsManager_Step(room);
    EXPECT_EQ(TempSurface_Count(), 0) << "the pool lets go of a surface that is gone";
}

TEST_F(EffectsManager, ThePoolReusesBySizeAndFreesWhatStaysUnused)
{
    const int32_t a = TempSurface_Get(16, 8);
    const int32_t b = TempSurface_Get(16, 8);
    EXPECT_NE(a, b) << "one in use is not handed out again";
    TempSurface_Release(a);
    EXPECT_EQ(log.text, "");
    TempSurface_Release(a);
    EXPECT_EQ(log.text, "Trying to release temp surface " + std::to_string(a) + " which isn't in use\n")
        << "once, for the second release";
    EXPECT_EQ(TempSurface_Get(16, 8), a) << "a free one of the size is reused";
    // Width and height are matched separately: 8 by 16 has the same area as 16 by 8 but must not
    // get one of its surfaces.
    const int32_t other = TempSurface_Get(8, 16);
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    const int32_t held = TempSurface_Get(4, 4);
    for (int32_t id : {a, b, other}) TempSurface_Release(id);
    // Released in this frame: kept through this frame's upkeep and the next one's.
    EffectsManager_Step(nullptr);
    EffectsManager_Step(nullptr);
    // The four are a, b, other and held. The next step drops the three released ones and leaves
    // held, so the count goes from 4 to 1.
    EXPECT_EQ(TempSurface_Count(), 4);
    EffectsManager_Step(nullptr);
    EXPECT_EQ(TempSurface_Count(), 1);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_TRUE(Surface_Exists(held)) << "in use: kept";
}

}  // namespace
