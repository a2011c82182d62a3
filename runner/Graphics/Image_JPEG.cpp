#include "runner/Graphics/Image_Codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "runner/Platform/Console.h"

namespace {
// A fatal library error comes back here through longjmp; no C++ frame with a destructor lies
// between the setjmp and the library.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf back;
};

void FatalError(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    g_ReleaseLog->Output("JPEG error: %s\n", text);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

void Warning(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    g_ReleaseLog->Output("JPEG warning: %s\n", text);
}

void Nothing(j_decompress_ptr) {}

// The data ran out: an end-of-image marker, so that the library stops instead of asking again
// for ever.
boolean FillInput(j_decompress_ptr info)
{
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = kEnd;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* s = info->src;
    if (count <= 0) return;
    const size_t n = std::min(size_t(count), s->bytes_in_buffer);
    s->next_input_byte += n;
    s->bytes_in_buffer -= n;
}

// Decodes into out; false when the header cannot be read or the image is refused.
bool Decode(jpeg_decompress_struct* info, const uint8_t* data, size_t size, std::vector<uint32_t>* out, int* width,
            int* height)
{
    jpeg_source_mgr source{};
    source.init_source = Nothing;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = Nothing;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    info->src = &source;
    int header;
    while ((header = jpeg_read_header(info, TRUE)) == JPEG_HEADER_TABLES_ONLY) {}
    if (header != JPEG_HEADER_OK) return false;
    if (!Image_CheckFits("JPEG", info->image_width, info->image_height)) return false;
    jpeg_start_decompress(info);
    const int w = int(info->output_width), h = int(info->output_height), n = info->output_components;
    if (n != 1 && n != 3 && n != 4) return false;
    out->assign(size_t(w) * size_t(h), 0);
    // From the library's pool, freed with the decompressor whichever way it ends.
    JSAMPARRAY rows = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                  JDIMENSION(w) * JDIMENSION(n), 1);
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        if (jpeg_read_scanlines(info, rows, 1) != 1) break;
        uint32_t* dst = out->data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const JSAMPLE* p = rows[0] + size_t(x) * n;
            dst[x] = n == 1   ? uint32_t(p[0]) * 0x010101u | 0xFF000000u
                     : n == 3 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u
                              : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
    *width = w;
    *height = h;
    jpeg_finish_decompress(info);
    return true;
}
}  // namespace

std::vector<uint32_t> ReadJPEG(const uint8_t* data, size_t size, int* width, int* height)
{
    *width = *height = 0;
    if (!data || size == 0) return {};
    // Outside the frames the jump leaves, so it is intact (and freed) whichever way the decode ends.
    std::vector<uint32_t> decoded;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = FatalError;
    errors.base.output_message = Warning;
    int w = 0, h = 0;
    bool ok = false;
    if (setjmp(errors.back) == 0) {
        jpeg_create_decompress(&info);
        ok = Decode(&info, data, size, &decoded, &w, &h);
    }
    jpeg_destroy_decompress(&info);
    if (!ok) return {};
    *width = w;
    *height = h;
    return decoded;
}
