/*
 * Fills a background from its data-file record and gives back what it holds. Load starts with
 * Clear, and the destructor ends with it, so one routine does all the releasing. The page entry
 * and the tile ids taken by Load are borrowed from the file's memory, which must therefore outlive
 * the background. Load checks no bounds itself: the caller has to do that first.
 */
#include "runner/Background/Background.h"

#include <cstring>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"

using DataFormat::ReadI32;

CBackground::CBackground() = default;
CBackground::~CBackground() { Clear(); }

void CBackground::Load(const uint8_t* record, const TexturePageEntry* e, bool tiles)
{
    Clear();
    // Clear has just set entryOwned to false, so this borrowed entry is never deleted; the const
    // is cast away only because the same field can also hold an owned entry.
    entry = const_cast<TexturePageEntry*>(e);
    width = entry ? entry->fullWidth : 0;
    height = entry ? entry->fullHeight : 0;
    transparent = ReadI32(record + DataFormat::BACKGROUND_TRANSPARENT) != 0;
    smooth = ReadI32(record + DataFormat::BACKGROUND_SMOOTH) != 0;
    preload = ReadI32(record + DataFormat::BACKGROUND_PRELOAD) != 0;
    if (!tiles) return;
    tileWidth = ReadI32(record + DataFormat::BACKGROUND_TILE_WIDTH);
    tileHeight = ReadI32(record + DataFormat::BACKGROUND_TILE_HEIGHT);
    borderX = ReadI32(record + DataFormat::BACKGROUND_BORDER_X);
    borderY = ReadI32(record + DataFormat::BACKGROUND_BORDER_Y);
    columns = ReadI32(record + DataFormat::BACKGROUND_COLUMNS);
    framesPerTile = ReadI32(record + DataFormat::BACKGROUND_FRAMES_PER_TILE);
    tileCount = ReadI32(record + DataFormat::BACKGROUND_TILE_COUNT);
    // Copied as bytes because the 64-bit value need not lie on an 8-byte boundary in the file.
    std::memcpy(&frameValue, record + DataFormat::BACKGROUND_FRAME_LENGTH, 8);
    tileIds = reinterpret_cast<const uint32_t*>(record + DataFormat::BACKGROUND_TILE_IDS);
}

void CBackground::Clear()
{
    bitmap.reset();
    transparent = smooth = preload = false;
    // An owned entry is unregistered before it is deleted, or the register would keep a dangling
    // pointer.
    if (entryOwned && entry) {
        TextureEntry_Unregister(entry);
        delete entry;
    }
    entry = nullptr;
    entryOwned = false;
    if (textureId >= 0) TexturePage_Free(textureId);
    // With the id at -1 and the pointers null, a second Clear finds nothing left to free.
    textureId = -1;
    width = height = 0;
    tileWidth = tileHeight = borderX = borderY = columns = framesPerTile = tileCount = 0;
    frameValue = 0;
    tileIds = nullptr;
}
