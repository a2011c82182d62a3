/*
 * Holds an image in one byte vector, a header followed by the pixel rows, and builds such blocks
 * from 32-bit pixels. The size and format setters change only the fields and the pitch; the first
 * Lock then allocates a zeroed block from them, so they have to be called before it. SetPixels32
 * and BitmapLoader::FromPixels write a block with its full header at once. The loader hands out
 * frames by giving a copy of its block to Attach, which takes the size back from that header.
 */
#include "runner/Graphics/TBitmap.h"

#include <algorithm>
#include <cstring>

namespace {
// Neither Put function checks the length, so the block must already be allocated to its full size.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    // A field beyond the end reads as 0, so a block too short for a header gives a size of 0 × 0.
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The header fields a block made for width × height pixels of the bit count carries.
void WriteHeader(std::vector<uint8_t>& b, int width, int height, int bits)
{
    Put32(b, 8, uint32_t(BITMAP_PIXEL_OFFSET));
    // The info header is 40 bytes long and starts at 12, so it ends at 52, where the pixels begin.
    Put32(b, 12, 40);
    Put32(b, 16, uint32_t(width));
    Put32(b, 20, uint32_t(height));
    Put16(b, 24, 1);
    // Shares the word at 24 with the plane count; LoadFrom reads that word whole and shifts it
    // right by 16 to get the bit count.
    Put16(b, 26, uint16_t(bits));
    Put32(b, 28, 0);
}
}  // namespace

int Bitmap_KindOfBits(int bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

TBitmap::~TBitmap() = default;

// Must follow each change of width or format. Rows are packed without padding to four bytes: 10
// pixels of 24 bits give a pitch of 30.
void TBitmap::Recompute()
{
    const int64_t w = m_width;
    switch (m_format) {
    case 1: m_pitch = int(w / 8); break;
    case 2: m_pitch = int(w / 2); break;
    case 3: m_pitch = int(w); break;
    case 4:
    case 5: m_pitch = int(w * 2); break;
    case 6: m_pitch = int(w * 3); break;
    default: m_pitch = int(w * 4); break;
    }
}

int TBitmap::SetWidth(int width)
{
    m_width = std::max(width, 0);
    Recompute();
    ++m_changes;
    return m_pitch;
}

int TBitmap::SetHeight(int height)
{
    m_height = std::max(height, 0);
    ++m_changes;
    return m_pitch;
}

void TBitmap::SetFormat(int kind)
{
    m_format = kind;
    Recompute();
    ++m_changes;
}

uint8_t* TBitmap::Lock(int row, uint8_t** rowPointer, int* pitch)
{
    // Only an empty block is allocated; one that exists keeps its size whatever the setters did
    // since. A 10 × 4 bitmap of 32 bits takes 40 * 4 + 52 = 212 bytes.
    if (m_block.empty()) {
        m_block.assign(size_t(m_pitch) * size_t(m_height) + BITMAP_PIXEL_OFFSET, 0);
        Put32(m_block, 8, uint32_t(BITMAP_PIXEL_OFFSET));
        ++m_changes;
    }
    uint8_t* first = m_block.data() + BITMAP_PIXEL_OFFSET;
    // A row out of range gives a null row pointer, while the return value is still the first row.
    if (rowPointer) *rowPointer = row >= 0 && row < m_height ? first + size_t(row) * m_pitch : nullptr;
    if (pitch) *pitch = m_pitch;
    return first;
}

void TBitmap::LoadFrom(const IBitmap* other)
{
    m_block.clear();
    // A null source drops the pixels but keeps the size and format.
    if (!other) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    const auto* t = dynamic_cast<const TBitmap*>(other);
    // Pixels are copied only from another TBitmap that has a block; any other source gives just
    // its size.
    if (t && !t->m_block.empty()) {
        m_block = t->m_block;
        m_format = Bitmap_KindOfBits(int(Get32(m_block, 24) >> 16));
    }
    Recompute();
    ++m_changes;
}

void TBitmap::FreeBits()
{
    m_block.clear();
    m_block.shrink_to_fit();
    ++m_changes;
}

void TBitmap::Attach(std::vector<uint8_t> block)
{
    m_block = std::move(block);
    m_width = int(Get32(m_block, 16));
    m_height = int(Get32(m_block, 20));
    // A header whose size does not match its block holds no pixels.
    if (m_width < 0 || m_height < 0 ||
        uint64_t(m_width) * uint64_t(m_height) * 4 + BITMAP_PIXEL_OFFSET > m_block.size()) {
        // A 2 × 2 image needs 2 * 2 * 4 + 52 = 68 bytes. The sum is made in 64 bits, where two
        // non-negative int sizes cannot wrap it.
        m_block.clear();
        m_width = m_height = 0;
    }
    m_format = BITMAP_FORMAT_32;
    Recompute();
    ++m_changes;
}

const uint8_t* TBitmap::Bits() const
{
    // A block that is only a header also answers null.
    return m_block.size() > BITMAP_PIXEL_OFFSET ? m_block.data() + BITMAP_PIXEL_OFFSET : nullptr;
}

void TBitmap::SetPixels32(int width, int height, const uint32_t* pixels)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_format = BITMAP_FORMAT_32;
    Recompute();
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    m_block.assign(bytes + BITMAP_PIXEL_OFFSET, 0);
    WriteHeader(m_block, m_width, m_height, 32);
    // Null pixels leave the image zeroed.
    if (pixels && bytes) std::memcpy(m_block.data() + BITMAP_PIXEL_OFFSET, pixels, bytes);
    ++m_changes;
}

std::unique_ptr<BitmapLoader> BitmapLoader::FromPixels(const uint32_t* pixels, int width, int height)
{
    auto loader = std::make_unique<BitmapLoader>();
    // A negative size gives a loader with no frames, so the result is not null but its GetFrame
    // answers null.
    if (width < 0 || height < 0) return loader;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    loader->m_block.assign(bytes + BITMAP_PIXEL_OFFSET, 0);
    WriteHeader(loader->m_block, width, height, 32);
    if (pixels && bytes) std::memcpy(loader->m_block.data() + BITMAP_PIXEL_OFFSET, pixels, bytes);
    loader->m_frames = 1;
    loader->m_valid = true;
    return loader;
}

std::unique_ptr<TBitmap> BitmapLoader::GetFrame(int index) const
{
    if (index < 0 || index >= m_frames) return nullptr;
    auto frame = std::make_unique<TBitmap>();
    // Attach receives a copy, so changing a frame leaves the loader and its other frames alone.
    frame->Attach(m_block);
    return frame;
}
