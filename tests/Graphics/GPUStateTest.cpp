// The GPU state cache, its stack and the state objects made from it, on the null backend's call log.
#include "platform/dialogs/Dialogs.h"
#include "platform/gfx/GfxTesting.h"
#include "runner/Platform/Console.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test changes states through the cache, calls Draw() and reads the device's call log to see
// what was created, bound or updated. SetUp leaves nothing pending and the log empty, so the lines
// found there come from the test itself.
class GPUStateTest : public gfxtest::GraphicsDeviceTest {
protected:
    // As a member it exists before SetUp creates a device and until after TearDown has dropped it.
    gfxtest::RecordNullCalls recording;

    void SetUp() override
    {
        GraphicsDeviceTest::SetUp();
        // The release log is a process-wide pointer; the old one is kept because the replacement
        // dies with the fixture.
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        // Start from a device that has everything the cache holds.
        GPUState_FlushDirty();
        // Together with the flush this creates and binds what the default states need, so later
        // creations in the log stem from a change.
        StateManager_Apply(true);
        Calls().clear();
    }
    void TearDown() override
    {
        // These settings are process-wide and would leak into the next test. The log pointer goes
        // back before the member it points to is destroyed.
        g_ReleaseLog = m_log;
        dialogs::SetResponder(nullptr);
        for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) StateManager_SetStageTextureBound(stage, false);
        Console_SetNewFormatGame(false);
        GraphicsDeviceTest::TearDown();
    }

    // Returns the device's own list by reference, so Calls().clear() empties the real log.
    static std::vector<std::string>& Calls() { return GR_D3D_Device->CallLog()->lines; }

    // The draw's part: what a batch submission does before its draw call.
    static void Draw()
    {
        // The flush hands the changed cache values to the state manager, and Apply then makes and
        // binds objects from them; the other way round, the change would wait for the next draw.
        GPUState_FlushDirty();
        StateManager_Apply(true);
    }

    // Searching backwards from position 0 can match only at the start of the line. The result is a
    // copy and survives a later clear of the log.
    static std::vector<std::string> CallsStarting(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : Calls())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    CaptureConsole log;

private:
    tagIConsole* m_log = nullptr;
};

TEST_F(GPUStateTest, SettingAStateBackCostsTheDeviceNothing)
{
    // The default is 1, so 0 differs from what the device has and going back to 1 removes the
    // difference. Dirtiness is judged against the applied value, not by counting writes.
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    EXPECT_TRUE(GPUState_RenderStateDirty(GPU_RS_BLENDENABLE));
    EXPECT_NE(GPUState_AnyDirty(), 0u);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
    EXPECT_FALSE(GPUState_RenderStateDirty(GPU_RS_BLENDENABLE));
    EXPECT_EQ(GPUState_AnyDirty(), 0u);
    Draw();
    EXPECT_TRUE(CallsStarting("CreateBlendState").empty());

    // A real change reaches the device once, at the draw.
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    EXPECT_TRUE(CallsStarting("CreateBlendState").empty());
    Draw();
    // The second draw finds nothing changed, which is why one creation is expected after two
    // draws.
    Draw();
    ASSERT_EQ(CallsStarting("CreateBlendState").size(), 1u);
    EXPECT_NE(CallsStarting("CreateBlendState")[0].find("enable=0"), std::string::npos);
}

TEST_F(GPUStateTest, OutOfRangeStatesAreIgnoredAndReadZero)
{
    // Each of the three writes is one past the end: stages run from 0 to 7, sampler states to 9
    // and render states to 35.
    GPUState_SetSamplerState(8, 0, 5);
    GPUState_SetSamplerState(0, 10, 5);
    GPUState_SetRenderState(36, 5);
    EXPECT_EQ(GPUState_AnyDirty(), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(8, 0), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(0, 10), 0u);
    EXPECT_EQ(GPUState_GetAppliedSamplerState(-1, 0), 0u);
    EXPECT_EQ(GPUState_GetRenderState(36), 0u);
    // The last valid stage still reads its default, so the limit does not cut off stage 7.
    EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MAXANISO), 16u);
}

TEST_F(GPUStateTest, StackKeepsThirtyOneEntriesAndLogsOverflowAndUnderflow)
{
    // Pushes 0 to 30 fill the 31 entries and the push for i = 31 is refused with the log line.
    // Values equal to i show later which entry a pop brought back.
    for (int i = 0; i < 32; ++i) {
        GPUState_SetRenderState(GPU_RS_ALPHATESTREF, uint32_t(i));
        GPUState_SetSamplerState(i % 8, GPU_SS_MAXANISO, uint32_t(i));
        GPUState_Push();
    }
    EXPECT_EQ(GPUState_StackDepth(), 31);
    EXPECT_EQ(log.text, "GPU state stack has run out of space\n");
    // 99 was never pushed, so reading 30 after the pop proves the value came from the top entry.
    // Sampler stage 6 holds 30 too, as 30 % 8 is 6.
    GPUState_SetRenderState(GPU_RS_ALPHATESTREF, 99);
    GPUState_Pop();
    EXPECT_EQ(GPUState_StackDepth(), 30);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ALPHATESTREF), 30u);
    EXPECT_EQ(GPUState_GetSamplerState(6, GPU_SS_MAXANISO), 30u);

    while (GPUState_StackDepth() > 0) GPUState_Pop();
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ALPHATESTREF), 0u);
    log.text.clear();
    // At depth 0 the pop logs and leaves the depth alone, yet it still restores entry 0: 77
    // becomes 0.
    GPUState_SetRenderState(GPU_RS_ALPHATESTREF, 77);
    GPUState_Pop();
    EXPECT_EQ(log.text, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(GPUState_StackDepth(), 0);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_ALPHATESTREF), 0u);  // entry 0 again
}

TEST_F(GPUStateTest, PopMarksOnlyRealDifferencesDirty)
{
    // No draw happens while the value is 8, so after the pop the cache again equals what the
    // device has and nothing needs sending.
    GPUState_Push();
    GPUState_SetRenderState(GPU_RS_ZFUNC, 8);
    GPUState_Pop();
    EXPECT_EQ(GPUState_AnyDirty(), 0u);
}

TEST_F(GPUStateTest, BlendObjectsTakeMappedFactors)
{
    struct Case {
        int mode;
        uint32_t srcAlphaState, destAlphaState;
        const char* created;
    };
    // Mode 2 has destination factor 4, an inverse colour, which becomes 6 for alpha. In the last
    // row the alpha factors 9 and 12 become 7 and 1, 12 being no known factor.
    const Case cases[] = {
        {0, 5, 6, "src=5 dest=6 srcAlpha=5 destAlpha=6"},
        {1, 5, 2, "src=5 dest=2 srcAlpha=5 destAlpha=2"},
        {2, 5, 4, "src=5 dest=4 srcAlpha=5 destAlpha=6"},
        {3, 1, 4, "src=1 dest=4 srcAlpha=1 destAlpha=6"},
        // Colour factors given for alpha reach the device as their alpha counterparts.
        {-1, 3, 10, "src=5 dest=6 srcAlpha=5 destAlpha=8"},
        {-1, 9, 12, "src=5 dest=6 srcAlpha=7 destAlpha=1"},
    };
    for (const Case& c : cases) {
        GPUState_InitDefaults();
        // Drawing once with factor 2 makes the values under test a real change from what was last
        // applied, even for mode 0.
        GPUState_SetRenderState(GPU_RS_SRCBLEND, 2);
        GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, 2);
        Draw();
        // Objects already made for these values would only be bound: the draw makes its own.
        StateManager_ReleaseAll();
        Calls().clear();
        GPUState_SetBlendMode(c.mode);
        // Mode -1 gives the same colour factors as mode 0, 5 and 6; the alpha pair is then
        // overwritten, so this must follow SetBlendMode.
        if (c.mode < 0) {
            GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, c.srcAlphaState);
            GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, c.destAlphaState);
        }
        Draw();
        const auto made = CallsStarting("CreateBlendState");
        ASSERT_EQ(made.size(), 1u) << c.mode;
        EXPECT_NE(made[0].find(c.created), std::string::npos) << made[0];
    }
}

TEST_F(GPUStateTest, EnumMappings)
{
    // engine value -> blend, alpha blend, comparison, stencil operation
    const uint32_t table[][5] = {
        {0, 1, 1, 8, 1},   {1, 1, 1, 1, 1},    {2, 2, 2, 2, 2},    {3, 3, 5, 3, 3},    {4, 4, 6, 4, 4},
        {5, 5, 5, 5, 5},   {6, 6, 6, 6, 6},    {7, 7, 7, 7, 7},    {8, 8, 8, 8, 8},    {9, 9, 7, 8, 1},
        {10, 10, 8, 8, 1}, {11, 11, 11, 8, 1}, {12, 1, 1, 8, 1},   {13, 1, 1, 8, 1},   {14, 14, 14, 8, 1},
        {15, 15, 15, 8, 1}, {16, 1, 1, 8, 1},
    };
    // The alpha column differs from the blend column at 3, 4, 9 and 10, where colour factors turn
    // into 5, 6, 7 and 8. Unknown values fall back to 1 for blends, 8 for comparisons and 1 for
    // stencil operations; 0, 12, 13 and 16 take all of these fallbacks.
    for (const auto& row : table) {
        EXPECT_EQ(StateManager_MapBlend(row[0]), row[1]) << row[0];
        EXPECT_EQ(StateManager_MapAlphaBlend(row[0]), row[2]) << row[0];
        EXPECT_EQ(StateManager_MapComparison(row[0]), row[3]) << row[0];
        EXPECT_EQ(StateManager_MapStencilOp(row[0]), row[4]) << row[0];
    }
}

TEST_F(GPUStateTest, SamplerObjectsWaitForABoundTexture)
{
    GPUState_SetSamplerState(2, GPU_SS_ADDRESSU, 0);
    // The change is flushed, but with no texture on stage 2 the draw neither makes nor binds a
    // sampler.
    Draw();
    EXPECT_TRUE(CallsStarting("CreateSamplerState").empty());
    EXPECT_TRUE(CallsStarting("PSSetSamplers").empty());

    // The change from before is still pending and is picked up once the stage has a texture;
    // nothing sets the state again.
    StateManager_SetStageTextureBound(2, true);
    Draw();
    const auto made = CallsStarting("CreateSamplerState");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0].find("address=1,3"), std::string::npos) << made[0];  // u wraps, v clamps
    EXPECT_EQ(CallsStarting("PSSetSamplers").size(), 3u);  // stages 0..2
}

// Every frame sends all states again and binds its textures again: a stage whose values did not
// change keeps its sampler object instead of the device making one each frame.
TEST_F(GPUStateTest, SamplerObjectsAreMadeOnlyForValuesNotSeenBefore)
{
    constexpr int kFrames = 100;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Sends unchanged values again, so the sampler objects must be found by value and not
        // remade because a state was sent.
        GPUState_ReapplyAll();
        StateManager_SetStageTextureBound(0, true);
        StateManager_SetStageTextureBound(1, true);
        Draw();
        // The first frame makes what the stages lack.
        if (frame == 0) Calls().clear();
    }
    EXPECT_EQ(CallsStarting("CreateSamplerState").size(), 0u);
    // The log is cleared after frame 0, leaving 99 frames with two stages each, 198 binds.
    EXPECT_EQ(CallsStarting("PSSetSamplers").size(), size_t(2 * (kFrames - 1))) << "both stages still bound every frame";

    // A real change is still sent, once, and going back takes the old values' object again.
    Calls().clear();
    // Flipping the lowest bit gives a filter value that differs from the current one.
    const uint32_t was = GPUState_GetSamplerState(0, GPU_SS_MAGFILTER), other = was ^ 1u;
    // The first pass makes an object for the new value, the second finds it again and the third
    // finds the original one: one creation, three binds.
    for (uint32_t filter : {other, other, was}) {
        GPUState_SetSamplerState(0, GPU_SS_MAGFILTER, filter);
        StateManager_SetStageTextureBound(0, true);
        Draw();
    }
    EXPECT_EQ(CallsStarting("CreateSamplerState").size(), 1u);
    EXPECT_EQ(CallsStarting("PSSetSamplers").size(), 3u);
}

// The screen copy saves the states, draws with its own (no blending, no culling, no depth test)
// and restores the game's, every frame: each side's objects are made once, then only bound.
TEST_F(GPUStateTest, BlendDepthAndRasterizerObjectsAreMadeOnlyForValuesNotSeenBefore)
{
    constexpr int kFrames = 100;
    // These are the game's side of the exchange; each value differs from the one the copy sets
    // below.
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 1);
    GPUState_SetRenderState(GPU_RS_CULLMODE, 2);
    Draw();
    for (int frame = 0; frame < kFrames; ++frame) {
        StateManager_SaveMirror();
        // These calls go straight to the state manager and bypass the cache, so Draw()'s flush has
        // no change of its own to send over them.
        StateManager_SetRenderState(GPU_RS_BLENDENABLE, 0);
        StateManager_SetRenderState(GPU_RS_ZTESTENABLE, 0);
        StateManager_SetRenderState(GPU_RS_CULLMODE, 1);
        Draw();
        StateManager_RestoreMirror();
        Draw();
        // Frame 0 makes the copy's objects, so from here both sets exist and a further creation
        // would be a repeat.
        if (frame == 0) Calls().clear();
    }
    for (const char* create : {"CreateBlendState", "CreateDepthStencilState", "CreateRasterizerState"})
        EXPECT_EQ(CallsStarting(create).size(), 0u) << create;
    // Each of the 99 remaining frames draws twice with different states, so each kind of object is
    // bound 198 times.
    for (const char* bind : {"OMSetBlendState", "OMSetDepthStencilState", "RSSetState"})
        EXPECT_EQ(CallsStarting(bind).size(), size_t(2 * (kFrames - 1))) << bind << ": each side is still bound";

    // A value not seen before is made once; going back takes the first object again.
    Calls().clear();
    // 3 is new and makes one object, the second 3 changes nothing, and 2 was made by the draw
    // before the loop.
    for (uint32_t cull : {3u, 3u, 2u}) {
        GPUState_SetRenderState(GPU_RS_CULLMODE, cull);
        Draw();
    }
    EXPECT_EQ(CallsStarting("CreateRasterizerState").size(), 1u);
}

TEST_F(GPUStateTest, AFailedCreationIsShownAndDrawingGoesOn)
{
    std::vector<std::string> shown;
    // The responder stands in for the dialog: it records the prompt and returns a default answer,
    // so the test doesn't wait for a person.
    dialogs::SetResponder([&](const dialogs::Request& r) {
        shown.push_back(r.prompt);
        return dialogs::Answer{};
    });
    GfxNull_FailNextCreation(GfxNullCreation::BlendState, GFX_E_OUTOFMEMORY);
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    // A second, unrelated change shows whether Apply carries on after the blend state has failed.
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 1);
    Draw();
    ASSERT_EQ(shown.size(), 1u);
    // The prompt is matched up to the line number and again after it, so moving the call within
    // its source file doesn't break the test.
    EXPECT_EQ(shown[0].rfind("Win32 function failed: HRESULT: 0x8007000e\n\nCall: GR_D3D_Device->CreateBlendState at line ", 0),
              0u)
        << shown[0];
    EXPECT_NE(shown[0].find(" in file StateManager.cpp"), std::string::npos) << shown[0];
    EXPECT_EQ(CallsStarting("CreateDepthStencilState").size(), 1u);
    // The blend flag is cleared in spite of the failure, so the state is not left pending.
    EXPECT_EQ(StateManager_StaleFlags() & STATE_STALE_BLEND, 0u);
}

TEST_F(GPUStateTest, OlderGamesWriteDepthWithTheDepthTest)
{
    for (bool newFormat : {false, true}) {
        Console_SetNewFormatGame(newFormat);
        // A draw with the test on comes first, so that turning it off is a real change. With the
        // old format depth writes then stop too; with the new one they stay on.
        GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 1);
        Draw();
        GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 0);
        // Objects already made for these values would only be bound: the draw makes its own.
        StateManager_ReleaseAll();
        Calls().clear();
        Draw();
        const auto made = CallsStarting("CreateDepthStencilState");
        ASSERT_EQ(made.size(), 1u);
        EXPECT_NE(made[0].find(newFormat ? "depth=0 write=1" : "depth=0 write=0"), std::string::npos) << made[0];
        // Puts the states back to their defaults and applies them, so the second format starts
        // from the same point as the first.
        GPUState_InitDefaults();
        Draw();
    }
}

// Render states and material constants are 32-bit words, so floats are stored and compared by bit
// pattern.
uint32_t Bits(float f) { return GPUState_FloatBits(f); }

TEST_F(GPUStateTest, MaterialConstantsHoldTheirFields)
{
    GPUState_SetRenderState(GPU_RS_FOGENABLE, 1);
    GPUState_SetRenderState(GPU_RS_FOGCOLOR, 0x00FF8000);  // red 0, green 128, blue 255
    GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 1);
    GPUState_SetRenderState(GPU_RS_ALPHATESTREF, 51);
    GPUState_SetRenderState(GPU_RS_LIGHTING, 1);
    GPUState_SetRenderState(GPU_RS_FOGSTART, Bits(10.0f));
    GPUState_SetRenderState(GPU_RS_FOGEND, Bits(14.0f));
    // The fill functions read the state manager's values, so without the flush they would miss the
    // changes above.
    GPUState_FlushDirty();
    uint32_t pixel[8];
    StateManager_FillPixelMaterial(pixel);
    // Word 0 is the fog switch, 1 to 3 the fog colour as fractions, 4 the alpha test switch and 5
    // its reference, 51 / 255. The last two words are zero.
    const uint32_t wantPixel[8] = {1, Bits(0.0f), Bits(128 / 255.0f), Bits(1.0f), 1, Bits(51 / 255.0f), 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel[i], wantPixel[i]) << i;
    uint32_t vertex[4];
    StateManager_FillVertexMaterial(vertex);
    // The last word is the reciprocal of the fog range: 1 / (14 - 10) = 0.25.
    const uint32_t wantVertex[4] = {1, 1, Bits(10.0f), Bits(0.25f)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vertex[i], wantVertex[i]) << i;

    // A fog range of zero or less gives a reciprocal of 1.
    for (float end : {10.0f, 3.0f}) {
        GPUState_SetRenderState(GPU_RS_FOGEND, Bits(end));
        GPUState_FlushDirty();
        StateManager_FillVertexMaterial(vertex);
        EXPECT_EQ(vertex[3], Bits(1.0f)) << end;
    }

    // The buffers reach the device at the draw with their sizes.
    Calls().clear();
    Draw();
    EXPECT_EQ(CallsStarting("CreateBuffer").size(), 0u);  // made by the first draw already
    // One update for the vertex material and one for the pixel material.
    EXPECT_EQ(CallsStarting("UpdateSubresource").size(), 2u);
}

TEST_F(GPUStateTest, LightingConstantsSortLightsByKind)
{
    // Colours keep red in the lowest byte, so 0x0000FF gives ambient 1, 0, 0 and 0xFF0000 a blue
    // light.
    StateManager_SetAmbient(0x0000FF);
    StateManager_SetDirectionalLight(1, 0, 0, 1, 0xFF0000);
    StateManager_SetPointLight(3, 5, 6, 7, 100, 0x00FF00);
    StateManager_SetPointLight(4, 1, 1, 1, 1, 0x00FF00);  // never enabled
    StateManager_SetPointLight(8, 1, 1, 1, 1, 0x00FF00);  // out of range
    StateManager_EnableLight(1, true);
    StateManager_EnableLight(3, true);
    // Four ambient floats, then eight directional and eight point entries of eight floats: 4 + 64
    // + 64 = 132.
    float l[132];
    StateManager_FillLighting(l);
    const float ambient[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l[i], ambient[i]) << i;
    // An entry holds a direction or a position with range, then the colour. Slots without an
    // enabled light of that kind hold this filler instead of zeros throughout.
    const float unused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    const float directional1[8] = {0, 0, 1, 0, 0, 0, 1, 1};
    const float point3[8] = {5, 6, 7, 100, 0, 1, 0, 1};
    for (int light = 0; light < 8; ++light)
        for (int k = 0; k < 8; ++k) {
            // A light keeps its own index within the block of its kind and leaves filler in the
            // other. Point light 3 starts at 4 + 64 + 24 = 92.
            const float* d = light == 1 ? directional1 : unused;
            const float* p = light == 3 ? point3 : unused;
            EXPECT_EQ(l[4 + light * 8 + k], d[k]) << "directional " << light << " field " << k;
            EXPECT_EQ(l[4 + 64 + light * 8 + k], p[k]) << "point " << light << " field " << k;
        }
    EXPECT_NE(StateManager_StaleFlags() & STATE_STALE_LIGHTING, 0u);
    // Switches off the lights enabled above and clears the ambient colour, so later tests don't
    // inherit them.
    for (int i : {1, 3}) StateManager_EnableLight(i, false);
    StateManager_SetAmbient(0);
}

TEST_F(GPUStateTest, UserShaderDrawsLeaveOurConstantsStale)
{
    // Fog belongs to both materials, so this one change makes the vertex and pixel constants stale
    // together.
    GPUState_SetRenderState(GPU_RS_FOGENABLE, 1);
    GPUState_FlushDirty();
    StateManager_Apply(false);
    EXPECT_EQ(StateManager_StaleFlags(), STATE_STALE_VERTEX_MATERIAL | STATE_STALE_PIXEL_MATERIAL);
    // The next draw with the engine's own shaders sends the constants that were held back and
    // clears both flags.
    StateManager_Apply(true);
    EXPECT_EQ(StateManager_StaleFlags(), 0u);
}

TEST_F(GPUStateTest, HelpersOverTheStates)
{
    GPUState_SetTextureFilterAll(false);
    EXPECT_FALSE(GPUState_IsTextureFilterLinear());
    // Stage 7 is the last one, so reading it shows that the call reached beyond stage 0.
    EXPECT_EQ(GPUState_GetSamplerState(7, GPU_SS_MINFILTER), 0u);
    GPUState_SetTextureFilterAll(true);
    EXPECT_TRUE(GPUState_IsTextureFilterLinear());
    GPUState_SetLighting(true);
    EXPECT_EQ(GPUState_GetRenderState(GPU_RS_LIGHTING), 1u);

    IBuffer buffer(4, 1, 1);  // a grow buffer
    GPUState_SetRenderState(GPU_RS_STENCILREF, 7);
    // Writes states 1 to 35 as four-byte words, 140 bytes in all; state n ends up at index n - 1.
    EXPECT_EQ(GPUState_WriteRenderStates(&buffer), 35);
    ASSERT_GE(buffer.UsedSize(), 140);
    uint32_t values[35];
    std::memcpy(values, buffer.Data(), sizeof values);
    EXPECT_EQ(values[0], 0u);   // state 1
    EXPECT_EQ(values[1], 3u);   // state 2
    EXPECT_EQ(values[29], 7u);  // state 30
    EXPECT_EQ(values[34], 6u);  // state 35
}

}  // namespace
