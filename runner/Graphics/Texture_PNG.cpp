/*
 * Decodes PNG images from memory through libpng into four 8-bit channels per texel, optionally
 * halved by a global scale. DecodePNG runs ReadPNG, which opens the image, checks its size and
 * reads the rows, and keeps the result in one static cache. The texels stay there until
 * ReleasePNG, which has to be called before another image is decoded. Errors inside libpng come
 * back through longjmp to the setjmp of the running step.
 */
#include "runner/Graphics/Texture_PNG.h"

#include "runner/Graphics/Image_Codecs.h"
#include "runner/Platform/Console.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kSignatureBytes = 8;
PNGDecodeState g_Cached;
bool g_CachedHeld = false;
int g_TextureScale = 1;

// libpng does not allow its error handler to return, so this jumps to the latest setjmp, in
// OpenAndReadInfo or ReadRows.
void OnError(png_structp png, png_const_charp)
{
    std::longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* state = static_cast<PNGDecodeState*>(png_get_io_ptr(png));
    // The offset never passes the length, so the subtraction cannot wrap. png_error does not
    // return, which keeps the copy below from running.
    if (count > state->length - state->offset) png_error(png, "read past end");
    std::memcpy(out, state->data + state->offset, count);
    state->offset += count;
}

bool SignatureMatches(const uint8_t* data, size_t length)
{
    return data && length >= kSignatureBytes && png_sig_cmp(data, 0, kSignatureBytes) == 0;
}

// Opens the library structures and reads up to the image header. Plain C only between setjmp
// and any longjmp back to it.
bool OpenAndReadInfo(PNGDecodeState* state, png_structp* png, png_infop* info)
{
    *png = nullptr;
    *info = nullptr;
    if (!SignatureMatches(state->data, state->length)) {
        g_ReleaseLog->Output("Not a PNG\n");
        return false;
    }
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!*png) return false;
    *info = png_create_info_struct(*png);
    if (!*info) return false;
    if (setjmp(png_jmpbuf(*png))) return false;
    png_set_user_limits(*png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    // The signature was already checked above, so reading starts after it, and png_set_sig_bytes
    // tells libpng not to expect those 8 bytes.
    state->offset = kSignatureBytes;
    png_set_read_fn(*png, state, ReadFromMemory);
    png_set_sig_bytes(*png, int(kSignatureBytes));
    png_read_info(*png, *info);
    state->width = int(png_get_image_width(*png, *info));
    state->height = int(png_get_image_height(*png, *info));
    return true;
}

bool ReadRows(PNGDecodeState* state, png_structp png, png_infop info)
{
    // A new jump point is needed because the one set in OpenAndReadInfo went out of use when that
    // function returned.
    if (setjmp(png_jmpbuf(png))) return false;
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTrns) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Images without alpha get an opaque fourth byte, so that 8-bit RGB also ends up as 4 bytes a
    // texel.
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Texels are 8 bits a channel everywhere else, so wider channels are cut to 8.
    if (depth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Confirms that the conversions above really produced 4 bytes a texel, as the texel users
    // assume, before any memory is allocated.
    if (rowBytes != size_t(state->width) * 4) return false;
    // Both blocks are kept in the state rather than in locals, so that ReadPNG can free them after
    // a longjmp out of the row reading.
    state->texels = static_cast<uint8_t*>(std::malloc(rowBytes * size_t(state->height)));
    state->rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(state->height)));
    if (!state->texels || !state->rows) return false;
    for (int y = 0; y < state->height; ++y) state->rows[y] = state->texels + rowBytes * size_t(y);
    png_read_image(png, state->rows);
    return true;
}

// Halves both sides, averaging the 2 × 2 block at each sample position (16.16 steps).
uint8_t* Halve(const uint8_t* src, int w, int h, int* outW, int* outH)
{
    const int tw = w / 2, th = h / 2;
    auto* dst = static_cast<uint8_t*>(std::malloc(size_t(tw) * size_t(th) * 4));
    if (!dst) return nullptr;
    // Sample positions are in 16.16 fixed point: a width of 5 gives 2 texels and a step of 163840
    // (2.5), so they start at columns 0 and 2. Both sides must be at least 2, or this would divide
    // by zero.
    const uint32_t stepX = uint32_t((uint64_t(w) << 16) / uint32_t(tw));
    const uint32_t stepY = uint32_t((uint64_t(h) << 16) / uint32_t(th));
    for (int y = 0; y < th; ++y) {
        const int sy = int((uint64_t(y) * stepY) >> 16), sy1 = sy + 1 < h ? sy + 1 : sy;
        for (int x = 0; x < tw; ++x) {
            const int sx = int((uint64_t(x) * stepX) >> 16), sx1 = sx + 1 < w ? sx + 1 : sx;
            const uint8_t* a = src + (size_t(sy) * w + sx) * 4;
            const uint8_t* b = src + (size_t(sy) * w + sx1) * 4;
            const uint8_t* c = src + (size_t(sy1) * w + sx) * 4;
            const uint8_t* d = src + (size_t(sy1) * w + sx1) * 4;
            uint8_t* o = dst + (size_t(y) * tw + x) * 4;
            for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] + b[k] + c[k] + d[k]) / 4);
        }
    }
    *outW = tw;
    *outH = th;
    return dst;
}

// Halves repeatedly while the scale is 2 or more: 256 × 64 at scale 4 becomes 128 × 32, then 64 ×
// 16. Scale 3 halves once, since 3 / 2 is 1. If memory runs out, the last finished size is kept.
void Scale(PNGDecodeState* state)
{
    int s = g_TextureScale;
    while (s >= 2 && state->width >= 2 && state->height >= 2) {
        int w = 0, h = 0;
        uint8_t* smaller = Halve(state->texels, state->width, state->height, &w, &h);
        if (!smaller) return;
        std::free(state->texels);
        state->texels = smaller;
        state->width = w;
        state->height = h;
        s /= 2;
    }
    // The row table points into the old texels; nobody reads it after decoding.
    std::free(state->rows);
    state->rows = nullptr;
}

}  // namespace

// Looks at four bytes only, enough to choose a decoder; the full 8-byte signature is checked when
// the image is opened.
bool PNG_IsPNG(const uint8_t* data, size_t length)
{
    return data && length >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
}

void PNG_FreeState(PNGDecodeState* state)
{
    std::free(state->texels);
    std::free(state->rows);
    state->texels = nullptr;
    state->rows = nullptr;
}

bool ReadPNG(PNGDecodeState* state)
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    const bool header = OpenAndReadInfo(state, &png, &info);
    // The size is checked between header and rows, so a refused image never gets texel memory.
    const bool fits = header && Image_CheckFits("PNG", state->width, state->height);
    const bool ok = fits && ReadRows(state, png, info);
    // Runs on success and failure alike, since the structures may exist even when opening them
    // failed halfway.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        // A refused size has said so already.
        if (!header || fits) g_ReleaseLog->Output("ReadPNG :: a PNG error occured\n");
        PNG_FreeState(state);
    }
    return ok;
}

// Reads no rows and allocates no texels. On failure *width and *height are left as they were.
bool PNG_ReadHeader(const uint8_t* data, size_t length, int* width, int* height)
{
    PNGDecodeState state;
    state.data = data;
    state.length = length;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Quiet about the size: the decode, if it comes, says it once.
    const bool ok = OpenAndReadInfo(&state, &png, &info) && Image_Fits(state.width, state.height);
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (ok) {
        *width = state.width;
        *height = state.height;
    }
    return ok;
}

// The returned texels belong to the cache and must not be freed by the caller. While a decode is
// held, its result is returned whatever the arguments are, so each use has to end with ReleasePNG.
// A failure gives null and sides of -1, and nothing is held.
uint32_t* DecodePNG(const uint8_t* data, size_t length, int* width, int* height, bool allowScaling)
{
    if (!g_CachedHeld) {
        g_Cached = PNGDecodeState{};
        g_Cached.data = data;
        g_Cached.length = length;
        if (!ReadPNG(&g_Cached)) {
            *width = -1;
            *height = -1;
            return nullptr;
        }
        if (allowScaling) Scale(&g_Cached);
        g_CachedHeld = true;
    }
    *width = g_Cached.width;
    *height = g_Cached.height;
    return reinterpret_cast<uint32_t*>(g_Cached.texels);
}

void ReleasePNG()
{
    PNG_FreeState(&g_Cached);
    g_Cached = PNGDecodeState{};
    g_CachedHeld = false;
}

// Takes effect at the next decode that allows scaling; values below 2 mean no halving.
void Texture_SetGlobalScale(int scale) { g_TextureScale = scale; }
int Texture_GetGlobalScale() { return g_TextureScale; }
