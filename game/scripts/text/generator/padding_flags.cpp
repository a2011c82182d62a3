// Step 10 of a text model's build: which sides of the model's box the element's padding pushes
// outward, so that the edge the text is anchored by keeps its place.
#include "game/scripts/text/generator/generator_grids.h"

using ksl::Value;

KSL_VAR(__lettering_gen_10_set_padding_flags)
KSL_VAR(__lettering_generator_state)
KSL_VAR(__uses_halign_left)
KSL_VAR(__uses_halign_center)
KSL_VAR(__uses_halign_right)
KSL_VAR(__valign)
KSL_VAR(__pad_bbox_l)
KSL_VAR(__pad_bbox_t)
KSL_VAR(__pad_bbox_r)
KSL_VAR(__pad_bbox_b)

KSL_SCRIPT(__lettering_gen_10_set_padding_flags)
{
    ksl::ObjectRef model = c.self();
    const Value state = c.global()[v::__lettering_generator_state];
    const bool left = bool(Value(ksl::at(state, v::__uses_halign_left)));
    const bool center = bool(Value(ksl::at(state, v::__uses_halign_center)));
    const bool right = bool(Value(ksl::at(state, v::__uses_halign_right)));

    const Value valign = model[v::__valign];
    if (valign == 0 || valign == 1 || valign == 2) {
        model[v::__pad_bbox_t] = valign != 0;
        model[v::__pad_bbox_b] = valign != 2;
    }
    // Text with none of the three alignments counts as left-aligned.
    const bool both = center || (left && right);
    model[v::__pad_bbox_l] = both || right;
    model[v::__pad_bbox_r] = both || !right;
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_gen_10_set_padding_flags)
{
    // Unbound, so that it runs with the model that calls it as self.
    c.global()[v::__lettering_gen_10_set_padding_flags] = c.method(ksl_Script___lettering_gen_10_set_padding_flags);
    return {};
}
