// Step 1 of a text model's build: the element's layout settings become the limits the later
// steps lay the text out against: the box less its padding, the line-height range, the line
// spacing split into a fixed and a proportional part, and for text along a curve the table of
// the curve's arc lengths, whose total then stands for the wrap width.
#include <cmath>
#include <limits>

#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__lettering_gen_1_model_limits_and_bezier_curves)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__element)
KSL_VAR(__wrap_max_width)
KSL_VAR(__wrap_max_height)
KSL_VAR(__padding_l)
KSL_VAR(__padding_r)
KSL_VAR(__padding_t)
KSL_VAR(__padding_b)
KSL_VAR(__bezier_array)
KSL_VAR(__bezier_lengths_array)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__line_spacing)
KSL_VAR(__line_spacing_add)
KSL_VAR(__line_spacing_multiply)
KSL_VAR(__model_max_width)
KSL_VAR(__model_max_height)

namespace {

constexpr int kSamples = 20;

// The lengths along the cubic from (0, 0) through the three points of b, one per parameter step
// of 1/19, measured over the chords between samples; the parameter grows by repeated addition.
Value CurveLengths(ksl::Frame& c, const double b[6], double& length)
{
    Value table = ksl::array_create(c, kSamples, 0);
    constexpr double kStep = 1.0 / (kSamples - 1);
    double t = kStep, x = 0, y = 0;
    length = 0;
    for (int i = 1; i < kSamples; ++i) {
        const double u = 1 - t;
        const double px = x, py = y;
        x = (3 * u * u * t * b[0] + 3 * u * t * t * b[2]) + t * t * t * b[4];
        y = (3 * u * u * t * b[1] + 3 * u * t * t * b[3]) + t * t * t * b[5];
        length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        table[i] = length;
        t += kStep;
    }
    return table;
}

}  // namespace

KSL_SCRIPT(__lettering_gen_1_model_limits_and_bezier_curves)
{
    const Value infinity = std::numeric_limits<double>::infinity();
    const Value state = c.global()[v::__lettering_generator_state];
    const Value element = ksl::at(state, v::__element);
    const auto member = [&](const ksl::Var& name) { return Value(ksl::at(element, name)); };

    Value maxWidth = member(v::__wrap_max_width) - (member(v::__padding_l) + member(v::__padding_r));
    if (maxWidth < 0) maxWidth = infinity;
    Value maxHeight = member(v::__wrap_max_height) - (member(v::__padding_t) + member(v::__padding_b));
    if (maxHeight < 0) maxHeight = infinity;

    const Value curve = member(v::__bezier_array);
    if (curve[0] != curve[4] || curve[1] != curve[5]) {
        double b[6];
        for (int k = 0; k < 6; ++k) b[k] = Value(curve[k]).real();
        double length = 0;
        const Value table = CurveLengths(c, b, length);
        if (maxWidth != infinity)
            __lettering_trace(c, Value("Warning! Maximum width set by lettering_set_wrap() (") + ksl::string(c, maxWidth) +
                                     ") has been replaced with Bezier curve length (" + ksl::string(c, length) +
                                     "). Use -1 as the maximum width to turn off this warning");
        maxWidth = length;
        ksl::at(state, v::__bezier_lengths_array) = table;
    }

    Value heightMin = member(v::__line_height_min);
    if (heightMin < 0) heightMin = 1;
    Value heightMax = member(v::__line_height_max);
    if (heightMax < 0) heightMax = infinity;

    const Value spacing = member(v::__line_spacing);
    Value add = spacing, multiply = 0;
    if (ksl::is_string(c, spacing)) {
        const auto fail = [&] {
            __lettering_error(c, "Could not parse line spacing \"", spacing,
                              "\"\nLine spacing must be number or percentage strings e.g. \"200%\"");
        };
        const Value n = ksl::string_length(c, spacing);
        if (ksl::string_char_at(c, spacing, n) != "%") {
            fail();
            return {};
        }
        bool parsed = true;
        ksl::Try(
            c,
            [&] {
                add = 0;
                multiply = ksl::real(c, ksl::string_copy(c, spacing, 1, n - 1)) / 100;
            },
            [&](const Value& error) {
                __lettering_trace(c, error);
                parsed = false;
            });
        if (!parsed) {
            fail();
            return {};
        }
    }

    ksl::at(state, v::__model_max_width) = maxWidth;
    ksl::at(state, v::__model_max_height) = maxHeight;
    ksl::at(state, v::__line_height_min) = heightMin;
    ksl::at(state, v::__line_height_max) = heightMax;
    ksl::at(state, v::__line_spacing_add) = add;
    ksl::at(state, v::__line_spacing_multiply) = multiply;
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_1_model_limits_and_bezier_curves)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_1_model_limits_and_bezier_curves] =
        c.method(ksl_Script___lettering_gen_1_model_limits_and_bezier_curves);
    return {};
}
