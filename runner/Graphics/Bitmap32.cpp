#include "runner/Graphics/Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "runner/Graphics/TexturePage.h"

void TBitmap::SetPixels32(int width, int height, const uint32_t* pixels)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_format = 7;
    m_pitch = m_width * 4;
    m_block.assign(size_t(m_width) * size_t(m_height) * 4, 0);
    if (pixels && !m_block.empty()) std::memcpy(m_block.data(), pixels, m_block.size());
    ++m_changes;
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour)
    : m_valid(true), m_width(std::max(width, 1)), m_height(std::max(height, 1))
{
    const uint32_t red = colour & 255, green = (colour >> 8) & 255, blue = (colour >> 16) & 255;
    m_pixels.assign(size_t(m_width) * size_t(m_height), 0xFF000000u + red * 65536 + green * 256 + blue);
}

CBitmap32::CBitmap32(int width, int height, const uint32_t* pixels)
{
    if (width < 1 || height < 1 || !pixels) return;
    m_valid = true;
    m_width = width;
    m_height = height;
    m_pixels.assign(pixels, pixels + size_t(width) * size_t(height));
}

BitmapBounds CBitmap32::GetOpaqueBounds() const
{
    if (!m_valid || m_pixels.empty()) return {};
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

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    auto out = std::make_unique<TBitmap>();
    out->SetPixels32(m_width, m_height, GetPixels());
    return out;
}

int TexturePage_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (!bitmap || !bitmap->IsValid()) return -1;
    return TexturePage_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(),
                                      reinterpret_cast<const uint8_t*>(bitmap->GetPixels()), bitmap->GetPixelBytes());
}
