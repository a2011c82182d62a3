#pragma once
// Backgrounds: the image resources of the BGND chunk, which in newer data files are tilesets
// (one image laid out as a grid of tiles with animation frames per tile), and the drawing entry
// points tiles, tilemaps and tiled room backgrounds go through.
#include <cstddef>
#include <cstdint>
#include <memory>

class CBitmap32;
struct TexturePageEntry;

class CBackground {
public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // From a record checked to lie in the file; tile words only when tiles is set.
    void Load(const uint8_t* record, const TexturePageEntry* entry, bool tiles);
    // Frees the bitmap, an owned entry and a run-time page; every field back to empty.
    void Clear();

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;
    std::unique_ptr<CBitmap32> bitmap;
    TexturePageEntry* entry = nullptr;
    bool entryOwned = false;
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0, tileCount = 0;
    uint64_t frameValue = 0;
    const uint32_t* tileIds = nullptr;  // in the data file
};

// The BGND body: counts and offsets are checked against the file before anything is read.
bool BGND_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// Start-up: pages for backgrounds that hold bitmaps, with owned entries where needed.
void Background_InitTextures();
// Before a data file is read: the table empty.
void Background_FreeAll();
// Game end: pages freed, then the table.
void Background_FreeTextures();

int32_t Background_Count();
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
// "<undefined>" for an index without a background.
const char* Background_GetName(int32_t index);
// The first live background of exactly that name, or -1.
int32_t Background_Find(const char* name);
int32_t Background_GetWidth(int32_t index);
int32_t Background_GetHeight(int32_t index);
// The page entry, or the texture id as a pointer value when there is none; null for no background.
void* Background_GetTexture(int32_t index);

// Angles in degrees. Each does nothing for a background without an image.
void Background_DrawGeneral(const CBackground* b, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void Background_DrawPart(const CBackground* b, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha);
void Background_DrawTiled(const CBackground* b, float x, float y, float xscale, float yscale, bool tileAcross,
                          bool tileDown, float left, float top, float width, float height, uint32_t colour,
                          float alpha);
