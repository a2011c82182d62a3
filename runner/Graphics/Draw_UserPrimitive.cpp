// The user-built primitive: vertices stored until its end submits them in one reservation.
#include <cstdint>
#include <cstring>

#include "platform/gfx/GfxTypes.h"
#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Code/ScriptError.h"

namespace {

constexpr int kMaxVertices = 1001;

struct UserPrimitive {
    int kind = 0;
    int count = 0;
    int texture = -1;
    const TexturePageEntry* entry = nullptr;
    float pageWidth = 1, pageHeight = 1;
    Vertex24 store[kMaxVertices];
};
UserPrimitive s_prim;

void Append(float x, float y, float u, float v, uint32_t colour)
{
    if (s_prim.count >= kMaxVertices) return;
    s_prim.store[s_prim.count++] = {u, v, colour, x, y, GR_Depth};
}

void MapUV(float* u, float* v)
{
    if (!s_prim.entry) return;
    *u = (float(s_prim.entry->cropWidth) * *u + float(s_prim.entry->x)) / s_prim.pageWidth;
    *v = (float(s_prim.entry->cropHeight) * *v + float(s_prim.entry->y)) / s_prim.pageHeight;
}

bool AllTransparent()
{
    for (int i = 0; i < s_prim.count; ++i)
        if (s_prim.store[i].colour >> 24) return false;
    return true;
}

// Whether an untextured draw whose every alpha is 0 leaves the target as it was: the blend takes
// none of the source colour (zero or source-alpha factor) and all of the destination (one or
// one minus source alpha), the source alpha adds 0, and no depth or stencil is written.
bool ClearDrawChangesNothing()
{
    // Depth is written only while it is tested too.
    const bool depthWritten = GPUState_GetRenderState(GPU_RS_ZTESTENABLE) && GPUState_GetRenderState(GPU_RS_ZWRITEENABLE);
    if (!GPUState_GetRenderState(GPU_RS_BLENDENABLE) || depthWritten || GPUState_GetRenderState(GPU_RS_STENCILENABLE))
        return false;
    const auto src = GfxBlend(GPUState_GetRenderState(GPU_RS_SRCBLEND));
    const auto dest = GfxBlend(GPUState_GetRenderState(GPU_RS_DESTBLEND));
    const auto destAlpha = GfxBlend(GPUState_GetRenderState(GPU_RS_DESTBLENDALPHA));
    const auto keepsDest = [](GfxBlend b) { return b == GfxBlend::One || b == GfxBlend::InvSrcAlpha; };
    return (src == GfxBlend::Zero || src == GfxBlend::SrcAlpha) && keepsDest(dest) && keepsDest(destAlpha);
}

}  // namespace

void Draw_PrimitiveBegin(int kind, const void* texture)
{
    s_prim.count = 0;
    s_prim.kind = kind;
    s_prim.entry = nullptr;
    const intptr_t value = reinterpret_cast<intptr_t>(texture);
    s_prim.texture = int(value);
    if (value == -1) return;
    if (value >= 0 && value <= INT32_MAX && TexturePage_Exists(int(value))) return;
    const TexturePageEntry* entry = TextureEntry_FromValue(texture);
    const TexturePage* page = entry ? TexturePage_Get(entry->texture) : nullptr;
    if (!page) {
        VM_Error("%s", "Illegal texture supplied.");
        return;
    }
    s_prim.entry = entry;
    s_prim.texture = entry->texture;
    s_prim.pageWidth = page->texture ? float(page->texture->width) : float(page->width);
    s_prim.pageHeight = page->texture ? float(page->texture->height) : float(page->height);
}

void Draw_Vertex(float x, float y) { Append(x, y, 0, 0, Draw_State().packedColour); }

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    Append(x, y, 0, 0, Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
}

void Draw_VertexTexture(float x, float y, float u, float v)
{
    MapUV(&u, &v);
    Append(x, y, u, v, Draw_State().packedColour);
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    MapUV(&u, &v);
    Append(x, y, u, v, Colour_WithAlpha(colour, Colour_AlphaToByte(alpha)));
}

void Draw_PrimitiveEnd()
{
    const int n = s_prim.count;
    int primitives;
    switch (s_prim.kind) {
    case PRIM_POINTLIST: primitives = n; break;
    case PRIM_LINELIST: primitives = n / 2; break;
    case PRIM_LINESTRIP: primitives = n - 1; break;
    case PRIM_TRIANGLELIST: primitives = n / 3; break;
    case PRIM_TRIANGLESTRIP:
    case PRIM_TRIANGLEFAN: primitives = n - 2; break;
    default: return;
    }
    if (primitives <= 0) return;
    // With no texture and none of the game's shaders, the untextured program lights the same
    // pixels in the same colours without a texture read for each of them.
    if (s_prim.texture == -1 && !Shader_Active()) {
        // Outlines fading in or out at an alpha that rounds to nothing would cost the rasteriser
        // every pixel they cover for no change.
        if (AllTransparent() && ClearDrawChangesNothing()) return;
        auto* out = static_cast<Vertex16*>(VertexBuilder_Alloc(s_prim.kind, TexturePage_WhiteTexture(), 16, n));
        if (!out) return;
        for (int i = 0; i < n; ++i) {
            const Vertex24& v = s_prim.store[i];
            out[i] = {v.x, v.y, v.z, v.colour};
        }
        return;
    }
    void* out = VertexBuilder_Alloc(s_prim.kind, TexturePage_GetGPUTexture(s_prim.texture), 24, n);
    if (out) std::memcpy(out, s_prim.store, sizeof(Vertex24) * size_t(n));
}
