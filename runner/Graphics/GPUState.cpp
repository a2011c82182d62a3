/*
 * Keeps two copies of the render and sampler states, the requested values and those last sent to
 * the state manager, with a dirty bit per state. Setters change only the requested copy and its
 * bit; GPUState_FlushDirty sends the marked states, records them as applied and clears the masks.
 * The stack saves requested values, and popping goes back through the setters, so it sends nothing
 * by itself.
 */
#include "runner/Graphics/GPUState.h"

#include <cstring>

#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder_Flush.h"
#include "runner/Platform/Console.h"
#include "runner/Support/Support_Buffer.h"

// The position in the table is the render state's number, so the order must follow GPURenderState.
// Entries 6 and 7 hold 5 and 6, the same blend pair that GPUState_SetBlendMode sets for mode 0.
constexpr uint32_t g_GPURenderStateDefaults[GPU_RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0,
    1, 0x00000000u /* 0.0f */, 0x3F800000u /* 1.0f */, 0, 0, 0, 0, 3,
    15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};

// One stage's values, repeated for each of the 8 stages by LoadDefaults.
constexpr uint32_t g_GPUSamplerStateDefaults[GPU_SAMPLER_TYPES] = {
    1, 1, 1, 1, 1, 0x00000000u /* 0.0f */, 0x41800000u /* 16.0f */, 0x00000000u /* 0.0f */, 16, 2,
};

namespace {

// Only requested values are saved. What is dirty after a pop depends on what has been applied by
// then, so saved masks would be out of date.
struct StackEntry {
    uint32_t render[GPU_RENDER_STATE_COUNT];
    uint32_t sampler[GPU_SAMPLER_SLOTS];
};

// A setter marks a state dirty when its requested and applied values differ, while MarkAllDirty
// sets bits without any difference. Code that changes a mask must also bring anyDirty up to date,
// since GPUState_AnyDirty reads only that summary.
struct GPUStateCache {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {0, 0};  // slot = stage * 10 + type
    uint32_t appliedRender[GPU_RENDER_STATE_COUNT] = {};
    uint32_t appliedSampler[GPU_SAMPLER_SLOTS] = {};
    uint32_t render[GPU_RENDER_STATE_COUNT] = {};
    uint32_t sampler[GPU_SAMPLER_SLOTS] = {};
    uint32_t anyDirty = 0;
    StackEntry stack[GPU_STATE_STACK_SIZE] = {};
    int depth = 0;

    // Constant-initialised: the engine globals set it up before main, in any file order.
    constexpr GPUStateCache() { LoadDefaults(); }

    // The applied copy gets the defaults too although nothing has been sent, so everything is
    // marked dirty to make the next flush send it all.
    constexpr void LoadDefaults()
    {
        for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) render[i] = appliedRender[i] = g_GPURenderStateDefaults[i];
        for (int slot = 0; slot < GPU_SAMPLER_SLOTS; ++slot)
            sampler[slot] = appliedSampler[slot] = g_GPUSamplerStateDefaults[slot % GPU_SAMPLER_TYPES];
        MarkAllDirty();
    }

    constexpr void MarkAllDirty()
    {
        // With 36 render states this sets bits 0 to 35. The 80 sampler slots need two words: all
        // 64 bits of the first and the low 16 bits of the second. The render count must stay below
        // 64 for the shift to be valid.
        renderDirty = (uint64_t(1) << GPU_RENDER_STATE_COUNT) - 1;
        samplerDirty[0] = ~uint64_t(0);
        samplerDirty[1] = (uint64_t(1) << (GPU_SAMPLER_SLOTS - 64)) - 1;
        anyDirty = 1;
    }

    void UpdateAnyDirty() { anyDirty = (renderDirty | samplerDirty[0] | samplerDirty[1]) != 0; }
};

constinit GPUStateCache g_Cache;

GPUStateCache& Cache() { return g_Cache; }

bool SamplerInRange(int stage, int type)
{
    return stage >= 0 && stage < GPU_SAMPLER_STAGES && type >= 0 && type < GPU_SAMPLER_TYPES;
}

}  // namespace

void GPUState_SetRenderState(int index, uint32_t value)
{
    if (index < 0 || index >= GPU_RENDER_STATE_COUNT) return;
    GPUStateCache& c = Cache();
    // Repeating the requested value leaves the mask alone, so a bit set by MarkAllDirty survives
    // until the flush.
    if (c.render[index] == value) return;
    const uint64_t bit = uint64_t(1) << index;
    // The comparison is with the applied value, not the previous request. If 1 is applied, asking
    // for 0 sets the bit and asking for 1 again clears it.
    if (value != c.appliedRender[index])
        c.renderDirty |= bit;
    else
        c.renderDirty &= ~bit;
    c.render[index] = value;
    c.UpdateAnyDirty();
}

uint32_t GPUState_GetRenderState(int index)
{
    if (index < 0 || index >= GPU_RENDER_STATE_COUNT) return 0;
    return Cache().render[index];
}

void GPUState_SetSamplerState(int stage, int type, uint32_t value)
{
    if (!SamplerInRange(stage, type)) return;
    GPUStateCache& c = Cache();
    const int slot = stage * GPU_SAMPLER_TYPES + type;
    if (c.sampler[slot] == value) return;
    // The low six bits of the slot choose the bit and the rest choose the word. Stage 6, type 5 is
    // slot 65, which is bit 1 of word 1.
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (value != c.appliedSampler[slot])
        c.samplerDirty[slot >> 6] |= bit;
    else
        c.samplerDirty[slot >> 6] &= ~bit;
    c.sampler[slot] = value;
    c.UpdateAnyDirty();
}

uint32_t GPUState_GetSamplerState(int stage, int type)
{
    if (!SamplerInRange(stage, type)) return 0;
    return Cache().sampler[stage * GPU_SAMPLER_TYPES + type];
}

// Differs from GPUState_GetSamplerState while a change waits for the flush.
uint32_t GPUState_GetAppliedSamplerState(int stage, int type)
{
    if (!SamplerInRange(stage, type)) return 0;
    return Cache().appliedSampler[stage * GPU_SAMPLER_TYPES + type];
}

uint32_t GPUState_AnyDirty() { return Cache().anyDirty; }

bool GPUState_RenderStateDirty(int index)
{
    if (index < 0 || index >= GPU_RENDER_STATE_COUNT) return false;
    return (Cache().renderDirty >> index) & 1;
}

void GPUState_FlushDirty()
{
    GPUStateCache& c = Cache();
    if (c.renderDirty) {
        for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) {
            if (!((c.renderDirty >> i) & 1)) continue;
            StateManager_SetRenderState(i, c.render[i]);
            // Later setters compare with this copy, so it must follow each value sent or they
            // would judge differences against an old one.
            c.appliedRender[i] = c.render[i];
        }
        c.renderDirty = 0;
    }
    if (c.samplerDirty[0] | c.samplerDirty[1]) {
        for (int slot = 0; slot < GPU_SAMPLER_SLOTS; ++slot) {
            if (!((c.samplerDirty[slot >> 6] >> (slot & 63)) & 1)) continue;
            StateManager_SetSamplerState(slot / GPU_SAMPLER_TYPES, slot % GPU_SAMPLER_TYPES, c.sampler[slot]);
            c.appliedSampler[slot] = c.sampler[slot];
        }
        c.samplerDirty[0] = c.samplerDirty[1] = 0;
    }
    c.anyDirty = 0;
}

// Sends every state even where the two copies agree, for when the applied copy can no longer be
// trusted to match the device.
void GPUState_ReapplyAll()
{
    Cache().MarkAllDirty();
    GPUState_FlushDirty();
}

void GPUState_InitDefaults() { Cache().LoadDefaults(); }

void GPUState_ResetDevice()
{
    // The stage records may name textures the reset device no longer has bound.
    Texture_ClearStages();
    // The mirror is reset before any state is sent again, and the full reapply comes last so that
    // it also covers states the flush found unchanged.
    StateManager_ResetMirror();
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
    BindD3DTexture(0, nullptr, true);
    GPUState_SetTextureFilterAll((Display_StartUpFlags() & DISPLAY_FLAG_LINEAR_FILTER) != 0);
    VertexBuilder_Flush();
    GPUState_ReapplyAll();
}

void GPUState_Push()
{
    GPUStateCache& c = Cache();
    // The depth stays between 0 and 31, so this copy stays inside the 32 entries. A push at depth
    // 31 writes the last entry, logs a message and leaves the depth as it is.
    StackEntry& e = c.stack[c.depth];
    std::memcpy(e.render, c.render, sizeof e.render);
    std::memcpy(e.sampler, c.sampler, sizeof e.sampler);
    if (c.depth > GPU_STATE_STACK_SIZE - 2)
        g_ReleaseLog->Output("%s", "GPU state stack has run out of space\n");
    else
        ++c.depth;
}

void GPUState_Pop()
{
    GPUStateCache& c = Cache();
    if (c.depth <= 0) {
        g_ReleaseLog->Output("%s", "Attempting to drop below bottom of GPU state stack\n");
        c.depth = 0;
    } else {
        --c.depth;
    }
    const StackEntry& e = c.stack[c.depth];
    // Restoring through the setters keeps the dirty bits right, and values equal to the current
    // ones cost only a compare. Copying the arrays back would leave the masks describing the old
    // values.
    for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) GPUState_SetRenderState(i, e.render[i]);
    for (int slot = 0; slot < GPU_SAMPLER_SLOTS; ++slot)
        GPUState_SetSamplerState(slot / GPU_SAMPLER_TYPES, slot % GPU_SAMPLER_TYPES, e.sampler[slot]);
}

int GPUState_StackDepth() { return Cache().depth; }

// Colour and alpha get the same pair of factors. Unlisted modes fall back to 5 and 6, and whether
// blending is enabled is not touched.
void GPUState_SetBlendMode(int mode)
{
    uint32_t src = 5, dest = 6;
    switch (mode) {
    case 1: dest = 2; break;
    case 2: dest = 4; break;
    case 3: src = 1; dest = 4; break;
    default: break;
    }
    GPUState_SetRenderState(GPU_RS_SRCBLEND, src);
    GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, src);
    GPUState_SetRenderState(GPU_RS_DESTBLEND, dest);
    GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, dest);
}

void GPUState_SetLighting(bool on) { GPUState_SetRenderState(GPU_RS_LIGHTING, on ? 1 : 0); }

void GPUState_SetTextureFilterAll(bool linear)
{
    for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
        GPUState_SetSamplerState(stage, GPU_SS_MAGFILTER, linear ? 1 : 0);
        GPUState_SetSamplerState(stage, GPU_SS_MINFILTER, linear ? 1 : 0);
    }
}

// Reads stage 0 only, which speaks for the other stages as long as the filter was set through
// GPUState_SetTextureFilterAll.
bool GPUState_IsTextureFilterLinear() { return GPUState_GetSamplerState(0, GPU_SS_MAGFILTER) == 1; }

int GPUState_WriteRenderStates(IBuffer* buffer)
{
    const GPUStateCache& c = Cache();
    // Starts at index 1 and writes the requested values, including those not yet flushed.
    buffer->Write(&c.render[1], sizeof(uint32_t), GPU_RENDER_STATE_COUNT - 1);
    return GPU_RENDER_STATE_COUNT - 1;
}
