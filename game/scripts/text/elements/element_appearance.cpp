// The element's look and placement: starting font and colour, the colours handed to the
// shaders at every draw, and the origin, scales, angle and depth of its transform. The setters
// that feed a cache compare first, so a game may call them every frame.
#include "game/scripts/text/elements/element.h"
#include "game/scripts/text/elements/element_settings.h"

using ksl::Value;

namespace lettering {

bool Differs(const Value& a, const Value& b) { return !(a == b); }

Value Colour24(const Value& colour) { return Value::Int64(colour.i64() & 0xFFFFFF); }

}  // namespace lettering

namespace {

using lettering::Differs;

// A colour name looked up in the library's table, a number as it is.
Value NamedColour(ksl::Frame& c, const Value& colour)
{
    if (!colour.isString()) return colour;
    const Value found = ksl::ds_map_find_value(c, c.global()[v::__lettering_colours], colour);
    if (found.isUndefined()) __lettering_error(c, "Colour name \"", colour, "\" not recognised");
    return found;
}

}  // namespace

// (font name, colour): either left undefined keeps its value.
KSL_METHOD(__lettering_class_element, starting_format)
{
    const ksl::ObjectRef self = c.self();
    const Value font = c.arg(0), colour = c.arg(1);
    if (ksl::is_string(c, font)) {
        if (Differs(font, self[v::__starting_font])) {
            self[v::__model_cache_name_dirty] = true;
            self[v::__starting_font] = font;
        }
    } else if (!font.isUndefined()) {
        __lettering_error(c, "Fonts should be specified using their name as a string\nUse <undefined> to not set a new font");
    }
    if (!colour.isUndefined()) {
        const Value resolved = __lettering_process_colour(c, colour);
        // Compared masked, as stored: a colour above 24 bits given every frame changes once.
        if (!resolved.isUndefined() && resolved >= 0) {
            const Value masked = lettering::Colour24(resolved);
            if (Differs(masked, self[v::__starting_colour])) {
                self[v::__model_cache_name_dirty] = true;
                self[v::__starting_colour] = masked;
            }
        }
    }
    return Value(self);
}

// (colour, alpha): either left undefined keeps its value.
KSL_METHOD(__lettering_class_element, blend)
{
    const ksl::ObjectRef self = c.self();
    const Value colour = NamedColour(c, c.arg(0)), alpha = c.arg(1);
    if (!colour.isUndefined()) self[v::__blend_colour] = lettering::Colour24(colour);
    if (!alpha.isUndefined()) self[v::__blend_alpha] = alpha;
    return Value(self);
}

KSL_METHOD(__lettering_class_element, gradient)
{
    const ksl::ObjectRef self = c.self();
    self[v::__gradient_colour] = lettering::Colour24(NamedColour(c, c.arg(0)));
    self[v::__gradient_alpha] = c.arg(1);
    return Value(self);
}

KSL_METHOD(__lettering_class_element, flash)
{
    const ksl::ObjectRef self = c.self();
    self[v::__flash_colour] = lettering::Colour24(NamedColour(c, c.arg(0)));
    self[v::__flash_alpha] = c.arg(1);
    return Value(self);
}

KSL_METHOD(__lettering_class_element, fog)
{
    __lettering_error(c, ".fog() has been replaced by .flash()");
    return {};
}

KSL_METHOD(__lettering_class_element, origin)
{
    const ksl::ObjectRef self = c.self();
    const Value x = c.arg(0), y = c.arg(1);
    if (Differs(x, self[v::__origin_x]) || Differs(y, self[v::__origin_y])) {
        self[v::__matrix_dirty] = true;
        self[v::__bbox_dirty] = true;
        self[v::__origin_x] = x;
        self[v::__origin_y] = y;
    }
    return Value(self);
}

// (xscale, yscale = xscale, angle = 0).
KSL_METHOD(__lettering_class_element, transform)
{
    const ksl::ObjectRef self = c.self();
    const Value xscale = c.arg(0);
    const Value yscale = c.arg(1).isUndefined() ? xscale : c.arg(1);
    const Value angle = c.arg(2).isUndefined() ? Value(0) : c.arg(2);
    if (Differs(xscale, self[v::__xscale]) || Differs(yscale, self[v::__yscale]) || Differs(angle, self[v::__angle])) {
        self[v::__matrix_dirty] = true;
        self[v::__bbox_dirty] = true;
        self[v::__xscale] = xscale;
        self[v::__yscale] = yscale;
        self[v::__angle] = angle;
    }
    return Value(self);
}

// The depth enters only the transform: a new one rebuilds it, so it reaches an element drawn
// where it was drawn before.
KSL_METHOD(__lettering_class_element, z)
{
    const ksl::ObjectRef self = c.self();
    const Value depth = c.arg(0);
    if (Differs(depth, self[v::__z])) self[v::__matrix_dirty] = true;
    self[v::__z] = depth;
    return Value(self);
}

KSL_METHOD(__lettering_class_element, get_z) { return c.self()[v::__z]; }
