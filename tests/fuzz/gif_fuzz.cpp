// Untrusted GIF files through the decoder.
#include "runner/Graphics/Image_Codecs.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Decodes the input once and requires one pixel for each width-by-height position; no image passes
// with both sizes zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = ReadGIF(data, size, &width, &height);
    fuzz::Check(pixels.size() == size_t(width) * size_t(height));
    return 0;
}
