// Drawing a string as the engine's own text drawing would (drawing font, alignment, colour and
// alpha) but through the string's cached text element, so its markup works; and the test for a
// text element.
#include <utility>

#include "game/scripts/text/elements/element.h"

using ksl::Value;

KSL_VAR(__lettering_default_font)
KSL_VAR(align)
KSL_VAR(starting_format)
KSL_VAR(blend)
KSL_VAR(wrap)
KSL_VAR(reveal)
KSL_VAR(draw)
KSL_VAR(lettering)
KSL_VAR(draw_text_lettering)
KSL_VAR(draw_text_lettering_ext)
KSL_VAR(lettering_is_text_element)

namespace {

constexpr int kWhite = 16777215;

// The element for the string in the drawing state; width, when given, wraps it. The starting
// colour is white: the drawing colour reaches the text as the blend.
Value Draw(ksl::Frame& c, const Value& x, const Value& y, const Value& text, const Value* width, const Value& reveal)
{
    const Value font = ksl::draw_get_font(c);
    const Value name = bool(ksl::font_exists(c, font)) ? ksl::font_get_name(c, font)
                                                       : Value(c.global()[v::__lettering_default_font]);
    Value element = lettering_entry(c, text, Value());
    element = ksl::callMember(c, element, v::align, ksl::draw_get_halign(c), ksl::draw_get_valign(c));
    element = ksl::callMember(c, element, v::starting_format, name, kWhite);
    element = ksl::callMember(c, element, v::blend, ksl::draw_get_color(c), ksl::draw_get_alpha(c));
    if (width) element = ksl::callMember(c, element, v::wrap, *width);
    if (!reveal.isUndefined()) element = ksl::callMember(c, element, v::reveal, reveal);
    ksl::callMember(c, element, v::draw, x, y);
    return element;
}

}  // namespace

// (x, y, string, reveal)
KSL_SCRIPT(draw_text_lettering) { return Draw(c, c.arg(0), c.arg(1), c.arg(2), nullptr, c.arg(3)); }

// (x, y, string, width, reveal): the height limit and per-character wrapping take their defaults.
KSL_SCRIPT(draw_text_lettering_ext)
{
    const Value width = c.arg(3);
    return Draw(c, c.arg(0), c.arg(1), c.arg(2), &width, c.arg(4));
}

KSL_SCRIPT(lettering_is_text_element)
{
    const Value value = c.arg(0);
    return bool(ksl::is_struct(c, value)) && ksl::instanceof(c, value) == "__lettering_class_element" ? 1 : 0;
}

// The library's public functions, each held in the global of its name.
KSL_GLOBAL_SCRIPT(lettering_public_functions)
{
    const std::pair<const ksl::Var*, ScriptRoutine> functions[] = {
        {&v::lettering, ksl_Script_lettering},
        {&v::draw_text_lettering, ksl_Script_draw_text_lettering},
        {&v::draw_text_lettering_ext, ksl_Script_draw_text_lettering_ext},
        {&v::lettering_is_text_element, ksl_Script_lettering_is_text_element},
    };
    for (const auto& [global, routine] : functions) c.global()[*global] = c.method(routine, c.self().get());
    return {};
}
