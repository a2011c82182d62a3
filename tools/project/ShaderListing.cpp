// The SHDR chunk in a listing: each slot's name and kind, and what each stage holds.
#include "platform/gfx/GfxShaderBlob.h"
#include "runner/Base/DataFormat.h"
#include "tools/project/ListingContext.h"

namespace project {

namespace {

// Describes one stage. When a record has only one stage, its offset is read as a text reference;
// otherwise it leads to a blob that is parsed for its counts.
std::string Stage(const ListingContext& c, uint32_t offset, bool alone)
{
    if (offset == 0) return "(none)";
    if (alone) return "report " + c.Text(offset);
    GfxShaderInfo info;
    std::string error;
    // The bounds test comes first, so the size left after the offset cannot wrap below zero.
    if (offset >= c.r.Size() || !GfxShaderInfo_Parse(c.r.Data() + offset, c.r.Size() - offset, &info, &error))
        return "damaged blob (" + error + ")";
    std::string source;
    // Whether the code can be read as a GLSL container decides how it is described.
    const bool glsl = GfxGlslContainer_Read(info.code.data(), info.code.size(), &source);
    return std::to_string(info.constantBuffers.size()) + " buffers, " + std::to_string(info.variables.size()) +
           " uniforms, " + std::to_string(info.samplers.size()) + " samplers, " + std::to_string(info.inputs.size()) +
           " inputs, " + (glsl ? "GLSL " + std::to_string(source.size()) + " bytes" : "other code");
}

}  // namespace

void ListShaders(ListingContext& c, uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!c.Table(body, end, &count)) return;
    c.Line("  %u shaders", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = c.Entry(body, i);
        if (rec == 0) {
            c.Line("  shader %u: (none)", i);
            continue;
        }
        // Covers the fields read below, so a record cut off by the end of the file is reported and
        // skipped.
        if (!c.r.Has(rec, DataFormat::SHADER_ATTRIBUTES)) {
            c.Damaged("a shader record lies outside the file");
            continue;
        }
        const uint32_t vertex = c.r.U32Or(rec + DataFormat::SHADER_VERTEX), pixel = c.r.U32Or(rec + DataFormat::SHADER_PIXEL);
        // True when exactly one offset is zero: 0 and 500 give true, while two zeros or two blobs
        // give false.
        const bool alone = (vertex == 0) != (pixel == 0);
        c.Line("  shader %u %s: kind %u", i, c.Text(c.r.U32Or(rec + DataFormat::SHADER_NAME)).c_str(),
               c.r.U32Or(rec + DataFormat::SHADER_LANGUAGE) & ~DataFormat::SHADER_HAS_EXTENSION);
        c.Line("    vertex: %s", Stage(c, vertex, alone).c_str());
        c.Line("    pixel: %s", Stage(c, pixel, alone).c_str());
    }
}

}  // namespace project
