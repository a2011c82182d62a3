// The named regions of the element's current page: which one lies under a point, and the one
// highlighted in a colour when the element is next drawn.
#include "game/scripts/text/elements/element.h"

using ksl::Value;

KSL_VAR(__region_array)
KSL_VAR(__name)
KSL_VAR(__bbox_array)
KSL_VAR(__start_glyph)
KSL_VAR(__end_glyph)
KSL_VAR(__x1)
KSL_VAR(__y1)
KSL_VAR(__x2)
KSL_VAR(__y2)

namespace {

constexpr int kWorldMatrix = 2;

// A missing model or page raises the runtime's own error on the way.
Value Regions(ksl::Frame& c)
{
    const Value model = lettering::ElementModel(c, true);
    const Value pages = ksl::at(model, v::__pages_array);
    return ksl::at(Value(pages[Value(c.self()[v::__page]).i32()]), v::__region_array);
}

}  // namespace

// (element x, element y, point x, point y): the first region, then the first box, that holds the
// point, edges included. The inverse is kept until the drawing matrix is rebuilt; a change of
// the world matrix alone does not refresh it.
KSL_METHOD(__lettering_class_element, region_detect)
{
    const ksl::ObjectRef self = c.self();
    const Value regions = Regions(c);
    const Value matrix = lettering::ElementMatrix(c, c.arg(0), c.arg(1));
    if (Value(self[v::__matrix_inverse]).isUndefined())
        self[v::__matrix_inverse] =
            __lettering_matrix_inverse(c, ksl::matrix_multiply(c, matrix, ksl::matrix_get(c, kWorldMatrix)));
    const Value point = ksl::matrix_transform_vertex(c, Value(self[v::__matrix_inverse]), c.arg(2), c.arg(3), 0);
    const Value u = point[0], v = point[1];
    const int count = ksl::array_length(c, regions).i32();
    for (int i = 0; i < count; ++i) {
        const Value region = regions[i];
        const Value boxes = ksl::at(region, v::__bbox_array);
        const int boxCount = ksl::array_length(c, boxes).i32();
        for (int b = 0; b < boxCount; ++b) {
            const Value box = boxes[b];
            if (u >= ksl::at(box, v::__x1) && v >= ksl::at(box, v::__y1) && u <= ksl::at(box, v::__x2) &&
                v <= ksl::at(box, v::__y2))
                return ksl::at(region, v::__name);
        }
    }
    return {};
}

// (name, colour, blend); a name that is not a string switches the highlight off. Returns
// nothing, so calls do not chain.
KSL_METHOD(__lettering_class_element, region_set_active)
{
    const ksl::ObjectRef self = c.self();
    const Value name = c.arg(0);
    if (!bool(ksl::is_string(c, name))) {
        self[v::__region_active] = Value();
        for (const ksl::Var* member : {&v::__region_glyph_start, &v::__region_glyph_end, &v::__region_colour,
                                       &v::__region_blend})
            self[*member] = 0;
        return {};
    }
    const Value regions = Regions(c);
    const int count = ksl::array_length(c, regions).i32();
    for (int i = 0; i < count; ++i) {
        const Value region = regions[i];
        if (!(Value(ksl::at(region, v::__name)) == name)) continue;
        self[v::__region_active] = name;
        self[v::__region_glyph_start] = Value(ksl::at(region, v::__start_glyph));
        self[v::__region_glyph_end] = Value(ksl::at(region, v::__end_glyph));
        self[v::__region_colour] = c.arg(1);
        self[v::__region_blend] = c.arg(2);
        return {};
    }
    __lettering_error(c, "Region \"", name, "\" not found");
    return {};
}

KSL_METHOD(__lettering_class_element, region_get_active) { return c.self()[v::__region_active]; }
