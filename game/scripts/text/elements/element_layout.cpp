// The element's layout settings. Most enter the model cache name: a change raises the name
// flag, and an unchanged value raises nothing, so a game may call them every frame.
#include "game/scripts/text/elements/element.h"
#include "game/scripts/text/elements/element_settings.h"

using ksl::Value;
using lettering::Differs;

namespace {

// Stores a value of the model cache name when it changed.
void SetNamed(const ksl::ObjectRef& self, const ksl::Var& member, const Value& value)
{
    if (!Differs(value, self[member])) return;
    self[v::__model_cache_name_dirty] = true;
    self[member] = value;
}

}  // namespace

// (halign, valign): a pin or justify name becomes its number.
KSL_METHOD(__lettering_class_element, align)
{
    static const struct {
        const char* name;
        int code;
    } kNamed[] = {{"pin_left", 3}, {"pin_centre", 4}, {"pin_center", 4}, {"pin_right", 5}, {"fa_justify", 6}};
    const ksl::ObjectRef self = c.self();
    Value halign = c.arg(0);
    if (halign.isString())
        for (const auto& named : kNamed)
            if (halign.str() == named.name) halign = named.code;
    SetNamed(self, v::__starting_halign, halign);
    SetNamed(self, v::__starting_valign, c.arg(1));
    return Value(self);
}

// (max width, max height = -1, per character = false): wrapping mode, pages for the overflow.
KSL_METHOD(__lettering_class_element, wrap)
{
    const ksl::ObjectRef self = c.self();
    const Value width = c.arg(0);
    const Value height = c.arg(1).isUndefined() ? Value(-1) : c.arg(1);
    const Value perChar = c.arg(2).isUndefined() ? Value(false) : c.arg(2);
    if (Differs(width, self[v::__wrap_max_width]) || Differs(height, self[v::__wrap_max_height]) ||
        Differs(perChar, self[v::__wrap_per_char]) || bool(self[v::__wrap_no_pages]) ||
        Differs(self[v::__wrap_max_scale], 1)) {
        self[v::__model_cache_name_dirty] = true;
        self[v::__bbox_dirty] = true;
        self[v::__wrap_max_width] = width;
        self[v::__wrap_max_height] = height;
        self[v::__wrap_per_char] = perChar;
        self[v::__wrap_no_pages] = false;
        self[v::__wrap_max_scale] = 1;
    }
    return Value(self);
}

// (max width, max height, per character = false, max scale = 1): fitting mode, one page.
KSL_METHOD(__lettering_class_element, fit_to_box)
{
    const ksl::ObjectRef self = c.self();
    const Value width = c.arg(0), height = c.arg(1);
    const Value perChar = c.arg(2).isUndefined() ? Value(false) : c.arg(2);
    const Value maxScale = c.arg(3).isUndefined() ? Value(1) : c.arg(3);
    if (Differs(width, self[v::__wrap_max_width]) || Differs(height, self[v::__wrap_max_height]) ||
        Differs(perChar, self[v::__wrap_per_char]) || !bool(self[v::__wrap_no_pages]) ||
        Differs(maxScale, self[v::__wrap_max_scale])) {
        self[v::__model_cache_name_dirty] = true;
        self[v::__matrix_dirty] = true;
        self[v::__bbox_dirty] = true;
        self[v::__wrap_max_width] = width;
        self[v::__wrap_max_height] = height;
        self[v::__wrap_per_char] = perChar;
        self[v::__wrap_no_pages] = true;
        self[v::__wrap_max_scale] = maxScale;
    }
    return Value(self);
}

// Limits applied lazily by the transform and box; an undefined or negative one is no limit.
KSL_METHOD(__lettering_class_element, scale_to_box)
{
    const ksl::ObjectRef self = c.self();
    auto limit = [](const Value& value) { return value.isUndefined() || value < 0 ? Value(0) : value; };
    self[v::__scale_to_box_max_width] = limit(c.arg(0));
    self[v::__scale_to_box_max_height] = limit(c.arg(1));
    return Value(self);
}

KSL_METHOD(__lettering_class_element, line_height)
{
    const ksl::ObjectRef self = c.self();
    SetNamed(self, v::__line_height_min, c.arg(0));
    SetNamed(self, v::__line_height_max, c.arg(1));
    return Value(self);
}

KSL_METHOD(__lettering_class_element, line_spacing)
{
    const ksl::ObjectRef self = c.self();
    SetNamed(self, v::__line_spacing, c.arg(0));
    return Value(self);
}

// (left, top, right, bottom): the name holds them only through the box size, and they move
// the text in its transform.
KSL_METHOD(__lettering_class_element, padding)
{
    const ksl::ObjectRef self = c.self();
    const ksl::Var* members[] = {&v::__padding_l, &v::__padding_t, &v::__padding_r, &v::__padding_b};
    bool changed = false;
    for (int i = 0; i < 4 && !changed; ++i) changed = Differs(c.arg(i), self[*members[i]]);
    if (changed) {
        self[v::__model_cache_name_dirty] = true;
        self[v::__matrix_dirty] = true;
        self[v::__bbox_dirty] = true;
        for (int i = 0; i < 4; ++i) self[*members[i]] = c.arg(i);
    }
    return Value(self);
}

// () or (x1, y1, x2, y2, x3, y3, x4, y4): the curve kept as the last three points less the
// first. Once set, the curve stays in use even when put back to zeros.
KSL_METHOD(__lettering_class_element, bezier)
{
    const ksl::ObjectRef self = c.self();
    const int argc = c.argc();
    if (argc != 0 && argc != 8)
        __lettering_error(c, "Wrong number of arguments (", argc, ") provided\nExpecting 0 or 8");
    Value curve = ksl::array_create(c, 6, 0);
    if (argc == 8) {
        bool numeric = true;
        for (int i = 0; i < 8 && numeric; ++i) numeric = bool(ksl::is_numeric(c, c.arg(i)));
        if (!numeric) {
            __lettering_trace(c, "Warning! One or more Bezier parameters were not numeric (", c.arg(0), ", ", c.arg(1),
                              ", ", c.arg(2), ", ", c.arg(3), ", ", c.arg(4), ", ", c.arg(5), ", ", c.arg(6), ", ",
                              c.arg(7), ")");
        } else {
            for (int i = 0; i < 6; ++i) curve[i] = c.arg(i + 2) - c.arg(i % 2);
        }
    }
    if (!bool(ksl::array_equals(c, curve, self[v::__bezier_array]))) {
        self[v::__model_cache_name_dirty] = true;
        self[v::__bezier_array] = curve;
        self[v::__bezier_using] = true;
    }
    return Value(self);
}

// (state): true right to left, false left to right, undefined no hint.
KSL_METHOD(__lettering_class_element, right_to_left)
{
    const ksl::ObjectRef self = c.self();
    const Value state = c.arg(0);
    const Value hint = state.isUndefined() ? Value() : Value::Int64(bool(state) ? BIDI_R2L : BIDI_L2R);
    SetNamed(self, v::__bidi_hint, hint);
    return Value(self);
}
