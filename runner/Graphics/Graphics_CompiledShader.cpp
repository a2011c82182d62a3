/*
 * Turns a vertex blob and a pixel blob into one shader record, addressed by its index in a
 * process-wide table. Uniform writes travel in two steps: WriteUniform changes a buffer's CPU copy
 * and marks it dirty, and BindConstants uploads dirty copies before binding them. WriteUniform and
 * UniformHolds share Placed for the byte layout, so the comparison looks at exactly the bytes a
 * write would touch. CreateD3D and ReleaseD3D replace only device objects, leaving the parsed
 * tables and CPU copies as they were.
 */
#include "runner/Graphics/Graphics_CompiledShader.h"

#include "runner/Graphics/Graphics_CheckHResult.h"
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Platform/Console.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Entries are held by pointer, so a CompiledShader keeps its address when the table grows.
std::vector<std::unique_ptr<CompiledShader>>& Table()
{
    static std::vector<std::unique_ptr<CompiledShader>> table;
    return table;
}

// The tables of both stages, vertex first; pixel-stage buffer indices follow the vertex ones.
void BuildTables(CompiledShader& c)
{
    const GfxShaderInfo* stages[2] = {&c.vertexInfo, &c.pixelInfo};
    // The number of buffers added by earlier stages. With two vertex buffers, a pixel variable
    // naming buffer 0 ends up with buffer 2.
    uint32_t base = 0;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const GfxShaderInfo& info = *stages[stage];
        for (const GfxBlobConstantBuffer& b : info.constantBuffers) {
            ShaderConstantBuffer cb;
            cb.slot = b.slot;
            cb.size = b.size;
            cb.stage = stage;
            // The copy starts as zeros at the full buffer size, so a uniform that is never written
            // reads as zero.
            cb.cpu.assign(b.size, 0);
            c.buffers.push_back(std::move(cb));
        }
        for (const GfxBlobSampler& s : info.samplers) c.samplers.push_back({s.name, s.bindPoint, stage});
        for (const GfxBlobVariable& v : info.variables) {
            // A variable naming a buffer its own stage lacks is skipped. This check also keeps the
            // lookup below from reaching into the other stage's buffers or past the list.
            if (v.buffer >= info.constantBuffers.size()) continue;
            const ShaderConstantBuffer& cb = c.buffers[base + v.buffer];
            // A variable reaching past its buffer's copy is left out rather than written past it.
            if (uint64_t(v.offset) + v.size > cb.size) continue;
            ShaderUniform u = v;
            u.buffer += base;
            c.uniforms.push_back(std::move(u));
        }
        base += uint32_t(info.constantBuffers.size());
    }
    for (const GfxBlobInput& in : c.vertexInfo.inputs)
        c.inputs.push_back({ShaderInput_UsageOf(in.semanticName.c_str()), in.semanticIndex});
}

}  // namespace

// Starts by releasing the old objects, so it can be run again after a device loss. With no device
// it reports success and leaves the shader empty, to be filled by a later call. When either stage
// fails, both are dropped, so a half-made pair never remains.
int CompiledShader::CreateD3D()
{
    ReleaseD3D();
    if (!GR_D3D_Device) return 0;
    if (GfxFailed(GR_D3D_Device->CreateVertexShader(vertexInfo.code.data(), vertexInfo.code.size(), vertexShader.Put()))) {
        ReleaseD3D();
        return -1;
    }
    if (GfxFailed(GR_D3D_Device->CreatePixelShader(pixelInfo.code.data(), pixelInfo.code.size(), pixelShader.Put()))) {
        ReleaseD3D();
        return -2;
    }
    for (ShaderConstantBuffer& cb : buffers) {
        GfxBufferDesc d;
        d.byteWidth = cb.size;
        d.usage = GfxUsage::Default;
        d.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        GR_CHECK(GR_D3D_Device->CreateBuffer(&d, nullptr, cb.buffer.Put()), "GR_D3D_Device->CreateBuffer");
        // The kept values go up again at the next bind.
        cb.dirty = true;
    }
    return 0;
}

void CompiledShader::ReleaseD3D()
{
    vertexShader = nullptr;
    pixelShader = nullptr;
    for (ShaderConstantBuffer& cb : buffers) cb.buffer = nullptr;
    // Input layouts are device objects too and must go with the shaders they were made for.
    layouts.Release();
}

// Uploads come before binding, and a clean buffer is bound without an upload. A copy whose device
// buffer is missing stays dirty, so its values are not lost.
void CompiledShader::BindConstants()
{
    if (!GR_D3D_Context) return;
    for (ShaderConstantBuffer& cb : buffers) {
        if (cb.dirty && cb.buffer) {
            GR_D3D_Context->UpdateSubresource(cb.buffer.Get(), 0, nullptr, cb.cpu.data(), 0, 0);
            cb.dirty = false;
        }
        GfxBuffer* b = cb.buffer.Get();
        // Slots are numbered separately for each stage, so a vertex and a pixel buffer may both
        // use slot 0.
        if (cb.stage == 0)
            GR_D3D_Context->VSSetConstantBuffers(cb.slot, 1, &b);
        else
            GR_D3D_Context->PSSetConstantBuffers(cb.slot, 1, &b);
    }
}

GfxInputLayout* CompiledShader::GetInputLayout(int formatId)
{
    // The vertex bytecode is passed along because a layout is checked against the shader's input
    // signature; this is one reason the code is kept after CreateD3D.
    return InputLayout_Make(formatId, inputs, layouts, vertexInfo.code);
}

namespace {

// Walks where the bytes of a write land in the uniform's constant buffer: each piece as
// (offset in the buffer, offset in the data, length). False, after logging, when the data does
// not fit the uniform.
template <class Piece>
bool Placed(const ShaderUniform& u, uint32_t bytes, int language, bool log, Piece&& piece)
{
    // Constant buffers start each array element on a new 16-byte register. For three-float
    // elements, 48 bytes of data make four pieces, read from 0, 12, 24, 36 and placed at 0, 16,
    // 32, 48.
    if (u.columns < 4 && u.elements > 0 && u.rows == 1) {
        // One 16-byte register per element; a trailing partial element is dropped.
        const uint32_t e = u.columns * 4;
        const uint32_t k = e ? bytes / e : 0;
        if (k < 1) {
            if (log) g_ReleaseLog->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        // The last element needs only its own bytes, not a full register. Four three-float
        // elements need 16 * 4 - 16 + 12 = 60 bytes; a fifth would need 76 and is refused whole
        // when the uniform holds 60.
        if (uint64_t(16) * k - 16 + e > u.size) {
            if (log) g_ReleaseLog->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        for (uint32_t i = 0; i < k; ++i)
            if (!piece(u.offset + 16 * i, e * i, e)) return true;
    } else if (language == 1 && u.columns == 4 && u.rows == 4 && u.classCode == 5) {
        // Only whole matrices are moved: 100 bytes give one. Row 1, column 2 lands at byte 24 and
        // is read from byte 36, which is the transpose.
        const uint32_t whole = std::min(bytes, u.size) / 64;
        for (uint32_t m = 0; m < whole; ++m)
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    if (!piece(u.offset + 64 * m + (r * 4 + c) * 4, 64 * m + (c * 4 + r) * 4, 4)) return true;
    } else {
        // Everything else is one straight copy, cut to the uniform's size without a log line.
        piece(u.offset, 0, std::min(bytes, u.size));
    }
    return true;
}

}  // namespace

// The handle must be an index into uniforms. Data that Placed refuses changes nothing and leaves
// the dirty flag alone.
void CompiledShader::WriteUniform(int handle, const void* data, uint32_t bytes, int language)
{
    const ShaderUniform& u = uniforms[size_t(handle)];
    ShaderConstantBuffer& cb = buffers[u.buffer];
    const auto* in = static_cast<const uint8_t*>(data);
    if (!Placed(u, bytes, language, true, [&](uint32_t at, uint32_t from, uint32_t n) {
            std::memcpy(cb.cpu.data() + at, in + from, n);
            return true;
        }))
        return;
    cb.dirty = true;
}

bool CompiledShader::UniformHolds(int handle, const void* data, uint32_t bytes, int language) const
{
    const ShaderUniform& u = uniforms[size_t(handle)];
    const ShaderConstantBuffer& cb = buffers[u.buffer];
    const auto* in = static_cast<const uint8_t*>(data);
    bool same = true;
    // The first differing piece returns false and ends the walk. Placed still returns true then,
    // so the answer needs both flags.
    const bool fits = Placed(u, bytes, language, false, [&](uint32_t at, uint32_t from, uint32_t n) {
        same = std::memcmp(cb.cpu.data() + at, in + from, n) == 0;
        return same;
    });
    return fits && same;
}

// The record joins the table only after parsing and device creation succeed, so a failure uses up
// no index. The returned index is the position in the table and holds until
// CompiledShader_FreeAll.
int Shader_CreateCompiled(const uint8_t* vertexBlob, size_t vertexLength, const uint8_t* pixelBlob, size_t pixelLength)
{
    auto c = std::make_unique<CompiledShader>();
    std::string error;
    if (!GfxShaderInfo_Parse(vertexBlob, vertexLength, &c->vertexInfo, &error) ||
        !GfxShaderInfo_Parse(pixelBlob, pixelLength, &c->pixelInfo, &error)) {
        g_ReleaseLog->Output("Shader info blob damaged: %s\n", error.c_str());
        return -3;
    }
    BuildTables(*c);
    const int made = c->CreateD3D();
    if (made < 0) return made;
    Table().push_back(std::move(c));
    return int(Table().size() - 1);
}

// Null for a negative index or one past the end, so the failure codes of Shader_CreateCompiled can
// be passed in.
CompiledShader* CompiledShader_Get(int index)
{
    auto& t = Table();
    return index >= 0 && size_t(index) < t.size() ? t[size_t(index)].get() : nullptr;
}

void CompiledShader_FreeAll() { Table().clear(); }
size_t CompiledShader_Count() { return Table().size(); }
