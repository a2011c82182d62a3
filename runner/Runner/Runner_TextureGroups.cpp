// TGIN and EMBI: texture groups and embedded images. Every count and offset is checked against
// the data image before it is followed; a body of a version this runner does not know is
// skipped and the load goes on.
#include <cstring>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Sprite/SkeletonSprite.h"

using namespace DataFormat;

namespace {

// The sum is taken in 64 bits, so a 32-bit offset near its maximum can't wrap round and pass.
// Offset 0 means "absent" and never fits; callers that allow it test for it first.
bool Fits(uint64_t at, uint64_t bytes, size_t fileSize) { return at != 0 && at + bytes <= fileSize; }

bool TextAt(const uint8_t* file, size_t fileSize, uint32_t at, const char** text)
{
    *text = nullptr;
    // A zero offset is a missing name, not an error: the text stays null.
    if (at == 0) return true;
    // The terminator must occur before the end of the image, so that later reads of the text stop
    // inside it.
    if (at >= fileSize || !std::memchr(file + at, 0, fileSize - at)) return false;
    *text = reinterpret_cast<const char*>(file + at);
    return true;
}

// A u32 count and that many u32 ids.
bool ReadList(const uint8_t* file, size_t fileSize, uint32_t at, std::vector<int32_t>* out)
{
    out->clear();
    if (at == 0) return true;
    if (!Fits(at, 4, fileSize)) return false;
    const uint32_t count = ReadU32(file + at);
    // Dividing the space left avoids overflow in count * 4, and Fits has already shown that the
    // subtraction can't go below zero. With fileSize 100 and at 80, 16 bytes remain, so at most 4
    // ids pass.
    if (count > (fileSize - at - 4) / 4) return false;
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) out->at(i) = int32_t(ReadU32(file + at + 4 + 4 * uint64_t(i)));
    return true;
}

// Texture ids in page order, so the index is the page number; empty while no pages are loaded.
std::vector<int32_t> PageIds()
{
    std::vector<int32_t> ids;
    for (const TexturePageRecord& page : LoadGame_TexturePages()) ids.push_back(page.textureId);
    return ids;
}

}  // namespace

// Groups are built in a local vector and handed over only when all have passed, so a failed load
// leaves the previous set in place.
bool TGIN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    // Also keeps the subtraction in the count check below from wrapping.
    if (bodySize < TEXTURE_GROUP_TABLE + 4) return LoadGame_Fail("TGIN chunk: too short for its header\n");
    if (ReadU32(body) > TEXTURE_GROUPS_NEWEST_VERSION) return true;
    const uint8_t* table = body + TEXTURE_GROUP_TABLE;
    const uint32_t count = ReadU32(table);
    if (count > (bodySize - TEXTURE_GROUP_TABLE - 4) / 4)
        return LoadGame_Fail("TGIN chunk: %u groups do not fit in the chunk\n", count);
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(table + 4 + 4 * uint64_t(i));
        if (at == 0) continue;  // an empty slot keeps its place
        if (!Fits(at, TEXTURE_GROUP_RECORD_BYTES, fileSize))
            return LoadGame_Fail("TGIN chunk: group %u lies outside the data file\n", i);
        const uint8_t* r = file + at;
        TextureGroup& g = groups[i];
        // The order must match the order of the list offsets in the record, since k indexes both.
        std::vector<int32_t>* lists[TEXTURE_GROUP_LIST_COUNT] = {&g.textures, &g.sprites, &g.skeletalSprites, &g.fonts,
                                                                 &g.tilesets};
        bool ok = TextAt(file, fileSize, ReadU32(r + TEXTURE_GROUP_NAME), &g.name);
        for (size_t k = 0; k < TEXTURE_GROUP_LIST_COUNT && ok; ++k)
            ok = ReadList(file, fileSize, ReadU32(r + TEXTURE_GROUP_LISTS + 4 * k), lists[k]);
        if (!ok) return LoadGame_Fail("TGIN chunk: a list of group %u lies outside the data file\n", i);
        // Taken before the skeleton pages are appended: entries below this mark came from the
        // chunk, those after it from skeleton sprites.
        g.chunkTextures = g.textures.size();
        // Looks the sprites up, so they must be loaded before this chunk for their pages to be
        // added; a sprite without a valid skeleton is passed over.
        for (int32_t index : g.skeletalSprites) {
            const CSprite* sprite = Sprite_Get(index);
            if (!sprite || !sprite->skeleton || !sprite->skeleton->IsValid()) continue;
            for (int32_t page = 0; page < sprite->skeleton->GetPageCount(); ++page)
                g.textures.push_back(sprite->skeleton->GetPageTexture(page));
        }
    }
    TextureGroup_SetAll(std::move(groups));
    // Covers the case where the pages came first. If they come later, TXTR_Load calls
    // TGIN_AfterPages once the texture ids exist.
    if (!LoadGame_TexturePages().empty()) TextureGroup_RemapTextures(PageIds());
    return true;
}

void TGIN_AfterPages() { TextureGroup_RemapTextures(PageIds()); }

bool EMBI_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    if (bodySize < EMBEDDED_IMAGE_LIST) return LoadGame_Fail("EMBI chunk: too short for its header\n");
    // Only the exact version is read, whereas TGIN_Load also accepts older ones.
    if (ReadU32(body) != EMBEDDED_IMAGES_VERSION) return true;
    const uint32_t count = ReadU32(body + EMBEDDED_IMAGE_COUNT);
    if (count > (bodySize - EMBEDDED_IMAGE_LIST) / EMBEDDED_IMAGE_BYTES)
        return LoadGame_Fail("EMBI chunk: %u images do not fit in the chunk\n", count);
    std::vector<EmbeddedImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = body + EMBEDDED_IMAGE_LIST + EMBEDDED_IMAGE_BYTES * uint64_t(i);
        const uint32_t entry = ReadU32(r + EMBEDDED_IMAGE_ENTRY);
        // Entry 0 is allowed and becomes a null pointer; a non-zero entry must have its whole
        // record inside the file.
        if (!TextAt(file, fileSize, ReadU32(r + EMBEDDED_IMAGE_NAME), &images[i].name) ||
            (entry != 0 && !Fits(entry, TEXTURE_ENTRY_BYTES, fileSize)))
            return LoadGame_Fail("EMBI chunk: image %u lies outside the data file\n", i);
        // Points into the data image rather than at a copy, as the name does, so the image must
        // outlive the list. A page number that TXTR_Load replaces in that entry is seen through
        // this pointer.
        images[i].entry =
            entry ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(file) + entry) : nullptr;
    }
    EmbeddedImage_SetAll(std::move(images));
    return true;
}
