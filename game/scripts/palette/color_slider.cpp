// The colour editor's control for one component of one colour: a bar filled to the component's
// share of 0-255 and a text of the component's name and rounded value. Selected, it moves the
// component with move_left and move_right, writing each change into the colour; deselected, it
// follows the colour, and is marked for drawing only when the component changed.
#include <cmath>

#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(property)
KSL_VAR(value)
KSL_VAR(__color_num)
KSL_VAR(__max_value)
KSL_VAR(__width)
KSL_VAR(__height)
KSL_VAR(__fill_width)
KSL_VAR(__bg_color)
KSL_VAR(__x)
KSL_VAR(__y)
KSL_VAR(__selected)
KSL_VAR(__color)
KSL_VAR(localized)
KSL_VAR(Init)
KSL_VAR(__UpdateFillWidth)
KSL_VAR(UpdateValue)
KSL_VAR(SetValue)
KSL_VAR(AddValue)
KSL_VAR(__UpdateText)
KSL_VAR(SetDirty)
KSL_VAR(SetText)
KSL_VAR(DrawSelectedIcon)
KSL_VAR(color_editor_hue)
KSL_VAR(color_editor_saturation)
KSL_VAR(color_editor_value)
KSL_VAR(color_editor_red)
KSL_VAR(color_editor_green)
KSL_VAR(color_editor_blue)
KSL_DECLARE_SCRIPT(get_set_color_property)
KSL_DECLARE_SCRIPT(get_slider_xaxis_with_acceleration)

namespace {

constexpr int kMaxValue = 255, kWidth = 64, kHeight = 4, kBackground = 2300699;

// The component names by property number.
const ksl::Var* const kNames[] = {&v::color_editor_hue, &v::color_editor_saturation, &v::color_editor_value,
                                  &v::color_editor_red,   &v::color_editor_green,      &v::color_editor_blue};

bool EditorOpen(ksl::Frame& c) { return bool(ksl::instance_exists(c, obj::color_editor_obj)); }

void Bar(ksl::Frame& c, const Value& length, const Value& colour)
{
    ksl::draw_sprite_ext(c, spr::white_pixel_spr, 0, Value(c.self()[v::__x]), Value(c.self()[v::__y]), length,
                         Value(c.self()[v::__height]), 0, std::trunc(colour.real()), 1);
}

}  // namespace

// (property number, colour position)
KSL_CONSTRUCTOR_EXTENDS(ColorSlider, ColorEditorGUIElement)
{
    c.self()[v::property] = c.arg(0);
    c.self()[v::value] = 0;
    c.self()[v::__color_num] = c.arg(1);
    c.self()[v::__max_value] = kMaxValue;
    c.self()[v::__width] = kWidth;
    c.self()[v::__height] = kHeight;
    c.self()[v::__fill_width] = 0;
    c.self()[v::__bg_color] = kBackground;
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

KSL_METHOD(ColorSlider, Init)
{
    ksl::callMember(c, c.self(), v::UpdateValue);
    ksl::callMember(c, c.self(), v::SetDirty, true);
    return {};
}

// The filled length: the value's share of the bar, limited to it, up to a whole pixel.
KSL_METHOD(ColorSlider, __UpdateFillWidth)
{
    const Value width = c.self()[v::__width];
    const Value share = width * (Value(c.self()[v::value]) / Value(c.self()[v::__max_value]));
    c.self()[v::__fill_width] = ksl::ceil(c, ksl::median(c, 0, width, share));
    return {};
}

// The component adopted unchanged; dirty only when it changed.
KSL_METHOD(ColorSlider, UpdateValue)
{
    if (!EditorOpen(c)) return {};
    const Value component = get_set_color_property(c, Value(c.self()[v::__color_num]), Value(c.self()[v::property]), Value());
    if (!(component == Value(c.self()[v::value]))) {
        c.self()[v::value] = component;
        ksl::callMember(c, c.self(), v::__UpdateFillWidth);
        ksl::callMember(c, c.self(), v::SetDirty, true);
    }
    ksl::callMember(c, c.self(), v::__UpdateText);
    return {};
}

// (value): clamped to the range, no wrap-around, and written into the colour.
KSL_METHOD(ColorSlider, SetValue)
{
    if (!EditorOpen(c)) return {};
    const Value value = ksl::median(c, 0, Value(c.self()[v::__max_value]), c.arg(0));
    c.self()[v::value] = value;
    get_set_color_property(c, Value(c.self()[v::__color_num]), Value(c.self()[v::property]), value);
    ksl::callMember(c, c.self(), v::__UpdateText);
    ksl::callMember(c, c.self(), v::__UpdateFillWidth);
    return {};
}

KSL_METHOD(ColorSlider, AddValue)
{
    ksl::callMember(c, c.self(), v::SetValue, Value(c.self()[v::value]) + c.arg(0));
    return {};
}

KSL_METHOD(ColorSlider, SetDimensions)
{
    c.self()[v::__width] = c.arg(0);
    c.self()[v::__height] = c.arg(1);
    ksl::callMember(c, c.self(), v::__UpdateFillWidth);
    return {};
}

// (selected colour, deselected colour, bar background colour)
KSL_METHOD(ColorSlider, SetColors)
{
    c.self()[v::__bg_color] = c.arg(2);
    palette::TakeColors(c, c.arg(0), c.arg(1));
    return {};
}

KSL_METHOD(ColorSlider, GetColorNum) { return c.self()[v::__color_num]; }

// (colour position, default 0)
KSL_METHOD(ColorSlider, SetColorNum)
{
    c.self()[v::__color_num] = c.arg(0).isUndefined() ? Value(0) : c.arg(0);
    ksl::callMember(c, c.self(), v::UpdateValue);
    ksl::callMember(c, c.self(), v::SetDirty, true);
    return {};
}

// The component's name and ": " and the rounded value; the dirty flag stays.
KSL_METHOD(ColorSlider, __UpdateText)
{
    Value text = "";
    const Value property = c.self()[v::property];
    for (int k = 0; k < int(std::size(kNames)); ++k) {
        if (!(property == Value(k))) continue;
        text = ksl::at(Value(game::Controller(v::localized)), *kNames[k]);
        break;
    }
    text = text + ": " + ksl::string(c, ksl::round(c, Value(c.self()[v::value])));
    ksl::callMember(c, c.self(), v::SetText, text);
    return {};
}

// One step: selected, the verbs move the value; deselected, the colour is followed.
KSL_METHOD(ColorSlider, Update)
{
    if (bool(c.self()[v::__selected])) {
        const Value x = get_slider_xaxis_with_acceleration(c);
        if (!(x == Value(0))) {
            ksl::callMember(c, c.self(), v::AddValue, x);
            ksl::callMember(c, c.self(), v::SetDirty, true);
        }
    } else {
        ksl::callMember(c, c.self(), v::UpdateValue);
    }
    return {};
}

// The bar, then its filled part in the control's colour, after the marker when selected.
KSL_METHOD(ColorSlider, Draw)
{
    if (bool(c.self()[v::__selected])) ksl::callMember(c, c.self(), v::DrawSelectedIcon);
    Bar(c, Value(c.self()[v::__width]), Value(c.self()[v::__bg_color]));
    Bar(c, Value(c.self()[v::__fill_width]), Value(c.self()[v::__color]));
    ksl::callMember(c, c.self(), v::SetDirty, false);
    return {};
}
