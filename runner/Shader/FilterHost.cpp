// The filter host's native methods: the time its shader sees, and the passes around a layer's
// drawing. A whole-target filter runs the target through the shader into a pooled surface and
// copies the result back (a device copy, or a drawn quad where the storage is multisampled); a
// single-layer filter has the layer drawn into a pooled surface
// first and composites the shader's output of it over the target.
#include <cstring>
#include <string>
#include <vector>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Camera/Camera_View2D.h"
#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Graphics/Draw.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Graphics_Display.h"
#include "runner/Graphics/Graphics_Frame.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/Graphics_View.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Surface.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder_Flush.h"
#include "runner/Object/StructSetters.h"
#include "runner/Platform/Timing.h"
#include "runner/Base/ErrorState.h"
#include "runner/Shader/EffectInstance.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Sprite/SpriteKind.h"
#include "runner/Variable/Variable_Access.h"

namespace {

// Row-major and column-major layouts agree for an identity, so this one table serves all three
// matrix slots.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendInvDestAlpha = 8;

// The kind tag is checked before the downcast, so a null self or an object of another kind gives
// null. The methods below that use the host return on null and do nothing.
FilterHost* HostOf(CInstance* self)
{
    auto* object = reinterpret_cast<QBObjectBase*>(self);
    return object && object->kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object) : nullptr;
}

// LayerBegin and LayerEnd share this test, so outside that one event neither of them touches the
// target or the state stack.
bool InNormalDraw() { return g_EventType == 8 && g_EventNumber == 0; }

// Three cases give null: a name without a slot, a member the host itself does not hold, and one
// that is still unset. Callers need only one test for "no value".
const RValue* OwnMember(QBObjectBase* object, const char* name)
{
    const int32_t id = Variable_FindSlotForName(name);
    const RValue* cell = id < 0 ? nullptr : object->FindOwnCell(id);
    return cell && RValue_GetKind(cell) != KIND_UNSET ? cell : nullptr;
}

// A host without the flag counts as a whole-target filter.
bool SingleLayer(FilterHost* host)
{
    const RValue* flag = OwnMember(host, "clAffectsSingleLayerOnly");
    return flag && RValue_ToReal(flag) > 0.5;
}

// A size below 1 gives 0 instead of an infinite or huge step. A size of 256 gives 0.00390625.
float Reciprocal(float size) { return size < 1.0f ? 0.0f : 1.0f / size; }

void SetIdentityMatrices()
{
    Matrix_SetAndInvalidate(MATRIX_WORLD, kIdentity);
    Matrix_SetAndInvalidate(MATRIX_VIEW, kIdentity);
    Matrix_SetAndInvalidate(MATRIX_PROJECTION, kIdentity);
}

// The source over the whole output in clip space (the matrices are identities).
void DrawFullTarget(int32_t source, float w, float h)
{
    // With a flip of 1 and an 800 by 600 source, the quad starts at (-1, 1) and is scaled by
    // 0.0025 and -0.00333, so it ends at (1, -1) and covers all of clip space. This needs a source
    // of w by h.
    const float flip = float(Graphics_ProjectionFlip());
    Draw_SetDepth(0.0f);
    Surface_DrawExt(source, -1.0f, flip, 2.0f / w, -2.0f * flip / h, 0.0f, 0xFFFFFF, 1.0f);
    // The quad goes out before returning, because LayerEnd next changes the target or releases the
    // surface being read.
    VertexBuilder_Flush();
}

// Every texel of one surface into another of the same size, by the device; false where it
// cannot (multisampled storage), leaving the copy to a draw.
bool CopyTexels(int32_t to, int32_t from)
{
    GPUTexture* source = Surface_GetGPUTexture(from);
    GPUTexture* dest = Surface_GetGPUTexture(to);
    if (!source || !dest || !GR_D3D_Context) return false;
    EnsureD3DTexture(source, true, -1);
    EnsureD3DTexture(dest, false, -1);
    // Fetched after both Ensure calls; a texture that still has no resources sends the caller to
    // the drawn copy.
    const D3DTextureResources* s = source->resources;
    const D3DTextureResources* d = dest->resources;
    if (!s || !d || !s->texture || !d->texture || s->multisample || d->multisample) return false;
    // A region copy neither scales nor converts, so size and format must match exactly.
    if (s->desc.width != d->desc.width || s->desc.height != d->desc.height || s->desc.format != d->desc.format)
        return false;
    // The null box takes the whole of subresource 0.
    GR_D3D_Context->CopySubresourceRegion(d->texture.Get(), 0, 0, 0, 0, s->texture.Get(), 0, nullptr);
    return true;
}

// Puts the first frame of a sprite on the stage of parameter k. A missing sprite, or one whose
// frames are not on texture pages, leaves the stage and both uniforms as they were.
void BindSampler(FilterHost* host, size_t k, const EffectParam& p, int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite || !sprite->Kind().PageFrames()) return;
    const int stage = host->paramHandles[k];
    const TexturePageEntry* entry = sprite->GetEntry(0);
    if (stage >= 0 && stage < GPU_SAMPLER_STAGES) {
        // Vertices already queued belong to the old texture, so they are sent before the stage
        // changes.
        VertexBuilder_Flush();
        SetD3DTexture(stage, entry && TextureEntry_IsValid(entry) ? TextureEntry_GPUTextureOf(entry) : nullptr);
        GPUState_SetSamplerState(stage, GPU_SS_ADDRESSU, p.repeat ? 0 : 1);
        GPUState_SetSamplerState(stage, GPU_SS_ADDRESSV, p.repeat ? 0 : 1);
        GPUState_SetSamplerState(stage, GPU_SS_MAGFILTER, p.filter ? 1 : 0);
        GPUState_SetSamplerState(stage, GPU_SS_MINFILTER, p.filter ? 1 : 0);
    }
    // The sprite's own size, not that of its texture page: 64 by 32 gives texel steps of 0.015625
    // and 0.03125. It is written even when the stage is out of range.
    const float size[2] = {float(sprite->width), float(sprite->height)};
    const float texel[2] = {Reciprocal(size[0]), Reciprocal(size[1])};
    Shader_WriteUniformFloats(host->dimensionHandles[k], 2, size);
    Shader_WriteUniformFloats(host->texelSizeHandles[k], 2, texel);
}

// Reads the host's members afresh for each pass, so a value changed between two draws shows in the
// next one. The handle vectors run parallel to info->params and share its index k.
void WriteParams(FilterHost* host)
{
    const std::vector<EffectParam>& params = host->info->params;
    for (size_t k = 0; k < params.size(); ++k) {
        const EffectParam& p = params[k];
        const RValue* value = OwnMember(host, p.name.c_str());
        // An absent member leaves its uniform untouched.
        if (!value) continue;
        const bool isFloat = p.type == EFFECT_PARAM_FLOAT;
        const bool isWord = p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL;
        const int handle = host->paramHandles[k];
        if (RValue_GetKind(value) == KIND_ARRAY) {
            RefDynamicArrayOfRValue* array = value->pArray;
            const int32_t n = array ? Array_Length(array) : 0;
            // Empty arrays, and arrays given for a sampler, are skipped.
            if (n <= 0 || !(isFloat || isWord)) continue;
            std::vector<float> floats(static_cast<size_t>(n));
            std::vector<int32_t> words(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                // Both forms are filled, and the parameter's type decides below which one is
                // passed on.
                floats[size_t(i)] = float(RValue_ToReal(Array_ElementAt(array, i)));
                words[size_t(i)] = int32_t(RValue_ToReal(Array_ElementAt(array, i)));
            }
            Shader_WriteUniformArray(handle, n, isFloat ? static_cast<const void*>(floats.data()) : words.data());
        } else if (isFloat) {
            const float f = float(RValue_ToReal(value));
            Shader_WriteUniformFloats(handle, 1, &f);
        } else if (isWord) {
            // The fraction is cut off: 2.7 is sent as 2.
            const int32_t i = int32_t(RValue_ToReal(value));
            Shader_WriteUniformInts(handle, 1, &i);
        } else if (p.type == EFFECT_PARAM_SAMPLER) {
            // For a sampler the member holds a sprite index.
            BindSampler(host, k, p, int32_t(RValue_ToReal(value)));
        }
    }
}

// The sizes are those of the surface being filtered, and the camera position lets a shader fix its
// pattern to the room instead of the screen.
void WriteEffectUniforms(FilterHost* host, float w, float h, float camX, float camY, bool single)
{
    // Microseconds become seconds in double before narrowing to float: 1500000 gives 1.5.
    const float seconds = float(double(host->elapsed) / 1000000.0);
    const float size[2] = {w, h};
    const float texel[2] = {Reciprocal(w), Reciprocal(h)};
    const float offset[2] = {camX, camY};
    // Set only for a single layer, whose output LayerEnd blends with a source factor of one.
    const float premultiply = single ? 1.0f : 0.0f;
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_VTIME], 1, &seconds);
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_PTIME], 1, &seconds);
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_SURFACE_DIMENSIONS], 2, size);
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_SURFACE_TEXEL_SIZE], 2, texel);
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_CAM_OFFSET], 2, offset);
    Shader_WriteUniformFloats(host->uniforms[FILTER_U_PREMULTIPLY_ALPHA], 1, &premultiply);
}

// The first call only records the start. Later calls measure from that start instead of adding up
// frame times, so no rounding builds up: a start at 10000000 and a step at 10016000 give 16000.
BUILTIN(Step)
{
    FilterHost* host = HostOf(self);
    if (!host) return;
    const int64_t now = Timing_GetMicros();
    if (host->startTime < 0) host->startTime = now;
    else host->elapsed = now - host->startTime;
}

// Serves both "cleanup" and "@@Dispose@@". It drops the handle without freeing the surface, unlike
// RoomEnd.
BUILTIN(ForgetSurface)
{
    if (FilterHost* host = HostOf(self)) host->tempSurface = -1;
}

// Empty, but it gives "room_start" an entry in kMethods.
BUILTIN(RoomStart) {}

// Frees a surface still held because no LayerEnd released it. A handle of -1 means none is held.
BUILTIN(RoomEnd)
{
    FilterHost* host = HostOf(self);
    if (!host || host->tempSurface < 0) return;
    Surface_Free(host->tempSurface, false);
    host->tempSurface = -1;
}

// For a single-layer filter, sends the layer's drawing into a pooled surface as large as the
// current target. It leaves a surface target and a pushed GPU state open, and LayerEnd closes both
// when it finds tempSurface set.
BUILTIN(LayerBegin)
{
    FilterHost* host = HostOf(self);
    if (!host || !InNormalDraw() || !SingleLayer(host)) return;
    const int32_t target = Surface_GetTarget();
    int32_t w = GR_D3D_BackBufferWidth, h = GR_D3D_BackBufferHeight;
    if (target >= 0 && Surface_Exists(target)) {
        w = Surface_GetWidth(target);
        h = Surface_GetHeight(target);
    }
    host->tempSurface = TempSurface_Get(w, h);
    if (!Surface_Exists(host->tempSurface)) {
        // With the handle at -1, LayerEnd will not pop a state or reset a target that was never
        // set here.
        host->tempSurface = -1;
        return;
    }
    // Setting the target puts the surface's own view on the camera; the layer keeps the view
    // it is drawn in.
    CCamera* active = Camera_GetActive();
    // A clone is needed because the active camera itself is about to change; it is destroyed once
    // its view has been copied back.
    CCamera* saved = active ? Camera_Clone(active->GetId()) : nullptr;
    Surface_SetTargetExt(0, host->tempSurface);
    // Alpha 0 keeps pixels the layer never draws transparent in the composite.
    Draw_ClearAlpha(0, 0.0f);
    if (saved) {
        Camera_SetView2D(saved->GetViewX(), saved->GetViewY(), saved->GetViewWidth(), saved->GetViewHeight(),
                         saved->GetAngle(), Camera_GetActive());
        Camera_Destroy(saved->GetId());
    }
    GPUState_Push();
    // Plain alpha blending into a cleared surface would square the coverage.
    if (GPUState_GetRenderState(GPU_RS_SEPALPHAENABLE) == 0 &&
        GPUState_GetRenderState(GPU_RS_SRCBLEND) == kBlendSrcAlpha &&
        GPUState_GetRenderState(GPU_RS_DESTBLEND) == kBlendInvSrcAlpha) {
        // A pixel of alpha 0.5 over the cleared surface would store 0.5 * 0.5 = 0.25. With these
        // factors it stores 0.5 * (1 - 0) + 0 = 0.5, and a second one on top gives 0.5 * 0.5 + 0.5
        // = 0.75. Other blend modes set by the game are left alone.
        GPUState_SetRenderState(GPU_RS_SEPALPHAENABLE, 1);
        GPUState_SetRenderState(GPU_RS_SRCBLENDALPHA, kBlendInvDestAlpha);
        GPUState_SetRenderState(GPU_RS_DESTBLENDALPHA, kBlendOne);
    }
}

// Runs the shader and puts everything back: state, shader, depth and matrices. Whether LayerBegin
// redirected the layer is read from tempSurface, not from the flag, so a flag changed in between
// cannot unbalance the pair.
BUILTIN(LayerEnd)
{
    FilterHost* host = HostOf(self);
    if (!host || !InNormalDraw()) return;
    const int32_t target = Surface_GetTarget();
    if (target < 0 || !Surface_Exists(target)) return;
    // After a LayerBegin that redirected, this target is the layer surface itself, so its size
    // must be read before the target is reset below.
    const float w = float(Surface_GetWidth(target)), h = float(Surface_GetHeight(target));
    const bool single = host->tempSurface >= 0;
    int32_t output = -1, source = target;
    if (single) {
        // Undoes LayerBegin in reverse: the state was pushed after the target was set.
        GPUState_Pop();
        Surface_ResetTarget();
        source = host->tempSurface;
    } else {
        // A target cannot be sampled while it is drawn to, so the output goes to a second surface
        // first.
        output = TempSurface_Get(int32_t(w), int32_t(h));
        if (!Surface_Exists(output)) return;
    }

    CShader* savedShader = Shader_Active();
    // A push of its own, matched by the pop near the end, not the one LayerBegin made.
    GPUState_Push();
    float world[16], view[16], projection[16];
    Matrix_Get(MATRIX_WORLD, world);
    Matrix_Get(MATRIX_VIEW, view);
    Matrix_Get(MATRIX_PROJECTION, projection);
    const float savedDepth = GR_Depth;
    // Read before the output surface is bound, since binding puts that surface's own view on the
    // camera.
    const CCamera* camera = Camera_GetActive();
    const float camX = camera ? camera->GetViewX() : 0.0f, camY = camera ? camera->GetViewY() : 0.0f;

    if (!single) Surface_SetTargetExt(0, output);
    Shader_SetPending(host->shader);
    Shader_Apply();
    GPUState_SetRenderState(GPU_RS_ZTESTENABLE, 0);
    GPUState_SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    // The pooled surface is not cleared, so the quad must replace whatever it held: no blending,
    // and all four channels written.
    GPUState_SetRenderState(GPU_RS_BLENDENABLE, 0);
    GPUState_SetRenderState(GPU_RS_COLORWRITEENABLE, 0xF);
    GPUState_SetRenderState(GPU_RS_CULLMODE, 0);
    SetIdentityMatrices();
    WriteEffectUniforms(host, w, h, camX, camY, single);
    WriteParams(host);
    if (single) {
        // The layer surface holds premultiplied colour.
        GPUState_SetRenderState(GPU_RS_BLENDENABLE, 1);
        GPUState_SetRenderState(GPU_RS_SEPALPHAENABLE, 0);
        // Example: colour 0.8 at coverage 0.5 is stored as 0.4; over a target of 0.2 it gives 0.4
        // + 0.2 * (1 - 0.5) = 0.5. A source alpha factor here would apply the coverage twice.
        GPUState_SetRenderState(GPU_RS_SRCBLEND, kBlendOne);
        GPUState_SetRenderState(GPU_RS_DESTBLEND, kBlendInvSrcAlpha);
    }
    DrawFullTarget(source, w, h);

    if (single) {
        TempSurface_Release(host->tempSurface);
        host->tempSurface = -1;
    } else {
        Surface_ResetTarget();
        if (!CopyTexels(target, output)) {
            // Set again after the target change, since DrawFullTarget counts on identities. The
            // filter's shader is taken off so that the effect is not applied twice.
            SetIdentityMatrices();
            Shader_SetPending(nullptr);
            Shader_Apply();
            // Blending is still off, and nothing the game drew with may discard, tint or
            // squeeze the output: it replaces the target's pixels.
            GPUState_SetRenderState(GPU_RS_ALPHATESTENABLE, 0);
            GPUState_SetRenderState(GPU_RS_FOGENABLE, 0);
            GPUState_SetRenderState(GPU_RS_STENCILENABLE, 0);
            const Viewport viewport = Graphics_GetViewport();
            // Clip space maps to the viewport, so a smaller one would shrink the copy into part of
            // the target.
            Graphics_SetViewport(0, 0, int32_t(w), int32_t(h));
            DrawFullTarget(output, w, h);
            Graphics_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        }
        TempSurface_Release(output);
    }

    GPUState_Pop();
    Shader_SetPending(savedShader);
    Shader_Apply();
    // DrawFullTarget left the depth at 0.
    Draw_SetDepth(savedDepth);
    Matrix_SetAndInvalidate(MATRIX_WORLD, world);
    Matrix_SetAndInvalidate(MATRIX_VIEW, view);
    Matrix_SetAndInvalidate(MATRIX_PROJECTION, projection);
}

struct HostMethod {
    const char* name;
    BuiltinRoutine routine;
};

constexpr HostMethod kMethods[] = {
    {"cleanup", ForgetSurface}, {"step", Step},          {"layer_begin", LayerBegin},     {"layer_end", LayerEnd},
    {"room_start", RoomStart},  {"room_end", RoomEnd},   {"@@Dispose@@", ForgetSurface},
};

}  // namespace

// The methods become members of the host itself, and as they are writable, game code can replace
// one of them on a single host.
void FilterHost_AddMethods(FilterHost* host)
{
    for (const HostMethod& m : kMethods)
        Struct_SetObject(host, m.name, Effect_NativeMethod(m.routine), MEMBER_CONFIGURABLE | MEMBER_WRITABLE);
}
