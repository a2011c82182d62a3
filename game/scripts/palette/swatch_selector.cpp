// The colour editor's row of the palette's six swatches behind a mode button: the cursor moves
// with move_left and move_right, wrapping at both ends, and confirm toggles the mode on the
// button, or on a swatch swaps its colour with the edited one (mode 0) or copies it into the
// edited one (mode 1). Held verbs do not repeat.
#include <cmath>

#include "game/data/InputVerbs.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(__color_num)
KSL_VAR(__icon_spacing)
KSL_VAR(__mode)
KSL_VAR(__selected)
KSL_VAR(__value)
KSL_VAR(__selection_count)
KSL_VAR(__x)
KSL_VAR(__y)
KSL_VAR(__text)
KSL_VAR(localized)
KSL_VAR(pressed)
KSL_VAR(color_editor_swap)
KSL_VAR(color_editor_copy)
KSL_VAR(Init)
KSL_VAR(SetValue)
KSL_VAR(AddValue)
KSL_VAR(GetValue)
KSL_VAR(GetColor)
KSL_VAR(SetColor)
KSL_VAR(UpdateHSVRGB)
KSL_VAR(SetDirty)
KSL_VAR(DrawSelectedIcon)
KSL_VAR(__UpdateText)

namespace {

constexpr int kSpacing = 8, kPositions = 7, kSwatches = 6;
constexpr int kSwap = 0;
constexpr int kSwatchBody = 0, kSwatchCursor = 1;

Value EditedColours() { return ksl::at(Value(obj::color_editor_obj), v::palette_colors); }

// A colour taken whole and its components derived anew.
void Replace(ksl::Frame& c, const Value& colour, const Value& number)
{
    ksl::callMember(c, colour, v::SetColor, number);
    ksl::callMember(c, colour, v::UpdateHSVRGB);
}

// Confirm on swatch k: its colour and the edited one trade places, or it is copied.
void Apply(ksl::Frame& c, int k)
{
    const Value colours = EditedColours();
    const Value swatch = colours[k], edited = colours[Value(c.self()[v::__color_num]).i32()];
    const Value before = ksl::callMember(c, swatch, v::GetColor);
    if (Value(c.self()[v::__mode]) == Value(kSwap)) Replace(c, swatch, ksl::callMember(c, edited, v::GetColor));
    Replace(c, edited, before);
}

}  // namespace

// (position of the edited colour)
KSL_CONSTRUCTOR_EXTENDS(SwatchSelector, ColorEditorGUIElement)
{
    c.self()[v::__color_num] = c.arg(0);
    c.self()[v::__icon_spacing] = kSpacing;
    c.self()[v::__mode] = kSwap;
    c.self()[v::__selected] = false;
    c.self()[v::__value] = 0;
    c.self()[v::__selection_count] = kPositions;
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

KSL_METHOD(SwatchSelector, Init)
{
    ksl::callMember(c, c.self(), v::__UpdateText);
    return {};
}

KSL_METHOD(SwatchSelector, GetColorNum) { return c.self()[v::__color_num]; }

KSL_METHOD(SwatchSelector, SetColorNum)
{
    c.self()[v::__color_num] = c.arg(0);
    return {};
}

KSL_METHOD(SwatchSelector, GetValue) { return c.self()[v::__value]; }

// (position): clamped to the mode button and the six swatches.
KSL_METHOD(SwatchSelector, SetValue)
{
    c.self()[v::__value] = ksl::median(c, 0, Value(c.self()[v::__selection_count]) - 1, c.arg(0));
    return {};
}

// (amount): past either end the cursor goes to the other.
KSL_METHOD(SwatchSelector, AddValue)
{
    const Value count = c.self()[v::__selection_count];
    Value position = Value(c.self()[v::__value]) + c.arg(0);
    if (position < 0)
        position = count - 1;
    else if (position >= count)
        position = 0;
    ksl::callMember(c, c.self(), v::SetValue, position);
    return {};
}

// One step: deselected, the cursor goes back to the mode button; selected, a press moves it,
// then confirm acts where it now is.
KSL_METHOD(SwatchSelector, Update)
{
    if (!bool(c.self()[v::__selected])) {
        ksl::callMember(c, c.self(), v::SetValue, 0);
        return {};
    }
    const Value pressed = ksl::at(Value(obj::input_obj), v::pressed);
    const Value x = Value(pressed[verb::move_right]) - Value(pressed[verb::move_left]);
    if (!(x == Value(0))) {
        ksl::callMember(c, c.self(), v::AddValue, x);
        ksl::callMember(c, c.self(), v::SetDirty, true);
    }
    if (!bool(pressed[verb::confirm])) return {};
    ksl::callMember(c, c.self(), v::SetDirty, true);
    const Value position = c.self()[v::__value];
    if (position == Value(0)) {
        c.self()[v::__mode] = bool(c.self()[v::__mode]) ? 0 : 1;
        ksl::callMember(c, c.self(), v::__UpdateText);
    } else {
        Apply(c, position.i32() - 1);
    }
    return {};
}

// The mode button, then the six swatches with the cursor's frame, 2 pixels above the control.
KSL_METHOD(SwatchSelector, Draw)
{
    const bool selected = bool(c.self()[v::__selected]);
    if (selected) ksl::callMember(c, c.self(), v::DrawSelectedIcon);
    const Value spacing = c.self()[v::__icon_spacing];
    const Value position = ksl::callMember(c, c.self(), v::GetValue);
    Value x = c.self()[v::__x];
    const Value y = Value(c.self()[v::__y]) - 2;
    const int button = selected && position == Value(0) ? palette::kEditorLight : palette::kEditorDim;
    ksl::draw_sprite_ext(c, spr::editor_mode_icons_spr, Value(c.self()[v::__mode]), x, y, 1, 1, 0, button, 1);
    x += spacing + 2;
    const Value colours = EditedColours();
    for (int i = 0; i < kSwatches; ++i) {
        const Value colour = ksl::callMember(c, Value(colours[i]), v::GetColor);
        ksl::draw_sprite_ext(c, spr::tint_swatch_spr, kSwatchBody, x, y, 1, 1, 0, std::trunc(colour.real()), 1);
        if (selected && position - 1 == Value(i))
            ksl::draw_sprite_ext(c, spr::tint_swatch_spr, kSwatchCursor, x, y, 1, 1, 0, palette::kEditorLight, 1);
        x += spacing;
    }
    ksl::callMember(c, c.self(), v::SetDirty, false);
    return {};
}

// The current mode's name; another mode leaves the text.
KSL_METHOD(SwatchSelector, __UpdateText)
{
    const Value mode = c.self()[v::__mode];
    const ksl::Var* name = mode == Value(0) ? &v::color_editor_swap : mode == Value(1) ? &v::color_editor_copy : nullptr;
    if (name) c.self()[v::__text] = ksl::at(Value(game::Controller(v::localized)), *name);
    return {};
}
