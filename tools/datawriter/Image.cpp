/*
 * Holds the pixel copying behind Image and converts images to and from PNG through libpng's
 * simplified API. Both directions ask for PNG_FORMAT_RGBA with a row stride of 0, which means
 * tightly packed rows, the same layout as Image::rgba. Failures are thrown as exceptions, with
 * libpng's own message where it supplied one.
 */
#include "tools/datawriter/Image.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace datawriter {

void Image::Set(int32_t x, int32_t y, uint32_t value)
{
    uint8_t* p = At(x, y);
    // The top byte of value is red: 0xFF000080 stores 255, 0, 0, 128, a half-transparent red.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (24 - 8 * i));
}

Image Image::Crop(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height)
        throw std::out_of_range("Image::Crop: outside the image");
    Image out(w, h);
    for (int32_t row = 0; row < h; ++row) std::memcpy(out.At(0, row), At(x, y + row), size_t(w) * 4);
    return out;
}

std::vector<uint8_t> EncodePng(const Image& image)
{
    // libpng gets only a pointer and the sides, so a buffer shorter than they imply would be read
    // past its end.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        throw std::invalid_argument("EncodePng: an empty or inconsistent image");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports the size needed; the second call does the writing and
    // sets size to the bytes used.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + png.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string("EncodePng: ") + png.message);
    out.resize(size);
    return out;
}

Image DecodePng(const std::vector<uint8_t>& bytes)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw std::runtime_error(std::string("not a PNG image: ") + png.message);
    png.format = PNG_FORMAT_RGBA;
    // Far beyond any texture page; keeps a damaged header from asking for gigabytes.
    if (png.width > 16384 || png.height > 16384) {
        // Leaving between begin and finish means releasing libpng's read state by hand; the finish
        // call below frees it itself.
        png_image_free(&png);
        throw std::runtime_error("PNG image too large");
    }
    Image image(int32_t(png.width), int32_t(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(std::string("damaged PNG image: ") + png.message);
    return image;
}

Image ReadPngFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Decoding errors do not carry the path; only a failure to open names it.
    return DecodePng(bytes);
}

}  // namespace datawriter
