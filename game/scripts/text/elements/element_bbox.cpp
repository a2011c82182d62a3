// Where the element's current page lands relative to its drawing position: the box of the page
// after origin, scale and angle, cached until a setter, a page turn or a new model marks it
// stale. The answers add the caller's position to the cache.
#include <algorithm>

#include "game/scripts/text/elements/element.h"

using ksl::Value;

// Measures the current page for callers that place things around the text. The edge, size and box
// getters go through UpdateBox, which refreshes the fit to the box and the model, then has Rebuild
// refill the __bbox_ fields if the stale flag is up. Those fields are relative to the drawing
// position, so a moved element needs no rebuild. A partly revealed text is measured by the model
// itself, not from these fields.
KSL_VAR(__fit_scale)
KSL_VAR(__get_bbox)
KSL_VAR(__get_bbox_revealed)
KSL_VAR(__window_array)
KSL_VAR(__window_index)
KSL_VAR(left)
KSL_VAR(top)
KSL_VAR(right)
KSL_VAR(bottom)
KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(x0)
KSL_VAR(y0)
KSL_VAR(x1)
KSL_VAR(y1)
KSL_VAR(x2)
KSL_VAR(y2)
KSL_VAR(x3)
KSL_VAR(y3)
KSL_STRUCT(lettering_element_bbox, v::left, v::top, v::right, v::bottom, v::width, v::height, v::x0, v::y0, v::x1,
           v::y1, v::x2, v::y2, v::x3, v::y3)

namespace {

// Top left, top right, bottom left, bottom right: row by row, so walking round the outline takes
// 0, 1, 3, 2. The tables in Rebuild must keep this order.
const ksl::Var* const kCorners[4][2] = {{&v::__bbox_obb_x0, &v::__bbox_obb_y0},
                                        {&v::__bbox_obb_x1, &v::__bbox_obb_y1},
                                        {&v::__bbox_obb_x2, &v::__bbox_obb_y2},
                                        {&v::__bbox_obb_x3, &v::__bbox_obb_y3}};

Value OrZero(const Value& value) { return value.isUndefined() ? Value(0) : value; }

// Moves the origin onto the drawing position: with origin (10, 5), the point (10, 5) lands on (0,
// 0).
Value OriginShift(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    return ksl::matrix_build(c, -ksl::real(c, self[v::__origin_x]).real(), -ksl::real(c, self[v::__origin_y]).real(),
                             0, 0, 0, 0, 1, 1, 1);
}

// The model's padded box of the current page through the element's origin, scale and angle.
void Rebuild(ksl::Frame& c, const Value& model)
{
    const ksl::ObjectRef self = c.self();
    const Value fit = ksl::at(model, v::__fit_scale);
    // Three factors multiply: a box factor of 0.5, an own scale of 2 and a fit of 1 give 1, which
    // takes the short path below.
    const Value xscale = Value(self[v::__scale_to_box_scale]) * Value(self[v::__xscale]) * fit;
    const Value yscale = Value(self[v::__scale_to_box_scale]) * Value(self[v::__yscale]) * fit;
    const Value angle = self[v::__angle];
    const Value box = ksl::callMember(c, model, v::__get_bbox, Value(self[v::__page]), Value(self[v::__padding_l]),
                                      Value(self[v::__padding_t]), Value(self[v::__padding_r]),
                                      Value(self[v::__padding_b]));
    const Value l = ksl::at(box, v::left), t = ksl::at(box, v::top);
    const Value r = ksl::at(box, v::right), b = ksl::at(box, v::bottom);
    // Both edges count as inside, so 0 to 99 is 100 wide. Taken before scale and angle are
    // applied.
    self[v::__bbox_raw_width] = 1 + r - l;
    self[v::__bbox_raw_height] = 1 + b - t;

    const Value corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
    // With no scaling or turning only the origin shift is left, so plain sums do: origin 10 and
    // edges 0 and 99 give -10 and 89. The corners are then copied from the edge fields, which must
    // be set first.
    if (xscale == 1 && yscale == 1 && angle == 0) {
        self[v::__bbox_matrix] = OriginShift(c);
        const Value ox = -ksl::real(c, self[v::__origin_x]).real(), oy = -ksl::real(c, self[v::__origin_y]).real();
        self[v::__bbox_aabb_left] = ox + l;
        self[v::__bbox_aabb_top] = oy + t;
        self[v::__bbox_aabb_right] = ox + r;
        self[v::__bbox_aabb_bottom] = oy + b;
        const ksl::Var* const edges[4][2] = {{&v::__bbox_aabb_left, &v::__bbox_aabb_top},
                                             {&v::__bbox_aabb_right, &v::__bbox_aabb_top},
                                             {&v::__bbox_aabb_left, &v::__bbox_aabb_bottom},
                                             {&v::__bbox_aabb_right, &v::__bbox_aabb_bottom}};
        for (int n = 0; n < 4; ++n) {
            self[*kCorners[n][0]] = Value(self[*edges[n][0]]);
            self[*kCorners[n][1]] = Value(self[*edges[n][1]]);
        }
    } else {
        const Value scale = ksl::matrix_build(c, 0, 0, 0, 0, 0, 0, xscale, yscale, 1);
        const Value rotate = ksl::matrix_build(c, 0, 0, 0, 0, 0, angle, 1, 1, 1);
        // The shift comes first so that scale and angle work about the origin: with origin 10 and
        // scale 2, x = 10 lands on 0 and x = 15 on 10. Scaling first would leave the origin itself
        // at 10.
        const Value matrix = ksl::matrix_multiply(c, OriginShift(c), ksl::matrix_multiply(c, scale, rotate));
        self[v::__bbox_matrix] = matrix;
        Value xs[4], ys[4];
        for (int n = 0; n < 4; ++n) {
            const Value point = ksl::matrix_transform_vertex(c, matrix, corners[n][0], corners[n][1], 0);
            xs[n] = point[0];
            ys[n] = point[1];
            self[*kCorners[n][0]] = xs[n];
            self[*kCorners[n][1]] = ys[n];
        }
        // After a turn or a negative scale any corner can be the outermost: xscale -1 turns edges
        // 0 and 99 into 0 and -99, so the left edge is now -99.
        self[v::__bbox_aabb_left] = ksl::min(c, xs[0], xs[1], xs[2], xs[3]);
        self[v::__bbox_aabb_top] = ksl::min(c, ys[0], ys[1], ys[2], ys[3]);
        self[v::__bbox_aabb_right] = ksl::max(c, xs[0], xs[1], xs[2], xs[3]);
        self[v::__bbox_aabb_bottom] = ksl::max(c, ys[0], ys[1], ys[2], ys[3]);
    }
}

void UpdateBox(ksl::Frame& c)
{
    const ksl::ObjectRef self = c.self();
    // Fetches the model too, which raises the flag when the model is another than before.
    lettering::ScaleToBox(c);
    if (!bool(Value(self[v::__bbox_dirty]))) return;
    // Lowered before the fetch below: if that takes another model, the flag goes up again and the
    // next call rebuilds.
    self[v::__bbox_dirty] = false;
    const Value model = lettering::ElementModel(c, true);
    // A flushed element or an empty text has no model, and its box shrinks to the drawing
    // position. Taking a model later raises the flag again.
    if (!bool(ksl::is_struct(c, model))) {
        // The sizes keep what they held.
        self[v::__bbox_matrix] = OriginShift(c);
        for (const ksl::Var* edge : {&v::__bbox_aabb_left, &v::__bbox_aabb_top, &v::__bbox_aabb_right,
                                     &v::__bbox_aabb_bottom})
            self[*edge] = 0;
        for (const auto& corner : kCorners) {
            self[*corner[0]] = 0;
            self[*corner[1]] = 0;
        }
        return;
    }
    Rebuild(c, model);
    // Needs the edges Rebuild has just stored. At scale 2, edges 0 and 99 become 0 and 198, which
    // makes 199.
    self[v::__bbox_aabb_width] = 1 + Value(self[v::__bbox_aabb_right]) - Value(self[v::__bbox_aabb_left]);
    self[v::__bbox_aabb_height] = 1 + Value(self[v::__bbox_aabb_bottom]) - Value(self[v::__bbox_aabb_top]);
}

// The cached edge plus the position, its default 0.
Value Edge(ksl::Frame& c, const ksl::Var& edge)
{
    const Value at = OrZero(c.arg(0));
    UpdateBox(c);
    return at + Value(c.self()[edge]);
}

// The sizes are 1 by the same counting of both edges: 1 + x - x.
Value PointBox(ksl::Frame& c, const Value& x, const Value& y)
{
    return lettering_element_bbox(c, x, y, x, y, 1, 1, x, y, x, y, x, y, x, y);
}

}  // namespace

KSL_METHOD(__lettering_class_element, __update_bbox_matrix)
{
    UpdateBox(c);
    return {};
}

// The one argument is an x for left and right and a y for top and bottom.
KSL_METHOD(__lettering_class_element, get_left) { return Edge(c, v::__bbox_aabb_left); }
KSL_METHOD(__lettering_class_element, get_top) { return Edge(c, v::__bbox_aabb_top); }
KSL_METHOD(__lettering_class_element, get_right) { return Edge(c, v::__bbox_aabb_right); }
KSL_METHOD(__lettering_class_element, get_bottom) { return Edge(c, v::__bbox_aabb_bottom); }

// The unscaled size, unlike the width in get_bbox: a page 100 wide at xscale 2, with no other
// scaling or angle, answers 100 here and 199 there.
KSL_METHOD(__lettering_class_element, get_width)
{
    UpdateBox(c);
    return c.self()[v::__bbox_raw_width];
}

KSL_METHOD(__lettering_class_element, get_height)
{
    UpdateBox(c);
    return c.self()[v::__bbox_raw_height];
}

// (x, y)
KSL_METHOD(__lettering_class_element, get_bbox)
{
    const Value x = OrZero(c.arg(0)), y = OrZero(c.arg(1));
    UpdateBox(c);
    const ksl::ObjectRef self = c.self();
    auto at = [&](const Value& base, const ksl::Var& member) { return base + Value(self[member]); };
    // The values go in by position and must follow the member order of the KSL_STRUCT above.
    return lettering_element_bbox(c, at(x, v::__bbox_aabb_left), at(y, v::__bbox_aabb_top),
                                  at(x, v::__bbox_aabb_right), at(y, v::__bbox_aabb_bottom),
                                  Value(self[v::__bbox_aabb_width]), Value(self[v::__bbox_aabb_height]),
                                  at(x, v::__bbox_obb_x0), at(y, v::__bbox_obb_y0), at(x, v::__bbox_obb_x1),
                                  at(y, v::__bbox_obb_y1), at(x, v::__bbox_obb_x2), at(y, v::__bbox_obb_y2),
                                  at(x, v::__bbox_obb_x3), at(y, v::__bbox_obb_y3));
}

KSL_VAR(get_bbox)

// (x, y, typist): the typist's window head wins over the element's own reveal.
KSL_METHOD(__lettering_class_element, get_bbox_revealed)
{
    const ksl::ObjectRef self = c.self();
    const Value x = c.arg(0), y = c.arg(1), typist = c.arg(2);
    if (typist.isUndefined() && Value(self[v::__tw_reveal]).isUndefined())
        return ksl::callMember(c, Value(self), v::get_bbox, x, y);
    const Value model = lettering::ElementModel(c, true);
    if (!bool(ksl::is_struct(c, model))) return PointBox(c, x, y);
    // If the typist's window array holds 12 at its current index, the end is 12, even with an own
    // reveal of 30.
    const Value end = typist.isUndefined()
                          ? Value(self[v::__tw_reveal])
                          : Value(Value(ksl::at(typist, v::__window_array))[ksl::at(typist, v::__window_index).i32()]);
    return ksl::callMember(c, model, v::__get_bbox_revealed, Value(self[v::__page]), 0, end,
                           Value(self[v::__padding_l]), Value(self[v::__padding_t]), Value(self[v::__padding_r]),
                           Value(self[v::__padding_b]));
}
