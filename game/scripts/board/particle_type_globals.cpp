// The game's particle types, made once before the first room: all single pixels in one colour
// (black until a particle object's UpdateColor or a burst gives them theirs).
#include "game/scripts/board/particles.h"

using ksl::Value;

namespace {
constexpr int kPixelShape = 0;
constexpr int kDeathNumber = 2;

struct TypeRow {
    const ksl::Var* global;
    double speedMin, speedMax, speedChange;
    double directionMin, directionMax, directionChange, directionWiggle;
    double lifeMin, lifeMax;
    double alphaStart, alphaMiddle, alphaEnd;
    bool gravity;
    double gravityAmount, gravityDirection;
};

// Speeds in pixels, directions in degrees and lives in steps. The middle alpha 9 is meant: the
// particle stays opaque for most of its life.
const TypeRow kTypes[] = {
    {&v::block_clear_part1, 0, 0.5, -0.01, 0, 359, 0, 0, 10, 60, 2, 9, 0.1, true, 0.05, 270},
    {&v::block_clear_part2, 1, 3, -0.1, 0, 359, -0.5, 0, 40, 60, 2, 0.9, 0.1, true, 0.1, 270},
    {&v::tutorial_part, 0.5, 0.75, -0.01, 0, 0, 0, 0.1, 20, 70, 2, 0.9, 0.1, false, 0, 0},
    {&v::background_part2, 1, 2, 0, 0, 359, 1, 0, 60, 120, 1, 0.9, 0.1, false, 0, 0},
    {&v::background_part3, 1, 2, 0, 0, 359, 1.2, 0, 80, 240, 1, 0.9, 0.1, false, 0, 0},
    {&v::background_part4, 3, 5, -0.05, 0, 359, 0, 0, 30, 60, 1, 0.9, 0.8, false, 0, 0},
    {&v::background_part5, 0.1, 1, 0, 0, 359, -1, 3, 60, 240, 0.8, 0.5, 0.1, false, 0, 0},
};
}  // namespace

KSL_GLOBAL_SCRIPT(particle_type_globals)
{
    for (const TypeRow& t : kTypes) {
        const Value type = ksl::part_type_create(c);
        c.global()[*t.global] = type;
        ksl::part_type_shape(c, type, kPixelShape);
        ksl::part_type_speed(c, type, t.speedMin, t.speedMax, t.speedChange, 0);
        ksl::part_type_colour1(c, type, 0);
        ksl::part_type_alpha3(c, type, t.alphaStart, t.alphaMiddle, t.alphaEnd);
        ksl::part_type_direction(c, type, t.directionMin, t.directionMax, t.directionChange, t.directionWiggle);
        ksl::part_type_life(c, type, t.lifeMin, t.lifeMax);
        ksl::part_type_blend(c, type, false);
        if (t.gravity) ksl::part_type_gravity(c, type, t.gravityAmount, t.gravityDirection);
    }
    // A dying spark leaves two slow embers behind.
    ksl::part_type_death(c, c.global()[v::background_part4], kDeathNumber, c.global()[v::background_part5]);
    return {};
}
