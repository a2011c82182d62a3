// Drawing a system's particles, and the depth queries of rooms without layers.
#include <cmath>

#include "runner/Graphics/Colour.h"
#include "runner/Graphics/Draw_Internal.h"
#include "runner/Graphics/GPUState.h"
#include "runner/Graphics/Graphics_State.h"
#include "runner/Graphics/TexturePage_Draw.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Particle/Particle_Draw.h"
#include "runner/Particle/Particle_Internal.h"
#include "runner/Sprite/Sprite.h"

namespace {
// Draws a system's particles in slot order or in reverse, switching the blend mode as the types
// require. Each particle is drawn with its type's sprite if that exists, else with the image found
// for its shape, else as a textured quad. Rooms without layers start at ParticleSystem_MaxDepth,
// step down with ParticleSystem_DepthBelow and draw each depth found with
// ParticleSystem_DrawAtDepth.
constexpr float kPi = 3.1415927f;
// Doubles as the starting value of the searches, so a system at or below this depth is not found.
constexpr float kNoDepth = -1e9f;

// Folds 0 to 4 into a rise and a fall between 0 and 2: 1 gives 1, 2 gives 2, 3 gives 1 again.
float Triangle(float w) { return w > 2 ? 4 - w : w; }

void DrawShapeQuad(GPUTexture* texture, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    auto* v = static_cast<Vertex24*>(VertexBuilder_Alloc(PRIM_TRIANGLELIST, texture, 24, 6));
    if (!v) return;
    // The centre is cut to whole units towards zero, 10.7 to 10 and -10.7 to -10; the corner
    // offsets keep their fractions.
    const float cx = std::trunc(x), cy = std::trunc(y);
    // At scale 1 the quad is 64 units wide and high, centred on the particle.
    const float l = -32 * xscale, r = 32 * xscale, t = -32 * yscale, b = 32 * yscale;
    float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    if (std::fabs(angle) >= 0.0001f) {
        const float a = angle * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
        for (int k = 0; k < 4; ++k) {
            const float dx = px[k], dy = py[k];
            // At 90 degrees the offset (32, 0) becomes (0, -32), so a positive angle turns the
            // right side towards the top.
            px[k] = c * dx + s * dy;
            py[k] = -s * dx + c * dy;
        }
    }
    const uint32_t word = Colour_WithAlphaFloat(colour, alpha);
    const float z = GR_Depth;
    const Vertex24 tl{0, 0, word, cx + px[0], cy + py[0], z};
    const Vertex24 tr{1, 0, word, cx + px[1], cy + py[1], z};
    const Vertex24 br{1, 1, word, cx + px[2], cy + py[2], z};
    const Vertex24 bl{0, 1, word, cx + px[3], cy + py[3], z};
    // Two triangles sharing the diagonal from top left to bottom right.
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
}

void DrawParticle(const ParticleSystem& system, const Particle& p, const ParticleType& t)
{
    // A 16-step wave from -1 to 1: step 0 gives -1, step 8 gives 1, step 12 gives 0. Doubling the
    // phase here keeps the angle and size wiggles of a particle out of step. The wiggle is added
    // only for drawing and is not stored.
    const float wa = Triangle(float((p.age + 2 * p.phase) % 16) * 0.25f) - 1;
    const float wz = Triangle(float((p.age + p.phase) % 16) * 0.25f) - 1;
    const float angle = p.angle + (t.angleRelative ? p.direction : 0) + wa * t.angleWiggle;
    const float size = p.size + wz * t.sizeWiggle;
    const float x = system.x + p.x, y = system.y + p.y;
    const float xscale = size * t.xScale, yscale = size * t.yScale;
    // A sprite that no longer exists falls through to the shape.
    if (CSprite* sprite = Sprite_Exists(t.sprite) ? Sprite_Get(t.sprite) : nullptr) {
        const int32_t frames = sprite->frameCount;
        if (frames <= 0) return;
        int32_t frame = p.frameOffset;
        // Spreads the frames over the lifetime: age 10 of life 40 with 8 frames adds 2. The
        // product is taken in 64 bits so that it cannot overflow.
        if (t.animate && t.stretch && p.life >= 1) frame += int32_t(int64_t(p.age) * frames / p.life);
        else if (t.animate && !t.stretch) frame += p.age;
        sprite->Draw(float(frame), x, y, xscale, yscale, angle, p.colour, p.alpha);
        return;
    }
    // The shape is used as a lookup index below, so values outside the enum draw nothing.
    if (t.shape < 0 || t.shape >= PT_SHAPE_COUNT) return;
    if (TexturePageEntry* entry = Particle_ShapeEntry(t.shape)) {
        // Takes radians, while the sprite and the quad take degrees.
        TexturePageEntry_DrawExt(entry, 32, 32, x, y, xscale, yscale, angle * kPi / 180.0f, p.colour, p.alpha);
    } else if (GPUTexture* texture = Particle_ShapeTexture(t.shape)) {
        DrawShapeQuad(texture, x, y, xscale, yscale, angle, p.colour, p.alpha);
    }
}

bool DrawnAutomatically(const std::unique_ptr<ParticleSystem>& s) { return s && s->automaticDraw; }
}  // namespace

void ParticleSystem_Draw(int32_t index)
{
    const ParticleSystem* system = ParticleSystem_Get(index);
    if (!system) return;
    // Follows the mode last set, so it is changed only between differing types. Normal blending is
    // assumed on entry, as nothing sets it before the first particle.
    bool additive = false;
    const int32_t n = system->particleCount;
    for (int32_t k = 0; k < n; ++k) {
        const Particle& p = *system->particles[size_t(system->oldToNew ? k : n - 1 - k)];
        const ParticleType* t = ParticleType_Get(p.type);
        // A particle that cannot be drawn is passed over; the rest still are.
        if (!t || p.life < 1) continue;
        if (bool(t->additive) != additive) {
            additive = t->additive;
            GPUState_SetBlendMode(additive ? 1 : 0);
        }
        DrawParticle(*system, p, *t);
    }
    // Later drawing gets normal blending even if the last particle was additive.
    GPUState_SetBlendMode(0);
}

void ParticleSystem_DrawElement(int32_t index)
{
    const ParticleSystem* system = ParticleSystem_Get(index);
    if (system && system->automaticDraw) ParticleSystem_Draw(index);
}

float ParticleSystem_MaxDepth()
{
    float best = kNoDepth;
    for (const auto& s : ParticleSystem_Table())
        if (DrawnAutomatically(s) && s->depth > best) best = s->depth;
    return best;
}

float ParticleSystem_DepthBelow(float depth)
{
    float best = kNoDepth;
    // Strictly below, so repeated calls move down: with depths 10, 5, 5 and -3, asking below 10
    // gives 5, below 5 gives -3, and below -3 gives -1e9.
    for (const auto& s : ParticleSystem_Table())
        if (DrawnAutomatically(s) && s->depth < depth && s->depth > best) best = s->depth;
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    auto& table = ParticleSystem_Table();
    // Systems at the same depth are drawn in handle order, lowest first.
    for (size_t k = 0; k < table.size(); ++k)
        if (DrawnAutomatically(table[k]) && std::fabs(table[k]->depth - depth) < 0.01f)
            ParticleSystem_Draw(int32_t(k));
}
