/*
 * Checks an image's claimed size against the decoded-byte limit, at four bytes a texel, so that
 * decoders can refuse it early: 16384 x 1024 just fits, 16384 x 1025 is refused and logged.
 */
#include "runner/Graphics/Image_Codecs.h"

#include "runner/Platform/Console.h"

bool Image_Fits(int64_t width, int64_t height)
{
    // Each side is below 2^31 before the product, so it cannot wrap.
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           uint64_t(width) * uint64_t(height) <= IMAGE_MAX_BYTES / 4;
}

bool Image_CheckFits(const char* format, int64_t width, int64_t height)
{
    if (Image_Fits(width, height)) return true;
    g_ReleaseLog->Output("%s image of %lld x %lld refused: more than %llu bytes decoded\n", format,
                         static_cast<long long>(width), static_cast<long long>(height),
                         static_cast<unsigned long long>(IMAGE_MAX_BYTES));
    return false;
}
