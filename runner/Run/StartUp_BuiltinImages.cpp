/*
 * Packs the runner's own images into one memory block and hands it to the graphics layer. The
 * block starts with the image count, followed by a table with a size and an offset for each image,
 * followed by the images themselves. MakeBlock reserves the table first and fills in each row once
 * that image's bytes are appended, so images may vary in size.
 */
#include "runner/Run/StartUp_BuiltinImages.h"

#include <cstring>
#include <vector>

#include "runner/Graphics/Graphics_BuiltinFont.h"
#include "runner/Graphics/BuiltinImages.h"
#include "runner/Particle/Particle.h"
#include "runner/Particle/Particle_Draw.h"

namespace {

static_assert(BUILTIN_IMAGE_FIRST_SHAPE + PT_SHAPE_COUNT == BUILTIN_IMAGE_FONT);

// The four bytes at the offset must already exist, since nothing here grows the vector; memcpy
// keeps unaligned offsets valid.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// Uncompressed: "RAW ", width, height, format 0 (32-bit texels), then the texels.
void AppendRaw(std::vector<uint8_t>& out, const uint32_t* pixels, int width, int height)
{
    const size_t at = out.size();
    // A 1 by 1 image takes 16 + 4 = 20 bytes.
    out.resize(at + 16 + size_t(width) * size_t(height) * 4);
    std::memcpy(out.data() + at, "RAW ", 4);
    PutU32(out, at + 4, uint32_t(width));
    PutU32(out, at + 8, uint32_t(height));
    PutU32(out, at + 12, 0);
    std::memcpy(out.data() + at + 16, pixels, size_t(width) * size_t(height) * 4);
}

std::vector<uint8_t> MakeBlock()
{
    std::vector<uint8_t> out(4 + size_t(BUILTIN_IMAGE_COUNT) * 8);
    PutU32(out, 0, BUILTIN_IMAGE_COUNT);
    auto add = [&out](int index, const uint32_t* pixels, int width, int height) {
        const size_t at = out.size();
        AppendRaw(out, pixels, width, height);
        // The row is written after the append, when the size is known. Index 2 puts its size at
        // byte 20 and its offset at byte 24, counted from the start of the block.
        PutU32(out, 4 + size_t(index) * 8, uint32_t(out.size() - at));
        PutU32(out, 8 + size_t(index) * 8, uint32_t(at));
    };
    // No splash of its own: the splash comes from the game's bundle.
    const uint32_t clear = 0;
    add(BUILTIN_IMAGE_SPLASH, &clear, 1, 1);
    std::vector<uint32_t> shape(size_t(kParticleShapeSide) * kParticleShapeSide);
    for (int32_t s = 0; s < PT_SHAPE_COUNT; ++s) {
        Particle_MakeShapeImage(s, shape.data());
        add(BUILTIN_IMAGE_FIRST_SHAPE + s, shape.data(), kParticleShapeSide, kParticleShapeSide);
    }
    const std::vector<uint32_t> font = BuiltinFont_Image();
    add(BUILTIN_IMAGE_FONT, font.data(), BUILTIN_FONT_IMAGE_WIDTH, BUILTIN_FONT_IMAGE_HEIGHT);
    return out;
}

}  // namespace

void StartUp_RegisterBuiltinImages()
{
    // Static because registration receives a bare pointer; a later call registers the same bytes
    // again without redrawing them.
    static const std::vector<uint8_t> block = MakeBlock();
    BuiltinImages_Register(block.data(), block.size());
}
