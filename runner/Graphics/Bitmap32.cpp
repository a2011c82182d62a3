/*
 * Builds 32-bit images from a colour, raw pixels or a TBitmap, and edits them in memory. A valid
 * bitmap holds exactly width times height pixels, row after row without padding, with alpha in the
 * top byte; rejected input gives an invalid bitmap with no pixels. The TBitmap routes end in
 * Finish, which cuts out the background before it smooths, since smoothing works outward from the
 * transparent pixels that the cut leaves. The result can then be masked, resized, measured or
 * turned into a texture page.
 */
#include "runner/Graphics/Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "runner/Graphics/TexturePage.h"

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
    : m_valid(true), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    const uint32_t red = colour & 255, green = (colour >> 8) & 255, blue = (colour >> 16) & 255;
    // The channels change places on the way in: colour 0x112233 has red 0x33, green 0x22 and blue
    // 0x11, and is stored as 0xFF332211. The size is multiplied as size_t so that large dimensions
    // do not overflow int.
    m_pixels.assign(size_t(m_width) * size_t(m_height), 0xFF000000u + red * 65536 + green * 256 + blue);
}

CBitmap32::CBitmap32(int width, int height, const uint32_t* pixels)
{
    // Leaving here keeps the defaults, an invalid bitmap of size 0 by 0. Otherwise pixels must
    // point to at least width times height values, which are copied.
    if (width < 1 || height < 1 || !pixels) return;
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.assign(pixels, pixels + size_t(width) * size_t(height));
}

CBitmap32::CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha)
{
    *this = keepAlpha ? FromBitmapRGBA(bitmap, removeBackground, smoothEdges)
                      : FromBitmapRGB(bitmap, removeBackground, smoothEdges);
}

// An invalid source passes on its size but not its pixels, so check IsValid and not the width
// before reading.
void CBitmap32::CopyFrom(const CBitmap32& other)
{
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    if (m_valid) m_pixels = other.m_pixels;
    else m_pixels.clear();
}

CBitmap32 CBitmap32::FromRegion(const CBitmap32& other, int x, int y, int width, int height)
{
    CBitmap32 out;
    // The sums are made in 64 bits, so an x near the int limit cannot wrap and slip through. In an
    // image 10 wide, x 8 with width 2 fits exactly, while width 3 reaches 11 and is refused.
    if (!other.m_valid || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > other.m_width ||
        int64_t(y) + height > other.m_height)
        return out;
    out.m_valid = true;
    out.m_width = width;
    out.m_height = height;
    out.m_pixels.resize(size_t(width) * size_t(height));
    // Source and result have different row lengths, so each row is copied on its own, starting x
    // pixels into source row y + row.
    for (int row = 0; row < height; ++row)
        std::memcpy(&out.m_pixels[size_t(row) * width], &other.m_pixels[size_t(y + row) * other.m_width + x],
                    size_t(width) * 4);
    return out;
}

namespace {
// The bitmap's rows, or null when it has no pixels for its size.
const uint8_t* Rows(const TBitmap* b)
{
    const uint8_t* bits = b->Bits();
    if (!bits || b->GetWidth() < 1 || b->GetHeight() < 1) return nullptr;
    // The pixel rows are counted together with the BITMAP_PIXEL_OFFSET bytes of the block that are
    // not rows. A block too short for its stated size gives null here, so the loops that read the
    // rows stay inside it.
    const size_t need = size_t(b->GetPitch()) * size_t(b->GetHeight()) + BITMAP_PIXEL_OFFSET;
    return b->Block().size() >= need ? bits : nullptr;
}
}  // namespace

CBitmap32 CBitmap32::FromBitmapRGB(const TBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    CBitmap32 out;
    if (!bitmap) return out;
    const int kind = bitmap->GetFormat();
    if (kind != BITMAP_FORMAT_24 && kind != BITMAP_FORMAT_32) {
        // The format is tested again after the load, so the call below takes the direct path and
        // the recursion goes one level deep. The result has its own pixels and outlives the local
        // copy.
        TBitmap copy;
        copy.LoadFrom(bitmap);
        if (copy.GetFormat() != BITMAP_FORMAT_24 && copy.GetFormat() != BITMAP_FORMAT_32) return out;
        return FromBitmapRGB(&copy, removeBackground, smoothEdges);
    }
    const uint8_t* rows = Rows(bitmap);
    if (!rows) return out;
    const int bytes = kind == BITMAP_FORMAT_24 ? 3 : 4;
    out.m_valid = true;
    out.m_width = bitmap->GetWidth();
    out.m_height = bitmap->GetHeight();
    out.m_pixels.resize(size_t(out.m_width) * size_t(out.m_height));
    for (int y = 0; y < out.m_height; ++y) {
        // Rows are found by pitch because they may be padded. The first byte becomes the lowest:
        // bytes 0x10, 0x20, 0x30 give 0xFF302010. A fourth byte is stepped over, not used as
        // alpha.
        const uint8_t* p = rows + size_t(y) * bitmap->GetPitch();
        for (int x = 0; x < out.m_width; ++x, p += bytes)
            out.m_pixels[size_t(y) * out.m_width + x] = 0xFF000000u | uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                                        uint32_t(p[2]) << 16;
    }
    out.Finish(removeBackground, smoothEdges);
    return out;
}

CBitmap32 CBitmap32::FromBitmapRGBA(const TBitmap* bitmap, bool removeBackground, bool smoothEdges)
{
    CBitmap32 out;
    if (!bitmap || bitmap->GetFormat() != BITMAP_FORMAT_32) return out;
    const uint8_t* rows = Rows(bitmap);
    if (!rows) return out;
    out.m_valid = true;
    out.m_width = bitmap->GetWidth();
    out.m_height = bitmap->GetHeight();
    out.m_pixels.resize(size_t(out.m_width) * size_t(out.m_height));
    for (int y = 0; y < out.m_height; ++y)
        std::memcpy(&out.m_pixels[size_t(y) * out.m_width], rows + size_t(y) * bitmap->GetPitch(),
                    size_t(out.m_width) * 4);
    out.Finish(removeBackground, smoothEdges);
    return out;
}

CBitmap32 CBitmap32::FromPixels(const uint32_t* pixels, int width, int height, bool removeBackground,
                                bool smoothEdges, bool keepAlpha)
{
    // With keepAlpha the function returns before Finish, so removeBackground and smoothEdges have
    // no effect; FromBitmapRGBA does apply them.
    CBitmap32 out(width, height, pixels);
    if (keepAlpha) return out;
    for (uint32_t& p : out.m_pixels) p |= 0xFF000000u;
    out.Finish(removeBackground, smoothEdges);
    return out;
}

void CBitmap32::Finish(bool removeBackground, bool smoothEdges)
{
    if (!m_valid || m_pixels.empty()) return;
    if (removeBackground) RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

void CBitmap32::RemoveBackground()
{
    // The first pixel of the last row gives the key colour. Alpha plays no part in the match, and
    // matching pixels are cut wherever they lie, not just those connected to that corner.
    const uint32_t key = m_pixels[size_t(m_height - 1) * m_width] & 0xFFFFFF;
    for (uint32_t& p : m_pixels)
        if ((p & 0xFFFFFF) == key) p &= 0xFFFFFF;
    // A transparent pixel takes a visible neighbour's colour, so filtering at the edges does
    // not pull in the key colour.
    auto at = [this](int x, int y) -> uint32_t& { return m_pixels[size_t(y) * m_width + x]; };
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            uint32_t& p = at(x, y);
            if (p >> 24) continue;
            // Left, right, above, below: the first visible neighbour wins. The borrowed colour is
            // stored with alpha 0, so a filled pixel never passes its colour on and the scan order
            // does not matter.
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int i = 0; i < 4; ++i) {
                if (nx[i] < 0 || ny[i] < 0 || nx[i] >= m_width || ny[i] >= m_height) continue;
                const uint32_t n = at(nx[i], ny[i]);
                if (n >> 24) {
                    p = n & 0xFFFFFF;
                    break;
                }
            }
        }
}

void CBitmap32::SmoothEdges()
{
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if (m_pixels[size_t(y) * m_width + x] >> 24) continue;
            for (int ny = std::max(0, y - 1); ny <= std::min(m_height - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(m_width - 1, x + 1); ++nx) {
                    uint32_t& n = m_pixels[size_t(ny) * m_width + nx];
                    const uint32_t alpha = n >> 24;
                    // Each transparent pixel takes 32 from every pixel around it, so an opaque one
                    // touching three of them ends at 255 - 96 = 159. With all eight around it, it
                    // stops at 31, because the test refuses the last step. A pixel that starts at
                    // exactly 32 drops to 0 and counts as transparent if the scan reaches it
                    // later.
                    if (alpha >= 32) n = (n & 0xFFFFFF) | (alpha - 32) << 24;
                }
        }
}

BitmapBounds CBitmap32::GetOpaqueBounds() const
{
    if (!m_valid || m_pixels.empty()) return {};
    // The edges are inclusive: a single visible pixel at (3, 2) gives {3, 2, 3, 2}, so the width
    // is right - left + 1.
    BitmapBounds b{float(m_width - 1), float(m_height - 1), 0, 0};
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if ((m_pixels[size_t(y) * m_width + x] >> 24) == 0) continue;
            b.left = std::min(b.left, float(x));
            b.top = std::min(b.top, float(y));
            b.right = std::max(b.right, float(x));
            b.bottom = std::max(b.bottom, float(y));
        }
    return b;
}

void CBitmap32::ApplyAlphaMask(const CBitmap32& mask)
{
    if (!m_valid || !mask.m_valid) return;
    const int w = std::min(m_width, mask.m_width), h = std::min(m_height, mask.m_height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t m = mask.m_pixels[size_t(y) * mask.m_width + x];
            // The mask's own alpha is ignored. Mask channels 0, 128 and 255 give 383 / 3 = 127, so
            // a pixel with alpha 200 drops to 127 and one with 100 keeps it.
            const uint32_t level = ((m & 255) + ((m >> 8) & 255) + ((m >> 16) & 255)) / 3;
            uint32_t& p = m_pixels[size_t(y) * m_width + x];
            p = (p & 0xFFFFFF) | std::min(p >> 24, level) << 24;
        }
}

const uint32_t* CBitmap32::Resize(int width, int height)
{
    if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return nullptr;
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps the source index below the old size: going from 2 rows to 4 reads
        // rows 0, 0, 1, 1. The old pixels are read until the loop ends, so the result needs its
        // own vector, and pointers from an earlier GetPixels are invalid after the move.
        const int sy = int(int64_t(y) * m_height / height);
        for (int x = 0; x < width; ++x)
            out[size_t(y) * width + x] = m_pixels[size_t(sy) * m_width + size_t(int64_t(x) * m_width / width)];
    }
    m_pixels = std::move(out);
    m_width = width;
    m_height = height;
    return m_pixels.data();
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    auto out = std::make_unique<TBitmap>();
    out->SetPixels32(m_width, m_height, GetPixels());
    return out;
}

int TexturePage_CreateFromBitmap(const CBitmap32* bitmap)
{
    // The answer is -1 for a null or invalid bitmap, so the page code is called only with real
    // pixels and their size in bytes.
    if (!bitmap || !bitmap->IsValid()) return -1;
    return TexturePage_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(),
                                      reinterpret_cast<const uint8_t*>(bitmap->GetPixels()), bitmap->GetPixelBytes());
}
