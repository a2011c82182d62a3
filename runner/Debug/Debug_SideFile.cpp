/*
 * Loads a debug file whole into memory and answers lookups with pointers straight into that
 * buffer, copying nothing. A load passes through two holders: ReadDebugFile fills s_read, and
 * LoadGame_UseDebugFile moves it to s_debug, the one the lookups read. ReadDebugChunk checks table
 * sizes once at load, while offsets found inside the tables are checked at each lookup. While a
 * file is in use, a hook hands its line records and source texts to new code entries, so those
 * entries depend on the buffer staying allocated.
 */
#include "runner/Debug/Debug_SideFile.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/Code_DebugInfo.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Support/LoadSave.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"

using namespace DataFormat;

namespace {

// The table pointers point into data, and copying the struct copies only pointers. One holder at a
// time may therefore own the buffer.
struct DebugFile {
    char* data = nullptr;
    size_t size = 0;
    // DBGI: slot numbers by code index, and record offsets by slot.
    const uint8_t* slots = nullptr;
    uint32_t slotCount = 0;
    const uint8_t* offsets = nullptr;
    uint32_t offsetCount = 0;
    // Kept for the debugger link.
    const uint8_t* scripts = nullptr;
    uint32_t scriptCount = 0;
    const uint8_t* instances = nullptr;
    uint32_t instanceCount = 0;
};
DebugFile s_debug;
// Read, not yet in use.
DebugFile s_read;
uint32_t s_debugGeneration = 0;

void ReadDebugChunk(DebugFile& d, const Tag& tag, const uint8_t* body, size_t size)
{
    if (tag == DEBUG_DBGI) {
        if (size < 4) return;
        const uint32_t n = ReadU32(body);
        // Dividing the remaining bytes avoids the overflow that n * 4 could cause. With size 24
        // and n = 2, mAt is 12, m may be at most 2 and the offsets begin at byte 16.
        if (n > (size - 4) / 4) return;
        const size_t mAt = 4 + size_t(n) * 4;
        if (mAt + 4 > size) return;
        const uint32_t m = ReadU32(body + mAt);
        if (m > (size - mAt - 4) / 4) return;
        d.slots = body + 4;
        d.slotCount = n;
        d.offsets = body + mAt + 4;
        d.offsetCount = m;
    } else if (tag == DEBUG_SCPT && size >= 4) {
        // SCPT: {n; n source-text offsets by code index}.
        const uint32_t n = ReadU32(body);
        if (n > (size - 4) / 4) return;
        d.scripts = body + 4;
        d.scriptCount = n;
    } else if (tag == DEBUG_INST && size >= 4) {
        // INST: {n; n pairs {instance id; name offset}}.
        const uint32_t n = ReadU32(body);
        if (n > (size - 4) / 8) return;
        d.instanceCount = n;
        d.instances = body + 4;
    }
}

// The side file's line record and source text of a bytecode entry.
void AttachDebugInfo(CCode* code)
{
    if (const uint32_t* record = Code_GetDebugInfo(code->index)) {
        auto* lines = new VMBuffer();
        // The record counts words, while VMBuffer's length is in bytes: 3 words give 12.
        lines->length = int32_t(record[0] * 4);
        lines->words = const_cast<uint32_t*>(record + 1);
        code->debugBuffer = lines;
    }
    if (const uint32_t source = LoadGame_DebugSourceIndex(code->index)) code->sourceText = LoadGame_DebugText(source);
}

// A side file whose size word does not match is kept but not read.
DebugFile ReadDebugFile(const std::string& path)
{
    DebugFile d;
    if (path.empty() || !LoadSave_CanOpenForReading(path.c_str())) return d;
    d.data = LoadSave_ReadWholeFile(path.c_str(), &d.size);
    if (!d.data) return d;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d.data);
    // The size word excludes the header. On a mismatch the tables stay null, so lookups by code
    // index find nothing, though the raw bytes remain available.
    if (d.size < CONTAINER_HEADER_BYTES || uint64_t(ReadU32(bytes + 4)) != uint64_t(d.size) - CONTAINER_HEADER_BYTES)
        return d;
    size_t at = CONTAINER_HEADER_BYTES;
    while (at + CHUNK_HEADER_BYTES <= d.size) {
        const Tag tag = Tag::At(bytes + at);
        const uint32_t size = ReadU32(bytes + at + 4);
        // The loop condition keeps this subtraction from wrapping. A chunk running past the end
        // stops the walk, and tables already found stay valid.
        if (size > d.size - at - CHUNK_HEADER_BYTES) break;
        g_DebugLog->Output("Process Chunk: %s   %d\n", tag.text, int(size));
        ReadDebugChunk(d, tag, bytes + at + CHUNK_HEADER_BYTES, size);
        at += CHUNK_HEADER_BYTES + size_t(size);
    }
    return d;
}

}  // namespace

void LoadGame_ReadDebugFile(const std::string& path)
{
    // A file read earlier but never put in use is freed here, or its buffer would leak.
    LoadGame_DropDebugFile();
    s_read = ReadDebugFile(path);
}

void LoadGame_UseDebugFile()
{
    LoadGame_FreeDebugFile();
    s_debug = s_read;
    // Cleared without freeing, because s_debug now owns the buffer and a later drop would free it
    // again.
    s_read = DebugFile{};
    ++s_debugGeneration;
    Code_SetDebugInfoHook(s_debug.data ? AttachDebugInfo : nullptr);
}

void LoadGame_DropDebugFile()
{
    if (s_read.data) MEM_FREE(s_read.data);
    s_read = DebugFile{};
}

void LoadGame_FreeDebugFile()
{
    if (s_debug.data) MEM_FREE(s_debug.data);
    s_debug = DebugFile{};
    // Raised even when no file was in use, so one LoadGame_UseDebugFile adds two. Compare
    // generations only for inequality.
    ++s_debugGeneration;
    Code_SetDebugInfoHook(nullptr);
}

// Goes from code index to slot to record offset. If code 5 has slot 2 and slot 2 holds offset 400,
// a record of 3 words needs a file of at least 416 bytes.
const uint32_t* Code_GetDebugInfo(int32_t codeIndex)
{
    const DebugFile& d = s_debug;
    if (!d.slots || codeIndex < 0 || uint32_t(codeIndex) >= d.slotCount) return nullptr;
    const uint32_t slot = ReadU32(d.slots + size_t(codeIndex) * 4);
    if (slot >= d.offsetCount) return nullptr;
    const uint32_t offset = ReadU32(d.offsets + size_t(slot) * 4);
    if (offset == 0 || offset % 4 != 0 || uint64_t(offset) + 4 > d.size) return nullptr;
    const uint32_t* record = reinterpret_cast<const uint32_t*>(d.data + offset);
    if (uint64_t(record[0]) > (d.size - offset - 4) / 4) return nullptr;
    return record;
}

uint32_t LoadGame_DebugSourceIndex(int32_t codeIndex)
{
    const DebugFile& d = s_debug;
    if (!d.scripts || codeIndex < 0 || uint32_t(codeIndex) >= d.scriptCount) return 0;
    const uint32_t offset = ReadU32(d.scripts + size_t(codeIndex) * 4);
    // Offsets without a valid text become 0, so a nonzero result can be passed to
    // LoadGame_DebugText.
    return LoadGame_DebugText(offset) ? offset : 0;
}

const char* LoadGame_DebugText(uint32_t offset)
{
    const DebugFile& d = s_debug;
    if (!d.data || offset == 0 || offset >= d.size) return nullptr;
    // The text must end inside the file.
    return std::memchr(d.data + offset, 0, d.size - offset) ? d.data + offset : nullptr;
}

const char* LoadGame_DebugInstanceName(int32_t id)
{
    const DebugFile& d = s_debug;
    // Linear search in which the first pair with the id decides, even if its name offset is
    // invalid and the result is null.
    for (uint32_t i = 0; d.instances && i < d.instanceCount; ++i)
        if (int32_t(ReadU32(d.instances + size_t(i) * 8)) == id)
            return LoadGame_DebugText(ReadU32(d.instances + size_t(i) * 8 + 4));
    return nullptr;
}

uint32_t LoadGame_DebugFileGeneration() { return s_debugGeneration; }

const uint8_t* LoadGame_DebugFileBytes(size_t* size)
{
    *size = s_debug.data ? s_debug.size : 0;
    return reinterpret_cast<const uint8_t*>(s_debug.data);
}
