// The 14 built-in shape images (64 x 64, white, the shape in alpha), made in code for the
// runner's built-in image block, their textures from that block, and the embedded images that
// may replace them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "runner/Graphics/BuiltinImages.h"
#include "runner/Graphics/Texture_GPU.h"
#include "runner/Graphics/TextureGroup.h"
#include "runner/Particle/Particle_Draw.h"
#include "runner/Particle/Particle_Internal.h"

namespace {
// Computes the alpha of each built-in shape from formulas over pixel positions, and keeps a
// texture and an optional embedded image per shape. ShapeAlpha gives one pixel's alpha, and
// Particle_MakeShapeImage packs those into texels. The built-in image block must be filled from
// these images before Particle_CreateShapeTextures runs. The textures are released here, while the
// embedded entries are merely pointed to.
constexpr int kSide = kParticleShapeSide;
// The middle of pixels 0..63, so shapes measured from it are symmetric.
constexpr float kCentre = 31.5f;

// Indexed by shape number, so the order must follow the PT_SHAPE values. The embedded images are
// looked up by these names.
const char* const kShapeNames[PT_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

std::array<GPUTexture*, PT_SHAPE_COUNT> s_textures{};
std::array<TexturePageEntry*, PT_SHAPE_COUNT> s_embedded{};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A repeatable value in [0, 1) per cell, for the irregular shapes.
float Hash(int x, int y, int salt)
{
    // Unsigned arithmetic wraps by definition, so the same cell and salt give the same value in
    // each run and the images never vary.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Sixteen bits over 65536: the largest result is 65535 / 65536, just under 1.
    return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Smooth noise over cells of the given size.
float Noise(float x, float y, float cell, int salt)
{
    // Blends the values of the four surrounding cell corners by distance, so there are no jumps at
    // cell borders. With x = 12 and cell 8, fx is 1.5, an equal mix of columns 1 and 2.
    const float fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    const float top = Hash(ix, iy, salt) * (1 - tx) + Hash(ix + 1, iy, salt) * tx;
    const float bottom = Hash(ix, iy + 1, salt) * (1 - tx) + Hash(ix + 1, iy + 1, salt) * tx;
    return top * (1 - ty) + bottom * ty;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    // The nearest point on the line, held between the two ends, so beyond an end the distance is
    // to that end. The ends must differ, or this divides zero by zero.
    const float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

bool InsideStar(float x, float y)
{
    // Ten corners alternating between the outer and the inner radius, first point up.
    float cx[10], cy[10];
    for (int k = 0; k < 10; ++k) {
        const float r = k % 2 ? 11.5f : 28.0f;
        // Starts at minus a quarter turn, which is up as y grows downwards, and goes on in steps
        // of 36 degrees.
        const float a = -1.5707964f + float(k) * 0.62831855f;
        cx[k] = kCentre + r * std::cos(a), cy[k] = kCentre + r * std::sin(a);
    }
    bool inside = false;
    // Counts the edges crossed to the right of the point; an odd number means inside. The first
    // test also skips level edges, whose height difference of zero would be the divisor.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((cy[i] > y) != (cy[j] > y) && x < (cx[j] - cx[i]) * (y - cy[i]) / (cy[j] - cy[i]) + cx[i]) inside = !inside;
    return inside;
}

float ShapeAlpha(int shape, int px, int py)
{
    const float x = float(px), y = float(py);
    const float d = std::hypot(x - kCentre, y - kCentre);
    switch (shape) {
    case PT_SHAPE_PIXEL: {
        if (px == 32 && py == 32) return 1;
        const float r = std::hypot(x - 32, y - 32);
        // A faint halo around the one full pixel: 0.2 at distance 1 and 0.1 at distance 2.
        return r <= 2.0f ? 0.3f * (1 - r / 3) : 0;
    }
    // Full up to distance 28 and gone at 29; the one-pixel slope smooths the edge.
    case PT_SHAPE_DISK: return Clamp01(29.0f - d);
    case PT_SHAPE_SQUARE: {
        if (px < 3 || px > 60 || py < 3 || py > 60) return 0;
        return px == 3 || px == 60 || py == 3 || py == 60 ? 0.41f : 1;
    }
    case PT_SHAPE_LINE: {
        if (px < 4 || px > 59 || py < 27 || py > 37) return 0;
        return py >= 28 && py <= 35 ? 1 : 0.35f;
    }
    case PT_SHAPE_STAR: {
        int hits = 0;
        // Four samples per pixel at offsets 0.25 and 0.75 soften the outline: two hits give half
        // of the full 0.87.
        for (int s = 0; s < 4; ++s) hits += InsideStar(x + 0.25f + 0.5f * float(s % 2), y + 0.25f + 0.5f * float(s / 2));
        return 0.87f * float(hits) / 4;
    }
    // A line around radius 26, full within 1 pixel of it and gone at 2.
    case PT_SHAPE_CIRCLE: return 0.81f * Clamp01(2.0f - std::fabs(d - 26.0f));
    case PT_SHAPE_RING: {
        if (d > 28.0f) return Clamp01(29.0f - d);
        // Rises steeply towards the rim: 0.125 at distance 14 and 1 at 28, where the outer slope
        // takes over without a jump.
        return std::pow(d / 28.0f, 3.0f);
    }
    case PT_SHAPE_SPHERE: {
        const float r = d / 30.0f;
        // Falls smoothly from the centre to nothing at 30: at distance 15 it is 0.75 * 0.75, about
        // 0.56.
        return r >= 1 ? 0 : (1 - r * r) * (1 - r * r);
    }
    case PT_SHAPE_FLARE: return Clamp01(std::exp(-d / 7.0f) + 0.25f * Clamp01(1 - d / 45.0f));
    case PT_SHAPE_SPARK: {
        const float core = Clamp01(1.5f - d / 4.0f);
        // About one pixel in 25 within radius 28 becomes a speck, fainter further out.
        const float speck = d < 28 && Hash(px, py, 9) > 0.96f ? 0.8f * (1 - d / 28) : 0;
        return std::max(core, speck);
    }
    case PT_SHAPE_EXPLOSION: {
        // Noise moves the edge between radius 20 and 30, which makes the outline ragged yet keeps
        // it inside the image. The differing salts keep outline and inner texture unrelated.
        const float edge = 20.0f + 10.0f * Noise(x, y, 8, 10);
        return Clamp01((edge - d) / 6.0f) * (0.75f + 0.25f * Noise(x, y, 4, 11));
    }
    case PT_SHAPE_CLOUD: {
        const float edge = 18.0f + 12.0f * Noise(x, y, 10, 12);
        return 0.36f * Clamp01((edge - d) / 10.0f) * Noise(x, y, 6, 13);
    }
    case PT_SHAPE_SMOKE: {
        const float edge = 20.0f + 9.0f * Noise(x, y, 9, 14);
        return 0.81f * Clamp01((edge - d) / 12.0f) * (0.6f + 0.4f * Noise(x, y, 5, 15));
    }
    case PT_SHAPE_SNOW: {
        // Takes the distance to the nearest of 18 strokes, an arm and two branches in each of six
        // directions, so crossing strokes do not add up.
        float nearest = 1e9f;
        for (int arm = 0; arm < 6; ++arm) {
            const float a = float(arm) * 1.0471976f;
            const float ex = kCentre + 27.0f * std::cos(a), ey = kCentre + 27.0f * std::sin(a);
            nearest = std::min(nearest, SegmentDistance(x, y, kCentre, kCentre, ex, ey));
            // A pair of small branches on each arm.
            const float bx = kCentre + 16.0f * std::cos(a), by = kCentre + 16.0f * std::sin(a);
            for (float turn : {0.7f, -0.7f})
                nearest = std::min(nearest, SegmentDistance(x, y, bx, by, bx + 8.0f * std::cos(a + turn),
                                                            by + 8.0f * std::sin(a + turn)));
        }
        // Strokes are full within 1 pixel of their middle line and gone at 2.
        return Clamp01(2.0f - nearest);
    }
    default: return 0;
    }
}
}  // namespace

const char* Particle_ShapeName(int32_t shape)
{
    return shape >= 0 && shape < PT_SHAPE_COUNT ? kShapeNames[shape] : nullptr;
}

// The caller provides room for 64 * 64 texels. A shape number outside the known ones gives a fully
// transparent image.
void Particle_MakeShapeImage(int32_t shape, uint32_t* pixels)
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint32_t a = uint32_t(Clamp01(ShapeAlpha(shape, x, y)) * 255.0f + 0.5f);
            // Colour stays white even where alpha is 0, so filtering between texels brings no dark
            // fringe.
            pixels[y * kSide + x] = (a << 24) | 0xFFFFFFu;
        }
}

// From the runner's built-in images, which start-up made from Particle_MakeShapeImage.
void Particle_CreateShapeTextures()
{
    for (int32_t shape = 0; shape < PT_SHAPE_COUNT; ++shape)
        if (!s_textures[size_t(shape)]) s_textures[size_t(shape)] = CreateBuiltinD3DTexture(BUILTIN_IMAGE_FIRST_SHAPE + shape);
}

void Particle_FreeShapeTextures()
{
    for (GPUTexture*& t : s_textures) {
        if (t) FreeD3DTexture(t);
        // Emptying the slot lets Particle_CreateShapeTextures fill it later and keeps a second
        // call from freeing twice.
        t = nullptr;
    }
}

void Particle_FindShapeImages()
{
    for (int32_t shape = 0; shape < PT_SHAPE_COUNT; ++shape) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[shape], true);
        // Null is stored as well, so a new search leaves no entry from an earlier one.
        s_embedded[size_t(shape)] = image ? image->entry : nullptr;
    }
}

GPUTexture* Particle_ShapeTexture(int32_t shape) { return s_textures[size_t(shape)]; }
TexturePageEntry* Particle_ShapeEntry(int32_t shape) { return s_embedded[size_t(shape)]; }

// Clears the pointers and frees nothing, as the entries are not owned here.
void Particle_ForgetShapeImages() { s_embedded.fill(nullptr); }
