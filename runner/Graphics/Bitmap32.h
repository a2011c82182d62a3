#pragma once
// A plain 32-bit image in main memory (bytes R, G, B, A as received) and the pixel container it
// converts to. Only what texture pages and their users need so far.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A pixel container; kind 7 is 32 bits per pixel.
class TBitmap {
public:
    TBitmap() = default;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFormat() const { return m_format; }
    int GetPitch() const { return m_pitch; }
    int ChangeCount() const { return m_changes; }
    const uint8_t* Bits() const { return m_block.empty() ? nullptr : m_block.data(); }
    // Takes a copy of width × height 32-bit words.
    void SetPixels32(int width, int height, const uint32_t* pixels);

private:
    std::vector<uint8_t> m_block;
    int m_width = 0, m_height = 0;
    int m_format = 7;
    int m_pitch = 0;
    int m_changes = -1;
};

struct BitmapBounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CBitmap32 {
public:
    CBitmap32() = default;
    // Sizes below 1 become 1; every pixel is the opaque colour (0xBBGGRR given).
    CBitmap32(int width, int height, uint32_t colour);
    CBitmap32(int width, int height, const uint32_t* pixels);
    virtual ~CBitmap32() = default;

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    size_t GetPixelBytes() const { return m_pixels.size() * 4; }
    const uint32_t* GetPixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    uint32_t* GetPixels() { return m_pixels.empty() ? nullptr : m_pixels.data(); }

    // Around every pixel whose alpha is not 0; starts inverted, so a fully transparent image
    // answers {width - 1, height - 1, 0, 0}. Cleared for an invalid or empty bitmap.
    BitmapBounds GetOpaqueBounds() const;
    // Null when invalid.
    std::unique_ptr<TBitmap> ToTBitmap() const;

private:
    bool m_valid = false;
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};
