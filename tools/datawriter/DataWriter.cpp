/*
 * Collects a data file in one growing buffer where every place is an absolute offset. Chunks are
 * written one after another, and values not yet known are written as 0 and patched later. Strings
 * are pooled until Finish writes them as the last chunk, fills in their references and the
 * container size, and gives the buffer away.
 */
#include "tools/datawriter/DataWriter.h"

#include <cstring>
#include <stdexcept>

#include "runner/Base/DataFormat.h"

using namespace DataFormat;

namespace datawriter {

DataWriter::DataWriter()
{
    Bytes(FORM.text, 4);
    Word(0);
}

// Grows the buffer first so that PatchWord can store the bytes low end first; the returned place
// serves later patches.
uint32_t DataWriter::Word(uint32_t value)
{
    const uint32_t at = Here();
    bytes.resize(bytes.size() + 4);
    PatchWord(at, value);
    return at;
}

uint32_t DataWriter::Float(float value)
{
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return Word(w);
}

void DataWriter::Bytes(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

void DataWriter::Align4()
{
    while (bytes.size() % CHUNK_ALIGNMENT) bytes.push_back(0);
}

void DataWriter::PatchWord(uint32_t at, uint32_t value)
{
    if (size_t(at) + 4 > bytes.size()) throw std::out_of_range("DataWriter: patch past the end");
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Equal texts share one index, numbered by first appearance.
uint32_t DataWriter::StringIndex(const std::string& text)
{
    auto found = poolIndex.find(text);
    if (found != poolIndex.end()) return uint32_t(found->second);
    pool.push_back(text);
    poolIndex.emplace(text, pool.size() - 1);
    return uint32_t(pool.size() - 1);
}

// Without emptyIsZero an empty text is pooled like any other and gets a real offset.
uint32_t DataWriter::StringRef(const std::string& text, bool emptyIsZero)
{
    if (text.empty() && emptyIsZero) return Word(0);
    const size_t index = StringIndex(text);
    const uint32_t at = Word(0);
    stringRefs.emplace_back(at, index);
    return at;
}

void DataWriter::BeginChunk(const char* tag)
{
    if (chunkStart >= 0) throw std::logic_error("DataWriter: chunks do not nest");
    if (std::strlen(tag) != 4) throw std::invalid_argument("DataWriter: a chunk tag has four letters");
    // Padding must come before the start is noted, or it would count as part of this chunk.
    Align4();
    chunkStart = Here();
    Bytes(tag, 4);
    Word(0);
}

void DataWriter::EndChunk()
{
    if (chunkStart < 0) throw std::logic_error("DataWriter: no chunk is open");
    // This padding belongs to the chunk: a 6-byte body is stored with size 8.
    Align4();
    PatchWord(uint32_t(chunkStart) + 4, Here() - uint32_t(chunkStart) - uint32_t(CHUNK_HEADER_BYTES));
    chunkStart = -1;
}

void DataWriter::RawChunk(const char* tag, const std::vector<uint8_t>& body)
{
    BeginChunk(tag);
    Bytes(body.data(), body.size());
    EndChunk();
}

std::vector<uint8_t> DataWriter::Finish()
{
    if (finished) throw std::logic_error("DataWriter: already finished");
    if (chunkStart >= 0) EndChunk();
    // Each pooled string is a record {length; bytes; 0}; references point at the bytes.
    BeginChunk(CHUNK_STRG.text);
    Word(uint32_t(pool.size()));
    const uint32_t table = Here();
    for (size_t i = 0; i < pool.size(); ++i) Word(0);
    std::vector<uint32_t> textAt(pool.size());
    // For "abc" at 100 the length 3 is at 100, the text at 104 and its zero at 107, so the next
    // record starts at 108. The length leaves out the zero.
    for (size_t i = 0; i < pool.size(); ++i) {
        Align4();
        PatchWord(table + uint32_t(i) * 4, Here());
        Word(uint32_t(pool[i].size()));
        textAt[i] = Here();
        static_assert(STRING_TEXT_OFFSET == 4);
        Bytes(pool[i].data(), pool[i].size());
        bytes.push_back(0);
    }
    EndChunk();
    // Possible only now, when every text has its final place.
    for (const auto& [at, index] : stringRefs) PatchWord(at, textAt[index]);
    PatchWord(4, Here() - uint32_t(CONTAINER_HEADER_BYTES));
    finished = true;
    // A member is not moved by a plain return, so the move avoids copying the whole file.
    return std::move(bytes);
}

}  // namespace datawriter
