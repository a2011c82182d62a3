#pragma once
// Small GIF and JPEG files made in memory with the system's encoders, for the decoder tests.
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

namespace imagetest {

inline int AppendGif(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// One image of indices (raster width × height) on a screen of its own size, palette of four:
// black, red, green, blue. control: the graphic control block's first byte, or -1 for none;
// transparent index 1. Interlaced rasters are written in their four passes.
inline std::vector<uint8_t> Gif(int screenW, int screenH, int rasterW, int rasterH, const std::vector<uint8_t>& indices,
                                int control, bool interlaced = false)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenW, screenH, 2, 0, map);
    if (control >= 0) {
        const GifByteType block[4] = {GifByteType(control), 0, 0, 1};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    EGifPutImageDesc(gif, 0, 0, rasterW, rasterH, interlaced, nullptr);
    std::vector<uint8_t> lines(indices);
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? start[pass] : 0; y < rasterH; y += interlaced ? step[pass] : 1)
            EGifPutLine(gif, lines.data() + size_t(y) * rasterW, rasterW);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A w × h image of one grey level.
inline std::vector<uint8_t> GreyJpeg(int w, int h, uint8_t level)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(w), level);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

}  // namespace imagetest
