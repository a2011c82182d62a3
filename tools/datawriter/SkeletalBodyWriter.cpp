/*
 * Builds the body in a vector of its own, using sizes and no file offsets, so the result can be
 * placed anywhere. The first four words are the same for all versions; after them the version
 * decides where the page data goes.
 */
#include "tools/datawriter/SkeletalBodyWriter.h"

#include <cstring>

#include "runner/Base/SkeletonScramble.h"

namespace datawriter {

namespace {
// Copies the value in the machine's byte order, which gives little-endian words on a little-endian
// host.
void Word(std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}
void Scrambled(std::vector<uint8_t>& out, const std::string& text)
{
    // Kept as an index because the insert may move the buffer; the pointer is formed afterwards.
    // Each text is scrambled by itself, from its own first byte.
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    SkeletonScramble::Scramble(out.data() + at, text.size());
}
}  // namespace

std::vector<uint8_t> SkeletalBody(int32_t version, const std::string& json, const std::string& atlas,
                                  const std::vector<SkeletalPageDesc>& pages)
{
    std::vector<uint8_t> out;
    Word(out, version);
    Word(out, 0);
    Word(out, int32_t(json.size()));
    Word(out, int32_t(atlas.size()));
    if (version <= 1) {
        const SkeletalPageDesc none;
        // Without pages an empty one stands in, giving size, width and height 0 and no image
        // bytes.
        const SkeletalPageDesc& page = pages.empty() ? none : pages[0];
        Word(out, int32_t(page.image.size()));
        Word(out, page.width);
        Word(out, page.height);
        Scrambled(out, json);
        Scrambled(out, atlas);
        out.insert(out.end(), page.image.begin(), page.image.end());
        return out;
    }
    Word(out, int32_t(pages.size()));
    Scrambled(out, json);
    Scrambled(out, atlas);
    for (const SkeletalPageDesc& page : pages) {
        Word(out, page.width);
        Word(out, page.height);
        Word(out, int32_t(page.image.size()));
        out.insert(out.end(), page.image.begin(), page.image.end());
    }
    return out;
}

}  // namespace datawriter
