/*
 * Packs GLSL source and shader reflection data into byte blobs and reads them back. The container
 * is a short header followed by the source; the info blob is a 52-byte header, then the tables,
 * the names and the code, linked by byte offsets from the start of the blob. GfxShaderInfo_Write
 * and GfxShaderInfo_Parse must agree on each entry size and field position, so a layout change has
 * to be made in both. Reading goes through BlobReader, which checks offsets against the blob's
 * length before following them.
 */
#include "platform/gfx/GfxShaderBlob.h"

#include <cstring>

namespace {

// Stores the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11. The
// four bytes must already exist, since nothing is grown here.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

void AppendWord(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    PutWord(out, out.size() - 4, v);
}

uint32_t GetWord(const uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Align4(std::vector<uint8_t>& out)
{
    // Rounds up to a multiple of 4 with zero bytes: 13 becomes 16, and 16 stays 16.
    out.resize((out.size() + 3) & ~size_t(3), 0);
}

// Lays the tables out first and the strings after them, each string written once.
class BlobWriter {
public:
    std::vector<uint8_t> bytes;

    // Returns an offset and not a pointer, because later growth can move the bytes. The zero fill
    // matters: fields that are never written, such as the offset of an empty table, read as 0.
    size_t Reserve(size_t n)
    {
        const size_t at = bytes.size();
        bytes.resize(at + n, 0);
        return at;
    }
    void Word(size_t at, uint32_t v) { PutWord(bytes, at, v); }
    // Only notes which word should point to the string; that word stays 0 until WriteNames runs.
    void Name(size_t at, const std::string& s) { m_names.push_back({at, s}); }

    void WriteNames()
    {
        for (const auto& [at, s] : m_names) {
            // The current size is where the string is about to start, so the offset must be stored
            // before the bytes are added.
            Word(at, uint32_t(bytes.size()));
            bytes.insert(bytes.end(), s.begin(), s.end());
            bytes.push_back(0);
        }
        Align4(bytes);
    }

private:
    std::vector<std::pair<size_t, std::string>> m_names;
};

class BlobReader {
public:
    BlobReader(const uint8_t* p, size_t n, std::string* error) : m_p(p), m_n(n), m_error(error) {}

    bool Word(size_t at, uint32_t* v)
    {
        // Testing at first keeps the subtraction from wrapping. In a 52-byte blob a word at 48
        // fits, while at 49 only 3 bytes are left and it fails.
        if (at > m_n || m_n - at < 4) return Fail("word outside the blob");
        *v = GetWord(m_p + at);
        return true;
    }
    bool Table(uint32_t offset, uint32_t count, uint32_t entryBytes)
    {
        // An empty table may have any offset, since nothing will be read from it.
        if (count == 0) return true;
        if (offset == 0 || offset > m_n) return Fail("table outside the blob");
        // Divides instead of multiplying: 0x10000000 entries of 32 bytes would wrap to 0 in 32
        // bits and pass. The bound also keeps the resize calls in GfxShaderInfo_Parse in
        // proportion to the blob's real length.
        if (count > (m_n - offset) / entryBytes) return Fail("table runs past the blob");
        return true;
    }
    bool Name(size_t at, std::string* s)
    {
        uint32_t offset;
        if (!Word(at, &offset)) return false;
        s->clear();
        // Offset 0 is the header, where no name can lie, so it stands for an empty name.
        if (offset == 0) return true;
        if (offset >= m_n) return Fail("name outside the blob");
        // The search stops at the end of the blob, so a name without its terminator is reported
        // and not read past the end.
        const void* end = std::memchr(m_p + offset, 0, m_n - offset);
        if (!end) return Fail("name not terminated");
        s->assign(reinterpret_cast<const char*>(m_p + offset), static_cast<const uint8_t*>(end) - (m_p + offset));
        return true;
    }
    // Returns false so that a check can report and leave in one statement. The error pointer may
    // be null.
    bool Fail(const char* why)
    {
        if (m_error) *m_error = why;
        return false;
    }
    const uint8_t* Data() const { return m_p; }
    size_t Size() const { return m_n; }

private:
    const uint8_t* m_p;
    size_t m_n;
    std::string* m_error;
};

// Thirteen words: word0, five table counts, the code size, five table offsets and the code offset.
// GfxShaderInfo_Parse reads the same thirteen into h.
constexpr size_t kHeaderBytes = 52;

}  // namespace

std::vector<uint8_t> GfxGlslContainer_Make(const std::string& source)
{
    std::vector<uint8_t> out{'G', 'L', 'S', 'L'};
    AppendWord(out, kGfxGlslVersion);
    // The length is that of the source without padding. A 5-byte source gives 12 + 5 = 17 bytes,
    // padded to 20, with 5 stored here.
    AppendWord(out, uint32_t(source.size()));
    out.insert(out.end(), source.begin(), source.end());
    Align4(out);
    return out;
}

bool GfxGlslContainer_Read(const void* code, size_t length, std::string* source)
{
    const auto* p = static_cast<const uint8_t*>(code);
    if (!p || length < 12 || std::memcmp(p, "GLSL", 4) != 0) return false;
    if (GetWord(p + 4) != kGfxGlslVersion) return false;
    const uint32_t n = GetWord(p + 8);
    // length is at least 12 by now, so the subtraction cannot wrap. Bytes after the source, such
    // as padding, are accepted.
    if (n > length - 12) return false;
    source->assign(reinterpret_cast<const char*>(p + 12), n);
    return true;
}

std::vector<uint8_t> GfxShaderInfo_Write(const GfxShaderInfo& info)
{
    BlobWriter w;
    // Must come first: the header has to sit at offset 0, and it gives every table a nonzero
    // offset, leaving 0 free to mean "absent".
    w.Reserve(kHeaderBytes);
    w.Word(0, info.word0);
    w.Word(4, uint32_t(info.constantBuffers.size()));
    w.Word(8, uint32_t(info.variables.size()));
    w.Word(12, uint32_t(info.samplers.size()));
    w.Word(16, uint32_t(info.textures.size()));
    w.Word(20, uint32_t(info.inputs.size()));
    w.Word(24, uint32_t(info.code.size()));

    if (!info.constantBuffers.empty()) {
        size_t at = w.Reserve(20 * info.constantBuffers.size());
        w.Word(28, uint32_t(at));
        for (const auto& cb : info.constantBuffers) {
            w.Name(at, cb.name);
            w.Word(at + 4, cb.slot);
            w.Word(at + 8, cb.variableCount);
            // The word at +12 is skipped and stays 0; the parser passes over it as well.
            w.Word(at + 16, cb.size);
            at += 20;
        }
    }
    if (!info.variables.empty()) {
        size_t at = w.Reserve(32 * info.variables.size());
        w.Word(32, uint32_t(at));
        for (const auto& v : info.variables) {
            w.Name(at, v.name);
            w.Word(at + 4, v.buffer);
            w.Word(at + 8, v.offset);
            w.Word(at + 12, v.size);
            w.Word(at + 16, v.classCode);
            w.Word(at + 20, v.columns);
            w.Word(at + 24, v.rows);
            w.Word(at + 28, v.elements);
            at += 32;
        }
    }
    if (!info.samplers.empty()) {
        size_t at = w.Reserve(12 * info.samplers.size());
        w.Word(36, uint32_t(at));
        for (const auto& s : info.samplers) {
            w.Name(at, s.name);
            w.Word(at + 4, s.bindPoint);
            at += 12;
        }
    }
    if (!info.textures.empty()) {
        size_t at = w.Reserve(12 * info.textures.size());
        w.Word(40, uint32_t(at));
        for (const auto& t : info.textures) {
            w.Name(at, t.name);
            w.Word(at + 4, t.bindPoint);
            w.Word(at + 8, t.dimension);
            at += 12;
        }
    }
    if (!info.inputs.empty()) {
        size_t at = w.Reserve(20 * info.inputs.size());
        w.Word(44, uint32_t(at));
        for (const auto& in : info.inputs) {
            w.Name(at, in.semanticName);
            w.Word(at + 4, in.semanticIndex);
            w.Word(at + 8, in.location);
            w.Word(at + 12, in.componentType);
            w.Word(at + 16, in.mask);
            at += 20;
        }
    }
    // Has to follow the last Reserve, so that names land behind all the tables. It also pads,
    // which starts the code on a multiple of 4.
    w.WriteNames();
    if (!info.code.empty()) {
        w.Word(48, uint32_t(w.bytes.size()));
        w.bytes.insert(w.bytes.end(), info.code.begin(), info.code.end());
        Align4(w.bytes);
    }
    // A member of a local object is not moved on return by itself; without the move the whole blob
    // would be copied.
    return std::move(w.bytes);
}

bool GfxShaderInfo_Parse(const void* blob, size_t length, GfxShaderInfo* info, std::string* error)
{
    // A null blob is given length 0, so the first header read fails with an error and the pointer
    // is never followed.
    BlobReader r(static_cast<const uint8_t*>(blob), blob ? length : 0, error);
    uint32_t h[13];
    for (int i = 0; i < 13; ++i)
        if (!r.Word(size_t(i) * 4, &h[i])) return false;
    *info = GfxShaderInfo{};
    // The header has been read in full by now. A blob too short for it leaves info untouched,
    // while a later failure leaves it reset or partly filled, so its contents count only when true
    // is returned.
    info->word0 = h[0];
    const uint32_t nBuffers = h[1], nVariables = h[2], nSamplers = h[3], nTextures = h[4], nInputs = h[5];
    // All five tables are checked before the first resize, so a false count cannot cause a huge
    // allocation.
    if (!r.Table(h[7], nBuffers, 20) || !r.Table(h[8], nVariables, 32) || !r.Table(h[9], nSamplers, 12) ||
        !r.Table(h[10], nTextures, 12) || !r.Table(h[11], nInputs, 20))
        return false;

    info->constantBuffers.resize(nBuffers);
    for (uint32_t i = 0; i < nBuffers; ++i) {
        // Widened to size_t before multiplying, so that the entry offset is not computed in 32
        // bits where size_t is larger.
        const size_t at = h[7] + size_t(i) * 20;
        auto& cb = info->constantBuffers[i];
        if (!r.Name(at, &cb.name) || !r.Word(at + 4, &cb.slot) || !r.Word(at + 8, &cb.variableCount) ||
            !r.Word(at + 16, &cb.size))
            return false;
    }
    info->variables.resize(nVariables);
    for (uint32_t i = 0; i < nVariables; ++i) {
        const size_t at = h[8] + size_t(i) * 32;
        auto& v = info->variables[i];
        if (!r.Name(at, &v.name) || !r.Word(at + 4, &v.buffer) || !r.Word(at + 8, &v.offset) ||
            !r.Word(at + 12, &v.size) || !r.Word(at + 16, &v.classCode) || !r.Word(at + 20, &v.columns) ||
            !r.Word(at + 24, &v.rows) || !r.Word(at + 28, &v.elements))
            return false;
    }
    info->samplers.resize(nSamplers);
    for (uint32_t i = 0; i < nSamplers; ++i) {
        const size_t at = h[9] + size_t(i) * 12;
        if (!r.Name(at, &info->samplers[i].name) || !r.Word(at + 4, &info->samplers[i].bindPoint)) return false;
    }
    info->textures.resize(nTextures);
    for (uint32_t i = 0; i < nTextures; ++i) {
        const size_t at = h[10] + size_t(i) * 12;
        auto& t = info->textures[i];
        if (!r.Name(at, &t.name) || !r.Word(at + 4, &t.bindPoint) || !r.Word(at + 8, &t.dimension)) return false;
    }
    info->inputs.resize(nInputs);
    for (uint32_t i = 0; i < nInputs; ++i) {
        const size_t at = h[11] + size_t(i) * 20;
        auto& in = info->inputs[i];
        if (!r.Name(at, &in.semanticName) || !r.Word(at + 4, &in.semanticIndex) || !r.Word(at + 8, &in.location) ||
            !r.Word(at + 12, &in.componentType) || !r.Word(at + 16, &in.mask))
            return false;
    }
    const uint32_t codeSize = h[6], codeOffset = h[12];
    if (codeSize != 0) {
        // The offset is tested before it is subtracted, and the size is compared with what
        // remains, so no sum of the two can overflow.
        if (codeOffset == 0 || codeOffset > r.Size() || codeSize > r.Size() - codeOffset)
            return r.Fail("code outside the blob");
        info->code.assign(r.Data() + codeOffset, r.Data() + codeOffset + codeSize);
    }
    return true;
}
