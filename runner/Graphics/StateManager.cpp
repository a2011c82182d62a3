/*
 * Keeps a mirror of the render and sampler state values it is given and turns them into device
 * objects and constant buffers when a draw needs them. Setters write into one shared manager and
 * raise stale bits naming what each value feeds. StateManager_Apply then walks those bits, fills
 * and uploads constants for built-in shaders, finds or creates the state objects, binds them and
 * clears what it has dealt with. Lights and the ambient colour are held here too, while matrices
 * are read from the matrix code at upload time. The mirror can be saved and put back around a
 * temporary change, and a full release leaves everything stale so that the next Apply rebuilds it.
 */
#include "runner/Graphics/StateManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/Matrix.h"
#include "runner/Graphics/Matrix_Set.h"
#include "runner/Platform/Console.h"

namespace {

using Mirror = StateMirror;

// For kind 0, x, y, z hold a direction and for kind 1 a position. A light starts disabled, and
// setting its values does not switch it on.
struct Light {
    int kind = 0;  // 0 directional, 1 point
    bool enabled = false;
    float x = 0, y = 0, z = 0, range = 0;
    float colour[4] = {0, 0, 0, 0};
};

// State objects by the values they were made from: a frame goes back and forth between a few
// (the screen copy filters linearly and blends nothing, the game may not; its restore marks every
// object stale once a frame), and each keeps its object instead of one made anew each time.
template <class Key, class Object>
class MadeByValues {
public:
    // Compares the keys' raw bytes, so a key type must have no padding, whose bytes could differ
    // between equal values. The search is linear, over at most 32 entries.
    Object* Find(const Key& key) const
    {
        for (const Made& m : m_made)
            if (std::memcmp(&m.key, &key, sizeof key) == 0) return m.object.Get();
        return nullptr;
    }
    void Keep(const Key& key, const GfxRef<Object>& object)
    {
        // When full, the entry made first goes, however recently it was found, because Find does
        // not reorder the list. Callers run Find first, so a key is not entered twice.
        if (m_made.size() == kKept) m_made.erase(m_made.begin());
        m_made.push_back({key, object});
    }
    void Clear() { m_made.clear(); }

private:
    static constexpr size_t kKept = 32;
    struct Made {
        Key key;
        GfxRef<Object> object;
    };
    std::vector<Made> m_made;
};

// What each object is made from, as plain words (bools widened) so that keys compare bytewise.
using BlendKey = std::array<uint32_t, 6>;
using DepthStencilKey = std::array<uint32_t, 10>;
using RasterizerKey = std::array<uint32_t, 2>;

// The stale bits and the mirror belong together: a change to the mirror that raises no bit does
// not reach the device until something else marks the same object stale.
struct StateManagerM {
    // Every bit starts set, so the first Apply makes and binds everything, whatever has been set
    // before it.
    uint32_t stale = ~0u;
    Mirror mirror{};
    // One slot, not a stack: a second save overwrites the first. It is all zeros until the first
    // save.
    Mirror saved{};
    // Lets a sampler value set on a stage without a texture be stored without marking that stage
    // stale.
    bool textureBound[GPU_SAMPLER_STAGES] = {};
    GfxRef<GfxBlendState> blend;
    GfxRef<GfxDepthStencilState> depthStencil;
    GfxRef<GfxRasterizerState> rasterizer;
    // The object last chosen for each stage. It is kept even when the stage is not stale, because
    // binding covers a run of slots from 0.
    GfxRef<GfxSamplerState> samplers[GPU_SAMPLER_STAGES];
    MadeByValues<BlendKey, GfxBlendState> madeBlends;
    MadeByValues<DepthStencilKey, GfxDepthStencilState> madeDepthStencils;
    MadeByValues<RasterizerKey, GfxRasterizerState> madeRasterizers;
    MadeByValues<StateSamplerValues, GfxSamplerState> madeSamplers;
    GfxRef<GfxBuffer> matrixConstants, vertexMaterial, lighting, pixelMaterial;
    Light lights[8];
    float ambient[4] = {0, 0, 0, 0};

    // The flags Store answers can be dropped here, since stale already has every bit set.
    StateManagerM()
    {
        // Until told otherwise the mirror holds what the cache starts with.
        for (int i = 0; i < GPU_RENDER_STATE_COUNT; ++i) Store(i, g_GPURenderStateDefaults[i]);
        for (StateSamplerValues& s : mirror.sampler)
            std::memcpy(s.v, g_GPUSamplerStateDefaults, sizeof s.v);
    }

    uint32_t Store(int index, uint32_t value);
};

// The manager is built on first use, so the default tables are copied into the mirror at the first
// call to a function that needs it.
StateManagerM& SM()
{
    static StateManagerM manager;
    return manager;
}

float Float(uint32_t bits) { return GPUState_BitsFloat(bits); }

// Red sits in the low byte: 0xFF8000 gives red 0, green 128/255 (about 0.502) and blue 1. Bits
// above the low 24 are ignored and alpha comes out as 1.
void ColourToFloats(uint32_t colour, float out[4])
{
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

}  // namespace

// Answers the objects the value feeds.
uint32_t StateManagerM::Store(int index, uint32_t value)
{
    Mirror& m = mirror;
    const bool on = value != 0;
    switch (index) {
    case GPU_RS_ZTESTENABLE:
        m.depthEnable = on;
        // Outside the new format, switching the depth test also switches depth writes. A later
        // GPU_RS_ZWRITEENABLE still overrides that, so the order of the two settings matters.
        if (!Game_IsNewFormat()) m.depthWrite = on;
        return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_FILLMODE: m.fillMode = value; return STATE_STALE_RASTERIZER;
    case GPU_RS_ZWRITEENABLE: m.depthWrite = on; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_ALPHATESTENABLE: m.alphaTest = on; return STATE_STALE_PIXEL_MATERIAL;
    case GPU_RS_SRCBLEND: m.srcBlend = value; return STATE_STALE_BLEND;
    case GPU_RS_DESTBLEND: m.destBlend = value; return STATE_STALE_BLEND;
    case GPU_RS_SRCBLENDALPHA: m.srcBlendAlpha = value; return STATE_STALE_BLEND;
    case GPU_RS_DESTBLENDALPHA: m.destBlendAlpha = value; return STATE_STALE_BLEND;
    case GPU_RS_CULLMODE: m.cullMode = value; return STATE_STALE_RASTERIZER;
    case GPU_RS_ZFUNC: m.depthFunc = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_ALPHATESTREF: m.alphaRef = value; return STATE_STALE_PIXEL_MATERIAL;
    case GPU_RS_BLENDENABLE: m.blendEnable = on; return STATE_STALE_BLEND;
    // Fog feeds two buffers: the vertex one takes the switch and the distances, the pixel one the
    // switch and the colour. Both have to be refreshed.
    case GPU_RS_FOGENABLE: m.fogEnable = on; return STATE_STALE_VERTEX_MATERIAL | STATE_STALE_PIXEL_MATERIAL;
    case GPU_RS_FOGCOLOR: m.fogColour = value; return STATE_STALE_PIXEL_MATERIAL;
    // Fog distances arrive as the bit pattern of a float inside the 32-bit value, so they are
    // reinterpreted, not converted.
    case GPU_RS_FOGSTART: m.fogStart = Float(value); return STATE_STALE_VERTEX_MATERIAL;
    case GPU_RS_FOGEND: m.fogEnd = Float(value); return STATE_STALE_VERTEX_MATERIAL;
    case GPU_RS_LIGHTING: m.lighting = on; return STATE_STALE_VERTEX_MATERIAL;
    case GPU_RS_COLORWRITEENABLE: m.writeMask = value; return STATE_STALE_BLEND;
    case GPU_RS_STENCILENABLE: m.stencilEnable = on; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILFAIL: m.stencilFail = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILZFAIL: m.stencilDepthFail = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILPASS: m.stencilPass = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILFUNC: m.stencilFunc = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILREF: m.stencilRef = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILREADMASK: m.stencilReadMask = value; return STATE_STALE_DEPTHSTENCIL;
    case GPU_RS_STENCILWRITEMASK: m.stencilWriteMask = value; return STATE_STALE_DEPTHSTENCIL;
    // A state with no place in the mirror marks nothing stale, so setting it costs no rebuild.
    default: return 0;
    }
}

// The old value is not compared: setting the same value again still marks its object stale, and
// the next Apply then finds the kept object by its key.
void StateManager_SetRenderState(int index, uint32_t value)
{
    StateManagerM& s = SM();
    s.stale |= s.Store(index, value);
}

void StateManager_SetSamplerState(int stage, int type, uint32_t value)
{
    // Type indices stop one short of GPU_SAMPLER_TYPES because the mirror has no slot for the last
    // type.
    if (stage < 0 || stage >= GPU_SAMPLER_STAGES || type < 0 || type >= GPU_SAMPLER_TYPES - 1) return;
    StateManagerM& s = SM();
    s.mirror.sampler[stage].v[type] = value;
    // Stage 3, for example, raises 0x10 << 3 = 0x80. For a stage with no texture the value waits
    // in the mirror until StateManager_SetStageTextureBound marks the stage.
    if (s.textureBound[stage]) s.stale |= STATE_STALE_SAMPLER0 << stage;
}

void StateManager_SetStageTextureBound(int stage, bool bound)
{
    if (stage < 0 || stage >= GPU_SAMPLER_STAGES) return;
    StateManagerM& s = SM();
    s.textureBound[stage] = bound;
    // Losing a texture marks nothing: the old sampler object stays bound, which does no harm to a
    // stage that is not sampled.
    if (bound) s.stale |= STATE_STALE_SAMPLER0 << stage;
}

// Matrices have no setter here, so whoever changes them has to pass STATE_STALE_MATRICES, or
// built-in draws keep the matrices uploaded before.
void StateManager_MarkStale(uint32_t flags) { SM().stale |= flags; }

uint32_t StateManager_StaleFlags() { return SM().stale; }

// Factors are already numbered as the device numbers them, so known ones pass straight through.
// Anything else, such as 0, 12 or 13, becomes Zero instead of reaching the device as an invalid
// factor.
uint32_t StateManager_MapBlend(uint32_t v)
{
    if ((v >= 2 && v <= 11) || v == 14 || v == 15) return v;
    return uint32_t(GfxBlend::Zero);
}

// The device refuses colour factors in the alpha equation, so each is swapped for its alpha
// counterpart: 3 (source colour) becomes SrcAlpha and 10 (inverse destination colour) becomes
// InvDestAlpha.
uint32_t StateManager_MapAlphaBlend(uint32_t v)
{
    switch (v) {
    case 2: return uint32_t(GfxBlend::One);
    case 3: case 5: return uint32_t(GfxBlend::SrcAlpha);
    case 4: case 6: return uint32_t(GfxBlend::InvSrcAlpha);
    case 7: case 9: return uint32_t(GfxBlend::DestAlpha);
    case 8: case 10: return uint32_t(GfxBlend::InvDestAlpha);
    case 11: case 14: case 15: return v;
    default: return uint32_t(GfxBlend::Zero);
    }
}

// An unknown comparison passes everything: both 0 and 8 give Always.
uint32_t StateManager_MapComparison(uint32_t v) { return v >= 1 && v <= 7 ? v : uint32_t(GfxComparison::Always); }

// An unknown operation leaves the stencil value alone: both 0 and 1 give Keep.
uint32_t StateManager_MapStencilOp(uint32_t v) { return v >= 2 && v <= 8 ? v : uint32_t(GfxStencilOp::Keep); }

// Three matrices of 16 floats in a row: world, world-view, and world-view times projection. The
// last is multiplied out here, so a change to any of the three matrices makes the whole block
// stale.
void StateManager_FillMatrixConstants(float out[48])
{
    float world[16], worldView[16], projection[16];
    Matrix_Get(MATRIX_WORLD, world);
    Matrix_Get(MATRIX_WORLD_VIEW, worldView);
    Matrix_Get(MATRIX_PROJECTION, projection);
    std::memcpy(out, world, sizeof world);
    std::memcpy(out + 16, worldView, sizeof worldView);
    Matrix_Multiply(out + 32, worldView, projection);
}

void StateManager_FillVertexMaterial(uint32_t out[4])
{
    const Mirror& m = SM().mirror;
    const float span = m.fogEnd - m.fogStart;
    out[0] = m.lighting ? 1 : 0;
    out[1] = m.fogEnable ? 1 : 0;
    out[2] = GPUState_FloatBits(m.fogStart);
    // Stores the reciprocal of the fog span: start 100 and end 300 give 1/200 = 0.005. An empty or
    // reversed span gives 1, which avoids dividing by zero and a negative factor.
    out[3] = GPUState_FloatBits(span <= 0.0f ? 1.0f : 1.0f / span);
}

// Layout in floats: 4 of ambient, then 8 directional records of 8, then 8 point records of 8,
// which makes 4 + 64 + 64 = 132. That is the 528 bytes of the buffer.
void StateManager_FillLighting(float out[132])
{
    const StateManagerM& s = SM();
    std::memcpy(out, s.ambient, 4 * sizeof(float));
    float* directional = out + 4;
    float* point = out + 4 + 8 * 8;
    for (int i = 0; i < 8; ++i) {
        // Both records of each light are first filled with this black entry, so a disabled light,
        // or the kind a light is not, contributes no colour and no old data remains.
        static const float unused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
        std::memcpy(directional + i * 8, unused, sizeof unused);
        std::memcpy(point + i * 8, unused, sizeof unused);
        const Light& l = s.lights[i];
        if (!l.enabled) continue;
        // A light keeps its index within its own kind's array: point light 2 goes to float 4 + 64
        // + 16 = 84, and directional record 2 stays black.
        float* record = (l.kind == 0 ? directional : point) + i * 8;
        const float position[4] = {l.x, l.y, l.z, l.range};
        std::memcpy(record, position, sizeof position);
        std::memcpy(record + 4, l.colour, sizeof l.colour);
    }
}

void StateManager_FillShaderLights(float ambient[4], float direction[32], float colour[32], float posRange[32])
{
    const StateManagerM& s = SM();
    std::memcpy(ambient, s.ambient, 4 * sizeof(float));
    for (int i = 0; i < 8; ++i) {
        const Light& l = s.lights[i];
        const float length = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
        // Direction (0, 3, 4) has length 5 and scale -0.2, giving (0, -0.6, -0.8). Point lights
        // and zero-length directions get scale 0, so nothing is divided by zero.
        const float scale = l.kind == 0 && length > 0 ? -1.0f / length : 0.0f;
        const float d[4] = {l.x * scale, l.y * scale, l.z * scale, 1};
        std::memcpy(direction + i * 4, d, sizeof d);
        for (int c = 0; c < 4; ++c) colour[i * 4 + c] = l.enabled ? l.colour[c] : 0.0f;
        // Written for disabled and directional lights as well. A disabled light is told apart only
        // by its zero colour.
        const float p[4] = {l.x, l.y, l.z, l.range};
        std::memcpy(posRange + i * 4, p, sizeof p);
    }
}

void StateManager_FillPixelMaterial(uint32_t out[8])
{
    const Mirror& m = SM().mirror;
    float fog[4];
    ColourToFloats(m.fogColour, fog);
    out[0] = m.fogEnable ? 1 : 0;
    out[1] = GPUState_FloatBits(fog[0]);
    out[2] = GPUState_FloatBits(fog[1]);
    out[3] = GPUState_FloatBits(fog[2]);
    out[4] = m.alphaTest ? 1 : 0;
    // The reference is scaled from 0..255 to the 0..1 range of shader alpha: 128 becomes about
    // 0.502.
    out[5] = GPUState_FloatBits(float(m.alphaRef) / 255.0f);
    // The last two words are padding that brings the block to 32 bytes, as constant buffers are
    // sized in multiples of 16.
    out[6] = 0;
    out[7] = 0;
}

namespace {

// Creates the buffer at its first use, or again after a release, and then replaces its whole
// contents. The size given first fixes the buffer's size, so each buffer must be used with one
// size.
void Upload(GfxRef<GfxBuffer>& buffer, const void* bytes, uint32_t size)
{
    if (!buffer) {
        GfxBufferDesc desc;
        desc.byteWidth = size;
        desc.usage = GfxUsage::Default;
        desc.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        GR_CHECK(GR_D3D_Device->CreateBuffer(&desc, nullptr, buffer.Put()), "GR_D3D_Device->CreateBuffer");
        // Without a buffer there is nothing to update. UploadConstants then binds null in that
        // slot.
        if (!buffer) return;
    }
    GR_D3D_Context->UpdateSubresource(buffer.Get(), 0, nullptr, bytes, 0, 0);
}

// Refills only the blocks whose bits are set, but binds all four buffers. It leaves the bits
// alone, and StateManager_Apply clears them afterwards.
void UploadConstants(StateManagerM& s)
{
    if (s.stale & STATE_STALE_MATRICES) {
        float bytes[48];
        StateManager_FillMatrixConstants(bytes);
        Upload(s.matrixConstants, bytes, STATE_MATRIX_CONSTANTS_BYTES);
    }
    if (s.stale & STATE_STALE_VERTEX_MATERIAL) {
        uint32_t bytes[4];
        StateManager_FillVertexMaterial(bytes);
        Upload(s.vertexMaterial, bytes, STATE_VERTEX_MATERIAL_BYTES);
    }
    if (s.stale & STATE_STALE_LIGHTING) {
        float bytes[132];
        StateManager_FillLighting(bytes);
        Upload(s.lighting, bytes, STATE_LIGHTING_BYTES);
    }
    if (s.stale & STATE_STALE_PIXEL_MATERIAL) {
        uint32_t bytes[8];
        StateManager_FillPixelMaterial(bytes);
        Upload(s.pixelMaterial, bytes, STATE_PIXEL_MATERIAL_BYTES);
    }
    // The array order is the slot order the built-in vertex shaders see: matrices in 0, vertex
    // material in 1, lighting in 2. The pixel material has slot 0 of the pixel stage.
    GfxBuffer* vertex[3] = {s.matrixConstants.Get(), s.vertexMaterial.Get(), s.lighting.Get()};
    GR_D3D_Context->VSSetConstantBuffers(0, 3, vertex);
    GfxBuffer* pixel = s.pixelMaterial.Get();
    GR_D3D_Context->PSSetConstantBuffers(0, 1, &pixel);
}

void MakeBlend(StateManagerM& s)
{
    const Mirror& m = s.mirror;
    const float factor[4] = {0, 0, 0, 0};
    // The key holds the raw mirror values, before mapping. A new input to the description below
    // must be added here as well, or Find would answer an object made from other values.
    const BlendKey key = {m.blendEnable, m.srcBlend, m.destBlend, m.srcBlendAlpha, m.destBlendAlpha, m.writeMask};
    if (GfxBlendState* made = s.madeBlends.Find(key)) {
        s.blend = made;
        GR_D3D_Context->OMSetBlendState(made, factor, 0xFFFFFFFFu);
        return;
    }
    GfxBlendDesc desc;
    desc.alphaToCoverageEnable = false;
    GfxRenderTargetBlendDesc& rt = desc.renderTarget;
    rt.blendEnable = m.blendEnable;
    rt.srcBlend = GfxBlend(StateManager_MapBlend(m.srcBlend));
    rt.destBlend = GfxBlend(StateManager_MapBlend(m.destBlend));
    rt.blendOp = GfxBlendOp::Add;
    rt.srcBlendAlpha = GfxBlend(StateManager_MapAlphaBlend(m.srcBlendAlpha));
    rt.destBlendAlpha = GfxBlend(StateManager_MapAlphaBlend(m.destBlendAlpha));
    rt.blendOpAlpha = GfxBlendOp::Add;
    rt.renderTargetWriteMask = uint8_t(m.writeMask & 15);
    // The old reference is let go before creation, so a failure leaves null, which binds the
    // device's default blend state and is not kept for reuse.
    s.blend = nullptr;
    GR_CHECK(GR_D3D_Device->CreateBlendState(&desc, s.blend.Put()), "GR_D3D_Device->CreateBlendState");
    if (s.blend) s.madeBlends.Keep(key, s.blend);
    GR_D3D_Context->OMSetBlendState(s.blend.Get(), factor, 0xFFFFFFFFu);
}

void MakeDepthStencil(StateManagerM& s)
{
    const Mirror& m = s.mirror;
    // The stencil reference is left out because it is given at bind time, not built into the
    // object. Changing it alone reuses the kept object and only binds it again.
    const DepthStencilKey key = {m.depthEnable,      m.depthWrite,       m.depthFunc,   m.stencilEnable,
                                 m.stencilReadMask,  m.stencilWriteMask, m.stencilFail, m.stencilDepthFail,
                                 m.stencilPass,      m.stencilFunc};
    if (GfxDepthStencilState* made = s.madeDepthStencils.Find(key)) {
        s.depthStencil = made;
        GR_D3D_Context->OMSetDepthStencilState(made, m.stencilRef);
        return;
    }
    GfxDepthStencilDesc desc;
    desc.depthEnable = m.depthEnable;
    desc.depthWriteMask = m.depthWrite ? GfxDepthWriteMask::All : GfxDepthWriteMask::Zero;
    desc.depthFunc = GfxComparison(StateManager_MapComparison(m.depthFunc));
    desc.stencilEnable = m.stencilEnable;
    // The device takes 8-bit stencil masks, so only the low byte of each value counts: 0xFFFFFFFF
    // acts as 0xFF.
    desc.stencilReadMask = uint8_t(m.stencilReadMask);
    desc.stencilWriteMask = uint8_t(m.stencilWriteMask);
    GfxDepthStencilOpDesc face;
    face.stencilFailOp = GfxStencilOp(StateManager_MapStencilOp(m.stencilFail));
    face.stencilDepthFailOp = GfxStencilOp(StateManager_MapStencilOp(m.stencilDepthFail));
    face.stencilPassOp = GfxStencilOp(StateManager_MapStencilOp(m.stencilPass));
    face.stencilFunc = GfxComparison(StateManager_MapComparison(m.stencilFunc));
    // The mirror has one set of stencil operations, so front and back faces behave alike.
    desc.frontFace = desc.backFace = face;
    s.depthStencil = nullptr;
    GR_CHECK(GR_D3D_Device->CreateDepthStencilState(&desc, s.depthStencil.Put()),
             "GR_D3D_Device->CreateDepthStencilState");
    if (s.depthStencil) s.madeDepthStencils.Keep(key, s.depthStencil);
    GR_D3D_Context->OMSetDepthStencilState(s.depthStencil.Get(), m.stencilRef);
}

void MakeRasterizer(StateManagerM& s)
{
    const Mirror& m = s.mirror;
    const RasterizerKey key = {m.fillMode, m.cullMode};
    if (GfxRasterizerState* made = s.madeRasterizers.Find(key)) {
        s.rasterizer = made;
        GR_D3D_Context->RSSetState(made);
        return;
    }
    GfxRasterizerDesc desc;
    // Values 1 and 2 both draw as wireframe, and any other value fills.
    desc.fillMode = (m.fillMode == 1 || m.fillMode == 2) ? GfxFill::Wireframe : GfxFill::Solid;
    // Clockwise triangles count as front faces, so mode 1 drops the clockwise ones, mode 2 the
    // counter-clockwise ones, and any other value drops none.
    desc.cullMode = m.cullMode == 1 ? GfxCull::Front : m.cullMode == 2 ? GfxCull::Back : GfxCull::None;
    desc.frontCounterClockwise = false;
    desc.depthClipEnable = true;
    // Scissoring is on in every rasterizer state made here, so drawing is cut to the context's
    // scissor rectangle and that has to be kept up to date.
    desc.scissorEnable = true;
    desc.multisampleEnable = false;
    desc.antialiasedLineEnable = false;
    s.rasterizer = nullptr;
    GR_CHECK(GR_D3D_Device->CreateRasterizerState(&desc, s.rasterizer.Put()),
             "GR_D3D_Device->CreateRasterizerState");
    if (s.rasterizer) s.madeRasterizers.Keep(key, s.rasterizer);
    GR_D3D_Context->RSSetState(s.rasterizer.Get());
}

void MakeSamplers(StateManagerM& s)
{
    const bool lowLevel = GR_D3D_Device->GetFeatureLevel() <= GfxFeatureLevel::Level_9_3;
    // The highest stale stage, which sets how many slots are bound at the end. It stays -1 when no
    // stage was stale.
    int last = -1;
    for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
        if (!(s.stale & (STATE_STALE_SAMPLER0 << stage))) continue;
        s.stale &= ~(STATE_STALE_SAMPLER0 << stage);
        last = stage;
        // Binding a texture or sending the states again marks the stage stale, every frame.
        const StateSamplerValues& values = s.mirror.sampler[stage];
        if (GfxSamplerState* made = s.madeSamplers.Find(values)) {
            s.samplers[stage] = made;
            continue;
        }
        const uint32_t* v = values.v;
        GfxSamplerDesc desc;
        // A mip filter of 2 selects anisotropic filtering outright, and the min and mag settings
        // are then not looked at.
        if (v[GPU_SS_MIPFILTER] == 2) {
            desc.filter = GfxFilter::Anisotropic;
        } else {
            uint32_t bits = 0;
            // Each linear choice sets its own bit of the device's filter number: all three give
            // 0x15, linear throughout, and none gives 0, point sampling.
            if (v[GPU_SS_MINFILTER] == 1) bits |= 0x10;
            if (v[GPU_SS_MAGFILTER] == 1) bits |= 0x04;
            if (v[GPU_SS_MIPFILTER] == 1) bits |= 0x01;
            desc.filter = GfxFilter(bits);
        }
        // Only 0 wraps, and any other address value clamps.
        desc.addressU = v[GPU_SS_ADDRESSU] == 0 ? GfxAddress::Wrap : GfxAddress::Clamp;
        desc.addressV = v[GPU_SS_ADDRESSV] == 0 ? GfxAddress::Wrap : GfxAddress::Clamp;
        desc.addressW = GfxAddress::Clamp;
        desc.mipLODBias = Float(v[GPU_SS_MIPBIAS]);
        desc.maxAnisotropy = v[GPU_SS_MAXANISO];
        desc.comparisonFunc = GfxComparison::Never;
        desc.minLOD = Float(v[GPU_SS_MINMIP]);
        // Feature levels up to 9_3 accept no limit on the highest mip level, so the value that was
        // set is only used above them.
        desc.maxLOD = lowLevel ? std::numeric_limits<float>::max() : Float(v[GPU_SS_MAXMIP]);
        s.samplers[stage] = nullptr;
        GR_CHECK(GR_D3D_Device->CreateSamplerState(&desc, s.samplers[stage].Put()), "");
        if (!s.samplers[stage]) continue;
        s.madeSamplers.Keep(values, s.samplers[stage]);
    }
    if (last < 0) return;
    GfxSamplerState* bound[GPU_SAMPLER_STAGES];
    // The device takes one unbroken run of slots. With stages 0 and 3 stale, slots 0 to 3 are
    // bound, and 1 and 2 simply get the objects they already had.
    for (int i = 0; i <= last; ++i) bound[i] = s.samplers[i].Get();
    GR_D3D_Context->PSSetSamplers(0, uint32_t(last + 1), bound);
}

}  // namespace

void StateManager_Apply(bool builtInShader)
{
    StateManagerM& s = SM();
    // With no device or context the stale bits are kept, so changes made in the meantime are
    // applied once both exist.
    if (!s.stale || !GR_D3D_Device || !GR_D3D_Context) return;
    if (builtInShader && (s.stale & STATE_STALE_CONSTANTS)) UploadConstants(s);
    if (s.stale & STATE_STALE_BLEND) MakeBlend(s);
    if (s.stale & STATE_STALE_DEPTHSTENCIL) MakeDepthStencil(s);
    if (s.stale & STATE_STALE_RASTERIZER) MakeRasterizer(s);
    if (s.stale & STATE_STALE_SAMPLERS) MakeSamplers(s);
    // A user shader has its own constants: ours wait for the next built-in draw.
    s.stale = builtInShader ? 0 : (s.stale & STATE_STALE_CONSTANTS);
}

// Sets only the fields listed, and the rest of the mirror keeps its values. The objects are
// rebuilt from the result at the next Apply, not here.
void StateManager_ResetMirror()
{
    StateManagerM& s = SM();
    s.stale |= STATE_STALE_OBJECTS | STATE_STALE_PIXEL_MATERIAL | STATE_STALE_VERTEX_MATERIAL;
    Mirror& m = s.mirror;
    m.lighting = true;
    m.blendEnable = false;
    m.srcBlend = m.srcBlendAlpha = uint32_t(GfxBlend::One);
    m.destBlend = m.destBlendAlpha = uint32_t(GfxBlend::Zero);
    m.depthEnable = true;
    m.fillMode = uint32_t(GfxFill::Solid);
    m.cullMode = 0;
}

const StateMirror& StateManager_Mirror() { return SM().mirror; }

// Copies the values only. The stale bits are not saved, so RestoreMirror works out itself which
// objects to mark.
void StateManager_SaveMirror() { SM().saved = SM().mirror; }

void StateManager_RestoreMirror()
{
    StateManagerM& s = SM();
    // A sampler whose values came back unchanged keeps its object: remaking all eight on every
    // restore (once a frame, by the screen copy) costs more than the copy's own draw.
    for (int stage = 0; stage < GPU_SAMPLER_STAGES; ++stage)
        if (std::memcmp(&s.mirror.sampler[stage], &s.saved.sampler[stage], sizeof s.saved.sampler[stage]) != 0)
            s.stale |= STATE_STALE_SAMPLER0 << stage;
    // This has to come after the loop above, which needs the values still in force to see which
    // samplers differ.
    s.mirror = s.saved;
    s.stale |= STATE_STALE_BLEND | STATE_STALE_DEPTHSTENCIL | STATE_STALE_RASTERIZER;
}

// Drops both the current objects and the kept ones, since objects of a released device cannot be
// used with a new one. The mirror, the lights and the record of bound textures survive, so the
// next Apply can rebuild the same state.
void StateManager_ReleaseAll()
{
    StateManagerM& s = SM();
    s.blend = nullptr;
    s.depthStencil = nullptr;
    s.rasterizer = nullptr;
    for (auto& sampler : s.samplers) sampler = nullptr;
    s.madeBlends.Clear();
    s.madeDepthStencils.Clear();
    s.madeRasterizers.Clear();
    s.madeSamplers.Clear();
    s.matrixConstants = nullptr;
    s.vertexMaterial = nullptr;
    s.lighting = nullptr;
    s.pixelMaterial = nullptr;
    s.stale = ~0u;
}

namespace {

// Gives null outside 0 to 7, which the light setters check so that a bad index changes nothing and
// marks nothing stale.
Light* LightAt(int index) { return index >= 0 && index < 8 ? &SM().lights[index] : nullptr; }

}  // namespace

void StateManager_SetDirectionalLight(int index, float x, float y, float z, uint32_t colour)
{
    Light* l = LightAt(index);
    if (!l) return;
    // The index is shared by both kinds, so this turns a point light at the same index into a
    // directional one. Its range and its enabled flag stay as they were.
    l->kind = 0;
    l->x = x;
    l->y = y;
    l->z = z;
    ColourToFloats(colour, l->colour);
    SM().stale |= STATE_STALE_LIGHTING;
}

void StateManager_SetPointLight(int index, float x, float y, float z, float range, uint32_t colour)
{
    Light* l = LightAt(index);
    if (!l) return;
    l->kind = 1;
    l->x = x;
    l->y = y;
    l->z = z;
    l->range = range;
    ColourToFloats(colour, l->colour);
    SM().stale |= STATE_STALE_LIGHTING;
}

// Switching a light off keeps its values, so it can come back on without being set again.
void StateManager_EnableLight(int index, bool enabled)
{
    Light* l = LightAt(index);
    if (!l) return;
    l->enabled = enabled;
    SM().stale |= STATE_STALE_LIGHTING;
}

// Ambient shares the lighting buffer with the eight lights, so changing it uploads the whole block
// again.
void StateManager_SetAmbient(uint32_t colour)
{
    ColourToFloats(colour, SM().ambient);
    SM().stale |= STATE_STALE_LIGHTING;
}
