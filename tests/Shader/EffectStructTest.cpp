// Effects whose host is a struct made by a constructor script of the game: layers named
// "effect_..." get one, "@@Dispose@@" reaches its "cleanup", undeclared parameters are refused.
#include "runner/Object/Instance.h"
#include "runner/Room/Room_Class.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "tests/ksl/KslTestUtil.h"

namespace {
int g_cleanups = 0;
}

KSL_VAR(fx_made)

KSL_CONSTRUCTOR(_effect_x)
{
    c.self()[v::fx_made] = 1;
    return {};
}
KSL_METHOD(_effect_x, cleanup)
{
    ++g_cleanups;
    return {};
}

namespace {

class EffectStructs : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        // The first instance makes the prototype all instances share; the manager's instance
        // must not be that first one, or the prototype goes with this test's objects.
        delete new CInstance(0.0f, 0.0f, 0, -1, false);
        KslGame::SetUp();
        EffectInfo_MakeMap();
        EffectsManager_Forget();
        room = Room_Create();
        g_cleanups = 0;
    }
    void TearDown() override
    {
        Room_Destroy(room, false);
        // The manager's instance leaves the container and its object before the objects go.
        EffectsManager_Free();
        EffectInfo_MakeMap();
        KslGame::TearDown();
    }
    CRoom* room = nullptr;
};

TEST_F(EffectStructs, ALayerNamedEffectGetsTheConstructorsStruct)
{
    CLayer* layer = Layer_Create(room, 0, "effect_x");
    CLayer* missing = Layer_Create(room, 0, "effect_none");
    EffectsManager_SetUpLayer(room, layer);
    EffectsManager_SetUpLayer(room, missing);

    EffectInstance* fx = EffectInstance_FromValue(&layer->effect);
    ASSERT_NE(fx, nullptr);
    QBObjectBase* host = EffectInstance_GetFilterHost(&layer->effect);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(Member(host, "fx_made"), 1);
    EXPECT_EQ(fx->info->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(RValue_GetKind(&missing->effect), uint32_t(KIND_UNDEFINED)) << "no constructor, no effect";

    FilterHost_CallEvent(host, "@@Dispose@@", 0, nullptr);
    EXPECT_EQ(g_cleanups, 1);
    FilterHost_CallEvent(host, "layer_begin", 0, nullptr);
    EXPECT_EQ(g_cleanups, 1) << "a missing method is not called";

    const RValue two = RValue_Real(2);
    EXPECT_FALSE(EffectInstance_SetParameter(fx, "speed", &two));
    EXPECT_FALSE(host->HasMember("speed")) << "nothing changed";
}

}  // namespace
