#pragma once
// What differs between the kinds of sprite (bitmap, vector, skeletal): one row of operations
// per kind, reached through CSprite::Kind(). Callers ask the row instead of testing the kind.
#include <cstddef>
#include <cstdint>
#include <string>

class CInstance;
class CSprite;
class CSkeletonSprite;

// Where a record's kind-specific body lies in the data file image.
struct SpriteRecordPlace {
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    size_t record = 0;     // the record's first byte
    size_t body = 0;       // the first byte after the common header
    size_t chunkEnd = 0;   // where the sprite chunk ends
    bool newFormat = false;
};

// One of the four frame draws: the instance's (DrawInstance*), or a sub-image at a place.
// Simple draws are unscaled, unrotated and white.
struct SpriteFrameDraw {
    CInstance* inst = nullptr;
    bool simple = false;
    double subImage = 0;  // holds the float and the integer sub-images alike
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1;
};

// A tiled draw's arguments (CSprite::DrawTiled).
struct SpriteTiledDraw {
    int32_t frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1;
    bool tileAcross = false, tileDown = false;
    float regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1;
};

struct SpriteKindOps {
    int32_t kind = 0;
    // How builtins that need page-image frames name the kind when they refuse it ("vector
    // sprites"); null for the one kind whose frames are page images (bitmaps).
    const char* refusedAs = nullptr;
    // One sprite of the kind, as the texts of sprite_assign and sprite_merge name it.
    const char* oneAs = nullptr;
    // Frames come from the skeleton's animations, not from a frame count.
    bool skeletal = false;
    // The sprite's page entries are its frames (a vector sprite's are its embedded images).
    bool entriesAreFrames = true;

    bool PageFrames() const { return refusedAs == nullptr; }

    // The record's body after the common header; false with the damage named.
    bool (*readBody)(CSprite& sprite, const SpriteRecordPlace& at, std::string* damage) = nullptr;
    // Draw, DrawInstance, DrawSimple and DrawInstanceSimple once the sprite has frames.
    void (*draw)(CSprite* sprite, const SpriteFrameDraw& d) = nullptr;
    void (*drawStretched)(CSprite* sprite, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                          float alpha) = nullptr;
    void (*drawTiled)(CSprite* sprite, const SpriteTiledDraw& d) = nullptr;
    // ComputeBoundingBox of a transparent sprite with frames and an automatic box.
    void (*opaqueBounds)(CSprite* sprite) = nullptr;
    // sprite_prefetch / sprite_flush: 0 done, -1 refused (logged).
    int32_t (*setResidency)(CSprite& sprite, bool prefetch, const char* caller) = nullptr;
    // The skeleton instances pose by: a loaded one of a skeletal sprite, else null.
    CSkeletonSprite* (*liveSkeleton)(const CSprite& sprite) = nullptr;
};

// The row of a kind; null for a kind no sprite can have.
const SpriteKindOps* SpriteKind_Find(int32_t kind);
