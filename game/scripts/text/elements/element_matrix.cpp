// The element's transform: the scale at which text and padding fit the box of scale_to_box, and
// the matrix from model space to the drawing position, rebuilt only when something feeding it
// changed.
#include <algorithm>

#include "game/scripts/text/elements/element.h"

using ksl::Value;

// Works out a shrink factor from the model's size, the padding and the box limits, then combines
// it with origin, scale, angle and position into one cached matrix. The factor is refreshed on
// each request, because a change in it marks the matrix as dirty. The cached matrix is returned
// while it is not dirty and x and y are unchanged. A rebuild also drops the cached inverse that
// region_detect relies on.
KSL_VAR(__fit_scale)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)
KSL_VAR(__get_width)
KSL_VAR(__get_height)

namespace {

// The ratio of the limit to the extent, 1 without a limit; a zero extent gives infinity, which
// the smallest-of never picks. The padding is read only under a limit.
double Ratio(ksl::Frame& c, const Value& limit, const Value& model, const ksl::Var& measure, const ksl::Var& before,
             const ksl::Var& after)
{
    if (!(limit > 0)) return 1;
    const ksl::ObjectRef self = c.self();
    const Value extent = ksl::callMember(c, model, measure) + Value(self[before]) + Value(self[after]);
    // With a limit of 200, a measured width of 380 and 10 of padding on both sides, the extent is
    // 400 and the ratio 0.5.
    return ksl::real(c, limit).real() / ksl::real(c, extent).real();
}

// The flags are raised only when the factor differs from the stored one, so an unchanged box costs
// no rebuild.
void UpdateScaleToBox(ksl::Frame& c, const Value& model)
{
    const ksl::ObjectRef self = c.self();
    const double width = Ratio(c, self[v::__scale_to_box_max_width], model, v::__get_width, v::__padding_l,
                               v::__padding_r);
    const double height = Ratio(c, self[v::__scale_to_box_max_height], model, v::__get_height, v::__padding_t,
                                v::__padding_b);
    // The 1.0 in the list keeps the text from being enlarged: ratios of 0.5 and 3 give 0.5, ratios
    // of 2 and 3 give 1.
    const Value scale = std::min({1.0, width, height});
    if (scale != Value(self[v::__scale_to_box_scale])) {
        self[v::__scale_to_box_scale] = scale;
        self[v::__matrix_dirty] = true;
        self[v::__bbox_dirty] = true;
    }
}

bool Flag(const Value& model, const ksl::Var& flag) { return bool(Value(ksl::at(model, flag))); }

// Only rotation about z and scaling in x and y are open to callers; the other angles stay 0 and
// the z scale 1.
Value Build(ksl::Frame& c, const Value& x, const Value& y, const Value& z, const Value& angle, const Value& xs,
            const Value& ys)
{
    return ksl::matrix_build(c, x, y, z, 0, 0, angle, xs, ys, 1);
}

}  // namespace

namespace lettering {

// Gives undefined when there is no model. A caller already holding the model uses ElementMatrixOf
// directly, as draw does.
Value ElementMatrix(ksl::Frame& c, const Value& x, const Value& y)
{
    const Value model = ElementModel(c, true);
    if (!model.isObject()) return {};
    return ElementMatrixOf(c, model, x, y);
}

void ScaleToBox(ksl::Frame& c)
{
    const Value model = ElementModel(c, true);
    if (model.isObject()) UpdateScaleToBox(c, model);
}

Value ElementMatrixOf(ksl::Frame& c, const Value& model, const Value& x, const Value& y)
{
    // Must come before the dirty test, since it may raise the flag that test reads.
    UpdateScaleToBox(c, model);
    const ksl::ObjectRef self = c.self();
    // Only x and y are compared here. Whatever changes the origin, angle, z, scales, padding or
    // the model's fit scale has to raise the dirty flag, or the old matrix is returned.
    if (!bool(Value(self[v::__matrix_dirty])) && x == Value(self[v::__matrix_x]) && y == Value(self[v::__matrix_y]))
        return self[v::__matrix];

    self[v::__matrix_dirty] = false;
    // An undefined inverse makes region_detect compute a new one; keeping the old one would test
    // points against the previous placement.
    self[v::__matrix_inverse] = Value();
    self[v::__matrix_x] = x;
    self[v::__matrix_y] = y;
    Value left = -ksl::real(c, self[v::__origin_x]).real();
    Value top = -ksl::real(c, self[v::__origin_y]).real();
    const Value fit = Value(self[v::__scale_to_box_scale]) * Value(ksl::at(model, v::__fit_scale));
    const Value xs = fit * Value(self[v::__xscale]);
    const Value ys = fit * Value(self[v::__yscale]);
    const Value angle = self[v::__angle];
    // A side whose padding does not widen the model's box moves the text instead.
    if (!Flag(model, v::__pad_bbox_l)) left = left + Value(self[v::__padding_l]);
    if (!Flag(model, v::__pad_bbox_t)) top = top + Value(self[v::__padding_t]);
    if (!Flag(model, v::__pad_bbox_r)) left = left - Value(self[v::__padding_r]);
    if (!Flag(model, v::__pad_bbox_b)) top = top - Value(self[v::__padding_b]);

    const Value z = self[v::__z];
    Value matrix;
    // Without scale or rotation the four steps collapse into one translation, which spares three
    // matrix products.
    if (xs == 1 && ys == 1 && angle == 0) {
        matrix = Build(c, left + x, top + y, z, 0, 1, 1);
    } else {
        const Value offset = Build(c, left, top, 0, 0, 1, 1);
        const Value scale = Build(c, 0, 0, 0, 0, xs, ys);
        const Value rotation = Build(c, 0, 0, 0, angle, 1, 1);
        const Value placement = Build(c, x, y, z, 0, 1, 1);
        // The leftmost matrix acts first, so scale and rotation turn about the element's origin.
        // With origin 4, scale 2, no angle or padding and x 100, a vertex at 10 lands at (10 - 4)
        // * 2 + 100 = 112.
        matrix = ksl::matrix_multiply(c, offset,
                                      ksl::matrix_multiply(c, scale, ksl::matrix_multiply(c, rotation, placement)));
    }
    self[v::__matrix] = matrix;
    return matrix;
}

}  // namespace lettering

KSL_METHOD(__lettering_class_element, __update_scale_to_box_scale)
{
    lettering::ScaleToBox(c);
    return {};
}

KSL_METHOD(__lettering_class_element, __update_matrix) { return lettering::ElementMatrix(c, c.arg(0), c.arg(1)); }
