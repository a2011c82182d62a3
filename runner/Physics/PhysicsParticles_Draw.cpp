// Particles drawn as one sprite frame each, batched within the vertex builder's limit.
#include <algorithm>
#include <cmath>

#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Physics/PhysicsParticles.h"
#include "runner/Physics/PhysicsWorld_Class.h"
#include "runner/Sprite/Sprite.h"

namespace {
struct Corner {
    float x, y;
};

// Puts out each matching particle's quad; `quad` writes the corners (top-left, top-right,
// bottom-right, bottom-left) and the colour of particle i.
template <class Quad>
void DrawMatching(CPhysicsWorld* world, uint32_t typeMask, int32_t category, CSprite* sprite, int32_t frame,
                  Quad&& quad)
{
    if (!sprite || sprite->frameCount <= 0) return;
    frame %= sprite->frameCount;
    // The remainder keeps the sign of a negative frame: with 4 frames, -1 stays -1 and becomes 3
    // here.
    if (frame < 0) frame += sprite->frameCount;
    const TexturePageEntry* entry = sprite->GetEntry(frame);
    if (!entry || !TexturePage_Exists(entry->texture)) return;
    const TexturePage* page = TexturePage_Get(entry->texture);
    const PhysicsParticleSystem& system = *world->particles;
    auto matches = [&](int32_t i) {
        const uint32_t f = system.flags[size_t(i)];
        // A particle without flags matches whatever the mask is, and category 0 selects all
        // categories.
        return (f == 0 || (f & typeMask) != 0) && (category == 0 || system.categories[size_t(i)] == category);
    };
    const int32_t n = system.GetParticleCount();
    int32_t total = 0;
    // Counted beforehand so that each batch can be allocated at its exact size.
    for (int32_t i = 0; i < n; ++i) total += matches(i) ? 1 : 0;
    if (total == 0) return;
    // Page pixels become texture coordinates by the page's inverse size. All quads show the same
    // frame, so these are worked out once.
    const float u0 = float(entry->x) * page->invWidth, v0 = float(entry->y) * page->invHeight;
    const float u1 = float(entry->x + entry->width) * page->invWidth;
    const float v1 = float(entry->y + entry->height) * page->invHeight;
    const float z = GR_Depth;
    // A quad takes six vertices, two triangles; rounding down keeps a quad from being split over
    // two batches. A limit of 1000 vertices gives 166 quads.
    const int32_t maxQuads = VertexBuilder_MaxBatchVerts() / 6;
    int32_t i = 0;
    while (total > 0) {
        const int32_t quads = std::min(total, maxQuads);
        auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, page->texture, 24, quads * 6));
        if (!v) return;
        // The particle index carries on from batch to batch, while q advances only for a quad
        // written. There is no bounds test on i: the count above guarantees enough matches, so the
        // filter must give the same answers in both passes.
        for (int32_t q = 0; q < quads; ++i) {
            if (!matches(i)) continue;
            Corner c[4];
            uint32_t colour = 0;
            quad(i, *entry, c, &colour);
            // The triangles are corners 0, 1, 2 and 2, 3, 0, sharing the diagonal from top-left to
            // bottom-right.
            v[0] = {u0, v0, colour, c[0].x, c[0].y, z};
            v[1] = {u1, v0, colour, c[1].x, c[1].y, z};
            v[2] = {u1, v1, colour, c[2].x, c[2].y, z};
            v[3] = v[2];
            v[4] = {u0, v1, colour, c[3].x, c[3].y, z};
            v[5] = v[0];
            v += 6;
            ++q;
        }
        total -= quads;
    }
}

// A zero crop is drawn as 1.
float Cropped(int16_t size) { return size == 0 ? 1.0f : float(size); }
}  // namespace

// Draws each particle at the sprite's own size, unturned, in the particle's own colour.
void PhysicsWorld_DrawParticles(CPhysicsWorld* world, uint32_t typeMask, int32_t category, CSprite* sprite,
                                int32_t frame)
{
    const float inv = 1.0f / world->scale;
    const PhysicsParticleSystem& system = *world->particles;
    DrawMatching(world, typeMask, category, sprite, frame,
                 [&](int32_t i, const TexturePageEntry& e, Corner* c, uint32_t* colour) {
                     const b2Vec2 p = system.positions[size_t(i)];
                     // Places the sprite's origin on the particle. At room x 100, with an image
                     // offset of 2 and an origin of 8, the left edge is 94.
                     const float l = p.x * inv + float(e.xOffset - sprite->xOrigin);
                     const float t = p.y * inv + float(e.yOffset - sprite->yOrigin);
                     const float r = l + Cropped(e.cropWidth), b = t + Cropped(e.cropHeight);
                     c[0] = {l, t}, c[1] = {r, t}, c[2] = {r, b}, c[3] = {l, b};
                     // Packed with alpha in the top byte, then blue, green and red.
                     const PhysicsParticleColour& k = system.colours[size_t(i)];
                     *colour = uint32_t(k.a) << 24 | uint32_t(k.b) << 16 | uint32_t(k.g) << 8 | k.r;
                 });
}

// One colour and alpha for all particles replace the stored ones, and the sprite is scaled and
// turned about its origin.
void PhysicsWorld_DrawParticlesExt(CPhysicsWorld* world, uint32_t typeMask, int32_t category, CSprite* sprite,
                                   int32_t frame, float xscale, float yscale, float angle, int32_t colour,
                                   float alpha)
{
    const float inv = 1.0f / world->scale;
    const PhysicsParticleSystem& system = *world->particles;
    const float a = alpha * 255.0f;
    // Clamped to 0..255, with the fraction cut off: 0.5 gives 127. NaN fails both comparisons and
    // gives 0.
    const int32_t alphaByte = a >= 255.0f ? 255 : a > 0.0f ? int32_t(a) : 0;
    // The mask keeps stray high bits of the colour out of the alpha byte.
    const uint32_t word = uint32_t(alphaByte) << 24 | (uint32_t(colour) & 0xFFFFFF);
    const bool turned = std::fabs(angle) >= 0.001f;
    // The angle goes to cos and sin as it is, so it is in radians here.
    const float cs = std::cos(angle), sn = std::sin(angle);
    DrawMatching(world, typeMask, category, sprite, frame,
                 [&](int32_t i, const TexturePageEntry& e, Corner* c, uint32_t* out) {
                     const b2Vec2 p = system.positions[size_t(i)];
                     const float px = p.x * inv, py = p.y * inv;
                     const float l = float(e.xOffset - sprite->xOrigin) * xscale, r = l + Cropped(e.cropWidth) * xscale;
                     const float t = float(e.yOffset - sprite->yOrigin) * yscale, b = t + Cropped(e.cropHeight) * yscale;
                     // Corners relative to the particle, already scaled, so that the turn below
                     // goes about the sprite's origin.
                     const Corner rel[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
                     // With y growing downwards, a positive angle turns counter-clockwise on
                     // screen: a quarter turn takes (10, 0) to (0, -10).
                     for (int k = 0; k < 4; ++k)
                         c[k] = turned ? Corner{px + cs * rel[k].x + sn * rel[k].y, py - sn * rel[k].x + cs * rel[k].y}
                                       : Corner{px + rel[k].x, py + rel[k].y};
                     *out = word;
                 });
}
