// A tutorial box's trigger acknowledged: a hundred particles thrown off the box's four edges, in
// the palette's colour 3, through the foreground particle object's emitter; nothing while the
// particle effects are off.
#include "game/data/SettingSlots.h"
#include "game/scripts/board/particles.h"

using ksl::Value;

KSL_VAR(tutorial_trigger_burst)

namespace {
// The particle effects setting.
// The emitting rectangle lies this far inside the box at the sides and at the top and bottom.
constexpr int kSideInset = 1, kEndInset = 9;
constexpr int kSpread = 90, kPerEdge = 25;
constexpr int kLineShape = 3, kEvenDistribution = 0;
constexpr double kWiggle = 0.1;
}  // namespace

// (x, y, width, height) of the box.
KSL_SCRIPT(tutorial_trigger_burst)
{
    const Value type = c.global()[v::tutorial_part];
    if (!bool(Value(Value(game::Controller(v::user_settings))[setting::particle_effect]))) return {};
    const Value x = c.arg(0) + kSideInset, y = c.arg(1) + kEndInset;
    const Value right = x + (c.arg(2) - 2 * kSideInset), bottom = y + (c.arg(3) - 2 * kEndInset);
    // Each edge's line and the direction pointing away from the box: top, right, bottom, left.
    const struct {
        const Value &x0, &x1, &y0, &y1;
        int away;
    } edges[] = {{x, right, y, y, 90}, {right, right, y, bottom, 0}, {x, right, bottom, bottom, 270}, {x, x, y, bottom, 180}};
    for (auto _ : ksl::With(c, obj::block_clear_particle_obj)) {
        ksl::part_type_colour1(c, type, Value(game::Controller(v::color))[3]);
        for (const auto& e : edges) {
            ksl::part_emitter_region(c, c.self()[v::sys], c.self()[v::part_emit], e.x0, e.x1, e.y0, e.y1, kLineShape,
                                     kEvenDistribution);
            ksl::part_type_direction(c, type, e.away - kSpread, e.away + kSpread, 0, kWiggle);
            ksl::part_emitter_burst(c, c.self()[v::sys], c.self()[v::part_emit], type, kPerEdge);
        }
    }
    return {};
}

KSL_GLOBAL_SCRIPT(tutorial_trigger_burst)
{
    c.global()[v::tutorial_trigger_burst] = c.method(ksl_Script_tutorial_trigger_burst, c.self().get());
    return {};
}
