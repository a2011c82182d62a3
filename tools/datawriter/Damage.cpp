/*
 * Builds altered copies of a data file by walking its chunks and guessing its references and
 * tables from the shape of the words. Chunks and References feed all three kinds of damage, and
 * DamageVariants joins their results. The input is never changed: each variant carries its own
 * full copy of the bytes, so memory grows with the file size times the number of finds.
 */
#include "tools/datawriter/Damage.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

namespace {

// Tables longer than this are not looked for; a data file's are far shorter.
constexpr uint32_t kMaxTableCount = 65536;

// Copying avoids an unaligned read but uses the host's byte order, so values match the file on
// little-endian machines. The caller guarantees four bytes at the place.
uint32_t WordAt(const std::vector<uint8_t>& f, size_t at)
{
    uint32_t w;
    std::memcpy(&w, &f[at], 4);
    return w;
}

void SetWord(std::vector<uint8_t>& f, size_t at, uint32_t value) { std::memcpy(&f[at], &value, 4); }

struct Chunk {
    uint32_t header, body, end;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& f)
{
    std::vector<Chunk> chunks;
    size_t at = CONTAINER_HEADER_BYTES;
    while (at + CHUNK_HEADER_BYTES <= f.size()) {
        // Summed in 64 bits so that a huge size word cannot wrap round and pass the check below.
        // The walk stops at the first chunk that overruns the file and keeps those before it.
        const uint64_t end = at + CHUNK_HEADER_BYTES + uint64_t(WordAt(f, at + 4));
        if (end > f.size()) break;
        chunks.push_back({uint32_t(at), uint32_t(at + CHUNK_HEADER_BYTES), uint32_t(end)});
        at = size_t(end);
    }
    return chunks;
}

// The end is exclusive and chunk headers do not count, so the file size itself is never taken for
// a reference.
bool InBody(const std::vector<Chunk>& chunks, uint32_t v)
{
    if (v % 4 != 0) return false;
    for (const Chunk& c : chunks)
        if (v >= c.body && v < c.end) return true;
    return false;
}

// Places of the words that look like references.
std::vector<uint32_t> References(const std::vector<uint8_t>& f, const std::vector<Chunk>& chunks)
{
    std::vector<uint32_t> refs;
    for (const Chunk& c : chunks)
        for (uint32_t at = c.body; at + 4 <= c.end; at += 4)
            if (InBody(chunks, WordAt(f, at))) refs.push_back(at);
    return refs;
}

}  // namespace

std::vector<uint32_t> RecordBoundaries(const std::vector<uint8_t>& f)
{
    const std::vector<Chunk> chunks = Chunks(f);
    std::set<uint32_t> places;
    // The file's end is not added, so no cut reproduces the whole file.
    for (const Chunk& c : chunks) {
        places.insert(c.header);
        places.insert(c.body);
    }
    for (uint32_t at : References(f, chunks)) places.insert(WordAt(f, at));
    return {places.begin(), places.end()};
}

std::vector<DamagedFile> Truncations(const std::vector<uint8_t>& f)
{
    const std::vector<Chunk> chunks = Chunks(f);
    std::vector<DamagedFile> out;
    for (uint32_t cut : RecordBoundaries(f)) {
        std::vector<uint8_t> bytes(f.begin(), f.begin() + cut);
        // The size word excludes the container header: with 8 header bytes, a cut at 1132 stores
        // 1124.
        SetWord(bytes, 4, cut - uint32_t(CONTAINER_HEADER_BYTES));
        out.push_back({"cut-" + std::to_string(cut), bytes});
        for (const Chunk& c : chunks) {
            // A cut exactly at a header or body start gets no fitted copy. For a body at 1000 and
            // a cut at 1132 the chunk size becomes 132. The break is needed because the bytes have
            // been moved away.
            if (cut > c.body && cut < c.end) {
                SetWord(bytes, c.header + 4, cut - c.body);
                out.push_back({"cut-" + std::to_string(cut) + "-fitted", std::move(bytes)});
                break;
            }
        }
    }
    return out;
}

std::vector<DamagedFile> OffsetsPastEnd(const std::vector<uint8_t>& f)
{
    std::vector<DamagedFile> out;
    for (uint32_t at : References(f, Chunks(f))) {
        std::vector<uint8_t> bytes = f;
        SetWord(bytes, at, uint32_t(f.size()));
        out.push_back({"past-end-" + std::to_string(at), std::move(bytes)});
    }
    return out;
}

std::vector<DamagedFile> InflatedCounts(const std::vector<uint8_t>& f)
{
    const std::vector<Chunk> chunks = Chunks(f);
    const std::vector<uint32_t> refs = References(f, chunks);
    const std::set<uint32_t> isRef(refs.begin(), refs.end());
    std::vector<DamagedFile> out;
    for (const Chunk& c : chunks) {
        for (uint32_t at = c.body; at + 4 <= c.end; at += 4) {
            const uint32_t n = WordAt(f, at);
            // The 64-bit sum keeps the fit test from wrapping; a table must lie wholly inside its
            // chunk.
            if (n == 0 || n > kMaxTableCount || at + 4 + uint64_t(n) * 4 > c.end) continue;
            // Every slot must be a reference or 0, and at least one a reference: 2, ref, 0 is a
            // table, while 2, 0, 0 and 2, ref, 7 are not.
            bool table = false, shaped = true;
            for (uint32_t k = 0; k < n && shaped; ++k) {
                const uint32_t word = at + 4 + k * 4;
                table = table || isRef.count(word) != 0;
                shaped = isRef.count(word) != 0 || WordAt(f, word) == 0;
            }
            if (!table || !shaped) continue;
            // The huge count times 4 is 0xFFFFFFFC, which still fits in 32 bits; adding a start
            // offset of 4 or more wraps.
            for (const auto& [label, count] : {std::pair{"count-plus-", n + 1}, {"count-huge-", 0x3FFFFFFFu}}) {
                std::vector<uint8_t> bytes = f;
                SetWord(bytes, at, count);
                out.push_back({label + std::to_string(at), std::move(bytes)});
            }
        }
    }
    return out;
}

std::vector<DamagedFile> DamageVariants(const std::vector<uint8_t>& f)
{
    std::vector<DamagedFile> all = Truncations(f);
    for (auto* more : {&OffsetsPastEnd, &InflatedCounts}) {
        std::vector<DamagedFile> v = (*more)(f);
        std::move(v.begin(), v.end(), std::back_inserter(all));
    }
    return all;
}

}  // namespace datawriter
