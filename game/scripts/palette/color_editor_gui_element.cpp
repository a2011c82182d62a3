// The base of the colour editor's controls: position, selection and the colour that follows
// it, a text, the selection marker, and the dirty flag that has the editor draw the control
// again. Only a control's own Draw clears the flag.
#include <cmath>

#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(__x)
KSL_VAR(__y)
KSL_VAR(__selected)
KSL_VAR(__color)
KSL_VAR(__selected_color)
KSL_VAR(__deselected_color)
KSL_VAR(__dirty)
KSL_VAR(__selected_icon)
KSL_VAR(__text)
KSL_VAR(SetDirty)
KSL_VAR(__UpdateColor)

namespace {

constexpr int kMarkerFrame = 3, kMarkerLeft = 11, kMarkerDown = 2;

Value FlagOrTrue(const Value& flag) { return flag.isUndefined() ? Value(true) : flag; }

}  // namespace

KSL_CONSTRUCTOR(ColorEditorGUIElement)
{
    c.self()[v::__x] = 0;
    c.self()[v::__y] = 0;
    c.self()[v::__selected] = false;
    c.self()[v::__color] = palette::kEditorDim;
    c.self()[v::__selected_color] = palette::kEditorLight;
    c.self()[v::__deselected_color] = palette::kEditorDim;
    c.self()[v::__dirty] = true;
    c.self()[v::__selected_icon] = spr::menu_shapes_spr;
    c.self()[v::__text] = "";
    return {};
}

// (flag, default true)
KSL_METHOD(ColorEditorGUIElement, SetDirty)
{
    c.self()[v::__dirty] = FlagOrTrue(c.arg(0));
    return {};
}

KSL_METHOD(ColorEditorGUIElement, GetDirty) { return c.self()[v::__dirty]; }

KSL_METHOD(ColorEditorGUIElement, SetPosition)
{
    c.self()[v::__x] = c.arg(0);
    c.self()[v::__y] = c.arg(1);
    ksl::callMember(c, c.self(), v::SetDirty);
    return {};
}

KSL_METHOD(ColorEditorGUIElement, GetX) { return c.self()[v::__x]; }
KSL_METHOD(ColorEditorGUIElement, GetY) { return c.self()[v::__y]; }

KSL_METHOD(ColorEditorGUIElement, __UpdateColor)
{
    c.self()[v::__color] = c.self()[bool(c.self()[v::__selected]) ? v::__selected_color : v::__deselected_color];
    ksl::callMember(c, c.self(), v::SetDirty);
    return {};
}

void palette::TakeColors(ksl::Frame& c, const Value& selected, const Value& deselected)
{
    c.self()[v::__selected_color] = selected;
    c.self()[v::__deselected_color] = deselected;
    ksl::callMember(c, c.self(), v::__UpdateColor);
}

// (selected colour, deselected colour)
KSL_METHOD(ColorEditorGUIElement, SetColors)
{
    palette::TakeColors(c, c.arg(0), c.arg(1));
    return {};
}

// (flag, default true): nothing happens when it is the state the element has.
KSL_METHOD(ColorEditorGUIElement, SetSelected)
{
    const Value flag = FlagOrTrue(c.arg(0));
    if (flag == Value(c.self()[v::__selected])) return {};
    c.self()[v::__selected] = flag;
    ksl::callMember(c, c.self(), v::__UpdateColor);
    return {};
}

KSL_METHOD(ColorEditorGUIElement, GetSelected) { return c.self()[v::__selected]; }

// The marker left of and below the control, in its colour.
KSL_METHOD(ColorEditorGUIElement, DrawSelectedIcon)
{
    ksl::draw_sprite_ext(c, Value(c.self()[v::__selected_icon]), kMarkerFrame, Value(c.self()[v::__x]) - kMarkerLeft,
                         Value(c.self()[v::__y]) + kMarkerDown, 1, 1, 0,
                         std::trunc(Value(c.self()[v::__color]).real()), 1);
    return {};
}

KSL_METHOD(ColorEditorGUIElement, GetText) { return c.self()[v::__text]; }

KSL_METHOD(ColorEditorGUIElement, SetText)
{
    c.self()[v::__text] = c.arg(0);
    return {};
}
