#include "runner/Background/Background.h"

#include <cstring>

#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"

namespace {
int32_t Word(const uint8_t* record, size_t at)
{
    int32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
}
}  // namespace

CBackground::CBackground() = default;
CBackground::~CBackground() { Clear(); }

void CBackground::Load(const uint8_t* record, const TexturePageEntry* e, bool tiles)
{
    Clear();
    entry = const_cast<TexturePageEntry*>(e);
    width = entry ? entry->fullWidth : 0;
    height = entry ? entry->fullHeight : 0;
    transparent = Word(record, 4) != 0;
    smooth = Word(record, 8) != 0;
    preload = Word(record, 12) != 0;
    if (!tiles) return;
    tileWidth = Word(record, 24);
    tileHeight = Word(record, 28);
    borderX = Word(record, 32);
    borderY = Word(record, 36);
    columns = Word(record, 40);
    framesPerTile = Word(record, 44);
    tileCount = Word(record, 48);
    std::memcpy(&frameValue, record + 56, 8);
    tileIds = reinterpret_cast<const uint32_t*>(record + 64);
}

void CBackground::Clear()
{
    bitmap.reset();
    transparent = smooth = preload = false;
    if (entryOwned && entry) {
        TextureEntry_Unregister(entry);
        delete entry;
    }
    entry = nullptr;
    entryOwned = false;
    if (textureId >= 0) TexturePage_Free(textureId);
    textureId = -1;
    width = height = 0;
    tileWidth = tileHeight = borderX = borderY = columns = framesPerTile = tileCount = 0;
    frameValue = 0;
    tileIds = nullptr;
}
