// Clearing the current render targets: a direct clear when the viewport covers the target,
// else a quad over the viewport so that only its pixels change.
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"

#include <cstring>
#include <vector>

namespace {

// The size must stay 16 bytes, the stride passed to VertexBuilder_Alloc.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// The corners run from -1 to 1 and fill the viewport only while all three matrices are identity.
// The quad is flushed at once so that it is drawn with the caller's temporary states and targets,
// before they are put back.
void DrawClearQuad(uint32_t colour, float depth)
{
    auto* v = static_cast<Vertex16*>(VertexBuilder_Alloc(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
    if (!v) return;
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = Vertex16{corners[i][0], corners[i][1], depth, colour};
    VertexBuilder_Flush();
}

}  // namespace

void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    if (!GR_D3D_Device || !GR_D3D_Context || flags == 0) return;
    std::vector<GPUTexture*> targets;
    // Empty slots are skipped, so a position in the list need not be the slot number.
    for (int slot = 0; slot < 4; ++slot)
        if (GPUTexture* t = Texture_GetRenderTarget(slot)) targets.push_back(t);
    int width = GR_D3D_BackBufferWidth, height = GR_D3D_BackBufferHeight;
    if (!targets.empty()) {
        EnsureD3DTexture(targets[0], false, -1);
        width = targets[0]->width;
        height = targets[0]->height;
    }
    const Viewport& vp = Graphics_GetViewport();
    // Clearing a view ignores the viewport, so this path is taken only when the viewport starts at
    // 0, 0 and has the target's exact size.
    if (vp.x == 0 && vp.y == 0 && vp.width == width && vp.height == height) {
        // Earlier vertices must be drawn first, or they would appear on top of the cleared target.
        VertexBuilder_Flush();
        StateManager_SaveMirror();
        StateManager_SetRenderState(GPU_RS_COLORWRITEENABLE, 15);
        if (flags & 1) {
            // Red is in the low byte: 0xFF0000FF becomes 1, 0, 0, 1.
            const float rgba[4] = {float(colour & 0xFF) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f,
                                   float(colour >> 16 & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
            if (targets.empty()) {
                if (GR_D3D_BackBufferView) GR_D3D_Context->ClearRenderTargetView(GR_D3D_BackBufferView.Get(), rgba);
            }
            for (GPUTexture* t : targets)
                if (t->resources && t->resources->targetView)
                    GR_D3D_Context->ClearRenderTargetView(t->resources->targetView.Get(), rgba);
        }
        if (flags & 2) {
            GPUTexture* d = Texture_GetDepthTarget();
            if (d && d->resources && d->resources->depthView)
                GR_D3D_Context->ClearDepthStencilView(d->resources->depthView.Get(),
                                                      GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, 1.0f, 0);
        }
        StateManager_RestoreMirror();
        return;
    }

    // The matrices are saved here because the mirror restored at the end is a separate store.
    float saved[3][16];
    for (int m = 0; m < 3; ++m) Matrix_Get(m, saved[m]);
    float identity[16];
    Matrix_SetIdentity(identity);
    for (int m = 0; m < 3; ++m) Matrix_SetAndInvalidate(m, identity);
    // Pending cache states go to the manager now, not over the ones set directly below.
    VertexBuilder_Flush();
    StateManager_SaveMirror();
    StateManager_SetRenderState(GPU_RS_CULLMODE, 0);
    StateManager_SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
    StateManager_SetRenderState(GPU_RS_BLENDENABLE, 0);
    // Without flag 1 the mask is 0, so the quad can still write depth while leaving colour as it
    // was.
    StateManager_SetRenderState(GPU_RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        // Depth is written only while the depth test is on, so the test is enabled even though
        // this is a clear.
        StateManager_SetRenderState(GPU_RS_ZTESTENABLE, 1);
        StateManager_SetRenderState(GPU_RS_ZFUNC, 8);
        StateManager_SetRenderState(GPU_RS_ZWRITEENABLE, 1);
    } else {
        StateManager_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    }
    // The previous shader choice is kept for Shader_RestoreSelection below.
    const ShaderSelection shaders = Shader_UseBuiltins();
    if (targets.size() > 1) {
        PushRenderTargets();
        for (GPUTexture* t : targets) {
            // Each target takes a turn alone in slot 0 with the other slots emptied, so every one
            // gets its own quad.
            for (int slot = 3; slot >= 0; --slot) SetRenderTarget(slot, slot == 0 ? t : nullptr);
            DrawClearQuad(colour, depth);
        }
        PopRenderTargets();
    } else {
        DrawClearQuad(colour, depth);
    }
    // The quads have already been flushed, so putting the matrices and states back cannot affect
    // them.
    for (int m = 0; m < 3; ++m) Matrix_Set(m, saved[m]);
    StateManager_RestoreMirror();
    Shader_RestoreSelection(shaders);
    // The alpha test travels in the pixel constants, which the restore alone does not refill.
    StateManager_MarkStale(STATE_STALE_PIXEL_MATERIAL | STATE_STALE_VERTEX_MATERIAL);
}
