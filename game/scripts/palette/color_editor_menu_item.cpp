// An entry of the colour editor's own menu: a text (perhaps starting with an icon in the text
// library's markup) that runs its function once when confirm is pressed while it is selected.
#include "game/data/InputVerbs.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;

KSL_VAR(__text)
KSL_VAR(__description)
KSL_VAR(__function)
KSL_VAR(__selected)
KSL_VAR(__color)
KSL_VAR(__x)
KSL_VAR(__y)
KSL_VAR(pressed)
KSL_VAR(lettering)
KSL_VAR(blend)
KSL_VAR(draw)
KSL_VAR(Init)
KSL_VAR(SetDirty)
KSL_VAR(DrawSelectedIcon)

namespace {
constexpr int kTextRise = 6;
}  // namespace

// (text, description, function)
KSL_CONSTRUCTOR_EXTENDS(ColorEditorMenuItem, ColorEditorGUIElement)
{
    c.self()[v::__text] = c.arg(0);
    c.self()[v::__description] = c.arg(1);
    c.self()[v::__function] = c.arg(2);
    ksl::callMember(c, c.self(), v::Init);
    return {};
}

KSL_METHOD(ColorEditorMenuItem, Init) { return {}; }

KSL_METHOD(ColorEditorMenuItem, Update)
{
    if (!bool(c.self()[v::__selected])) return {};
    const Value pressed = ksl::at(Value(obj::input_obj), v::pressed);
    if (bool(pressed[verb::confirm])) ksl::call(c, Value(c.self()[v::__function]));
    return {};
}

// The text in the entry's colour, 6 pixels above its place, after the marker when selected.
KSL_METHOD(ColorEditorMenuItem, Draw)
{
    if (bool(c.self()[v::__selected])) ksl::callMember(c, c.self(), v::DrawSelectedIcon);
    const Value element = ksl::call(c, c.global()[v::lettering], Value(c.self()[v::__text]), Value());
    const Value blended = ksl::callMember(c, element, v::blend, Value(c.self()[v::__color]), 1);
    ksl::callMember(c, blended, v::draw, Value(c.self()[v::__x]), Value(c.self()[v::__y]) - kTextRise);
    ksl::callMember(c, c.self(), v::SetDirty, false);
    return {};
}
