// The two emitter objects: block_clear_particle_obj emits in the controller's foreground system,
// background_particle_obj in its background one. Each owns one emitter, which only the bursts
// move and fire, and keeps the colours of the types it owns in step with the palette through
// UpdateColor, which the palette code calls.
#include "game/scripts/board/particles.h"

using ksl::Value;

namespace {
constexpr int kTypeColour = 2;

Value PaletteColour() { return Value(game::Controller(v::color))[kTypeColour]; }

void Create(ksl::Frame& c, const ksl::Var& system, ScriptRoutine updateColor)
{
    c.self()[v::sys] = game::Controller(system);
    c.self()[v::part_color] = PaletteColour();
    c.self()[v::part_emit] = ksl::part_emitter_create(c, c.self()[v::sys]);
    c.self()[v::UpdateColor] = c.method(updateColor, c.self().get());
    ksl::call(c, c.self()[v::UpdateColor]);
}

// An emitter the engine already dropped (with its system) is left alone.
void Destroy(ksl::Frame& c)
{
    const Value system = c.self()[v::sys], emitter = c.self()[v::part_emit];
    if (ksl::part_emitter_exists(c, system, emitter)) ksl::part_emitter_destroy(c, system, emitter);
}
}  // namespace

KSL_BOUND_FUNCTION(block_clear_particle_obj, UpdateColor, "ksl_Script_anon_block_clear_particle_obj_UpdateColor")
{
    c.self()[v::part_color] = PaletteColour();
    ksl::part_type_colour1(c, c.global()[v::block_clear_part1], c.self()[v::part_color]);
    return {};
}

KSL_BOUND_FUNCTION(background_particle_obj, UpdateColor, "ksl_Script_anon_background_particle_obj_UpdateColor")
{
    c.self()[v::part_color] = PaletteColour();
    const Value colour = c.self()[v::part_color];
    for (const ksl::Var* type : {&v::background_part2, &v::background_part3, &v::background_part4, &v::background_part5})
        ksl::part_type_colour1(c, c.global()[*type], colour);
    return {};
}

KSL_OBJECT_EVENT(block_clear_particle_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(block_clear_particle_obj, Create, 0)
{
    Create(c, v::foreground_partsys, ksl_Script_anon_block_clear_particle_obj_UpdateColor);
}

KSL_OBJECT_EVENT(block_clear_particle_obj, Destroy, 0) { Destroy(c); }

KSL_OBJECT_EVENT(background_particle_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(background_particle_obj, Create, 0)
{
    Create(c, v::background_partsys, ksl_Script_anon_background_particle_obj_UpdateColor);
}

KSL_OBJECT_EVENT(background_particle_obj, Destroy, 0) { Destroy(c); }
