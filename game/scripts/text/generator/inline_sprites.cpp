// A sprite among the characters of a text: one quad, or for an animated sprite one quad for
// every frame, all at the sprite's place. Each quad carries a word packing the animation speed,
// the frame count and the frame it shows, so the text shader animates a built text by hiding
// every quad but the current frame's.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/scripts/text/generator/vertex_walk.h"

using ksl::Value;

namespace lettering {
namespace {

constexpr int kMaxFrames = 64;
constexpr double kMaxSpeed = 4;
// The word's three fields: speed in 1024ths (12 bits), count (6 bits) and frame (6 bits), so
// that every word stays below 2^24 and reaches the shader exactly as a 32-bit float.
constexpr double kSpeedField = 4096, kCountField = 64, kSpeedSteps = 1024, kLargestSpeed = 4095;

double Word(double speedSteps, int count, int64_t frame)
{
    const int64_t shown = count > 0 ? ((frame % count) + count) % count : frame;
    return kSpeedField * speedSteps + kCountField * (count % kMaxFrames) + double(shown);
}

}  // namespace

void WriteInlineSprite(QuadWalk& walk, int32_t glyph)
{
    ksl::Frame& c = walk.m_c;
    const GeneratorGrid& glyphs = walk.m_glyphs;
    const double x = glyphs.Get(glyph, GLYPH_X), y = glyphs.Get(glyph, GLYPH_Y);
    const double width = glyphs.Get(glyph, GLYPH_WIDTH), height = glyphs.Get(glyph, GLYPH_HEIGHT);
    const Value sprite = glyphs.Cell(glyph, GLYPH_SPRITE_INDEX);
    const int64_t first = static_cast<int64_t>(glyphs.Get(glyph, GLYPH_IMAGE_INDEX));
    double speed = glyphs.Get(glyph, GLYPH_IMAGE_SPEED);
    const double animation = glyphs.Get(glyph, GLYPH_ANIMATION_INDEX);

    // Sprite size over glyph size: a frame's trim, in the sprite's pixels, in text units.
    const double horizontal = ksl::sprite_get_width(c, sprite).real() / width;
    const double vertical = ksl::sprite_get_height(c, sprite).real() / height;

    const double flags = walk.m_flags;
    if (speed > 0) walk.m_flags = double(static_cast<int64_t>(flags) | 1);

    int count = ksl::sprite_get_number(c, sprite).i32();
    if (count > kMaxFrames) {
        __lettering_trace(c, Value("In-line sprites cannot have more than 64 frames (") +
                                 ksl::sprite_get_name(c, sprite) + ")");
        count = kMaxFrames;
    }
    if (speed > kMaxSpeed) {
        __lettering_trace(c, Value("Image speed cannot be more than 4.0 (") + ksl::string(c, speed) + ")");
        speed = kMaxSpeed;
    }
    if (speed < 0) {
        __lettering_trace(c, Value("Image speed cannot be less than 0.0 (") + ksl::string(c, speed) + ")");
        speed = 0;
    }
    const double steps = std::min(std::floor(kSpeedSteps * speed), kLargestSpeed);
    const int quads = speed > 0 ? count : 1;

    for (int k = 0; k < quads; ++k) {
        const int64_t frame = first + k;
        walk.m_spriteWord = Word(steps, count, frame);
        const Value texture = ksl::sprite_get_texture(c, sprite, double(frame));
        const Value uvs = ksl::sprite_get_uvs(c, sprite, double(frame));
        QuadWalk::Quad quad;
        quad.left = std::floor(x + Value(uvs[4]).real() / horizontal);
        quad.top = std::floor(y + Value(uvs[5]).real() / vertical);
        quad.right = quad.left + Value(uvs[6]).real() * width;
        quad.bottom = quad.top + Value(uvs[7]).real() * height;
        quad.u0 = Value(uvs[0]).real();
        quad.v0 = Value(uvs[1]).real();
        quad.u1 = Value(uvs[2]).real();
        quad.v1 = Value(uvs[3]).real();
        walk.Select(texture, glyph);
        walk.Write(quad, animation, 0.5 * (quad.right - quad.left), 0.5 * (quad.bottom - quad.top));
    }
    walk.m_flags = flags;
    walk.m_spriteWord = 0;
}

}  // namespace lettering
