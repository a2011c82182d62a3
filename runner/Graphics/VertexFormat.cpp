/*
 * Keeps a table of vertex formats and a single format under construction. Begin opens it, Add
 * appends elements while tracking offsets and masks, and End derives the input layout, gives the
 * format an id and files it in the table. Find then serves lookups by id through a one-entry
 * cache, which End, Delete and FreeAll keep in step with the buckets.
 */
#include "runner/Graphics/VertexFormat.h"

#include "runner/Graphics/VertexBuilder.h"

#include <memory>

namespace {

constexpr int kBuckets = 128;

// The buckets own the formats through unique_ptr, so a growing bucket does not move the objects
// that cached or a caller points to.
struct FormatTable {
    std::vector<std::unique_ptr<VertexFormat>> buckets[kBuckets];
    VertexFormat* cached = nullptr;
    int cachedId = 0;
    bool cacheValid = false;
    std::unique_ptr<VertexFormat> open;
    uint32_t nextBit = 0;
    // Never reset, so a deleted format's id is never handed out again.
    int nextNumber = 0;
};

FormatTable& Table()
{
    // Made on first use, so it does not depend on the order in which static objects are
    // constructed.
    static FormatTable table;
    return table;
}

const char* const kUsageNames[] = {"INVALID", "POSITION", "COLOR", "NORMAL", "TEXCOORD", "BLENDWEIGHT",
                                   "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT",
                                   "FOG", "DEPTH", "SAMPLE"};

}  // namespace

int VertexElement_Size(int type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR:
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
    }
}

GfxFormat VertexElement_Format(int type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return GfxFormat::R32_Float;
    case VERTEX_TYPE_FLOAT2: return GfxFormat::RG32_Float;
    case VERTEX_TYPE_FLOAT3: return GfxFormat::RGB32_Float;
    case VERTEX_TYPE_FLOAT4: return GfxFormat::RGBA32_Float;
    case VERTEX_TYPE_COLOUR: return GfxFormat::RGBA8_UNorm;
    case VERTEX_TYPE_UBYTE4: return GfxFormat::RGBA8_UInt;
    default: return GfxFormat::Unknown;
    }
}

const char* VertexUsage_Name(int usage)
{
    return usage >= 0 && usage <= VERTEX_USAGE_LAST ? kUsageNames[usage] : kUsageNames[0];
}

void VertexFormat_MakeMap() { Table(); }

VertexFormat* VertexFormat_Find(int id)
{
    FormatTable& t = Table();
    // A miss is cached as well, which is why cacheValid is separate from a null cached pointer.
    if (t.cacheValid && t.cachedId == id) return t.cached;
    VertexFormat* found = nullptr;
    for (const auto& f : t.buckets[id & (kBuckets - 1)])
        if (f->id == id) {
            found = f.get();
            break;
        }
    t.cached = found;
    t.cachedId = id;
    t.cacheValid = true;
    return found;
}

void VertexFormat_FreeAll()
{
    VertexBuilder_Flush();
    FormatTable& t = Table();
    for (auto& bucket : t.buckets) bucket.clear();
    // A format left open is gone with the game too; ids keep counting.
    t.open.reset();
    t.cached = nullptr;
    t.cacheValid = false;
}

bool VertexFormat_Begin()
{
    FormatTable& t = Table();
    if (t.open) return false;
    t.open = std::make_unique<VertexFormat>();
    t.nextBit = 1;
    return true;
}

bool VertexFormat_Add(int type, int usage, bool* full)
{
    FormatTable& t = Table();
    *full = false;
    if (!t.open) return false;
    // Shifting the bit left after the 32nd element brings it to 0, so both tests stop at the same
    // element.
    if (t.nextBit == 0 || t.open->elements.size() >= size_t(kVertexFormat_MaxElements)) {
        *full = true;
        return false;
    }
    VertexFormat& f = *t.open;
    // The offset is the size so far: FLOAT3, COLOUR and FLOAT2 land at 0, 12 and 16, and byteSize
    // ends at 24.
    f.elements.push_back({f.byteSize, type, usage, int(t.nextBit)});
    f.orderMask |= t.nextBit;
    f.byteSize += VertexElement_Size(type);
    f.usageMask |= 1u << usage;
    t.nextBit <<= 1;
    return true;
}

int VertexFormat_End()
{
    FormatTable& t = Table();
    if (!t.open) return -1;
    // Moving the format out leaves open empty, so Begin works again.
    std::unique_ptr<VertexFormat> f = std::move(t.open);
    f->id = kVertexFormat_User | t.nextNumber++;
    for (size_t i = 0; i < f->elements.size(); ++i) {
        const VertexElement& e = f->elements[i];
        uint32_t index = 0;
        // Counts earlier elements of the same usage, so two TEXCOORD elements get the semantic
        // indexes 0 and 1.
        for (size_t j = 0; j < i; ++j) index += f->elements[j].usage == e.usage ? 1 : 0;
        GfxInputElementDesc d;
        d.semanticName = VertexUsage_Name(e.usage);
        d.semanticIndex = index;
        d.format = VertexElement_Format(e.type);
        d.alignedByteOffset = uint32_t(e.offset);
        f->inputElements.push_back(d);
    }
    const int id = f->id;
    // A cached miss for this id would hide the new format.
    if (t.cacheValid && t.cachedId == id) t.cacheValid = false;
    t.buckets[id & (kBuckets - 1)].push_back(std::move(f));
    return id;
}

void VertexFormat_Delete(uint32_t id)
{
    VertexBuilder_Flush();
    FormatTable& t = Table();
    auto& bucket = t.buckets[id & (kBuckets - 1)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (uint32_t((*it)->id) != id) continue;
        // Drop the cache before the erase frees the format, or Find would return a dangling
        // pointer.
        if (t.cached == it->get()) {
            t.cached = nullptr;
            t.cacheValid = false;
        }
        bucket.erase(it);
        return;
    }
}
