/*
 * Trims frames, lays them out on pages and turns the pages into encoded bytes. PackFrames settles
 * the part of each frame to keep, sorts the parts by height, copies them in and records one entry
 * per frame. Its result then goes to an EncodePages overload, whose encoders can come from
 * PageEncoderNamed. PackMask stands apart: it reads a frame as given and uses no page.
 */
#include "tools/datawriter/TexturePacker.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "tools/datawriter/PageEncoder.h"

namespace datawriter {

namespace {

struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// The smallest rectangle holding every pixel with alpha; a wholly clear frame keeps its
// top-left pixel so that the entry is never empty.
Rect OpaqueBounds(const Image& f)
{
    // The bounds start inverted, so the first pixel with alpha sets all four, and right stays -1
    // when there is none.
    int32_t left = f.width, top = f.height, right = -1, bottom = -1;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (f.Alpha(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {0, 0, 1, 1};
    // Both edges are inclusive, hence the + 1: columns 3 to 7 give a width of 5.
    return {left, top, right - left + 1, bottom - top + 1};
}

// Overwrites the page's pixels, alpha included, without blending. It checks no bounds: the caller
// must have made sure that the part fits at x, y.
void Blit(Image& page, const Image& from, const Rect& part, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < part.h; ++row)
        std::copy_n(from.At(part.x, part.y + row), size_t(part.w) * 4, page.At(x, y + row));
}

}  // namespace

PackedPages PackFrames(const std::vector<Image>& frames, const PackOptions& o)
{
    if (o.pageWidth <= 0 || o.pageHeight <= 0 || o.gap < 0) throw std::invalid_argument("PackFrames: bad page size");
    std::vector<Rect> parts(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Image& f = frames[i];
        // The frame's size is stored in its entry as int16_t, so anything larger could not be
        // recorded.
        if (f.width <= 0 || f.height <= 0 || f.width > INT16_MAX || f.height > INT16_MAX)
            throw std::invalid_argument("PackFrames: a frame without pixels or too large");
        const bool whole = !o.trim || (i < o.keepWhole.size() && o.keepWhole[i]);
        parts[i] = whole ? Rect{0, 0, f.width, f.height} : OpaqueBounds(f);
        // A part needs a gap on both sides: with a 1024 page and a gap of 2, 1020 is the largest
        // side that fits. This check ensures that a fresh page can take any part, so the placement
        // loop needs no second try.
        if (parts[i].w + 2 * o.gap > o.pageWidth || parts[i].h + 2 * o.gap > o.pageHeight)
            throw std::invalid_argument("PackFrames: a frame is larger than a page");
    }
    // Tallest first keeps the shelves full; equal heights keep frame order.
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return parts[a].h > parts[b].h; });

    PackedPages out;
    // Entries are filled by frame index, not by placement order, so sorting does not change which
    // entry belongs to a frame.
    out.entries.resize(frames.size());
    std::vector<int32_t> used;  // height used on each page
    int32_t shelfX = 0, shelfY = 0, shelfH = 0;
    auto newPage = [&] {
        out.pages.emplace_back(o.pageWidth, o.pageHeight);
        used.push_back(0);
        shelfX = o.gap;
        shelfY = o.gap;
        shelfH = 0;
    };
    for (size_t i : order) {
        const Rect& p = parts[i];
        if (out.pages.empty()) newPage();
        // Starts a new shelf below the tallest part of the current one. With page width 1024 and
        // gap 2, parts 500 wide go to x 2 and 504; a third would need 1006 + 500 + 2, so it wraps.
        if (shelfX + p.w + o.gap > o.pageWidth) {
            shelfY += shelfH + o.gap;
            shelfX = o.gap;
            shelfH = 0;
        }
        // Must follow the wrap, which may have moved shelfY. A new page puts the cursor back in
        // its top left corner.
        if (shelfY + p.h + o.gap > o.pageHeight) newPage();
        Blit(out.pages.back(), frames[i], p, shelfX, shelfY);
        TexturePageEntryDesc& e = out.entries[i];
        e.x = int16_t(shelfX);
        e.y = int16_t(shelfY);
        e.width = e.cropWidth = int16_t(p.w);
        e.height = e.cropHeight = int16_t(p.h);
        // The offsets say where the trimmed part sat in the frame: a 32x32 frame whose opaque
        // pixels start at column 5, row 3 gets offsets 5, 3 and a full size of 32x32.
        e.xOffset = int16_t(p.x);
        e.yOffset = int16_t(p.y);
        e.fullWidth = int16_t(frames[i].width);
        e.fullHeight = int16_t(frames[i].height);
        e.page = int16_t(out.pages.size() - 1);
        shelfX += p.w + o.gap;
        shelfH = std::max(shelfH, p.h);
        // Counts the gap below the shelf too: a part 30 high at y 2 with a gap of 2 uses 34 rows.
        used.back() = std::max(used.back(), shelfY + shelfH + o.gap);
    }
    // Cutting waits until all parts are placed, since a page needs its full height while shelves
    // are still being added. The width is kept.
    for (size_t k = 0; k < out.pages.size(); ++k) out.pages[k] = out.pages[k].Crop(0, 0, o.pageWidth, used[k]);
    return out;
}

std::vector<TexturePageDesc> EncodePages(const PackedPages& packed, PageEncoder encode)
{
    std::vector<TexturePageDesc> pages(packed.pages.size());
    for (size_t k = 0; k < pages.size(); ++k) pages[k].image = encode(packed.pages[k]);
    return pages;
}

std::vector<TexturePageDesc> EncodePages(const PackedPages& packed, const std::vector<PageEncoder>& encoders)
{
    std::vector<TexturePageDesc> pages(packed.pages.size());
    // A null encoder in the list also means PNG, so the null PageEncoderNamed gives for an unknown
    // name raises no error here.
    for (size_t k = 0; k < pages.size(); ++k)
        pages[k].image = (k < encoders.size() && encoders[k] ? encoders[k] : EncodePng)(packed.pages[k]);
    return pages;
}

namespace {
// The texels of an image as 0xAABBGGRR words.
std::vector<uint32_t> Texels(const Image& image)
{
    std::vector<uint32_t> texels(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        // Shifts give the same word whatever the machine's byte order: bytes 10, 20, 30, FF (hex)
        // become 0xFF302010.
        texels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return texels;
}

// Adapts an encoder taking words and a size to the PageEncoder signature. The encoder is a
// template argument, so each instance is a plain function that fits the function pointer.
template <std::vector<uint8_t> (*Encode)(const uint32_t*, int, int)>
std::vector<uint8_t> EngineFormat(const Image& image)
{
    const std::vector<uint32_t> texels = Texels(image);
    std::vector<uint8_t> bytes = Encode(texels.data(), image.width, image.height);
    // An empty result counts as a refusal and is turned into an exception naming the page's size.
    if (bytes.empty())
        throw std::runtime_error("a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                 " page cannot be stored in this format");
    return bytes;
}
}  // namespace

PageEncoder PageEncoderNamed(const std::string& name)
{
    if (name == "png") return EncodePng;
    if (name == "fioq") return EngineFormat<PageEncoder_Fioq>;
    if (name == "2zoq") return EngineFormat<PageEncoder_2zoq>;
    if (name == "raw") return EngineFormat<PageEncoder_Raw>;
    return nullptr;
}

std::vector<uint8_t> PackMask(const Image& f, uint8_t alphaTolerance)
{
    const size_t row = MaskRowBytes(f.width);
    std::vector<uint8_t> mask(row * size_t(f.height), 0);
    // For a width of 10 a row takes 2 bytes, and pixel 9 is bit 0x40 of the second; the unused low
    // bits stay 0.
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (f.Alpha(x, y) > alphaTolerance) mask[size_t(y) * row + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    return mask;
}

}  // namespace datawriter
