// One colour under edit: the colour number with its hue, saturation and value and its red,
// green and blue at once. The side set last rules: an HSV setter rebuilds the colour and
// re-derives red, green and blue, an RGB setter the other way round; the setters' values are
// kept as given, so a hue survives a pass through grey.
#include <cmath>

#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(__color)
KSL_VAR(__h)
KSL_VAR(__s)
KSL_VAR(__v)
KSL_VAR(__r)
KSL_VAR(__g)
KSL_VAR(__b)
KSL_VAR(Init)
KSL_VAR(SetColor)
KSL_VAR(UpdateHSV)
KSL_VAR(UpdateRGB)
KSL_VAR(UpdateHSVRGB)
KSL_VAR(UpdateColorFromHSV)
KSL_VAR(UpdateColorFromRGB)
KSL_DECLARE_SCRIPT(rgb_to_bgr)
KSL_DECLARE_SCRIPT(dec_to_hex)

namespace {

Value Whole(const Value& component) { return std::trunc(component.real()); }

// A component stored as given, then the colour rebuilt from its side.
Value Store(ksl::Frame& c, const ksl::Var& component, const ksl::Var& rebuild)
{
    c.self()[component] = c.arg(0);
    ksl::callMember(c, c.self(), rebuild);
    return {};
}

}  // namespace

// (colour, default black)
KSL_CONSTRUCTOR(ColorEditorColor)
{
    const Value colour = c.arg(0);
    c.self()[v::__color] = colour.isUndefined() ? Value(0) : colour;
    for (const ksl::Var* component : {&v::__h, &v::__s, &v::__v, &v::__r, &v::__g, &v::__b}) c.self()[*component] = 0;
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

KSL_METHOD(ColorEditorColor, Init)
{
    ksl::callMember(c, c.self(), v::UpdateHSVRGB);
    return {};
}

KSL_METHOD(ColorEditorColor, GetColor) { return c.self()[v::__color]; }

KSL_METHOD(ColorEditorColor, SetColor)
{
    c.self()[v::__color] = c.arg(0);
    return {};
}

KSL_METHOD(ColorEditorColor, UpdateHSV)
{
    const Value colour = c.self()[v::__color];
    c.self()[v::__h] = ksl::color_get_hue(c, colour);
    c.self()[v::__s] = ksl::color_get_saturation(c, colour);
    c.self()[v::__v] = ksl::color_get_value(c, colour);
    return {};
}

KSL_METHOD(ColorEditorColor, UpdateRGB)
{
    const Value colour = c.self()[v::__color];
    c.self()[v::__r] = ksl::color_get_red(c, colour);
    c.self()[v::__g] = ksl::color_get_green(c, colour);
    c.self()[v::__b] = ksl::color_get_blue(c, colour);
    return {};
}

KSL_METHOD(ColorEditorColor, UpdateHSVRGB)
{
    ksl::callMember(c, c.self(), v::UpdateHSV);
    ksl::callMember(c, c.self(), v::UpdateRGB);
    return {};
}

KSL_METHOD(ColorEditorColor, UpdateColorFromHSV)
{
    ksl::callMember(c, c.self(), v::SetColor,
                    ksl::make_color_hsv(c, Value(c.self()[v::__h]), Value(c.self()[v::__s]), Value(c.self()[v::__v])));
    ksl::callMember(c, c.self(), v::UpdateRGB);
    return {};
}

KSL_METHOD(ColorEditorColor, UpdateColorFromRGB)
{
    ksl::callMember(c, c.self(), v::SetColor,
                    ksl::make_color_rgb(c, Whole(c.self()[v::__r]), Whole(c.self()[v::__g]), Whole(c.self()[v::__b])));
    ksl::callMember(c, c.self(), v::UpdateHSV);
    return {};
}

KSL_METHOD(ColorEditorColor, SetHue) { return Store(c, v::__h, v::UpdateColorFromHSV); }
KSL_METHOD(ColorEditorColor, GetHue) { return c.self()[v::__h]; }
KSL_METHOD(ColorEditorColor, SetSaturation) { return Store(c, v::__s, v::UpdateColorFromHSV); }
KSL_METHOD(ColorEditorColor, GetSaturation) { return c.self()[v::__s]; }
KSL_METHOD(ColorEditorColor, SetValue) { return Store(c, v::__v, v::UpdateColorFromHSV); }
KSL_METHOD(ColorEditorColor, GetValue) { return c.self()[v::__v]; }
KSL_METHOD(ColorEditorColor, SetRed) { return Store(c, v::__r, v::UpdateColorFromRGB); }
KSL_METHOD(ColorEditorColor, GetRed) { return c.self()[v::__r]; }
KSL_METHOD(ColorEditorColor, SetGreen) { return Store(c, v::__g, v::UpdateColorFromRGB); }
KSL_METHOD(ColorEditorColor, GetGreen) { return c.self()[v::__g]; }
KSL_METHOD(ColorEditorColor, SetBlue) { return Store(c, v::__b, v::UpdateColorFromRGB); }
KSL_METHOD(ColorEditorColor, GetBlue) { return c.self()[v::__b]; }

// Six lower-case hexadecimal digits, red first.
KSL_METHOD(ColorEditorColor, GetHexString)
{
    return ksl::string_lower(c, dec_to_hex(c, rgb_to_bgr(c, Value(c.self()[v::__color])), 6));
}
