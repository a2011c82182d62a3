/*
 * Turns animation curve records of the data file into live curve objects in two steps: a checking
 * walk that makes nothing, then a building walk over the same bytes. The building walk tests no
 * bounds and relies on the checks having passed for the same position. Both entry points, the
 * chunk reader and the one for curves embedded in other records, share the two walks over the part
 * that starts at the channel count. Name references and record positions count from the start of
 * the file image, not of the chunk.
 */
#include <cstdio>
#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/GC.h"
#include "runner/Code/RefString.h"
#include "runner/Base/GameHeader.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/AnimCurve_Load.h"

using namespace DataFormat;

namespace {
// The limit itself passes: 65536 iterations load, 65537 fail.
constexpr int32_t kMostIterations = 1 << 16;

// 0 is no name; anything else must be a terminated text inside the file.
bool NameFits(const Reader& image, uint32_t ref)
{
    const char* name = nullptr;
    return image.Text(ref, &name);
}
// The result of Text is dropped because NameFits has already accepted the same reference.
const char* Name(const Reader& image, uint32_t ref)
{
    const char* name = nullptr;
    image.Text(ref, &name);
    return name;
}

// Checks the channel count at countAt and the channels after it; end is the first byte past
// the last point. owner names the curve in messages ("curve 3").
bool CheckCurveBody(const Reader& image, uint64_t countAt, const char* chunk, const char* owner, uint64_t* end)
{
    if (!image.Has(countAt, 4))
        return LoadGame_Fail("%s chunk: the channel count of %s lies outside the data file\n", chunk, owner);
    const int32_t channels = int32_t(ReadU32(image.Data() + countAt));
    uint64_t p = countAt + 4;
    // Dividing the bytes left avoids a product that could overflow. This bounds the channel
    // headers alone; points lie between them, so the loop tests each header again.
    if (channels < 0 || uint64_t(channels) > (image.Size() - p) / CURVE_CHANNEL_BYTES)
        return LoadGame_Fail("%s chunk: %d channels of %s do not fit in the data file\n", chunk, channels, owner);
    for (int32_t c = 0; c < channels; ++c) {
        if (!image.Has(p, CURVE_CHANNEL_BYTES))
            return LoadGame_Fail("%s chunk: channel %d of %s lies outside the data file\n", chunk, c, owner);
        if (!NameFits(image, ReadU32(image.Data() + p)))
            return LoadGame_Fail("%s chunk: the name of channel %d of %s lies outside the data file\n", chunk, c,
                                 owner);
        // Samples cost memory and time per iteration; no curve needs this many.
        const int32_t iterations = int32_t(ReadU32(image.Data() + p + CURVE_CHANNEL_ITERATIONS));
        if (iterations < 0 || iterations > kMostIterations)
            return LoadGame_Fail("%s chunk: channel %d of %s has %d iterations\n", chunk, c, owner, iterations);
        const int32_t points = int32_t(ReadU32(image.Data() + p + CURVE_CHANNEL_POINT_COUNT));
        p += CURVE_CHANNEL_BYTES;
        // The header was found to lie inside the image, so p is at most its size and the
        // subtraction cannot wrap.
        if (points < 0 || uint64_t(points) > (image.Size() - p) / CURVE_POINT_BYTES)
            return LoadGame_Fail("%s chunk: %d points of channel %d of %s do not fit in the data file\n", chunk,
                                 points, c, owner);
        // Channels of 3 and 0 points leave p at countAt + 4 + 2 * CURVE_CHANNEL_BYTES + 3 *
        // CURVE_POINT_BYTES.
        p += uint64_t(points) * CURVE_POINT_BYTES;
    }
    *end = p;
    return true;
}

// Checks one curve record against the image; nothing is made.
bool CheckCurve(const Reader& image, uint32_t at, uint32_t index)
{
    if (!image.Has(at, CURVE_RECORD_BYTES))
        return LoadGame_Fail("ACRV chunk: curve %u lies outside the data file\n", index);
    if (!NameFits(image, ReadU32(image.Data() + at)))
        return LoadGame_Fail("ACRV chunk: the name of curve %u lies outside the data file\n", index);
    // The longest text, "curve 4294967295", takes 17 bytes with its terminator.
    char owner[32];
    std::snprintf(owner, sizeof owner, "curve %u", index);
    // Not used afterwards: table records are found by their own offsets, not by where the previous
    // one ended.
    uint64_t end = 0;
    return CheckCurveBody(image, uint64_t(at) + CURVE_CHANNEL_COUNT, "ACRV", owner, &end);
}

// Fills the curve's channels from a checked body.
void MakeCurveBody(const Reader& image, uint64_t countAt, CAnimCurve* curve)
{
    // Needs a countAt that CheckCurveBody accepted: the counts read here size the allocations and
    // drive the loops untested.
    const int32_t channelCount = int32_t(ReadU32(image.Data() + countAt));
    curve->channels =
        channelCount ? static_cast<CAnimCurveChannel**>(MEM_ALLOC(size_t(channelCount) * sizeof(CAnimCurveChannel*)))
                     : nullptr;
    curve->channelCount = channelCount;
    curve->MarkModified();
    const uint8_t* p = image.Data() + countAt + 4;
    for (int32_t c = 0; c < channelCount; ++c) {
        auto* channel = new CAnimCurveChannel();
        channel->name = String_Duplicate(Name(image, ReadU32(p)));
        channel->type = int32_t(ReadU32(p + CURVE_CHANNEL_TYPE));
        channel->iterations = int32_t(ReadU32(p + CURVE_CHANNEL_ITERATIONS));
        const int32_t pointCount = int32_t(ReadU32(p + CURVE_CHANNEL_POINT_COUNT));
        // Makes the array of empty slots that the point loop fills, so it must come before it.
        AnimCurveChannel_SetPointCount(channel, pointCount);
        channel->MarkModified();
        // From here p steps over the points, which leaves it on the next channel's header when the
        // loop ends.
        p += CURVE_CHANNEL_BYTES;
        for (int32_t i = 0; i < pointCount; ++i, p += CURVE_POINT_BYTES) {
            auto* point = new CCurvePoint();
            point->posx = ReadF32(p);
            point->value = ReadF32(p + 4);
            point->inDx = ReadF32(p + 8);
            point->inDy = ReadF32(p + 12);
            point->outDx = ReadF32(p + 16);
            point->outDy = ReadF32(p + 20);
            point->MarkModified();
            channel->points[i] = point;
            // The collector is told of each new reference from an owner to its child once the
            // pointer is stored.
            GC_WriteBarrier(channel, point);
        }
        curve->channels[c] = channel;
        GC_WriteBarrier(curve, channel);
    }
}

void MakeCurve(const Reader& image, uint32_t at, CAnimCurve* curve)
{
    curve->name = String_Duplicate(Name(image, ReadU32(image.Data() + at)));
    MakeCurveBody(image, uint64_t(at) + CURVE_CHANNEL_COUNT, curve);
}
}  // namespace

bool ACRV_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    const Reader image(file, fileSize);
    if (bodySize < 8) return LoadGame_Fail("ACRV chunk: the chunk is too short for its curve count\n");
    const int32_t count = int32_t(ReadU32(body + CURVE_TABLE));
    // With 12 bytes after the count, 3 curves pass and 4 are refused, as each entry is a 4-byte
    // offset.
    if (count < 0 || uint64_t(count) > (bodySize - CURVE_TABLE - 4) / 4)
        return LoadGame_Fail("ACRV chunk: %d curves do not fit in the chunk\n", count);
    // Every record is checked before the first curve is made, so a damaged chunk adds none.
    for (int32_t i = 0; i < count; ++i)
        if (!CheckCurve(image, ReadU32(body + CURVE_TABLE + 4 + size_t(i) * 4), uint32_t(i))) return false;
    for (int32_t i = 0; i < count; ++i) {
        CAnimCurve* curve = AnimCurve_Create();
        if (!curve) return LoadGame_Fail("ACRV chunk: no room for curve %d\n", i);
        MakeCurve(image, ReadU32(body + CURVE_TABLE + 4 + size_t(i) * 4), curve);
        // Curves embedded in sprites may have taken slots already: the id is the slot it got.
        curve->fromDataFile = 1;
    }
    return true;
}

CAnimCurve* AnimCurve_LoadEmbedded(const uint8_t* file, size_t fileSize, uint64_t* at, bool owned, const char* chunk)
{
    const Reader image(file, fileSize);
    const uint64_t body = *at + DataFormat::CURVE_EMBEDDED_SKIPPED;
    uint64_t end = 0;
    if (!CheckCurveBody(image, body, chunk, "an embedded curve", &end)) return nullptr;
    // A curve that is not owned takes no slot in the table, so lookups by index or name do not
    // find it.
    CAnimCurve* curve = owned ? AnimCurve_Create() : new CAnimCurve();
    if (!curve) {
        LoadGame_Fail("%s chunk: no room for an embedded curve\n", chunk);
        return nullptr;
    }
    // An embedded record has no name reference, so the body is built directly instead of through
    // MakeCurve.
    MakeCurveBody(image, body, curve);
    *at = end;
    return curve;
}
