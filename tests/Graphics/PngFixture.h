/*
 * Builds PNG files in memory from raw rows or from texels, and reads a PNG file back into texels,
 * so that tests can compare pictures value by value. EncodeTexels lays its texels out as RGBA rows
 * in an Image and hands that to Encode, which runs libpng's writer with a callback that collects
 * the bytes. In both directions a failure shows as an empty vector.
 */
#pragma once
// Small PNG images written in memory for the decoder tests.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

struct Image {
    int width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    std::vector<uint8_t> rows;             // packed rows in the file's own layout
    std::vector<png_color> palette;        // palette images only
    std::vector<uint8_t> transparency;     // tRNS entries, palette images only
};

inline std::vector<uint8_t> Encode(const Image& img)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by a longjmp back to here; the bytes written so far are dropped and
    // the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), img.bitDepth, img.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!img.palette.empty()) png_set_PLTE(png, info, img.palette.data(), int(img.palette.size()));
    if (!img.transparency.empty())
        png_set_tRNS(png, info, img.transparency.data(), int(img.transparency.size()), nullptr);
    png_write_info(png, info);
    // The row size is derived: 24 bytes over 2 rows make 12, one row of 3 RGBA texels. The height
    // must not be 0.
    const size_t rowBytes = img.rows.size() / size_t(img.height);
    for (int y = 0; y < img.height; ++y) png_write_row(png, img.rows.data() + rowBytes * size_t(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA image from 0xAABBGGRR texels.
inline std::vector<uint8_t> EncodeTexels(int width, int height, const std::vector<uint32_t>& texels)
{
    Image img;
    img.width = width;
    img.height = height;
    // Lowest byte first, so 0x40302010 becomes 10 20 30 40: red, green, blue, alpha.
    for (uint32_t t : texels)
        for (int k = 0; k < 4; ++k) img.rows.push_back(uint8_t(t >> (8 * k)));
    return Encode(img);
}

// 0xAABBGGRR texels of a PNG file read with libpng's simplified reader; empty when it cannot.
inline std::vector<uint32_t> DecodeFile(const std::string& path, int* width = nullptr, int* height = nullptr)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> texels(size_t(image.width) * image.height);
    // A failure here or above leaves the caller's width and height untouched.
    if (!png_image_finish_read(&image, nullptr, texels.data(), 0, nullptr)) return {};
    if (width) *width = int(image.width);
    if (height) *height = int(image.height);
    return texels;
}

}  // namespace pngtest
