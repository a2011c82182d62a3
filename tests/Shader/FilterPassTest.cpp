// Filter passes on llvmpipe: the uniforms a pass sets, the pixels of whole-target and
// single-layer passes, when a pass does nothing, and the host members that parameters become.
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Graphics/StateRecorder.h"
#include "tests/Shader/FilterFixture.h"

#include <cmath>
#include <functional>

namespace {

using namespace filtertest;

using FilterPass = FilterFixture;

// The bytes are alpha, blue, green and red from the high end down. Inverting flips the three
// colour bytes and keeps alpha, so red 0xFF0000FF becomes cyan 0xFFFFFF00.
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kCyan = 0xFFFFFF00, kYellow = 0xFF00FFFF;

// Wraps a braced list in a call, because the preprocessor would split a bare one at its commas
// inside EXPECT_EQ.
std::vector<float> Floats(std::initializer_list<float> values) { return values; }

// Only g_Noise is set here, so g_Strength and g_Tint must reach the constant buffers with the
// description's defaults. Neither the 1280 by 720 target nor the 8 by 4 sprite is square, so a
// swapped width and height would show.
TEST_F(FilterPass, AWholeTargetPassSetsTheEffectUniforms)
{
    const int32_t sprite = Sprite_CreateEmpty();
    const std::vector<uint32_t> texels(8 * 4, kRed);
    ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(texels.data(), 8, 4, 1, false, false, false, 0, 0, true));
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    FilterHost* host = Host(fx);
    RValue noise = RValue_Int32(sprite);
    ASSERT_TRUE(EffectInstance_SetParameter(fx, "g_Noise", &noise));
    const int32_t target = Make(1280, 720);
    // Two steps half a second apart on the manual clock.
    Call(fx, "step");
    // The first step starts the host's clock, so only this advance counts: 500000 microseconds
    // become 0.5 in both time uniforms.
    clock.Advance(500000);
    Call(fx, "step");
    ASSERT_TRUE(Surface_SetTarget(target));
    Call(fx, "layer_end");
    EXPECT_EQ(Surface_GetTarget(), target) << "back on the target";

    EXPECT_EQ(Uniform(host, "cl_pSurfaceDimensions", 2), Floats({1280, 720}));
    EXPECT_EQ(Uniform(host, "cl_pSurfaceTexelSize", 2), Floats({1.0f / 1280, 1.0f / 720}));
    EXPECT_EQ(Uniform(host, "cl_pPreMultiplyAlpha", 1), Floats({0}));
    EXPECT_EQ(Uniform(host, "cl_pTime", 1), Floats({0.5f}));
    EXPECT_EQ(Uniform(host, "cl_vTime", 1), Floats({0.5f}));
    EXPECT_EQ(Uniform(host, "g_Strength", 1), Floats({0.25f}));
    EXPECT_EQ(Uniform(host, "g_Tint", 4), Floats({1, 2, 0, 0}));
    // The sampler: the sprite's first image on its stage and the sprite's size.
    EXPECT_EQ(Uniform(host, "g_NoiseDimensions", 2), Floats({8, 4}));
    EXPECT_EQ(Uniform(host, "g_NoiseTexelSize", 2), Floats({0.125f, 0.25f}));
    const int stage = Shader_GetSamplerIndex(host->shader, "g_Noise");
    ASSERT_GE(stage, 0);
    EXPECT_EQ(Texture_GetStage(stage), TextureEntry_GPUTextureOf(Sprite_Get(sprite)->GetEntry(0)));
    EXPECT_EQ(GPUState_StackDepth(), 0);
}

using NullFilterPass = NullFilterFixture;

TEST_F(NullFilterPass, SamplerOptionsChooseAddressingAndFiltering)
{
    const int32_t sprite = Sprite_CreateEmpty();
    const std::vector<uint32_t> texels(4 * 4, kRed);
    ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(texels.data(), 4, 4, 1, false, false, false, 0, 0, true));
    const int32_t target = Make(8, 8);
    struct Case {
        const char* options;
        uint32_t address, filter;
    };
    // Address 0 wraps, 1 clamps; filter 1 is linear, 0 point.
    const Case cases[] = {{"repeat", 0, 0}, {"filter", 1, 1}, {"repeat|filter", 0, 1}, {"", 1, 0}};
    for (const Case& c : cases) {
        // The case works on a copy of the description. Both flags are written for each parameter,
        // so nothing carries over from the case before.
        auto info = std::make_shared<EffectInfo>(*EffectInfo_Find("fx_invert"));
        for (EffectParam& p : info->params) {
            p.repeat = std::string(c.options).find("repeat") != std::string::npos;
            p.filter = std::string(c.options).find("filter") != std::string::npos;
        }
        // The changed description has to be stored before EffectInstance_Create, which finds it by
        // name.
        EffectInfo_Store("fx_invert", info);
        EffectInstance* fx = EffectInstance_Create("fx_invert");
        ASSERT_NE(fx, nullptr);
        RValue noise = RValue_Int32(sprite);
        ASSERT_TRUE(EffectInstance_SetParameter(fx, "g_Noise", &noise));
        const int stage = Shader_GetSamplerIndex(Host(fx)->shader, "g_Noise");
        ASSERT_GE(stage, 0);
        ASSERT_TRUE(Surface_SetTarget(target));
        // Recording spans only the layer_end call, so atDraw holds the draws of the pass and
        // nothing from the set-up.
        gfxtest::StateRecorder states;
        states.Start();
        Call(fx, "layer_end");
        states.Stop();
        Surface_ResetTarget();
        ASSERT_EQ(states.atDraw.size(), 1u) << "the filter pass; the device copies the output back";
        const StateMirror& pass = states.atDraw[0];
        EXPECT_EQ(pass.sampler[stage].v[GPU_SS_ADDRESSU], c.address) << c.options;
        EXPECT_EQ(pass.sampler[stage].v[GPU_SS_ADDRESSV], c.address) << c.options;
        EXPECT_EQ(pass.sampler[stage].v[GPU_SS_MAGFILTER], c.filter) << c.options;
        EXPECT_EQ(pass.sampler[stage].v[GPU_SS_MINFILTER], c.filter) << c.options;
        EXPECT_FALSE(pass.blendEnable);
        EXPECT_FALSE(pass.depthEnable);
    }
}

TEST_F(FilterPass, WholeTargetModeReplacesTheTargetsPixels)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    const int32_t target = Filled(4, 4, kRed);
    ASSERT_TRUE(Surface_SetTarget(target));
    Call(fx, "layer_end");
    ASSERT_TRUE(Surface_ResetTarget());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(target, x, y), kCyan) << x << "," << y;
    // A released surface stays in the pool until later steps drop it, so the count is 1 and not 0.
    EXPECT_EQ(TempSurface_Count(), 1) << "the output surface went back to the pool";
    EXPECT_EQ(GPUState_StackDepth(), 0);
}

// The output replaces the target as it stands: states the game drew with before the layer
// neither discard, tint nor squeeze it on its way back.
TEST_F(FilterPass, WholeTargetModeReplacesEveryTexelWhateverTheDrawingState)
{
    struct Case {
        const char* state;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"alpha test above the output's alpha",
         [] {
             // The reference 0xC0 is 192 and the output's alpha is 128, so a test that rejects
             // lower alpha would discard the whole output if it stayed on.
             GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 1);
             GPUState_SetRenderState(GPU_RS_ALPHATESTREF, 0xC0);
         }},
        {"fog", [] {
             GPUState_SetRenderState(GPU_RS_FOGENABLE, 1);
             GPUState_SetRenderState(GPU_RS_FOGCOLOR, 0xFF0000);
             // Linear fog from -1 to 0 is complete at depth 0 and beyond, so a draw that kept this
             // state would come out in the fog colour.
             GPUState_SetRenderState(GPU_RS_FOGSTART, GPUState_FloatBits(-1.0f));
             GPUState_SetRenderState(GPU_RS_FOGEND, GPUState_FloatBits(0.0f));
         }},
        {"a viewport over part of the target", [] { Graphics_SetViewport(0, 0, 2, 2); }},
        // Function 1 passes nothing.
        {"a stencil test", [] {
             GPUState_SetRenderState(GPU_RS_STENCILENABLE, 1);
             GPUState_SetRenderState(GPU_RS_STENCILFUNC, 1);
         }},
    };
    // Red at alpha 128; inverted it keeps its alpha.
    constexpr uint32_t kHalfCyan = 0x80808000;
    // Multisampled storage takes the output back by a draw, single-sampled by a copy.
    for (const int samples : {0, 4}) {
        for (const Case& c : cases) {
            // This is set before Make, since the level decides which storage the new surface gets
            // and with it the way the output is taken back.
            g_MultisampleLevel = samples;
            EffectInstance* fx = EffectInstance_Create("fx_invert");
            ASSERT_NE(fx, nullptr);
            const int32_t target = Make(4, 4);
            ASSERT_TRUE(Surface_SetTarget(target));
            // Cleared rather than written, so that multisampled storage holds it too.
            Draw_ClearAlpha(0x0000FF, 128.0f / 255.0f);
            // The push and pop keep one case's settings out of the next and out of the read-back
            // below.
            GPUState_Push();
            c.set();
            Call(fx, "layer_end");
            GPUState_Pop();
            ASSERT_TRUE(Surface_ResetTarget());
            // All 16 pixels are checked because the viewport case covers only a 2 by 2 corner,
            // where a pass confined to it would still look right.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(Pixel(target, x, y), kHalfCyan)
                        << c.state << ", " << samples << " samples, at " << x << "," << y;
        }
    }
}

TEST_F(FilterPass, NothingHappensOutsideTheDrawEventOrWithoutASurfaceTarget)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    // Single-layer mode gives layer_begin something to do, so an unchanged target and a
    // tempSurface of -1 show that it held back.
    SetSingleLayer(fx, true);
    const int32_t target = Filled(4, 4, kRed);
    // The Draw event is type 8 with number 0. The first pair has the right type with a wrong
    // number, the other two the right number with a wrong type, so both parts have to match.
    const std::pair<int32_t, int32_t> others[] = {{8, 64}, {3, 0}, {-1, 0}};
    ASSERT_TRUE(Surface_SetTarget(target));
    for (const auto& [type, number] : others) {
        g_EventType = type;
        g_EventNumber = number;
        Call(fx, "layer_begin");
        Call(fx, "layer_end");
        EXPECT_EQ(Surface_GetTarget(), target) << type << "/" << number;
        EXPECT_EQ(Host(fx)->tempSurface, -1);
    }
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Pixel(target, 1, 1), kRed);
    g_EventType = 8;
    g_EventNumber = 0;
    // The event is right again, so only the missing target can stop this pass. A pool count of 0
    // also shows that the earlier calls took no surface.
    SetSingleLayer(fx, false);
    Call(fx, "layer_end");
    EXPECT_EQ(TempSurface_Count(), 0) << "no surface target: no pass";
}

// layer_begin puts a cleared temporary surface in place of the target, the layer is drawn into it,
// and layer_end filters it, blends the result over the old target and gives the surface back.
TEST_F(FilterPass, SingleLayerModeCompositesThePremultipliedLayer)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    SetSingleLayer(fx, true);
    const int32_t target = Filled(8, 8, kBlue);
    ASSERT_TRUE(Surface_SetTarget(target));
    Call(fx, "layer_begin");
    const int32_t layer = Host(fx)->tempSurface;
    ASSERT_GE(layer, 0);
    EXPECT_EQ(Surface_GetTarget(), layer);
    // Alpha has blend factors of its own. Under plain source-alpha blending a half-transparent
    // draw would store 0.5 times 0.5, an alpha near 64 instead of 128.
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHAENABLE), 1u);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SRCBLENDALPHA), 8u);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA), 2u);
    // The layer: opaque red on the left half, half-transparent red at the bottom right.
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(1);
    Draw_Rectangle(0, 0, 3, 7, false);
    Draw_SetAlpha(0.5);
    Draw_Rectangle(4, 4, 7, 7, false);
    Draw_SetAlpha(1);
    // Rectangles are collected in the vertex builder, so they must be flushed before the surface
    // is read.
    VertexBuilder_Flush();
    // Coverage accumulates: one half-transparent draw into a cleared surface gives alpha 1/2.
    EXPECT_NEAR(double(Pixel(layer, 6, 6) >> 24), 128, 2);
    Call(fx, "layer_end");
    EXPECT_EQ(Surface_GetTarget(), target);
    EXPECT_EQ(Host(fx)->tempSurface, -1);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Pixel(target, 1, 1), kCyan) << "inverted layer over the target";
    EXPECT_EQ(Pixel(target, 6, 1), kBlue) << "where the layer is empty the target shows";
    // Half of inverted red over blue: green and blue at a half each, blue's own half added.
    const uint32_t mixed = Pixel(target, 6, 6);
    // Premultiplied inverted red at alpha 128 is 0, 128, 128 in red, green and blue. The remaining
    // half of the blue target adds about 127 to the last, giving 255. The tolerance of 2 takes up
    // rounding.
    EXPECT_NEAR(double(mixed & 0xFF), 0, 2);
    EXPECT_NEAR(double((mixed >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(double((mixed >> 16) & 0xFF), 255, 2);
    EXPECT_EQ(GPUState_StackDepth(), 0);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_SEPALPHAENABLE), 0u) << "the states before the layer are back";
}

TEST_F(FilterPass, ParametersBecomeHostMembers)
{
    EffectInstance* fx = EffectInstance_Create("fx_invert");
    ASSERT_NE(fx, nullptr);
    Value tint;
    EffectInstance_GetParameter(fx, "g_Tint", &tint.v);
    ASSERT_EQ(KindOf(tint), uint32_t(KIND_ARRAY));
    EXPECT_EQ(Elements(tint), "1,2,0,0");
    Value names;
    EffectInstance_GetParameterNames(fx, &names.v);
    EXPECT_EQ(Elements(names), "g_Strength,g_Tint,g_Noise");
    // This flag is a host member but not a declared parameter, so it is missing from the names
    // above and is read through EffectInstance_GetMember.
    Value single;
    EffectInstance_GetMember(fx, "clAffectsSingleLayerOnly", &single.v);
    EXPECT_EQ(RValue_ToReal(&single.v), 0);

    // An undeclared name is refused and adds nothing.
    const RValue two = RValue_Real(2);
    EXPECT_FALSE(EffectInstance_SetParameter(fx, "g_Missing", &two));
    Value missing;
    EffectInstance_GetMember(fx, "g_Missing", &missing.v);
    EXPECT_EQ(KindOf(missing), uint32_t(KIND_UNDEFINED));
    EXPECT_TRUE(EffectInstance_SetParameter(fx, "g_Strength", &two));

    Value params;
    EffectInstance_GetParameters(fx, &params.v);
    ASSERT_EQ(KindOf(params), uint32_t(KIND_OBJECT));
    EXPECT_STREQ(params.v.pObj->className, "EffectParameterObject");
    ASSERT_NE(params.v.pObj->prototype, nullptr);
    EXPECT_STREQ(params.v.pObj->prototype->className, "[[EffectParameterObject]]");
    // The cell points into the struct itself, so the assignment further down changes the struct's
    // value in place.
    RValue* strength = params.v.pObj->FindOwnCell(Id("g_Strength"));
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(RValue_ToReal(strength), 2);
    EXPECT_EQ(params.v.pObj->FindOwnCell(Id("clAffectsSingleLayerOnly")), nullptr) << "declared parameters only";

    // Copying back: declared members the struct has.
    *strength = RValue_Real(0.75);
    // The effect held 2 until now, so the 0.75 read back can only have come from the struct.
    EffectInstance_SetParameters(fx, &params.v);
    Value now;
    EffectInstance_GetParameter(fx, "g_Strength", &now.v);
    EXPECT_EQ(RValue_ToReal(&now.v), 0.75);
}

}  // namespace
