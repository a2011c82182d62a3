// The text element: one configured drawing of a markup string, its settings and the caches
// derived from them. Construction registers it in the element cache; `lettering` is the only
// caller. The methods live in the class's statics, shared by every element.
#include "game/scripts/text/elements/element.h"

#include "game/scripts/util/controller.h"

using ksl::Value;

// Gives a new element its default settings and enters it in the library's element caches. Nothing
// is laid out or measured here: the flags for the model cache name, the matrix and the box start
// raised, so each is worked out at its first use, and a setter raises them again when a setting
// behind them changes. The last script binds the constructor to the global of its name.
KSL_VAR(__lettering_default_font)
KSL_VAR(__lettering_class_element)

namespace lettering {

// Every draw and collection reads the clock.
Value Now(ksl::Frame& c) { return game::BuiltinVariable<"current_time">(c); }

// The call answers microseconds per frame, so dividing by 1000 gives milliseconds: 16667 becomes
// 16.667.
double FramePeriodMs(ksl::Frame& c) { return ksl::CallNamed<"game_get_speed">(c, 1).real() / 1000; }

}  // namespace lettering

namespace {

// A fresh array at every call, so no two fields or elements share one. ModelCacheName reads
// entries 0 to 5 of the Bezier array, so all six must exist.
Value SixZeros(ksl::Frame& c) { return ksl::array_create(c, 6, 0); }

}  // namespace

// (text, unique id), both already in text form.
KSL_CONSTRUCTOR(__lettering_class_element)
{
    const ksl::ObjectRef self = c.self();
    const ksl::ObjectRef global = c.global();
    const Value text = c.arg(0), id = c.arg(1);
    self[v::__text] = text;
    self[v::__unique_id] = id;
    const Value name = text + ":" + id;
    self[v::__cache_name] = name;

    // A previous entry of the name refers to a flushed or freed element: replaced.
    ksl::variable_struct_set(c, global[v::__lettering_ecache_dict], name, ksl::weak_ref_create(c, Value(self)));
    // The dictionary's weak reference does not keep the element alive; this array holds the
    // element itself. The two arrays are pushed together so that an index finds an element and its
    // name.
    ksl::array_push(c, global[v::__lettering_ecache_array], Value(self));
    ksl::array_push(c, global[v::__lettering_ecache_name_array], name);

    self[v::__flushed] = false;
    self[v::__model_cache_name_dirty] = true;
    self[v::__model_cache_name] = Value();
    self[v::__model] = Value();
    self[v::__last_drawn] = lettering::Now(c);
    self[v::__freeze] = false;

    // These four are part of the model cache name, so changing one must raise its flag. The blend,
    // gradient and flash values below are not, and can change without a new layout.
    self[v::__starting_font] = Value(global[v::__lettering_default_font]);
    self[v::__starting_colour] = __lettering_process_colour(c, 16777215);
    self[v::__starting_halign] = 0;
    self[v::__starting_valign] = 0;

    self[v::__blend_colour] = 16777215;
    self[v::__blend_alpha] = 1;
    self[v::__gradient_colour] = 0;
    self[v::__gradient_alpha] = 0;
    self[v::__flash_colour] = 16777215;
    self[v::__flash_alpha] = 0;

    self[v::__origin_x] = 0;
    self[v::__origin_y] = 0;
    self[v::__xscale] = 1;
    self[v::__yscale] = 1;
    self[v::__angle] = 0;
    self[v::__matrix_dirty] = true;
    self[v::__matrix] = Value();
    self[v::__matrix_inverse] = Value();
    self[v::__matrix_x] = Value();
    self[v::__matrix_y] = Value();

    self[v::__wrap_max_width] = -1;
    self[v::__wrap_max_height] = -1;
    self[v::__wrap_per_char] = false;
    self[v::__wrap_no_pages] = false;
    self[v::__wrap_max_scale] = 1;
    self[v::__scale_to_box_max_width] = 0;
    self[v::__scale_to_box_max_height] = 0;
    // Undefined until ScaleToBox has run over a model; the box code multiplies by it, so it calls
    // that step first.
    self[v::__scale_to_box_scale] = Value();
    self[v::__line_height_min] = -1;
    self[v::__line_height_max] = -1;
    self[v::__line_spacing] = "100%";

    self[v::__page] = 0;
    self[v::__ignore_command_tags] = false;
    self[v::__template] = Value();
    self[v::__bezier_array] = SixZeros(c);
    self[v::__bezier_using] = false;
    // Undefined, not 0: get_bbox_revealed answers the whole box for undefined, while 0 would count
    // as a reveal.
    self[v::__tw_reveal] = Value();
    self[v::__tw_reveal_window_array] = SixZeros(c);

    self[v::__animation_time] = lettering::Now(c);
    self[v::__animation_speed] = 1;
    self[v::__animation_blink_state] = true;

    // The paddings come off the wrap limits in the model cache name and also widen the page's box,
    // so a change makes both stale.
    for (const ksl::Var* padding : {&v::__padding_l, &v::__padding_t, &v::__padding_r, &v::__padding_b})
        self[*padding] = 0;

    self[v::__msdf_shadow_colour] = 0;
    self[v::__msdf_shadow_alpha] = 0;
    self[v::__msdf_shadow_xoffset] = 0;
    self[v::__msdf_shadow_yoffset] = 0;
    self[v::__msdf_shadow_softness] = 0;
    self[v::__msdf_border_colour] = 0;
    self[v::__msdf_border_thickness] = 0;
    self[v::__msdf_feather_thickness] = 1;

    self[v::__bidi_hint] = Value();
    self[v::__z] = 0;

    self[v::__region_active] = Value();
    self[v::__region_glyph_start] = 0;
    self[v::__region_glyph_end] = 0;
    self[v::__region_colour] = 0;
    self[v::__region_blend] = 0;

    self[v::__bbox_dirty] = true;
    self[v::__bbox_matrix] = Value();
    // An element that has never had a model answers these sizes, since UpdateBox leaves them alone
    // without one.
    self[v::__bbox_raw_width] = 1;
    self[v::__bbox_raw_height] = 1;
    self[v::__bbox_aabb_left] = 0;
    self[v::__bbox_aabb_top] = 0;
    self[v::__bbox_aabb_right] = 0;
    self[v::__bbox_aabb_bottom] = 0;
    self[v::__bbox_aabb_width] = 1;
    self[v::__bbox_aabb_height] = 1;
    for (const ksl::Var* corner : {&v::__bbox_obb_x0, &v::__bbox_obb_y0, &v::__bbox_obb_x1, &v::__bbox_obb_y1,
                                   &v::__bbox_obb_x2, &v::__bbox_obb_y2, &v::__bbox_obb_x3, &v::__bbox_obb_y3})
        self[*corner] = 0;
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_class_element)
{
    c.global()[v::__lettering_class_element] = c.method(__lettering_class_element.routine());
    return {};
}
