#include "runner/Graphics/Image_PNGWrite.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "runner/Platform/Console.h"
#include "runner/Support/LoadSave.h"

namespace {

void AppendBytes(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    if (out) out->insert(out->end(), bytes, bytes + length);
}

void IgnoreFlush(png_structp) {}

// Owns libpng's two structures for one encode.
struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

namespace {

// The stages under libpng's jump point. What outlives a jump (the output and the row table)
// belongs to the caller, so nothing here needs unwinding.
bool EncodeStages(WriteStructs& s, const uint8_t* pixels, int width, int height, std::vector<uint8_t>& out,
                  std::vector<png_bytep>& rows)
{
    const char* volatile stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(s.png))) {
        g_ReleaseLog->Output("%s", stage);
        return false;
    }
    png_set_write_fn(s.png, &out, AppendBytes, IgnoreFlush);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    stage = "[write_png_file] Error during writing bytes";
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(pixels) + size_t(y) * size_t(width) * 4;
    png_write_image(s.png, rows.data());
    stage = "[write_png_file] Error during end of write";
    png_write_end(s.png, nullptr);
    return true;
}

}  // namespace

std::vector<uint8_t> PNG_Encode(const uint8_t* pixels, int width, int height)
{
    if (!pixels) return {};
    WriteStructs s;
    // The library refuses a write structure for any version but its own.
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) {
        g_ReleaseLog->Output("[write_png_file] png_create_write_struct failed\n");
        return {};
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        g_ReleaseLog->Output("[write_png_file] png_create_info_struct failed\n");
        return {};
    }
    std::vector<uint8_t> out;
    // Taller images than the library takes are refused in the header stage, before any row.
    std::vector<png_bytep> rows(size_t(height > 0 && height <= PNG_USER_HEIGHT_MAX ? height : 0));
    if (!EncodeStages(s, pixels, width, height, out, rows)) return {};
    return out;
}

bool write_png_file(const char* name, const uint8_t* pixels, int width, int height)
{
    char path[2048];
    if (LoadSave_ResolveSavePath(path, sizeof path, name) != 0 || !path[0]) return false;
    const std::vector<uint8_t> encoded = PNG_Encode(pixels, width, height);
    return !encoded.empty() && LoadSave_WriteSaveFile(name, encoded.data(), encoded.size());
}
