// What changes how a laid-out text shows without touching its model: a fixed reveal position,
// the element's animation clock speed and the MSDF shadow, border and feather. The per-effect
// animation setters are gone; their names stop a caller with the global that replaced them.
#include "game/scripts/text/elements/element.h"
#include "game/scripts/text/elements/element_settings.h"

using ksl::Value;

// (position, or undefined for none): the window array is changed in place, only on a change.
KSL_METHOD(__lettering_class_element, reveal)
{
    const ksl::ObjectRef self = c.self();
    const Value position = c.arg(0);
    if (lettering::Differs(position, self[v::__tw_reveal])) {
        self[v::__tw_reveal] = position;
        const Value window = self[v::__tw_reveal_window_array];
        ksl::array_set(c, window, 0, position);
    }
    return Value(self);
}

KSL_METHOD(__lettering_class_element, get_reveal) { return c.self()[v::__tw_reveal]; }

KSL_METHOD(__lettering_class_element, animation_speed)
{
    c.self()[v::__animation_speed] = c.arg(0);
    return c.self();
}

KSL_METHOD(__lettering_class_element, get_animation_speed) { return c.self()[v::__animation_speed]; }

// (colour, alpha, x offset, y offset, softness = 0.1).
KSL_METHOD(__lettering_class_element, msdf_shadow)
{
    const ksl::ObjectRef self = c.self();
    const Value softness = c.arg(4).isUndefined() ? Value(0.1) : c.arg(4);
    self[v::__msdf_shadow_colour] = c.arg(0);
    self[v::__msdf_shadow_alpha] = c.arg(1);
    self[v::__msdf_shadow_xoffset] = c.arg(2);
    self[v::__msdf_shadow_yoffset] = c.arg(3);
    self[v::__msdf_shadow_softness] = ksl::clamp(c, softness, 0, 1);
    return Value(self);
}

KSL_METHOD(__lettering_class_element, msdf_border)
{
    const ksl::ObjectRef self = c.self();
    self[v::__msdf_border_colour] = c.arg(0);
    self[v::__msdf_border_thickness] = c.arg(1);
    return Value(self);
}

KSL_METHOD(__lettering_class_element, msdf_feather)
{
    c.self()[v::__msdf_feather_thickness] = c.arg(0);
    return c.self();
}

KSL_METHOD(__lettering_class_element, animation_tick_speed)
{
    __lettering_error(c, ".animation_tick_speed() has been replaced by .animation_speed()");
    return {};
}

KSL_METHOD(__lettering_class_element, animation_sync)
{
    __lettering_error(c, ".animation_sync() has been removed\nPlease get in touch if this feature is essential for your project");
    return {};
}

#define LETTERING_ELEMENT_RETIRED_EFFECT(effect)                                                       \
    KSL_METHOD(__lettering_class_element, animation_##effect)                                          \
    {                                                                                                  \
        __lettering_error(c, ".animation_" #effect "() has been replaced by lettering_anim_" #effect "()"); \
        return {};                                                                                     \
    }

LETTERING_ELEMENT_RETIRED_EFFECT(wave)
LETTERING_ELEMENT_RETIRED_EFFECT(shake)
LETTERING_ELEMENT_RETIRED_EFFECT(rainbow)
LETTERING_ELEMENT_RETIRED_EFFECT(wobble)
LETTERING_ELEMENT_RETIRED_EFFECT(pulse)
LETTERING_ELEMENT_RETIRED_EFFECT(wheel)
LETTERING_ELEMENT_RETIRED_EFFECT(cycle)
LETTERING_ELEMENT_RETIRED_EFFECT(jitter)
LETTERING_ELEMENT_RETIRED_EFFECT(blink)
