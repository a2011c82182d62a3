// The background table, the BGND chunk and the backgrounds' drawing entry points.
#include "runner/Background/Background.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Platform/Console.h"
#include "runner/Base/GameHeader.h"

using DataFormat::ReadU32;

namespace {
constexpr float kDegToRad = 3.1415927f / 180.0f;

// A null pointer is an empty slot, which keeps the later backgrounds at their indices. The objects
// live on the heap, so a CBackground pointer stays good until its slot is cleared.
std::vector<std::unique_ptr<CBackground>> s_backgrounds;
// Runs parallel to s_backgrounds: same size, same index.
std::vector<std::string> s_names;

// The first test keeps size - at from wrapping, and no sum is formed that could overflow. With
// size 100 and at 90, 10 bytes fit and 11 do not.
bool Fits(size_t at, uint64_t bytes, size_t size) { return at <= size && bytes <= size - at; }

// Empties the whole table, so one damaged record leaves no half-loaded set behind. The result is
// always false, which lets a caller report and return in one statement.
bool Damaged(uint32_t index, const char* what)
{
    LoadGame_Fail("BGND chunk: background %u: %s\n", index, what);
    Background_FreeAll();
    return false;
}

// One record, checked against the file before anything is taken from it.
bool LoadRecord(uint32_t index, uint32_t at, const uint8_t* file, size_t fileSize)
{
    using namespace DataFormat;
    if (!Fits(at, BACKGROUND_RECORD_BYTES, fileSize)) return Damaged(index, "the record lies outside the data file");
    const uint32_t nameAt = ReadU32(file + at + BACKGROUND_NAME);
    // Offset 0 means no string, and a background must have a name. The search for a terminating
    // zero inside the file is what lets the name be read as a C string further down.
    if (nameAt == 0 || nameAt >= fileSize || !std::memchr(file + nameAt, 0, fileSize - nameAt))
        return Damaged(index, "the name lies outside the data file");
    // An offset of 0 is allowed here: the background then has no page entry, and Load gives it a
    // size of 0 by 0.
    const uint32_t entryAt = ReadU32(file + at + BACKGROUND_ENTRY);
    // The entry is used in place through a cast pointer, so it must be aligned for its type as
    // well as lie in the file.
    if (entryAt != 0 && (!Fits(entryAt, TEXTURE_ENTRY_BYTES, fileSize) ||
                         entryAt % alignof(TexturePageEntry) != 0))
        return Damaged(index, "the page entry lies outside the data file");
    // Tile words: newer files, record version above 1.
    bool tiles = false;
    // The version word lies just past the 20 bytes checked above, so its own 4 bytes are checked
    // before the read. A record that ends at the end of the file is loaded without tile words
    // instead of being refused.
    if (g_GameHeader.major >= 2 && Fits(at, BACKGROUND_TILE_VERSION + 4, fileSize) &&
        int32_t(ReadU32(file + at + BACKGROUND_TILE_VERSION)) >= BACKGROUND_TILES_SINCE) {
        if (!Fits(at, BACKGROUND_TILE_IDS, fileSize)) return Damaged(index, "the tile words lie outside the data file");
        const int32_t frames = int32_t(ReadU32(file + at + BACKGROUND_FRAMES_PER_TILE));
        const int32_t count = int32_t(ReadU32(file + at + BACKGROUND_TILE_COUNT));
        // Both counts must be known not to be negative before they are widened to unsigned and
        // multiplied below.
        if (frames < 0 || count < 0) return Damaged(index, "a tile count is negative");
        // Sides and borders go into texel arithmetic: beyond the largest texture they are damage.
        for (size_t word : {BACKGROUND_TILE_WIDTH, BACKGROUND_TILE_HEIGHT, BACKGROUND_BORDER_X, BACKGROUND_BORDER_Y})
            if (ReadU32(file + at + word) > IMAGE_MAX_SIDE)
                return Damaged(index, "a tile size or border is out of range");
        // The product cannot wrap in 64 bits: even two counts of 2147483647 times 4 bytes stay
        // just below 2^64. As an example, 100 tiles of 3 frames need 1200 bytes of ids.
        if (!Fits(at + BACKGROUND_TILE_IDS, uint64_t(count) * uint64_t(frames) * 4, fileSize))
            return Damaged(index, "the tile ids do not fit in the data file");
        tiles = true;
    }
    auto b = std::make_unique<CBackground>();
    b->Load(file + at, entryAt ? reinterpret_cast<const TexturePageEntry*>(file + entryAt) : nullptr, tiles);
    s_backgrounds[index] = std::move(b);
    // The name is copied into the table, whereas the entry and the tile ids go on pointing into
    // the file.
    s_names[index] = reinterpret_cast<const char*>(file + nameAt);
    return true;
}
}  // namespace

// Replaces the whole table. After a false result the table is empty, whichever check failed.
bool BGND_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    Background_FreeAll();
    if (bodySize < 4) {
        LoadGame_Fail("BGND chunk: too short for its count\n");
        return false;
    }
    const uint32_t count = ReadU32(body);
    // Dividing the room that is left, instead of multiplying the count, avoids an overflow. A body
    // of 12 bytes has room for 2 offsets, so a count of 3 is refused. This also bounds the resize
    // below.
    if (count > (bodySize - 4) / 4) {
        LoadGame_Fail("BGND chunk: %u backgrounds do not fit in the chunk\n", count);
        return false;
    }
    s_backgrounds.resize(count);
    s_names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(body + 4 + size_t(i) * 4);
        // An offset of 0 leaves the slot null, and the indices after it do not shift.
        if (at != 0 && !LoadRecord(i, at, file, fileSize)) return false;
    }
    return true;
}

void Background_InitTextures()
{
    for (auto& b : s_backgrounds) {
        // Load leaves no bitmap behind, so a background that draws from the data file's pages is
        // passed over.
        if (!b || !b->bitmap) continue;
        // Gives back the page of an earlier call before its id is overwritten.
        if (b->textureId >= 0) TexturePage_Free(b->textureId);
        b->textureId = TexturePage_CreateFromBitmap(b->bitmap.get());
        if (b->preload) TexturePage_Preload(b->textureId);
        if (b->entry) continue;
        const TexturePage* page = TexturePage_Get(b->textureId);
        const int16_t w = int16_t(b->bitmap->GetWidth()), h = int16_t(b->bitmap->GetHeight());
        // The rectangle spans the whole page, while the crop and full sizes are the bitmap's. For
        // a 100 x 60 bitmap on a 128 x 64 page that is a 128 x 64 rectangle with 100 x 60 for both
        // sizes. If the page can't be looked up, the bitmap's size stands in for it.
        auto* e = new TexturePageEntry{0, 0, page ? page->width : w, page ? page->height : h, 0, 0, w, h, w, h,
                                       int16_t(b->textureId)};
        TextureEntry_Register(e);
        b->entry = e;
        // Tells Clear to unregister and delete this entry; one that points into the data file must
        // not be deleted.
        b->entryOwned = true;
    }
}

// Destroying each background runs its Clear, which frees any page and owned entry it still has.
void Background_FreeAll()
{
    s_backgrounds.clear();
    s_names.clear();
}

void Background_FreeTextures()
{
    for (auto& b : s_backgrounds) {
        if (!b || b->textureId < 0) continue;
        TexturePage_Free(b->textureId);
        // Without this the destructor, run by Background_FreeAll below, would free the same page a
        // second time.
        b->textureId = -1;
    }
    Background_FreeAll();
}

int32_t Background_Count() { return int32_t(s_backgrounds.size()); }

// Any index is accepted: one that is negative or past the end gives null, just as an empty slot
// does. The sign is tested before the conversion to size_t.
CBackground* Background_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_backgrounds.size() ? s_backgrounds[size_t(index)].get() : nullptr;
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index)
{
    // The pointer belongs to the table's string and is good only until the table is next emptied.
    return Background_Exists(index) ? s_names[size_t(index)].c_str() : "<undefined>";
}

int32_t Background_Find(const char* name)
{
    if (!name) return -1;
    // A linear search that compares case and all; empty slots are skipped, so their unused names
    // can't match.
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        if (s_backgrounds[i] && s_names[i] == name) return int32_t(i);
    return -1;
}

int32_t Background_GetWidth(int32_t index)
{
    const CBackground* b = Background_Get(index);
    return b ? b->width : 0;
}

int32_t Background_GetHeight(int32_t index)
{
    const CBackground* b = Background_Get(index);
    return b ? b->height : 0;
}

void* Background_GetTexture(int32_t index)
{
    const CBackground* b = Background_Get(index);
    if (!b) return nullptr;
    if (b->entry) return b->entry;
    // A background with neither entry nor page comes out as -1 turned into a pointer, which is not
    // null.
    return reinterpret_cast<void*>(intptr_t(b->textureId));
}

void Background_DrawGeneral(const CBackground* b, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    if (!b) return;
    // The page calls get radians: 90 degrees becomes about 1.5708.
    const float radians = angle * kDegToRad;
    if (b->entry)
        TexturePageEntry_DrawGeneral(b->entry, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                     alpha);
    else
        TexturePage_DrawGeneral(b->textureId, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                alpha);
}

void Background_DrawPart(const CBackground* b, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha)
{
    if (!b) return;
    if (b->entry)
        TexturePageEntry_DrawPart(b->entry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    else
        TexturePage_DrawPart(b->textureId, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void Background_DrawTiled(const CBackground* b, float x, float y, float xscale, float yscale, bool tileAcross,
                          bool tileDown, float left, float top, float width, float height, uint32_t colour,
                          float alpha)
{
    if (!b) return;
    if (b->entry)
        TexturePageEntry_DrawTiled(b->entry, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, colour, alpha);
    else
        TexturePage_DrawTiled(b->textureId, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, left, top, width,
                              height, colour, alpha);
}
