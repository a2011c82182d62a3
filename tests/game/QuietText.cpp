/*
 * Puts its own function in the global lettering, which chooses at each call between the library's
 * lettering_entry and a quiettext_Element. The element's setters store their arguments and return
 * the element, so calls can be chained up to draw, which does nothing; the measuring methods
 * answer 0.
 */
#include "tests/game/QuietText.h"

#include "game/scripts/text/elements/element.h"

KSL_VAR(lettering)
KSL_VAR(__lettering_default_font)
KSL_VAR(text)
KSL_VAR(halign)
KSL_VAR(valign)
KSL_VAR(colour)
KSL_VAR(alpha)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(wrap_width)
KSL_VAR(spacing)
KSL_STRUCT(quiettext_bbox, v::left, v::top, v::right, v::bottom, v::width, v::height)

using ksl::Value;

namespace {
// Read when quiettext_bind runs, so QuietText(false) has to come before that script; a later call
// leaves the global as it is.
bool s_on = true;
}  // namespace

namespace gametest {
void QuietText(bool on) { s_on = on; }
}  // namespace gametest

KSL_CONSTRUCTOR(quiettext_Element)
{
    c.self()[v::text] = ksl::string(c, c.arg(0));
    c.self()[v::halign] = 0;
    c.self()[v::valign] = Value();
    c.self()[v::colour] = 16777215;
    c.self()[v::alpha] = 1;
    return {};
}

KSL_METHOD(quiettext_Element, align)
{
    c.self()[v::halign] = c.arg(0);
    c.self()[v::valign] = c.arg(1);
    return Value(c.self());
}

KSL_METHOD(quiettext_Element, blend)
{
    c.self()[v::colour] = c.arg(0);
    c.self()[v::alpha] = c.arg(1);
    return Value(c.self());
}

KSL_METHOD(quiettext_Element, wrap)
{
    c.self()[v::wrap_width] = c.arg(0);
    return Value(c.self());
}

KSL_METHOD(quiettext_Element, line_spacing)
{
    c.self()[v::spacing] = c.arg(0);
    return Value(c.self());
}

KSL_METHOD(quiettext_Element, draw) { return {}; }
KSL_METHOD(quiettext_Element, get_width) { return 0; }
KSL_METHOD(quiettext_Element, get_height) { return 0; }
// An empty box where the text would start.
KSL_METHOD(quiettext_Element, get_bbox) { return quiettext_bbox(c, c.arg(0), c.arg(1), c.arg(0), c.arg(1), 0, 0); }

KSL_SCRIPT(quiettext_lettering)
{
    const ksl::ObjectRef global = c.global();
    // Looked up at every call, so text made once the default font is registered gets the library's
    // element, while a quiettext_Element made earlier stays one.
    if (bool(ksl::ds_map_exists(c, global[v::__lettering_font_data], Value(global[v::__lettering_default_font]))))
        return lettering_entry(c, c.arg(0), c.arg(1));
    return quiettext_Element(c, c.arg(0));
}

// Runs after the text library's global script, which binds the real `lettering`.
KSL_GLOBAL_SCRIPT(quiettext_bind)
{
    if (s_on) c.global()[v::lettering] = c.method(ksl_Script_quiettext_lettering);
    return {};
}
