// The pixel-shader texture stages, the render-target levels and the two textures every device
// has: the white default texture and the screen target.
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/Texture_Internal.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Platform/Console.h"

#include <algorithm>

namespace {

// Stands in wherever a stage has no usable texture. The result may be null, and BindView then
// binds a null view.
GfxShaderResourceView* WhiteView()
{
    TextureGlobals& g = Textures();
    if (!g.white) return nullptr;
    EnsureD3DTexture(g.white, true, -1);
    return g.white->resources ? g.white->resources->view.Get() : nullptr;
}

void BindView(int stage, GfxShaderResourceView* view)
{
    GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &view);
    ++Textures().swaps;
}

// Puts the current level's targets on the device. It does not flush, so a caller that has changed
// the targets flushes the vertex batch beforehand.
void ApplyLevel()
{
    if (!GR_D3D_Context) return;
    TextureGlobals& g = Textures();
    TargetLevel& level = g.levels[g.currentLevel];
    GfxRenderTargetView* views[kColourTargets] = {};
    bool anyColour = false;
    for (int slot = 0; slot < kColourTargets; ++slot) {
        GPUTexture* t = level.colour[slot];
        if (!t) continue;
        EnsureD3DTexture(t, false, -1);
        // A target without a view leaves its slot null, and the remaining slots are still bound.
        if (!t->resources || !t->resources->targetView) continue;
        if (t->resources->flags & kResources_Multisampled) t->resources->flags |= kResources_MultisampleNewer;
        views[slot] = t->resources->targetView.Get();
        anyColour = true;
        // A texture cannot be read while it is written to.
        for (int s = 0; s < kTextureStages; ++s)
            if (g.stages[s] == t) BindD3DTexture(s, nullptr, true);
    }
    GfxDepthStencilView* depth = nullptr;
    if (level.depth) {
        EnsureD3DTexture(level.depth, false, -1);
        if (level.depth->resources) depth = level.depth->resources->depthView.Get();
    }
    // With nothing usable on the level, drawing goes to the back buffer, without a depth buffer.
    if (!anyColour && !depth) {
        GfxRenderTargetView* back = GR_D3D_BackBufferView.Get();
        GR_D3D_Context->OMSetRenderTargets(1, &back, nullptr);
        return;
    }
    GR_D3D_Context->OMSetRenderTargets(kColourTargets, views, depth);
}

}  // namespace

void SetD3DTexture(int stage, GPUTexture* texture) { BindD3DTexture(stage, texture, false); }

// Binds a texture to a stage and records it. A forced call skips both the same-texture shortcut
// and the target checks; ApplyLevel uses that to unbind a texture that is becoming a target.
void BindD3DTexture(int stage, GPUTexture* t, bool forced)
{
    if (stage < 0 || stage >= kTextureStages) return;
    TextureGlobals& g = Textures();
    if (!forced) {
        // A repeated bind costs no device call and does not count as a swap.
        if (g.stages[stage] == t) return;
        // Only pushed levels are checked, and unbinding with null is let through. A texture set
        // through slot 0 is also the level's depth, so it meets the depth message first.
        if (g.currentLevel > 0 && t) {
            const TargetLevel& level = g.levels[g.currentLevel];
            if (level.depth == t) {
                g_ReleaseLog->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            if (std::find(std::begin(level.colour), std::end(level.colour), t) != std::end(level.colour)) {
                g_ReleaseLog->Output("Trying to set texture that is also bound as surface - bailing...\n");
                return;
            }
        }
    }
    if (!GR_D3D_Device || !GR_D3D_Context) return;
    // An empty stage samples the white texture, while its record stays null so that
    // Texture_GetStage reports nothing bound.
    if (!t) {
        g.stages[stage] = nullptr;
        StateManager_SetStageTextureBound(stage, false);
        BindView(stage, WhiteView());
        return;
    }
    // The state manager is told only when the stage goes from empty to filled, so this has to run
    // before the record is overwritten below.
    if (!g.stages[stage]) StateManager_SetStageTextureBound(stage, true);
    EnsureD3DTexture(t, true, int(GPUState_GetSamplerState(stage, GPU_SS_MIPENABLE)));
    if (!t->resources || !t->resources->view) {
        // Recording null rather than t means a later bind of the same texture is not cut short by
        // the same-texture test and tries again.
        g.stages[stage] = nullptr;
        BindView(stage, WhiteView());
        return;
    }
    g.stages[stage] = t;
    BindView(stage, t->resources->view.Get());
}

GPUTexture* Texture_GetStage(int stage)
{
    return stage >= 0 && stage < kTextureStages ? Textures().stages[stage] : nullptr;
}

// Replaces one colour target of the current level and applies the level at once; a null t clears
// the slot.
bool SetRenderTarget(int slot, GPUTexture* t)
{
    if (slot < 0 || slot >= kColourTargets) return false;
    // Vertices already batched belong to the old targets and must be drawn before these change.
    VertexBuilder_Flush();
    TextureGlobals& g = Textures();
    TargetLevel& level = g.levels[g.currentLevel];
    level.colour[slot] = t;
    // Slot 0 also decides the depth buffer, so clearing slot 0 clears the depth too.
    if (slot == 0) level.depth = t;
    ApplyLevel();
    return true;
}

// The new level starts as a copy of the current one, so the device targets stay valid and neither
// a flush nor ApplyLevel is needed. False when the last level is already in use, and then nothing
// changes.
bool PushRenderTargets()
{
    TextureGlobals& g = Textures();
    if (g.currentLevel == kTargetLevels - 1) return false;
    g.levels[g.currentLevel + 1] = g.levels[g.currentLevel];
    ++g.currentLevel;
    return true;
}

// Batched vertices are drawn to the level being left. At level 0 there is nothing to pop, and the
// same targets are applied again.
void PopRenderTargets()
{
    VertexBuilder_Flush();
    TextureGlobals& g = Textures();
    if (g.currentLevel > 0) --g.currentLevel;
    ApplyLevel();
}

int Texture_CurrentTargetLevel() { return Textures().currentLevel; }

// Forgets the records only; the device keeps its targets until ApplyLevel next runs.
void Texture_ResetTargetLevels()
{
    TextureGlobals& g = Textures();
    for (TargetLevel& level : g.levels) level = TargetLevel{};
    g.currentLevel = 0;
}

GPUTexture* Texture_GetRenderTarget(int slot)
{
    TextureGlobals& g = Textures();
    return slot >= 0 && slot < kColourTargets ? g.levels[g.currentLevel].colour[slot] : nullptr;
}

GPUTexture* Texture_GetDepthTarget()
{
    TextureGlobals& g = Textures();
    return g.levels[g.currentLevel].depth;
}

// Clears t from the pushed levels as well as the current one, so a later pop cannot bring it back.
// The device bindings are not touched here.
void Texture_RemoveFromLevels(GPUTexture* t)
{
    for (TargetLevel& level : Textures().levels) {
        for (GPUTexture*& c : level.colour)
            if (c == t) c = nullptr;
        if (level.depth == t) level.depth = nullptr;
    }
}

namespace {

// The sides are held to at least 1, so a back buffer with a zero side still gives a valid texture
// size.
void MakeScreenTarget()
{
    TextureGlobals& g = Textures();
    g.screen = CreateD3DTexture(std::max(1, GR_D3D_BackBufferWidth), std::max(1, GR_D3D_BackBufferHeight), 0,
                                kCreate_RenderTarget | kCreate_Depth | kCreate_KeepOnFlush, kTextureFormat_RGBA8);
    SetupD3DTexture(g.screen, -1);
}

}  // namespace

void CreateDefaultTextures()
{
    FreeDefaultTextures();
    TextureGlobals& g = Textures();
    g.white = CreateD3DTexture(16, 16, 1, 0, kTextureFormat_RGBA8);
    // Only the pixels in memory are filled here; WhiteView calls EnsureD3DTexture before using the
    // view.
    if (g.white->pixels) std::fill_n(g.white->pixels, size_t(g.white->width) * g.white->height, 0xFFFFFFFFu);
    MakeScreenTarget();
}

void RecreateScreenTexture()
{
    TextureGlobals& g = Textures();
    if (g.screen) FreeD3DTexture(g.screen);
    MakeScreenTarget();
}

void FreeDefaultTextures()
{
    TextureGlobals& g = Textures();
    if (g.white) FreeD3DTexture(g.white);
    if (g.screen) FreeD3DTexture(g.screen);
}

// Empties each stage both in the records and on the device. Without a context the records stay as
// they are.
void ResetTextureStages()
{
    TextureGlobals& g = Textures();
    if (!GR_D3D_Context) return;
    GfxShaderResourceView* white = WhiteView();
    for (int s = 0; s < kTextureStages; ++s) {
        g.stages[s] = nullptr;
        StateManager_SetStageTextureBound(s, false);
        BindView(s, white);
    }
}

void UpdateMaxTextureSize()
{
    int size = 2048;
    // Feature levels not listed keep the 2048 limit.
    switch (GR_D3D_FeatureLevel) {
    case GfxFeatureLevel::Level_9_3: size = 4096; break;
    case GfxFeatureLevel::Level_10_0:
    case GfxFeatureLevel::Level_10_1: size = 8192; break;
    case GfxFeatureLevel::Level_11_0:
    case GfxFeatureLevel::Level_11_1: size = 16384; break;
    default: break;
    }
    Textures().maxTextureSize = size;
}

GPUTexture* Texture_White() { return Textures().white; }
GPUTexture* Texture_Screen() { return Textures().screen; }
uint64_t Texture_SwapCount() { return Textures().swaps; }

// Unlike ResetTextureStages this makes no device calls. With the records empty, the next bind of a
// texture to a stage always gets past the same-texture test.
void Texture_ClearStages()
{
    TextureGlobals& g = Textures();
    std::fill(std::begin(g.stages), std::end(g.stages), nullptr);
}
