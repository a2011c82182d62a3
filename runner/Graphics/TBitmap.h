#pragma once
// A pixel container with a choice of formats, its block laid out as a Windows bitmap header
// (from offset 12) followed by the pixel rows, and the loader that hands out frames of one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Format kinds: 1 (1 bit), 2 (4), 3 (8), 4 (15), 5 (16), 6 (24), 7 (32; any other kind too).
constexpr int BITMAP_FORMAT_24 = 6;
constexpr int BITMAP_FORMAT_32 = 7;
// Where the pixel rows start in a block.
constexpr size_t BITMAP_PIXEL_OFFSET = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual int SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual int SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetFormat(int kind) = 0;
    virtual int GetFormat() const = 0;
    // The address of the row and the pitch; answers the first row.
    virtual uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) = 0;
    virtual void Unlock() = 0;
    virtual void LoadFrom(const IBitmap* other) = 0;
    virtual void FreeBits() = 0;
    virtual int GetReloadFlag() const = 0;
    // Takes a block: size from its header, 32 bits per pixel.
    virtual void Attach(std::vector<uint8_t> block) = 0;
};

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    int SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    int SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetFormat(int kind) override;
    int GetFormat() const override { return m_format; }
    uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) override;
    void Unlock() override {}
    void LoadFrom(const IBitmap* other) override;
    void FreeBits() override;
    int GetReloadFlag() const override { return 0; }
    void Attach(std::vector<uint8_t> block) override;

    int GetPitch() const { return m_pitch; }
    int ChangeCount() const { return m_changes; }
    // The first pixel row; null without a block.
    const uint8_t* Bits() const;
    const std::vector<uint8_t>& Block() const { return m_block; }
    // Takes a copy of width × height 32-bit words.
    void SetPixels32(int width, int height, const uint32_t* pixels);

private:
    void Recompute();
    std::vector<uint8_t> m_block;
    int m_width = 0, m_height = 0;
    int m_format = BITMAP_FORMAT_32;
    int m_pitch = 0;
    int m_changes = -1;
};

// The format kind of a bit count.
int Bitmap_KindOfBits(int bits);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsAnimated() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual std::unique_ptr<TBitmap> GetFrame(int index) const = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    // One 32-bit frame of the pixels.
    static std::unique_ptr<BitmapLoader> FromPixels(const uint32_t* pixels, int width, int height);
    bool IsAnimated() const override { return false; }
    int GetFrameCount() const override { return m_frames; }
    // Null for an index not below the frame count.
    std::unique_ptr<TBitmap> GetFrame(int index) const override;

private:
    std::vector<uint8_t> m_block;
    int m_frames = 0;
    bool m_valid = false;
};
