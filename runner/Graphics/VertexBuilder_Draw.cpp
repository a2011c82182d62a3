// Binding and drawing one range with the built-in programs and their input layouts.
#include "platform/gfx/GfxBuiltinShaders.h"
#include "platform/gfx/GfxShaderBlob.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/InputLayoutCache.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/Graphics_CompiledShader.h"
#include "runner/Graphics/StateManager.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexBuilder_Internal.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"

#include <iterator>
#include <vector>

namespace {

// The arrays are indexed by program number: 0 and 1 draw 36-byte vertices without and with
// lighting, 2 draws 16-byte ones and 3 draws 24-byte ones. VertexBuilder_Draw calls this number
// the pair.
struct Programs {
    GfxRef<GfxVertexShader> vs[kGfxBuiltinProgramCount];
    GfxRef<GfxPixelShader> ps[kGfxBuiltinProgramCount];
    // Used while fog and the alpha test are off.
    GfxRef<GfxPixelShader> plainPs[kGfxBuiltinProgramCount];
    // Program 2's plain form for primitives of one colour each.
    GfxRef<GfxVertexShader> flatVs;
    GfxRef<GfxPixelShader> flatPs;
    GfxRef<GfxInputLayout> layoutA, layoutB, layoutC;  // 36-, 16- and 24-byte vertices
    // Layouts made for user formats against each built-in vertex program.
    InputLayoutCache caches[kGfxBuiltinProgramCount];
    // Kept after the shaders are made, because a layout for a user format is created against this
    // code when such a format is drawn.
    std::vector<uint8_t> vsCode[kGfxBuiltinProgramCount];
};

// What each built-in vertex program takes, for the layout maker.
const std::vector<ShaderInput> kProgramInputs[kGfxBuiltinProgramCount] = {
    {{VERTEX_USAGE_POSITION, 0}, {VERTEX_USAGE_NORMAL, 0}, {VERTEX_USAGE_COLOUR, 0}, {VERTEX_USAGE_TEXCOORD, 0}},
    {{VERTEX_USAGE_POSITION, 0}, {VERTEX_USAGE_NORMAL, 0}, {VERTEX_USAGE_COLOUR, 0}, {VERTEX_USAGE_TEXCOORD, 0}},
    {{VERTEX_USAGE_POSITION, 0}, {VERTEX_USAGE_COLOUR, 0}},
    {{VERTEX_USAGE_POSITION, 0}, {VERTEX_USAGE_COLOUR, 0}, {VERTEX_USAGE_TEXCOORD, 0}},
};

Programs g_Programs;

// The last number of each element is its byte offset: 12 + 12 + 4 + 8 make up the 36 bytes.
const GfxInputElementDesc kLayout36[] = {
    {"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
    {"NORMAL", 0, GfxFormat::RGB32_Float, 0, 12},
    {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 24},
    {"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 28},
};
const GfxInputElementDesc kLayout16[] = {
    {"POSITION", 0, GfxFormat::RGB32_Float, 0, 0},
    {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 12},
};
// Here the position comes last, at byte 12. Elements are matched to the program's inputs by
// semantic name, so their order in the vertex is free.
const GfxInputElementDesc kLayout24[] = {
    {"TEXCOORD", 0, GfxFormat::RG32_Float, 0, 0},
    {"COLOR", 0, GfxFormat::RGBA8_UNorm, 0, 8},
    {"POSITION", 0, GfxFormat::RGB32_Float, 0, 12},
};

// SubmitBatch has already turned fans into triangle lists, so its draws need no case for them.
GfxTopology Topology(int type)
{
    switch (type) {
    case PRIM_LINELIST: return GfxTopology::LineList;
    case PRIM_LINESTRIP: return GfxTopology::LineStrip;
    case PRIM_TRIANGLELIST: return GfxTopology::TriangleList;
    case PRIM_TRIANGLESTRIP: return GfxTopology::TriangleStrip;
    default: return GfxTopology::PointList;
    }
}

void MakeVertexShader(const std::vector<uint8_t>& code, GfxRef<GfxVertexShader>& out)
{
    GR_CHECK(GR_D3D_Device->CreateVertexShader(code.data(), code.size(), out.Put()), "GR_D3D_Device->CreateVertexShader");
}

// Takes the source, unlike MakeVertexShader: input layouts need the vertex program's code, while
// nothing uses a pixel program's code once the shader exists.
void MakePixelShader(const char* source, GfxRef<GfxPixelShader>& out)
{
    const std::vector<uint8_t> code = GfxGlslContainer_Make(source);
    GR_CHECK(GR_D3D_Device->CreatePixelShader(code.data(), code.size(), out.Put()), "GR_D3D_Device->CreatePixelShader");
}

}  // namespace

// Releases first, so it can be called again after a device change; without a device everything is
// left empty.
void VertexBuilder_CreateDeviceObjects()
{
    VertexBuilder_ReleaseDeviceObjects();
    if (!GR_D3D_Device) return;
    std::vector<uint8_t>* vsCode = g_Programs.vsCode;
    for (int i = 0; i < kGfxBuiltinProgramCount; ++i) {
        vsCode[i] = GfxGlslContainer_Make(GfxBuiltin_VertexSource(i));
        MakeVertexShader(vsCode[i], g_Programs.vs[i]);
        MakePixelShader(GfxBuiltin_PixelSource(i), g_Programs.ps[i]);
        MakePixelShader(GfxBuiltin_PlainPixelSource(i), g_Programs.plainPs[i]);
    }
    MakeVertexShader(GfxGlslContainer_Make(GfxBuiltin_FlatColorVertexSource()), g_Programs.flatVs);
    MakePixelShader(GfxBuiltin_FlatColorPixelSource(), g_Programs.flatPs);
    // Made against program 0 but used for program 1 as well, which takes the same inputs.
    GR_CHECK(GR_D3D_Device->CreateInputLayout(kLayout36, uint32_t(std::size(kLayout36)), vsCode[0].data(),
                                              vsCode[0].size(), g_Programs.layoutA.Put()),
             "GR_D3D_Device->CreateInputLayout");
    // Also serves the flat program, which stands in for program 2 on 16-byte vertices.
    GR_CHECK(GR_D3D_Device->CreateInputLayout(kLayout16, uint32_t(std::size(kLayout16)), vsCode[2].data(),
                                              vsCode[2].size(), g_Programs.layoutB.Put()),
             "GR_D3D_Device->CreateInputLayout");
    GR_CHECK(GR_D3D_Device->CreateInputLayout(kLayout24, uint32_t(std::size(kLayout24)), vsCode[3].data(),
                                              vsCode[3].size(), g_Programs.layoutC.Put()),
             "GR_D3D_Device->CreateInputLayout");
}

// Empties the ring too, as its buffers belong to the device. The scratch array and the batch are
// not touched.
void VertexBuilder_ReleaseDeviceObjects()
{
    VertexBuilder_ReleaseRing();
    for (InputLayoutCache& cache : g_Programs.caches) cache.Release();
    g_Programs = Programs{};
}

// A stage outside 0 to 7 binds nothing, and the draw goes on without it.
void VertexBuilder_BindBaseTexture(GPUTexture* texture)
{
    const int stage = Shader_BaseTextureStage();
    if (stage >= 0 && stage < 8) SetD3DTexture(stage, texture);
}

// Picks shaders and an input layout, in this order: the applied user shader if it compiled, the
// untextured programs if it did not, then a built-in program by vertex format. Nothing is drawn
// without a context, a buffer or a layout.
void VertexBuilder_Draw(int primType, int count, uint32_t byteOffset, int formatId, GfxBuffer* buffer,
                        bool oneColourEach)
{
    if (!GR_D3D_Context || !buffer) return;
    const uint32_t stride = VertexBuilder_Stride(formatId);
    const bool lit = GPUState_GetRenderState(GPU_RS_LIGHTING) != 0;
    // The starting choice, kept by every branch below that does not set its own.
    GfxInputLayout* layout = g_Programs.layoutA.Get();
    int pair = 2;
    const CShader* user = Shader_Applied();
    // Null when the shader has no compiled form; from here on, compiled rather than user decides
    // whether the built-in programs are used.
    CompiledShader* compiled = user ? CompiledShader_Get(user->compiled) : nullptr;
    if (compiled) {
        // Its stages did not come back after a device loss.
        if (!compiled->vertexShader || !compiled->pixelShader) return;
        compiled->BindConstants();
        layout = compiled->GetInputLayout(formatId);
        // The built-in constant buffers were not kept up while the user's were bound.
        StateManager_MarkStale(STATE_STALE_CONSTANTS);
    } else if (user) {
        // A shader whose compilation failed draws with the untextured programs.
    } else if (!(formatId & kVertexFormat_User)) {
        if (formatId == 16) {
            layout = g_Programs.layoutB.Get();
        } else if (formatId == 24) {
            layout = g_Programs.layoutC.Get();
            pair = 3;
        } else if (formatId == 36) {
            pair = lit ? 1 : 0;
        }
    } else {
        const VertexFormat* f = VertexFormat_Find(formatId);
        const uint32_t mask = f ? f->usageMask : 0;
        // Mask 30 takes program 0 or 1 by lighting, 22 takes program 3, and everything else
        // program 2. An unknown format counts as mask 0. Only 6, 22 and 30 get a layout made for
        // the format, cached per program.
        pair = mask == 22 ? 3 : mask == 30 ? (lit ? 1 : 0) : 2;
        if (mask == 6 || mask == 22 || mask == 30)
            layout = InputLayout_Make(formatId, kProgramInputs[pair], g_Programs.caches[pair], g_Programs.vsCode[pair]);
    }
    if (!layout) {
        g_ReleaseLog->Output("Draw failed due to invalid input layout\n");
        return;
    }
    // The range's start is given as the buffer's byte offset, which is why the draw below begins
    // at vertex 0.
    GR_D3D_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &byteOffset);
    GR_D3D_Context->IASetPrimitiveTopology(Topology(primType));
    GR_D3D_Context->IASetInputLayout(layout);
    // With fog and the alpha test both off, the plain pixel programs can be used.
    const bool plain = !GPUState_GetRenderState(GPU_RS_FOGENABLE) && !GPUState_GetRenderState(GPU_RS_ALPHATESTENABLE);
    // The flat pair replaces only program 2's plain form, so it needs plain as well as the
    // caller's word that no primitive mixes colours.
    const bool flat = plain && oneColourEach && pair == 2 && formatId == 16;
    GfxVertexShader* const builtInVs = (flat ? g_Programs.flatVs : g_Programs.vs[pair]).Get();
    GfxPixelShader* const builtInPs = (flat ? g_Programs.flatPs : plain ? g_Programs.plainPs[pair] : g_Programs.ps[pair]).Get();
    GR_D3D_Context->VSSetShader(compiled ? compiled->vertexShader.Get() : builtInVs);
    GR_D3D_Context->PSSetShader(compiled ? compiled->pixelShader.Get() : builtInPs);
    // The argument is true when a built-in program draws; a user shader has had its constants
    // bound above.
    StateManager_Apply(!compiled);
    GR_D3D_Context->Draw(uint32_t(count), 0);
}

// Draws a GPU copy directly, bypassing the scratch array and the ring. A null buffer returns
// before the flush and leaves the open batch as it is.
void VertexBuilder_DrawGPUBuffer(int primType, int count, uint32_t byteOffset, int formatId, GPUTexture* texture,
                                 GPUVertexBuffer* buffer)
{
    if (!buffer) return;
    if (Shader_Changed()) Shader_Apply();
    // Vertices batched earlier must be drawn before this buffer to keep the drawing order.
    VertexBuilder_Flush();
    // A GPU copy made on a device since removed draws nothing; its geometry is gone.
    if (!buffer->buffer || !GR_D3D_Device || buffer->buffer->GetDevice() != GR_D3D_Device.Get()) return;
    // Comes after the flush, which binds the old batch's own texture.
    VertexBuilder_BindBaseTexture(texture);
    // The one-colour hint keeps its default of false, since the vertices are not looked at here.
    VertexBuilder_Draw(primType, count, byteOffset, formatId, buffer->buffer.Get());
    ++VertexBuilder_Stats().drawCalls;
}
