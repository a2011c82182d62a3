// The parameters of the text shaders' nine animations: one array of 21 slots sent whole to both
// shader families, three blink timings, and per family the flags that say when the array must
// be sent again. The setters only store values and raise flags; a call that changes nothing
// raises none, so setting the same values every frame causes no upload.
#include "game/scripts/text/system/animation.h"

#include <initializer_list>
#include <iterator>
#include <utility>

#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__lettering_anim_blink_on_duration)
KSL_VAR(__lettering_anim_blink_off_duration)
KSL_VAR(__lettering_anim_blink_time_offset)
KSL_VAR(lettering_anim_wave)
KSL_VAR(lettering_anim_shake)
KSL_VAR(lettering_anim_rainbow)
KSL_VAR(lettering_anim_wobble)
KSL_VAR(lettering_anim_pulse)
KSL_VAR(lettering_anim_wheel)
KSL_VAR(lettering_anim_cycle)
KSL_VAR(lettering_anim_jitter)
KSL_VAR(lettering_anim_blink)
KSL_VAR(lettering_anim_reset)

namespace {

// Slot 20 has no setter.
constexpr double kDefaults[] = {4,   50,  0.2, 2, 0.4, 0.5, 0.01, 40,  0.15, 0.4, 0.1,
                                1,   0.5, 0.2, 0.5, 180, 255, 0.7, 1.2, 0.4, 0.25};
constexpr double kBlinkOn = 50, kBlinkOff = 50, kBlinkOffset = 0;

struct Family {
    const ksl::Var& desync;
    const ksl::Var& desyncToDefault;
    const ksl::Var& isDefault;
};
const Family kStandard{v::__lettering_anim_shader_desync, v::__lettering_anim_shader_desync_to_default,
                       v::__lettering_anim_shader_default};
const Family kMsdf{v::__lettering_anim_shader_msdf_desync, v::__lettering_anim_shader_msdf_desync_to_default,
                   v::__lettering_anim_shader_msdf_default};

const Family& FamilyOf(lettering::ShaderFamily family)
{
    return family == lettering::ShaderFamily::Standard ? kStandard : kMsdf;
}

// Both families are to be sent values other than the defaults.
void ChangedValues(ksl::Frame& c)
{
    for (const Family* family : {&kStandard, &kMsdf}) {
        c.global()[family->desync] = true;
        c.global()[family->desyncToDefault] = false;
    }
}

// The call's arguments into consecutive slots from first, unless each already equals its slot.
void SetSlots(ksl::Frame& c, int first, int count)
{
    Value slots = c.global()[v::__lettering_anim_properties];
    bool same = true;
    for (int i = 0; i < count && same; ++i) same = c.arg(i) == Value(slots[first + i]);
    if (same) return;
    for (int i = 0; i < count; ++i) slots[first + i] = c.arg(i);
    c.global()[v::__lettering_anim_properties] = slots;
    ChangedValues(c);
}

}  // namespace

#define LETTERING_ANIM_SETTER(name, first, count) \
    KSL_SCRIPT(name)                              \
    {                                             \
        SetSlots(c, first, count);                \
        return {};                                \
    }
LETTERING_ANIM_SETTER(lettering_anim_wave, 0, 3)
LETTERING_ANIM_SETTER(lettering_anim_shake, 3, 2)
LETTERING_ANIM_SETTER(lettering_anim_rainbow, 5, 2)
LETTERING_ANIM_SETTER(lettering_anim_wobble, 7, 2)
LETTERING_ANIM_SETTER(lettering_anim_pulse, 9, 2)
LETTERING_ANIM_SETTER(lettering_anim_wheel, 11, 3)
LETTERING_ANIM_SETTER(lettering_anim_cycle, 14, 3)
LETTERING_ANIM_SETTER(lettering_anim_jitter, 17, 3)
#undef LETTERING_ANIM_SETTER

// The timings are not sent with the array, but a change still counts as one.
KSL_SCRIPT(lettering_anim_blink)
{
    const ksl::Var* timings[] = {&v::__lettering_anim_blink_on_duration, &v::__lettering_anim_blink_off_duration,
                                 &v::__lettering_anim_blink_time_offset};
    bool same = true;
    for (int i = 0; i < 3 && same; ++i) same = c.arg(i) == Value(c.global()[*timings[i]]);
    if (same) return {};
    for (int i = 0; i < 3; ++i) c.global()[*timings[i]] = c.arg(i);
    ChangedValues(c);
    return {};
}

// Nothing is rewritten while both families last received the defaults; a family that did keeps
// its flags.
KSL_SCRIPT(lettering_anim_reset)
{
    if (!(bool(Value(c.global()[kStandard.isDefault])) && bool(Value(c.global()[kMsdf.isDefault])))) {
        Value slots = c.global()[v::__lettering_anim_properties];
        for (int i = 0; i < int(std::size(kDefaults)); ++i) slots[i] = kDefaults[i];
        c.global()[v::__lettering_anim_properties] = slots;
        c.global()[v::__lettering_anim_blink_on_duration] = kBlinkOn;
        c.global()[v::__lettering_anim_blink_off_duration] = kBlinkOff;
        c.global()[v::__lettering_anim_blink_time_offset] = kBlinkOffset;
    }
    for (const Family* family : {&kStandard, &kMsdf})
        if (!bool(Value(c.global()[family->isDefault]))) {
            c.global()[family->desync] = true;
            c.global()[family->desyncToDefault] = true;
        }
    return {};
}

namespace lettering {

bool SynchroniseAnimation(ksl::Frame& c, ShaderFamily which)
{
    const Family& family = FamilyOf(which);
    if (!bool(Value(c.global()[family.desync]))) return false;
    c.global()[family.desync] = false;
    c.global()[family.isDefault] = Value(c.global()[family.desyncToDefault]);
    return true;
}

int BlinkState(ksl::Frame& c, const Value& animationTime)
{
    const Value on = c.global()[v::__lettering_anim_blink_on_duration];
    const Value period = on + Value(c.global()[v::__lettering_anim_blink_off_duration]);
    if (!(period > 0)) return 1;
    return (animationTime + Value(c.global()[v::__lettering_anim_blink_time_offset])) % period < on ? 1 : 0;
}

}  // namespace lettering

KSL_GLOBAL_SCRIPT(lettering_animation)
{
    const std::pair<const ksl::Var*, ScriptRoutine> functions[] = {
        {&v::lettering_anim_wave, ksl_Script_lettering_anim_wave},
        {&v::lettering_anim_shake, ksl_Script_lettering_anim_shake},
        {&v::lettering_anim_rainbow, ksl_Script_lettering_anim_rainbow},
        {&v::lettering_anim_wobble, ksl_Script_lettering_anim_wobble},
        {&v::lettering_anim_pulse, ksl_Script_lettering_anim_pulse},
        {&v::lettering_anim_wheel, ksl_Script_lettering_anim_wheel},
        {&v::lettering_anim_cycle, ksl_Script_lettering_anim_cycle},
        {&v::lettering_anim_jitter, ksl_Script_lettering_anim_jitter},
        {&v::lettering_anim_blink, ksl_Script_lettering_anim_blink},
        {&v::lettering_anim_reset, ksl_Script_lettering_anim_reset},
    };
    for (const auto& [global, routine] : functions) c.global()[*global] = c.method(routine, c.self().get());
    return {};
}
