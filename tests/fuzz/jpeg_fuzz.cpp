// Untrusted JPEG files through the decoder; fatal library errors must come back as no image.
#include "runner/Graphics/Image_Codecs.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::QuietConsole quiet;
    g_ReleaseLog = &quiet;
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadJPEG(data, size, &width, &height);
    fuzz::Check(pixels.size() == size_t(width) * size_t(height));
    return 0;
}
