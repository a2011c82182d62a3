#pragma once
// Packs frames onto texture pages: each frame optionally trimmed to its opaque bounds, placed
// by a shelf packer with a gap around it, pages encoded as PNG. Also packs collision masks.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/Image.h"

namespace datawriter {

struct PackOptions {
    int32_t pageWidth = 1024, pageHeight = 1024;
    // Empty pixels between frames and around the page's edge.
    int32_t gap = 2;
    bool trim = true;
    // Frames (by index) kept whole even when trimming: glyph sheets and tilesets, whose own
    // coordinates count from the image's corner.
    std::vector<bool> keepWhole;
};

struct PackedPages {
    std::vector<Image> pages;
    // One per frame, in frame order; page holds the page number.
    std::vector<TexturePageEntryDesc> entries;
};

// Pages are cut to the height their frames use. A frame larger than a page throws.
PackedPages PackFrames(const std::vector<Image>& frames, const PackOptions& options = {});
// The pages as TXTR pages, each image encoded by encode (PNG unless another page format is
// asked for).
using PageEncoder = std::vector<uint8_t> (*)(const Image&);
std::vector<TexturePageDesc> EncodePages(const PackedPages& packed, PageEncoder encode = EncodePng);
// The same with an encoder per page (pages past the list are PNG).
std::vector<TexturePageDesc> EncodePages(const PackedPages& packed, const std::vector<PageEncoder>& encoders);
// The page encoder named "png", "fioq", "2zoq" or "raw"; null for any other name. The engine's
// own formats throw when a page cannot take them ("2zoq" refuses noise-like images).
PageEncoder PageEncoderNamed(const std::string& name);

// A mask: height rows of ceil(width / 8) bytes; bit 7 of a row's first byte is the leftmost
// pixel; a pixel whose alpha is above alphaTolerance is solid.
std::vector<uint8_t> PackMask(const Image& frame, uint8_t alphaTolerance = 0);
inline size_t MaskRowBytes(int32_t width) { return (size_t(width) + 7) / 8; }

}  // namespace datawriter
