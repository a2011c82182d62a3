/*
 * Keeps the local names of code entries as records in load order, with a map from code name to
 * record index for lookups by name. The stored names point straight into the caller's file image
 * and are not copied, so that image must stay in memory until CodeLocals_Free. A successful load
 * returns the bytes it consumed, which lets a caller step on to the record that follows.
 */
#include "runner/Variable/Variable_CodeLocals.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"

using DataFormat::ReadU32;

namespace {

struct Local {
    uint32_t slot;
    const char* name;
};

struct Record {
    const char* codeName;
    std::vector<Local> locals;
};

std::vector<Record> s_records;
// Holds indices, not pointers, because the vector moves its records when it grows.
std::unordered_map<std::string, size_t> s_byName;

const char* NameAt(const uint8_t* file, size_t fileSize, uint32_t offset)
{
    // Requires a terminator before the end of the file, so later string reads stay inside it.
    // Offset 0 counts as no name.
    if (offset == 0 || offset >= fileSize || !std::memchr(file + offset, 0, fileSize - offset)) return nullptr;
    return reinterpret_cast<const char*>(file + offset);
}

const Record* Find(const char* codeName)
{
    if (!codeName) return nullptr;
    auto it = s_byName.find(codeName);
    return it == s_byName.end() ? nullptr : &s_records[it->second];
}

}  // namespace

size_t CodeLocals_Load(const uint8_t* record, size_t bytesLeft, const uint8_t* file, size_t fileSize)
{
    using namespace DataFormat;
    if (bytesLeft < CODE_LOCALS_HEAD_BYTES) return 0;
    const uint32_t count = ReadU32(record);
    // Divides instead of multiplying, so a huge count cannot overflow; it also bounds the reserve
    // below.
    if (count > (bytesLeft - CODE_LOCALS_HEAD_BYTES) / CODE_LOCAL_BYTES) return 0;
    Record r;
    r.codeName = NameAt(file, fileSize, ReadU32(record + CODE_LOCALS_CODE_NAME));
    if (!r.codeName) return 0;
    r.locals.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* local = record + CODE_LOCALS_HEAD_BYTES + size_t(i) * CODE_LOCAL_BYTES;
        const char* name = NameAt(file, fileSize, ReadU32(local + CODE_LOCAL_NAME));
        // Nothing is undone here: r is still local and neither container has changed.
        if (!name) return 0;
        r.locals.push_back({ReadU32(local), name});
    }
    // A repeated code name keeps its first record for lookups.
    s_byName.emplace(r.codeName, s_records.size());
    s_records.push_back(std::move(r));
    return CODE_LOCALS_HEAD_BYTES + size_t(count) * CODE_LOCAL_BYTES;
}

int32_t CodeLocals_Count() { return int32_t(s_records.size()); }

const char* CodeLocals_CodeName(int32_t index)
{
    if (index < 0 || size_t(index) >= s_records.size()) return nullptr;
    return s_records[size_t(index)].codeName;
}

const char* CodeLocals_LocalName(const char* codeName, uint32_t slot)
{
    const Record* r = Find(codeName);
    if (!r) return nullptr;
    // Slots come from the file and need not match list positions, hence the search; the first
    // match wins.
    for (const Local& local : r->locals)
        if (local.slot == slot) return local.name;
    return nullptr;
}

int32_t CodeLocals_LocalCount(const char* codeName)
{
    const Record* r = Find(codeName);
    return r ? int32_t(r->locals.size()) : 0;
}

void CodeLocals_Free()
{
    s_records.clear();
    s_byName.clear();
}
