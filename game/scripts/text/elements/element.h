#pragma once
// What the text element's files share: the class, the element's own steps that one method file
// calls in another, and the members more than one of them reads.
#include "game/scripts/text/lettering.h"

KSL_DECLARE_CONSTRUCTOR(__lettering_class_element)
// The entry point, the script "lettering"; the game reaches it through the global of that name
// once it is bound. Compiled code calls it as lettering_entry(c, ...): the plain name is the
// library's C++ namespace.
RValue* ksl_Script_lettering(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
RValue ksl_Direct_lettering(CInstance* self, CInstance* other, int argc, RValue** args);
template <class... A>
[[gnu::always_inline]] inline ksl::Value lettering_entry(ksl::Site s, const A&... a)
{
    return ksl::CallScript(s, ksl_Direct_lettering, a...);
}
KSL_DECLARE_SCRIPT(__lettering_gc_collect)

// The element's fields.
KSL_VAR(__text)
KSL_VAR(__unique_id)
KSL_VAR(__cache_name)
KSL_VAR(__flushed)
KSL_VAR(__model_cache_name_dirty)
KSL_VAR(__model_cache_name)
KSL_VAR(__model)
KSL_VAR(__last_drawn)
KSL_VAR(__freeze)
KSL_VAR(__starting_font)
KSL_VAR(__starting_colour)
KSL_VAR(__starting_halign)
KSL_VAR(__starting_valign)
KSL_VAR(__blend_colour)
KSL_VAR(__blend_alpha)
KSL_VAR(__gradient_colour)
KSL_VAR(__gradient_alpha)
KSL_VAR(__flash_colour)
KSL_VAR(__flash_alpha)
KSL_VAR(__origin_x)
KSL_VAR(__origin_y)
KSL_VAR(__xscale)
KSL_VAR(__yscale)
KSL_VAR(__angle)
KSL_VAR(__matrix_dirty)
KSL_VAR(__matrix)
KSL_VAR(__matrix_inverse)
KSL_VAR(__matrix_x)
KSL_VAR(__matrix_y)
KSL_VAR(__wrap_max_width)
KSL_VAR(__wrap_max_height)
KSL_VAR(__wrap_per_char)
KSL_VAR(__wrap_no_pages)
KSL_VAR(__wrap_max_scale)
KSL_VAR(__scale_to_box_max_width)
KSL_VAR(__scale_to_box_max_height)
KSL_VAR(__scale_to_box_scale)
KSL_VAR(__line_height_min)
KSL_VAR(__line_height_max)
KSL_VAR(__line_spacing)
KSL_VAR(__page)
KSL_VAR(__ignore_command_tags)
KSL_VAR(__template)
KSL_VAR(__bezier_array)
KSL_VAR(__bezier_using)
KSL_VAR(__tw_reveal)
KSL_VAR(__tw_reveal_window_array)
KSL_VAR(__animation_time)
KSL_VAR(__animation_speed)
KSL_VAR(__animation_blink_state)
KSL_VAR(__padding_l)
KSL_VAR(__padding_t)
KSL_VAR(__padding_r)
KSL_VAR(__padding_b)
KSL_VAR(__msdf_shadow_colour)
KSL_VAR(__msdf_shadow_alpha)
KSL_VAR(__msdf_shadow_xoffset)
KSL_VAR(__msdf_shadow_yoffset)
KSL_VAR(__msdf_shadow_softness)
KSL_VAR(__msdf_border_colour)
KSL_VAR(__msdf_border_thickness)
KSL_VAR(__msdf_feather_thickness)
KSL_VAR(__bidi_hint)
KSL_VAR(__z)
KSL_VAR(__region_active)
KSL_VAR(__region_glyph_start)
KSL_VAR(__region_glyph_end)
KSL_VAR(__region_colour)
KSL_VAR(__region_blend)
KSL_VAR(__bbox_dirty)
KSL_VAR(__bbox_matrix)
KSL_VAR(__bbox_raw_width)
KSL_VAR(__bbox_raw_height)
KSL_VAR(__bbox_aabb_left)
KSL_VAR(__bbox_aabb_top)
KSL_VAR(__bbox_aabb_right)
KSL_VAR(__bbox_aabb_bottom)
KSL_VAR(__bbox_aabb_width)
KSL_VAR(__bbox_aabb_height)
KSL_VAR(__bbox_obb_x0)
KSL_VAR(__bbox_obb_y0)
KSL_VAR(__bbox_obb_x1)
KSL_VAR(__bbox_obb_y1)
KSL_VAR(__bbox_obb_x2)
KSL_VAR(__bbox_obb_y2)
KSL_VAR(__bbox_obb_x3)
KSL_VAR(__bbox_obb_y3)

// Model members the element reads.
KSL_VAR(__pages_array)
KSL_VAR(__uses_standard_font)
KSL_VAR(__uses_msdf_font)
KSL_VAR(__submit)

namespace lettering {

// The element's steps, run with the element as the frame's self.

// The model for the element's settings, found in the model cache or (create) built; undefined
// for a flushed element or an empty text. Stored in __model.
ksl::Value ElementModel(ksl::Frame& c, bool create);
// The scale-to-box factor brought up to date over the element's model, when it has one.
void ScaleToBox(ksl::Frame& c);
// The element's matrix for the drawing position, rebuilt when stale; undefined without a model.
ksl::Value ElementMatrix(ksl::Frame& c, const ksl::Value& x, const ksl::Value& y);
// The same over the model the element's look-up has just answered.
ksl::Value ElementMatrixOf(ksl::Frame& c, const ksl::Value& model, const ksl::Value& x, const ksl::Value& y);
// The uniforms of the standard and of the MSDF text shader from the element's settings; a
// typist given ticks with the element and scope and sets the typewriter uniforms. The shader is
// reset after; for a draw it stays set for the page submission, and uniforms the shader holds
// already from the last draw are not sent again.
void StandardUniforms(ksl::Frame& c, const ksl::Value& typist, const ksl::Value& scope, bool forDraw = false);
void MsdfUniforms(ksl::Frame& c, const ksl::Value& typist, const ksl::Value& scope, bool forDraw = false);

}  // namespace lettering
