#pragma once
// A plain 32-bit image in main memory (bytes R, G, B, A as received) with what the sprite code
// needs: cutting out a background, smoothing edges, opaque bounds, alpha masks, resizing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/Graphics/TBitmap.h"

struct BitmapBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CBitmap32 {
public:
    CBitmap32() = default;
    // Sizes below 1 become 1; every pixel is the opaque colour (0xBBGGRR given).
    CBitmap32(int width, int height, uint32_t colour);
    CBitmap32(int width, int height, const uint32_t* pixels);
    // From a TBitmap: with its alpha (32-bit only) or opaque (24 or 32 bits; other kinds are
    // converted first). Invalid when the format is not supported.
    CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha);
    virtual ~CBitmap32() = default;
    // Spelled out: the declared destructor would otherwise turn every move into a pixel copy.
    CBitmap32(const CBitmap32&) = default;
    CBitmap32& operator=(const CBitmap32&) = default;
    CBitmap32(CBitmap32&&) noexcept = default;
    CBitmap32& operator=(CBitmap32&&) noexcept = default;

    void CopyFrom(const CBitmap32& other);
    // Invalid when the source is or the rectangle reaches past it.
    static CBitmap32 FromRegion(const CBitmap32& other, int x, int y, int width, int height);
    static CBitmap32 FromBitmapRGB(const TBitmap* bitmap, bool removeBackground, bool smoothEdges);
    static CBitmap32 FromBitmapRGBA(const TBitmap* bitmap, bool removeBackground, bool smoothEdges);
    // As from a 32-bit TBitmap of these pixels, without making one: opaque unless keepAlpha,
    // which takes the pixels as they are.
    static CBitmap32 FromPixels(const uint32_t* pixels, int width, int height, bool removeBackground,
                                bool smoothEdges, bool keepAlpha);

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    size_t GetPixelBytes() const { return m_pixels.size() * 4; }
    const uint32_t* GetPixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    uint32_t* GetPixels() { return m_pixels.empty() ? nullptr : m_pixels.data(); }

    // Around every pixel whose alpha is not 0; starts inverted, so a fully transparent image
    // answers {width - 1, height - 1, 0, 0}. Cleared for an invalid or empty bitmap.
    BitmapBounds GetOpaqueBounds() const;
    // Over the common rows and columns: alpha becomes at most the mask pixel's mean of red,
    // green and blue.
    void ApplyAlphaMask(const CBitmap32& mask);
    // Nearest neighbour; answers null (nothing done) when invalid or the size is unchanged,
    // else the new pixels (which the bitmap now holds).
    const uint32_t* Resize(int width, int height);
    // Null when invalid.
    std::unique_ptr<TBitmap> ToTBitmap() const;

private:
    void RemoveBackground();
    void SmoothEdges();
    void Finish(bool removeBackground, bool smoothEdges);

    bool m_valid = false;
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};
