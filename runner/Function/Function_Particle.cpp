/*
 * Gives scripts their particle types, systems, emitters and effects. Nearly every handler is a
 * thin forward: it converts the script values with I, F and B, then calls the particle module with
 * plain ids and numbers. No particle state is held here and no id is checked, so how a bad id is
 * treated is decided in the functions called. The layer handlers do more, because they first have
 * to find a layer in the room that the layer built-ins address. The table at the end binds script
 * names and argument counts to the handlers.
 */
#include "runner/Function/Function_Particle.h"

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Layer.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Particle/Particle.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Run/Run_Events.h"

namespace {
// The index k counts from 0 and is not compared with argc. A handler that reads a higher index
// than before needs a larger count in its table row.
int32_t I(RValue* args, int k) { return Arg_GetInt32(args, k); }
// Narrowed to float, which holds about seven significant digits.
float F(RValue* args, int k) { return float(Arg_GetFloat(args, k)); }
bool B(RValue* args, int k) { return Arg_GetBool(args, k); }

// A layer name or id of the room the layer built-ins address.
CLayer* LayerArgument(RValue* args, int k) { return Layer_FindFromArg(Layer_GetTargetRoom(), args, k); }
}  // namespace

BUILTIN(F_PartTypeCreate) { RValue_SetReal(result, ParticleType_Create()); }
// Like the setters below, this leaves the result untouched; only handlers that call RValue_SetReal
// give the script an answer.
BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(I(args, 0)); }
BUILTIN(F_PartTypeExists) { RValue_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0); }
BUILTIN(F_PartTypeClear) { ParticleType_Clear(I(args, 0)); }
BUILTIN(F_PartTypeShape) { ParticleType_SetShape(I(args, 0), I(args, 1)); }
// The three switches have the same type, so swapping two of them would still compile. Keep them in
// the script's order.
BUILTIN(F_PartTypeSprite) { ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }
// Four floats follow the id here, as they do for speed and direction; a mixed-up order would go
// unnoticed by the compiler.
BUILTIN(F_PartTypeSize) { ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_PartTypeScale) { ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2)); }
// Both limits travel as 32-bit integers, so a fraction such as the half in 2.5 cannot reach the
// particle type.
BUILTIN(F_PartTypeLife) { ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_PartTypeStep) { ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_PartTypeDeath) { ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_PartTypeSpeed) { ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_PartTypeDirection) { ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_PartTypeOrientation)
{
    // The four floats are laid out as for direction, with one switch added at index 5, which is
    // why this row counts six arguments.
    ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
BUILTIN(F_PartTypeGravity) { ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartTypeColourMix) { ParticleType_SetColourMix(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_PartTypeColourRGB)
{
    // Six integers follow the id. The HSV form has the same layout and differs only in the
    // function it calls, so a change to one probably concerns the other.
    ParticleType_SetColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
BUILTIN(F_PartTypeColourHSV)
{
    ParticleType_SetColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
// The digit in the name is the number of colours passed, and the id adds one more argument: the
// three-colour form reads indexes 0 to 3 and has a count of 4.
BUILTIN(F_PartTypeColour1) { ParticleType_SetColour1(I(args, 0), I(args, 1)); }
BUILTIN(F_PartTypeColour2) { ParticleType_SetColour2(I(args, 0), I(args, 1), I(args, 2)); }
BUILTIN(F_PartTypeColour3) { ParticleType_SetColour3(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
// Alpha goes through F, unlike the colours, because a value such as 0.5 would not survive as an
// integer.
BUILTIN(F_PartTypeAlpha1) { ParticleType_SetAlpha1(I(args, 0), F(args, 1)); }
BUILTIN(F_PartTypeAlpha2) { ParticleType_SetAlpha2(I(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartTypeAlpha3) { ParticleType_SetAlpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_PartTypeBlend) { ParticleType_SetBlend(I(args, 0), B(args, 1)); }

// The two constants stand where F_PartSystemCreateLayer passes a layer id and the persistent
// switch: -1 for no layer, and true, so systems made this way are persistent.
BUILTIN(F_PartSystemCreate) { RValue_SetReal(result, ParticleSystem_Create(-1, true)); }
// Goes through the queueing call, so code here should not count on the system being gone as soon
// as this returns.
BUILTIN(F_PartSystemDestroy) { ParticleSystem_QueueDestroy(I(args, 0)); }
BUILTIN(F_PartSystemExists) { RValue_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }
// The second parameter is fixed to true; scripts have no argument that reaches it.
BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(I(args, 0), true); }
BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1)); }
// Depth stays a float, so systems can be given depths between two whole numbers.
BUILTIN(F_PartSystemDepth) { ParticleSystem_SetDepth(I(args, 0), F(args, 1)); }
BUILTIN(F_PartSystemPosition) { ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_PartSystemAutomaticUpdate) { ParticleSystem_SetAutomaticUpdate(I(args, 0), B(args, 1)); }
BUILTIN(F_PartSystemAutomaticDraw) { ParticleSystem_SetAutomaticDraw(I(args, 0), B(args, 1)); }
BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(I(args, 0)); }
BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(I(args, 0)); }
// Unlike part_system_create, this lets the script choose persistence. The layer may be given by
// name or id, and when none is found no system is created and the answer is -1.
BUILTIN(F_PartSystemCreateLayer)
{
    CLayer* layer = LayerArgument(args, 0);
    // argc has to be tested before argument 1 is read; with the layer alone, the system is not
    // persistent.
    const bool persistent = argc > 1 && B(args, 1);
    RValue_SetReal(result, layer ? ParticleSystem_Create(layer->id, persistent) : -1);
}
BUILTIN(F_PartSystemGetLayer) { RValue_SetReal(result, ParticleSystem_GetLayer(I(args, 0))); }
BUILTIN(F_PartSystemLayer)
{
    const int32_t system = I(args, 0);
    // An unknown layer leaves the system where it is, without an error.
    if (CLayer* layer = LayerArgument(args, 1)) ParticleSystem_SetLayer(system, layer->id);
    // The answer is -1 whether or not the layer was found, so it tells the script nothing about
    // success.
    RValue_SetReal(result, -1);
}

BUILTIN(F_PartParticlesCreate) { ParticleSystem_CreateParticles(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
BUILTIN(F_PartParticlesCreateColour)
{
    // The colour sits at index 4 and is passed as unsigned bits. It pushes the last argument of
    // the plain form from index 4 to 5, so the two calls cannot share an argument list.
    ParticleSystem_CreateParticlesColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), uint32_t(I(args, 4)),
                                         I(args, 5));
}
BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(I(args, 0)); }
BUILTIN(F_PartParticlesCount) { RValue_SetReal(result, ParticleSystem_CountParticles(I(args, 0))); }

// Takes the system alone. Calls on a single emitter take two ids, the system first and the emitter
// second, and both being integers, a swap would compile.
BUILTIN(F_PartEmitterCreate) { RValue_SetReal(result, ParticleEmitter_Create(I(args, 0))); }
BUILTIN(F_PartEmitterDestroy) { ParticleEmitter_Destroy(I(args, 0), I(args, 1)); }
BUILTIN(F_PartEmitterDestroyAll) { ParticleEmitter_DestroyAll(I(args, 0)); }
BUILTIN(F_PartEmitterExists) { RValue_SetReal(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0); }
BUILTIN(F_PartEmitterClear) { ParticleEmitter_Clear(I(args, 0), I(args, 1)); }
BUILTIN(F_PartEmitterRegion)
{
    // Indexes 2 to 5 are the region's floats, passed on in the script's order without sorting; 6
    // and 7 are integers.
    ParticleEmitter_SetRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                              I(args, 7));
}
// Burst and stream read the same four integers and differ only in the function called.
BUILTIN(F_PartEmitterBurst) { ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
BUILTIN(F_PartEmitterStream) { ParticleEmitter_SetStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }

// The leading true selects the variant below and false the one above; the rest is identical. No
// system id is taken, and the result is not written, so the script gets no handle to the effect.
BUILTIN(F_EffectCreateBelow) { Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
BUILTIN(F_EffectCreateAbove) { Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4)); }
BUILTIN(F_EffectClear) { Effect_ClearAll(); }

// Each count is one more than the highest index its handler reads: part_emitter_region reads up to
// 7 and has 8. The color and colour spellings point to the same handlers, so a changed count must
// be entered in both rows. The three rows that deal with layers are limited to NewFormat.
static const BuiltinFunctionRow kParticleRows[] = {
    {"part_type_create", 0, F_PartTypeCreate},
    {"part_type_destroy", 1, F_PartTypeDestroy},
    {"part_type_exists", 1, F_PartTypeExists},
    {"part_type_clear", 1, F_PartTypeClear},
    {"part_type_shape", 2, F_PartTypeShape},
    {"part_type_sprite", 5, F_PartTypeSprite},
    {"part_type_size", 5, F_PartTypeSize},
    {"part_type_scale", 3, F_PartTypeScale},
    {"part_type_life", 3, F_PartTypeLife},
    {"part_type_step", 3, F_PartTypeStep},
    {"part_type_death", 3, F_PartTypeDeath},
    {"part_type_speed", 5, F_PartTypeSpeed},
    {"part_type_direction", 5, F_PartTypeDirection},
    {"part_type_orientation", 6, F_PartTypeOrientation},
    {"part_type_gravity", 3, F_PartTypeGravity},
    {"part_type_color_mix", 3, F_PartTypeColourMix},
    {"part_type_color_rgb", 7, F_PartTypeColourRGB},
    {"part_type_color_hsv", 7, F_PartTypeColourHSV},
    {"part_type_color1", 2, F_PartTypeColour1},
    {"part_type_color2", 3, F_PartTypeColour2},
    {"part_type_color3", 4, F_PartTypeColour3},
    {"part_type_colour_mix", 3, F_PartTypeColourMix},
    {"part_type_colour_rgb", 7, F_PartTypeColourRGB},
    {"part_type_colour_hsv", 7, F_PartTypeColourHSV},
    {"part_type_colour1", 2, F_PartTypeColour1},
    {"part_type_colour2", 3, F_PartTypeColour2},
    {"part_type_colour3", 4, F_PartTypeColour3},
    {"part_type_alpha1", 2, F_PartTypeAlpha1},
    {"part_type_alpha2", 3, F_PartTypeAlpha2},
    {"part_type_alpha3", 4, F_PartTypeAlpha3},
    {"part_type_blend", 2, F_PartTypeBlend},
    {"part_system_create", 0, F_PartSystemCreate},
    {"part_system_destroy", 1, F_PartSystemDestroy},
    {"part_system_exists", 1, F_PartSystemExists},
    {"part_system_clear", 1, F_PartSystemClear},
    {"part_system_draw_order", 2, F_PartSystemDrawOrder},
    {"part_system_depth", 2, F_PartSystemDepth},
    {"part_system_position", 3, F_PartSystemPosition},
    {"part_system_automatic_update", 2, F_PartSystemAutomaticUpdate},
    {"part_system_automatic_draw", 2, F_PartSystemAutomaticDraw},
    {"part_system_update", 1, F_PartSystemUpdate},
    {"part_system_drawit", 1, F_PartSystemDrawit},
    {"part_system_create_layer", 2, F_PartSystemCreateLayer, BuiltinWhen::NewFormat},
    {"part_system_get_layer", 1, F_PartSystemGetLayer, BuiltinWhen::NewFormat},
    {"part_system_layer", 2, F_PartSystemLayer, BuiltinWhen::NewFormat},
    {"part_particles_create", 5, F_PartParticlesCreate},
    {"part_particles_create_color", 6, F_PartParticlesCreateColour},
    {"part_particles_create_colour", 6, F_PartParticlesCreateColour},
    {"part_particles_clear", 1, F_PartParticlesClear},
    {"part_particles_count", 1, F_PartParticlesCount},
    {"part_emitter_create", 1, F_PartEmitterCreate},
    {"part_emitter_destroy", 2, F_PartEmitterDestroy},
    {"part_emitter_destroy_all", 1, F_PartEmitterDestroyAll},
    {"part_emitter_exists", 2, F_PartEmitterExists},
    {"part_emitter_clear", 2, F_PartEmitterClear},
    {"part_emitter_region", 8, F_PartEmitterRegion},
    {"part_emitter_burst", 4, F_PartEmitterBurst},
    {"part_emitter_stream", 4, F_PartEmitterStream},
    {"effect_create_below", 5, F_EffectCreateBelow},
    {"effect_create_above", 5, F_EffectCreateAbove},
    {"effect_clear", 0, F_EffectClear},
};

// Hands over the whole table in one call; a handler without a row there stays unknown to scripts.
void InitParticleFunctions() { Function_AddTable(kParticleRows); }
