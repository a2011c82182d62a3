// TXTR and TPAG: texture pages made from the page records, and the page entries' page numbers
// replaced by the texture ids. Entries and records must lie inside their own chunk, so binding
// one can never patch a byte some other reader has already checked.
#include <cstring>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"

using namespace DataFormat;

namespace {

TexturePageHooks s_hooks;
std::vector<TexturePageRecord> s_pages;
// The kept TPAG entries: offsets into the image.
std::vector<uint32_t> s_entries;
const uint8_t* s_image = nullptr;

// count offsets after a count word, each naming recordSize bytes inside the body.
bool ReadOffsets(const char* chunk, const char* records, const char* record, const uint8_t* body, size_t bodySize, const uint8_t* file,
                 size_t recordSize, std::vector<uint32_t>* offsets)
{
    offsets->clear();
    if (bodySize < 4) {
        LoadGame_Fail("%s chunk: too short for its count\n", chunk);
        return false;
    }
    const uint32_t count = ReadU32(body);
    if (count > (bodySize - 4) / 4) {
        LoadGame_Fail("%s chunk: %u %s do not fit in the chunk\n", chunk, count, records);
        return false;
    }
    const uint64_t begin = uint64_t(body - file);
    const uint64_t end = begin + bodySize;
    offsets->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 4 + size_t(i) * 4);
        if (at < begin + 4 + uint64_t(count) * 4 || uint64_t(at) + recordSize > end) {
            LoadGame_Fail("%s chunk: %s %u lies outside the chunk\n", chunk, record, i);
            offsets->clear();
            return false;
        }
        offsets->push_back(at);
    }
    return true;
}

}  // namespace

void LoadGame_SetTexturePageHooks(const TexturePageHooks& hooks) { s_hooks = hooks; }

bool TPAG_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    s_image = file;
    return ReadOffsets(CHUNK_TPAG.text, "entries", "entry", body, bodySize, file, TEXTURE_ENTRY_BYTES, &s_entries);
}

bool TXTR_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize)
{
    s_pages.clear();
    const bool newFormat = Game_IsNewFormat();
    const size_t recordSize = TexturePageRecordBytes(newFormat);
    std::vector<uint32_t> records;
    if (!ReadOffsets(CHUNK_TXTR.text, "pages", "page record", body, bodySize, file, recordSize, &records)) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* r = file + records[i];
        TexturePageRecord page;
        page.flags = ReadU32(r);
        if (newFormat) page.mipLevels = ReadU32(r + 4);
        page.dataOffset = ReadU32(r + recordSize - 4);
        if (page.dataOffset == 0 || page.dataOffset >= fileSize) {
            LoadGame_Fail("TXTR chunk: the image of page %zu lies outside the data file\n", i);
            s_pages.clear();
            return false;
        }
        s_pages.push_back(page);
    }
    for (size_t i = 0; i < s_pages.size(); ++i) {
        TexturePageRecord& page = s_pages[i];
        // The module is handed the chunk's size as the length; it never gets more than the
        // image has before the end of the file.
        size_t length = bodySize;
        if (length > fileSize - page.dataOffset) length = fileSize - page.dataOffset;
        page.textureId = s_hooks.create
                             ? s_hooks.create(file + page.dataOffset, length, (page.flags & 1) != 0, page.mipLevels)
                             : int32_t(i);
    }
    for (uint32_t at : s_entries) {
        if (s_image != file) break;
        int16_t number;
        std::memcpy(&number, file + at + TEXTURE_ENTRY_PAGE, 2);
        if (number < 0 || size_t(number) >= s_pages.size()) {
            g_ReleaseLog->Output("what!!!!\n");
            continue;
        }
        const int16_t id = int16_t(s_pages[size_t(number)].textureId);
        std::memcpy(file + at + TEXTURE_ENTRY_PAGE, &id, 2);
    }
    TGIN_AfterPages();
    if (s_hooks.finish) s_hooks.finish();
    return true;
}

const std::vector<TexturePageRecord>& LoadGame_TexturePages() { return s_pages; }

uint32_t LoadGame_TexturePageEntryCount() { return uint32_t(s_entries.size()); }

const uint8_t* LoadGame_TexturePageEntry(uint32_t index)
{
    if (!s_image || index >= s_entries.size()) return nullptr;
    return s_image + s_entries[index];
}

void LoadGame_ClearTextures()
{
    s_pages.clear();
    s_entries.clear();
    s_image = nullptr;
    TextureGroup_Clear();
}
