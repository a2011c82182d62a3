/*
 * Turns a vertex format id and a shader's input list into a device input layout and remembers the
 * result in the cache the caller passes in. InputLayout_Make searches that cache first; on a miss
 * ElementsFor picks the matching elements, from a user format or from the built-in table, and the
 * device builds the layout. Entries are told apart by format id alone, so a cache must serve a
 * single set of shader inputs. The pointer returned is borrowed from the cache entry.
 */
#include "runner/Graphics/InputLayoutCache.h"

#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"

#include <strings.h>

namespace {

struct BuiltinElement {
    int formatId;
    int usage;
    GfxFormat format;
    uint32_t offset;
};

// Each id equals the vertex size in bytes. For 24 the texture coordinate takes bytes 0 to 7, the
// colour 8 to 11 and the position 12 to 23.
const BuiltinElement kBuiltinElements[] = {
    {16, VERTEX_USAGE_POSITION, GfxFormat::RGB32_Float, 0},  {16, VERTEX_USAGE_COLOUR, GfxFormat::RGBA8_UNorm, 12},
    {24, VERTEX_USAGE_POSITION, GfxFormat::RGB32_Float, 12}, {24, VERTEX_USAGE_COLOUR, GfxFormat::RGBA8_UNorm, 8},
    {24, VERTEX_USAGE_TEXCOORD, GfxFormat::RG32_Float, 0},   {36, VERTEX_USAGE_POSITION, GfxFormat::RGB32_Float, 0},
    {36, VERTEX_USAGE_NORMAL, GfxFormat::RGB32_Float, 12},   {36, VERTEX_USAGE_COLOUR, GfxFormat::RGBA8_UNorm, 24},
    {36, VERTEX_USAGE_TEXCOORD, GfxFormat::RG32_Float, 28},
};

// Descriptions of the format's elements that feed the shader's inputs, in input order.
std::vector<GfxInputElementDesc> ElementsFor(int formatId, const std::vector<ShaderInput>& inputs)
{
    std::vector<GfxInputElementDesc> out;
    if (formatId & kVertexFormat_User) {
        const VertexFormat* f = VertexFormat_Find(formatId);
        if (!f) return out;
        // elements and inputElements run in parallel, so one index i serves both. An input the
        // format lacks adds nothing to the list.
        for (const ShaderInput& in : inputs)
            for (size_t i = 0; i < f->elements.size(); ++i)
                if (f->elements[i].usage == in.usage && f->inputElements[i].semanticIndex == in.semanticIndex) {
                    out.push_back(f->inputElements[i]);
                    break;
                }
        return out;
    }
    for (const ShaderInput& in : inputs)
        for (const BuiltinElement& e : kBuiltinElements)
            if (e.formatId == formatId && e.usage == in.usage) {
                GfxInputElementDesc d;
                d.semanticName = VertexUsage_Name(e.usage);
                // The index comes from the shader and is not compared: with format 24, texture
                // coordinates 0 and 1 both read offset 0.
                d.semanticIndex = in.semanticIndex;
                d.format = e.format;
                d.alignedByteOffset = e.offset;
                out.push_back(d);
                break;
            }
    return out;
}

}  // namespace

void InputLayoutCache::Release()
{
    entries.clear();
    lastHit = -1;
}

int ShaderInput_UsageOf(const char* name)
{
    static const char* const kNames[] = {"POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                         "PSIZE", "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG"};
    // The code is the place in the table plus one, so NORMAL at place 2 gives 3; reordering the
    // names would change the codes.
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        if (strcasecmp(name, kNames[i]) == 0) return int(i) + 1;
    return VERTEX_USAGE_TEXCOORD;
}

GfxInputLayout* InputLayout_Make(int formatId, const std::vector<ShaderInput>& inputs, InputLayoutCache& cache,
                                 const std::vector<uint8_t>& vertexCode)
{
    // Repeated calls with one format skip the scan. A null layout counts as a hit too.
    if (cache.lastHit >= 0 && size_t(cache.lastHit) < cache.entries.size() &&
        cache.entries[size_t(cache.lastHit)].first == formatId)
        return cache.entries[size_t(cache.lastHit)].second.Get();
    for (size_t i = 0; i < cache.entries.size(); ++i)
        if (cache.entries[i].first == formatId) {
            cache.lastHit = int(i);
            return cache.entries[i].second.Get();
        }
    const std::vector<GfxInputElementDesc> elements = ElementsFor(formatId, inputs);
    GfxRef<GfxInputLayout> layout;
    if (!elements.empty() && GR_D3D_Device) {
        const GfxResult r = GR_D3D_Device->CreateInputLayout(elements.data(), uint32_t(elements.size()),
                                                             vertexCode.data(), vertexCode.size(), layout.Put());
        if (GfxFailed(r)) {
            layout = nullptr;
            g_ReleaseLog->Output("Could not generate input layout (is there a mismatch between your shader and vertex "
                                 "format?)\n");
        }
    }
    cache.entries.emplace_back(formatId, layout);
    return layout.Get();
}
