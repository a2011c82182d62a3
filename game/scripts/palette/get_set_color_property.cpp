// One component of one colour under edit, read or written by its property number: 0 hue,
// 1 saturation, 2 value, 3 red, 4 green, 5 blue. Answers 0 while no editor is open.
#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(get_set_color_property)
KSL_VAR(GetHue)
KSL_VAR(SetHue)
KSL_VAR(GetSaturation)
KSL_VAR(SetSaturation)
KSL_VAR(GetValue)
KSL_VAR(SetValue)
KSL_VAR(GetRed)
KSL_VAR(SetRed)
KSL_VAR(GetGreen)
KSL_VAR(SetGreen)
KSL_VAR(GetBlue)
KSL_VAR(SetBlue)

namespace {

struct Property {
    const ksl::Var* get;
    const ksl::Var* set;
};
const Property kProperties[] = {{&v::GetHue, &v::SetHue},       {&v::GetSaturation, &v::SetSaturation},
                                {&v::GetValue, &v::SetValue},   {&v::GetRed, &v::SetRed},
                                {&v::GetGreen, &v::SetGreen},   {&v::GetBlue, &v::SetBlue}};

}  // namespace

// (colour index, property, value to write or undefined to read): the property's value.
KSL_SCRIPT(get_set_color_property)
{
    if (!ksl::instance_exists(c, obj::color_editor_obj)) return 0;
    const Value colours = ksl::at(Value(obj::color_editor_obj), v::palette_colors);
    const Value colour = colours[c.arg(0).i32()];
    const Value property = c.arg(1), value = c.arg(2);
    for (int k = 0; k < int(std::size(kProperties)); ++k) {
        if (!(property == Value(k))) continue;
        if (!value.isUndefined()) ksl::callMember(c, colour, *kProperties[k].set, value);
        return ksl::callMember(c, colour, *kProperties[k].get);
    }
    ksl::show_error(c, value.isUndefined() ? "Tried to get unknown color property" : "Tried to set unknown color property",
                    true);
    return 0;
}

KSL_GLOBAL_SCRIPT(get_set_color_property)
{
    c.global()[v::get_set_color_property] = c.method(ksl_Script_get_set_color_property, c.self().get());
    return {};
}
