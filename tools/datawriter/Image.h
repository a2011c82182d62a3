#pragma once
// RGBA images for the packer (4 bytes a pixel, rows from the top), and their PNG form.
#include <cstdint>
#include <string>
#include <vector>

namespace datawriter {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* At(int32_t x, int32_t y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    uint8_t Alpha(int32_t x, int32_t y) const { return At(x, y)[3]; }
    void Set(int32_t x, int32_t y, uint32_t rgbaValue);
    // The w x h part at (x, y), which must lie inside.
    Image Crop(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool operator==(const Image& other) const = default;
};

std::vector<uint8_t> EncodePng(const Image& image);
// Throws std::runtime_error naming what libpng said for bytes that are not a PNG image.
Image DecodePng(const std::vector<uint8_t>& bytes);
Image ReadPngFile(const std::string& path);

}  // namespace datawriter
