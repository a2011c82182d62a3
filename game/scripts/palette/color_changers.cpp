// Colours derived from another by replacing one component: hue, saturation or value, or red,
// green or blue. A missing argument counts as 0; a red, green or blue beyond a byte carries
// into (or borrows from) the components above it.
#include "game/scripts/palette/palette.h"

using ksl::Value;

KSL_VAR(change_color_hue)
KSL_VAR(change_color_saturation)
KSL_VAR(change_color_value)
KSL_VAR(change_color_red)
KSL_VAR(change_color_green)
KSL_VAR(change_color_blue)

namespace {

Value Arg(ksl::Frame& c, int i) { return c.arg(i).isUndefined() ? Value(0) : c.arg(i); }

// Hue, saturation, value by index: the component given replaces that one, the others are read
// from the colour in index order.
Value ChangeHsv(ksl::Frame& c, int component)
{
    const Value colour = Arg(c, 0);
    Value hsv[3];
    for (int k = 0; k < 3; ++k) {
        if (k == component)
            hsv[k] = Arg(c, 1);
        else
            hsv[k] = k == 0 ? ksl::color_get_hue(c, colour) : k == 1 ? ksl::color_get_saturation(c, colour)
                                                                     : ksl::color_get_value(c, colour);
    }
    return ksl::make_color_hsv(c, hsv[0], hsv[1], hsv[2]);
}

// Red, green, blue by index, the same way, each as the low 32 bits of a 64-bit integer.
Value ChangeRgb(ksl::Frame& c, int component)
{
    const Value colour = Value::Int32(int32_t(ksl::int64(c, Arg(c, 0)).i64()));
    Value rgb[3];
    for (int k = 0; k < 3; ++k) {
        if (k == component)
            rgb[k] = Value::Int32(int32_t(ksl::int64(c, Value(Arg(c, 1).real())).i64()));
        else
            rgb[k] = Value::Int32((k == 0 ? ksl::colour_get_red(c, colour) : k == 1 ? ksl::colour_get_green(c, colour)
                                                                               : ksl::colour_get_blue(c, colour))
                                      .i32());
    }
    return ksl::make_colour_rgb(c, rgb[0], rgb[1], rgb[2]).real();
}

}  // namespace

KSL_SCRIPT(change_color_hue) { return ChangeHsv(c, 0); }
KSL_SCRIPT(change_color_saturation) { return ChangeHsv(c, 1); }
KSL_SCRIPT(change_color_value) { return ChangeHsv(c, 2); }
KSL_SCRIPT(change_color_red) { return ChangeRgb(c, 0); }
KSL_SCRIPT(change_color_green) { return ChangeRgb(c, 1); }
KSL_SCRIPT(change_color_blue) { return ChangeRgb(c, 2); }

KSL_GLOBAL_SCRIPT(color_changers)
{
    c.global()[v::change_color_hue] = c.method(ksl_Script_change_color_hue, c.self().get());
    c.global()[v::change_color_saturation] = c.method(ksl_Script_change_color_saturation, c.self().get());
    c.global()[v::change_color_value] = c.method(ksl_Script_change_color_value, c.self().get());
    c.global()[v::change_color_red] = c.method(ksl_Script_change_color_red, c.self().get());
    c.global()[v::change_color_green] = c.method(ksl_Script_change_color_green, c.self().get());
    c.global()[v::change_color_blue] = c.method(ksl_Script_change_color_blue, c.self().get());
    return {};
}
