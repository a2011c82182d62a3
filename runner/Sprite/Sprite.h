#pragma once
// Sprites: the image resources that instances, layers, fonts and drawing refer to by index.
// One process-wide table holds them; the data file's SPRT chunk fills it at load. Data-file
// sprites keep pointers into the loaded file image (frame entries, packed masks), so the image
// must outlive the table (Sprite_FreeAll runs before it is freed).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Graphics/Bitmap32.h"
#include "runner/Graphics/TexturePage.h"

class CInstance;
class CNineSliceData;
class CSequence;
class CSkeletonSprite;
class Sprite_GCProxy;
struct SpriteKindOps;
struct VectorItem;
struct VectorTimeline;
struct VectorFillStyle;
struct VectorFrameObject;

enum SpriteKind : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_VECTOR = 1, SPRITE_KIND_SKELETON = 2 };
enum BBoxMode : int32_t { BBOX_MODE_AUTOMATIC = 0, BBOX_MODE_FULL = 1, BBOX_MODE_MANUAL = 2 };
enum CollisionMaskShape : int32_t {
    MASK_SHAPE_PRECISE = 0,
    MASK_SHAPE_RECTANGLE = 1,
    MASK_SHAPE_ELLIPSE = 2,
    MASK_SHAPE_DIAMOND = 3
};

constexpr int32_t SPRITE_SKELETON_FRAMES = 0x7FFFFFFF;

// left, top, right, bottom. In image space whole pixels with right and bottom the last pixel
// inside; in room space an instance's bounding box.
struct SpriteRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// width x height bytes from the top row, 1 = solid.
struct CollisionMask {
    std::vector<uint8_t> bytes;
};

// Where an instance shows a sprite frame: what every precise test needs of it.
struct SpritePlacement {
    int32_t frame = 0;
    SpriteRect box;  // the instance's bounding box
    float x = 0, y = 0;
    float xscale = 1, yscale = 1, angle = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Masks: built ones (masksBuilt), or the packed ones inside the data file until first use.
    std::vector<CollisionMask> masks;
    std::vector<std::unique_ptr<CBitmap32>> bitmaps;
    std::vector<int32_t> textures;  // page made from each bitmap, -1 = none
    // One per frame: into the data file's TPAG entries, or into ownedEntries.
    std::vector<const TexturePageEntry*> entries;
    std::vector<TexturePageEntry> ownedEntries;
    std::unique_ptr<CSkeletonSprite> skeleton;  // kind 2 only
    const uint8_t* fileMasks = nullptr;
    const char* name = nullptr;  // the table's copy
    CNineSliceData* nineSlice = nullptr;
    CSequence* sequence = nullptr;  // the sprite's own animation, not owned here
    Sprite_GCProxy* proxy = nullptr;
    int32_t bboxMode = BBOX_MODE_AUTOMATIC;
    float bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t cullRadius = 0;
    int32_t index = 0;
    int32_t fileMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;  // 1: frames per game frame, else frames per second
    int32_t kind = SPRITE_KIND_BITMAP;
    bool precise = true;
    bool rotatedRect = false;
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool maskPerFrame = true;
    // Vector kind: the item table and the timeline (VectorSprite.h).
    std::vector<std::unique_ptr<VectorItem>> vectorShapes;
    std::unique_ptr<VectorTimeline> vectorData;
    bool vectorFromData = false;

    bool OwnsEntries() const { return !ownedEntries.empty() || entries.empty(); }
    // What the sprite's kind does differently (SpriteKind.h).
    const SpriteKindOps& Kind() const;

    // Reads a SPRT record at `record` inside the file image; false with a load failure logged
    // when any part of it lies outside the image. A skeletal body must end by chunkEnd: the
    // bytes after it belong to other chunks.
    bool LoadFromRecord(const uint8_t* file, size_t fileSize, size_t record, size_t chunkEnd);
    void Clear();
    // Frame n wrapped into the frames: the entry (data file) or null; -1 / null without frames.
    const TexturePageEntry* GetEntry(int32_t frame) const;
    int32_t GetTexture(int32_t frame) const;
    void ComputeCullRadius();

    void CreateTextures();
    // One own entry per bitmap, registered as a live entry until it is dropped.
    void CreateEntries();
    void DropOwnedEntries();
    void FreeTextures();
    bool ReadBackBitmaps();

    // Run-time images (Sprite_Runtime.cpp). Each answers with textures, entries, box and masks
    // made again; the sprite's index and name are the table's to set afterwards.
    void CopyFrom(const CSprite& source);
    // Decodes by signature (JPEG, GIF, else PNG) from the save area or else the program folder.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                      int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    // 32-bit pixels (bytes R, G, B, A) as a horizontal strip of frames.
    bool LoadFromPixels(const uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                        bool precise, bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin,
                        bool keepAlpha);
    void LoadStrip(const IBitmapLoader& loader, bool transparent, bool smooth, int32_t frames, bool keepAlpha);
    // Clears the sprite and cuts the image into `frames` frames side by side.
    void SplitStrip(CBitmap32 whole, bool transparent, bool smooth, int32_t frames);
    void LoadFromBitmap(const TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                        int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
    void AddFrameFromBitmap(const TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
    // Both raise through VM_Error when a side still lives on the data file's pages.
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    // The frame's bitmap; null without one (data-file sprites hold none until duplicated).
    const CBitmap32* GetFrameBitmap(int32_t frame) const;
    void RemakeImages();

    // Masks and boxes.
    void LoadFileMasks();
    void BuildDefaultMasks();
    void SetCollisionMask(bool separate, int32_t mode, SpriteRect rect, int32_t shape, int32_t tolerance);
    void FreeMasks();
    void ComputeBoundingBox();
    void SetBBox(SpriteRect rect);
    void SetBBoxMode(int32_t mode);
    SpriteRect GetScaledBBox(float xscale, float yscale) const;
    // The mask of a frame (frame modulo the mask count, made non-negative); null when none built.
    const CollisionMask* MaskFor(int32_t frame) const;

    // Precise tests; true at the first solid pixel the shapes share.
    bool PreciseCollision(const SpritePlacement& mine, CSprite* other, const SpritePlacement& theirs);
    bool PreciseCollisionCentred(const SpritePlacement& mine, CSprite* other, const SpritePlacement& theirs);
    bool PreciseCollisionPoint(const SpritePlacement& at, int32_t px, int32_t py);
    bool PreciseCollisionRect(const SpritePlacement& at, SpriteRect rect);
    bool PreciseCollisionLine(const SpritePlacement& at, float x1, float y1, float x2, float y2);
    bool PreciseCollisionEllipse(const SpritePlacement& at, SpriteRect rect);

    // Skeletal sprites: the slots of the instance's skeleton under the point, topmost first;
    // false for another kind or without an instance.
    bool FindSkeletonSlotsAt(CInstance* inst, float px, float py, int32_t list);

    // Attaches (or with null detaches) nine-slice settings; see NineSlice.h.
    void SetNineSlice(CNineSliceData* data);

    // Drawing (Sprite_Draw*.cpp). Angles in degrees, anticlockwise on screen; colours 0xBBGGRR;
    // alpha 0..1. Nothing is drawn without frames; a missing page is logged, never raised.
    void Draw(float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha);
    void DrawInstance(CInstance* inst);
    void DrawSimple(int32_t subImage, float x, float y);
    void DrawInstanceSimple(CInstance* inst);
    void DrawStretched(int32_t subImage, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawPart(int32_t subImage, float left, float top, float partWidth, float partHeight, float x, float y,
                  float xscale, float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t subImage, float left, float top, float partWidth, float partHeight, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    // Corners top-left, top-right, bottom-right, bottom-left.
    void DrawPos(int32_t subImage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawTiled(int32_t subImage, float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                   float regionX, float regionY, float regionWidth, float regionHeight, uint32_t colour, float alpha);

    // Vector frames. The block's counts, offsets and indices are all checked: false for a bad one.
    bool LoadVectorData(const uint8_t* block, size_t size, int32_t xorigin, int32_t yorigin);
    bool LoadFromVectorFile(const char* path, int32_t xorigin, int32_t yorigin);
    void FreeVectorData();
    // Fills the image record's page from one embedded image; false when it cannot be decoded.
    static bool DecodeVectorImage(VectorItem* image, int32_t type, int32_t width, int32_t height,
                                  const uint8_t* data, size_t dataSize, const uint8_t* alpha, size_t alphaSize,
                                  const uint8_t* palette, size_t paletteSize, const uint8_t* tables,
                                  size_t tablesSize);
    static uint32_t GradientColour(const VectorFillStyle* gradient, int32_t ratio);
    void DrawVectorObject(const VectorFrameObject& object, const float* spriteMatrix, const float* squareMatrix,
                          const int32_t* blend, const int32_t* fringeBlend, bool fringes);
    void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileAcross,
                         bool tileDown, float regionX, float regionY, float regionWidth, float regionHeight,
                         uint32_t colour, float alpha);
};

// The table. Lookups never fail: null, false, -1 or "<undefined>".
// Engine globals: the name map with room for 128 names, made before main; its room (0 unmade).
void Sprite_MakeNameMap();
uint32_t Sprite_NameMapRoom();
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const char* name);
const char* Sprite_GetName(int32_t index);
bool Sprite_Delete(int32_t index);
int32_t Sprite_CountLive();
int32_t Sprite_Count();
// Appends an empty 1 x 1 sprite named "__newsprite<index>"; answers its index.
int32_t Sprite_CreateEmpty();
// Takes the last slot away again (a run-time sprite that failed to load).
void Sprite_DropLast();
// The slot's sprite, a new empty one put in an empty slot; null out of range.
CSprite* Sprite_EnsureSlot(int32_t index);
// After a (re)load cleared it: the sprite's index and name from the table, the name mapped again.
void Sprite_Rebind(int32_t index);

// Empties the table and installs what instances ask of sprites.
void Sprite_Init();
bool Sprite_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
void Sprite_InitTextures();
void Sprite_FreeAll();

// value wrapped into [0, count) in double precision; unchanged when count <= 0.
float Sprite_WrapFrame(float value, float count);
