#pragma once
// Nine-slice settings: a script-visible "NineSlice" struct a sprite points to, and the proxy
// object that keeps it alive for the collector while a sprite holds it.
#include <cstdint>
#include <vector>

#include "runner/Object/ObjectBase.h"

class CSprite;

enum NineSliceTileMode : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_SINGLE = 3,
    NINESLICE_HIDDEN = 4
};
constexpr int32_t NINESLICE_TILE_MODES = 5;

class CNineSliceData final : public QBObjectBase {
public:
    CNineSliceData();

    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;
    void AddVertex(float x, float y, float u, float v);

    // Drawing (Sprite_NineSliceDraw.cpp). w and h are the signed target size; a negative one
    // mirrors. Tiled modes go through the geometry cache, plain stretching straight to the batch.
    void Draw(float x, float y, float w, float h, float angle, uint32_t colour, float alpha, int32_t frame,
              CSprite* sprite, bool ignoreOrigin);
    void BuildGeometry(float w, float h, int32_t frame, CSprite* sprite);
    void DrawGeometry(float x, float y, float angle, uint32_t colour, float alpha, int32_t frame, CSprite* sprite,
                      bool ignoreOrigin);

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileModes[NINESLICE_TILE_MODES] = {};
    // Tells drawing to rebuild its geometry cache.
    bool dirty = true;
    float cachedWidth = 0, cachedHeight = 0;
    int32_t cachedSprite = 0, cachedFrame = 0;
    float originX = 0, originY = 0;
    int32_t vertexCount = 0;
    std::vector<float> positions, texCoords;  // pairs
};

// Stands for a sprite in the object container: marking it marks the sprite's nine-slice data.
class Sprite_GCProxy final : public QBObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite);

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeFromCollector(bool keepMap, GCDeferredLists* deferred) override;

    CSprite* sprite;
};

// The collector's reset frees the shared prototype; shutdown forgets it with it.
void NineSlice_ForgetPrototype();

// The same borders, switch and modes in a new struct (dirty).
CNineSliceData* NineSlice_Copy(const CNineSliceData* source);
