// Stand-in of the text library's elements: they keep their settings and measure and draw
// nothing.
#include "game/scripts/standin/standin.h"

// Keeps what a caller sets on a text element without rendering it: lettering wraps its argument in
// a new element, the setters store their arguments, and the measuring methods answer zero. Setters
// return the element itself, so calls can be chained, as in lettering("a").align(1, 0).blend(255,
// 1).
KSL_VAR(lettering)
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
KSL_STRUCT(standin_text_bbox, v::left, v::top, v::right, v::bottom, v::width, v::height)

using ksl::Value;

KSL_CONSTRUCTOR(standin_TextElement)
{
    // Converted to a string at once, so a number such as 12 is held as "12".
    c.self()[v::text] = ksl::string(c, c.arg(0));
    c.self()[v::halign] = 0;
    // Stays undefined until align is called, unlike halign, which starts at 0.
    c.self()[v::valign] = Value();
    c.self()[v::colour] = 16777215;
    c.self()[v::alpha] = 1;
    return {};
}

KSL_METHOD(standin_TextElement, align)
{
    c.self()[v::halign] = c.arg(0);
    c.self()[v::valign] = c.arg(1);
    return Value(c.self());
}

KSL_METHOD(standin_TextElement, blend)
{
    c.self()[v::colour] = c.arg(0);
    c.self()[v::alpha] = c.arg(1);
    return Value(c.self());
}

KSL_METHOD(standin_TextElement, draw) { return {}; }
KSL_METHOD(standin_TextElement, get_width) { return 0; }
KSL_METHOD(standin_TextElement, get_height) { return 0; }
// An empty box where the text would start.
KSL_METHOD(standin_TextElement, get_bbox) { return standin_text_bbox(c, c.arg(0), c.arg(1), c.arg(0), c.arg(1), 0, 0); }

KSL_SCRIPT(standin_lettering) { return standin_TextElement(c, c.arg(0)); }

KSL_GLOBAL_SCRIPT(standin_text)
{
    standin::BindUnlessBound(c, "lettering", v::lettering, ksl_Script_standin_lettering);
    return {};
}

KSL_VAR(wrap_width)

KSL_METHOD(standin_TextElement, wrap)
{
    // The constructor does not create this field, so it exists only after wrap has been called;
    // spacing likewise appears with line_spacing.
    c.self()[v::wrap_width] = c.arg(0);
    return Value(c.self());
}

KSL_VAR(spacing)

KSL_METHOD(standin_TextElement, line_spacing)
{
    c.self()[v::spacing] = c.arg(0);
    return Value(c.self());
}
