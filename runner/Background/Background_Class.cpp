#include "runner/Background/Background.h"

#include <cstring>

#include "runner/Base/DataReader.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"

using DataFormat::ReadI32;

CBackground::CBackground() = default;
CBackground::~CBackground() { Clear(); }

void CBackground::Load(const uint8_t* record, const TexturePageEntry* e, bool tiles)
{
    Clear();
    entry = const_cast<TexturePageEntry*>(e);
    width = entry ? entry->fullWidth : 0;
    height = entry ? entry->fullHeight : 0;
    transparent = ReadI32(record + 4) != 0;
    smooth = ReadI32(record + 8) != 0;
    preload = ReadI32(record + 12) != 0;
    if (!tiles) return;
    tileWidth = ReadI32(record + 24);
    tileHeight = ReadI32(record + 28);
    borderX = ReadI32(record + 32);
    borderY = ReadI32(record + 36);
    columns = ReadI32(record + 40);
    framesPerTile = ReadI32(record + 44);
    tileCount = ReadI32(record + 48);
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
