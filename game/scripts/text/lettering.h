#pragma once
// What the text library's files share: its scripts called across files and the globals that
// more than one file reads or writes.
#include "game/ksl/ksl.h"
#include "game/scripts/text/lettering_constants.h"

KSL_DECLARE_SCRIPT(__lettering_system)
KSL_DECLARE_SCRIPT(__lettering_system_glyph_data)
KSL_DECLARE_SCRIPT(lettering_rgb_to_bgr)

// The utilities the start-up binds as global functions, under the globals of their names below.
KSL_DECLARE_SCRIPT(__lettering_trace)
KSL_DECLARE_SCRIPT(__lettering_error)
KSL_DECLARE_SCRIPT(__lettering_get_font_data)
KSL_DECLARE_SCRIPT(__lettering_process_colour)
KSL_DECLARE_SCRIPT(__lettering_random)
KSL_DECLARE_SCRIPT(__lettering_array_find_index)
KSL_DECLARE_SCRIPT(__lettering_buffer_read_unicode)
KSL_DECLARE_SCRIPT(__lettering_buffer_peek_unicode)
KSL_DECLARE_SCRIPT(__lettering_buffer_write_unicode)
KSL_DECLARE_SCRIPT(__lettering_matrix_inverse)
// The record the parser leaves where a typist event or a sound stands in the text.
KSL_DECLARE_CONSTRUCTOR(__lettering_class_event)
// A laid-out text (element, cache name) and one of its pages.
KSL_DECLARE_CONSTRUCTOR(__lettering_class_model)
KSL_DECLARE_CONSTRUCTOR(__lettering_class_page)

KSL_VAR(__lettering_trace)
KSL_VAR(__lettering_error)
KSL_VAR(__lettering_get_font_data)
KSL_VAR(__lettering_process_colour)
KSL_VAR(__lettering_random)
KSL_VAR(__lettering_array_find_index)
KSL_VAR(__lettering_buffer_read_unicode)
KSL_VAR(__lettering_buffer_peek_unicode)
KSL_VAR(__lettering_buffer_write_unicode)
KSL_VAR(__lettering_matrix_inverse)

KSL_VAR(__lettering_lcg)
KSL_VAR(__lettering_font_data)
KSL_VAR(__lettering_colours)
KSL_VAR(__lettering_effects)
KSL_VAR(__lettering_effects_slash)
KSL_VAR(__lettering_typewriter_events)
KSL_VAR(__lettering_command_tag_lookup_accelerator)
KSL_VAR(__lettering_glyph_data)
KSL_VAR(__lettering_anim_properties)
KSL_VAR(__lettering_anim_shader_desync)
KSL_VAR(__lettering_anim_shader_desync_to_default)
KSL_VAR(__lettering_anim_shader_default)
KSL_VAR(__lettering_anim_shader_msdf_desync)
KSL_VAR(__lettering_anim_shader_msdf_desync_to_default)
KSL_VAR(__lettering_anim_shader_msdf_default)
// The caches and vertex-buffer registry the collector walks.
KSL_VAR(__lettering_cache_check_time)
KSL_VAR(__lettering_ecache_array)
KSL_VAR(__lettering_ecache_list_index)
KSL_VAR(__lettering_ecache_dict)
KSL_VAR(__lettering_ecache_name_array)
KSL_VAR(__lettering_ecache_name_index)
KSL_VAR(__lettering_mcache_dict)
KSL_VAR(__lettering_mcache_name_array)
KSL_VAR(__lettering_mcache_name_index)
KSL_VAR(__lettering_gc_vbuff_refs)
KSL_VAR(__lettering_gc_vbuff_ids)
KSL_VAR(__lettering_gc_vbuff_index)
// The Unicode tables the glyph data holds, read where fonts load and text is parsed.
KSL_VAR(__bidi_map)
KSL_VAR(__arabic_isolated_map)
KSL_VAR(__arabic_initial_map)
KSL_VAR(__arabic_medial_map)
KSL_VAR(__arabic_final_map)
KSL_VAR(__arabic_join_prev_map)
KSL_VAR(__arabic_join_next_map)
KSL_VAR(__thai_base_map)
KSL_VAR(__thai_base_descender_map)
KSL_VAR(__thai_base_ascender_map)
KSL_VAR(__thai_top_map)
KSL_VAR(__thai_lower_map)
KSL_VAR(__thai_upper_map)

namespace lettering {

// The markup vocabulary: the reserved typist events, the command tags and the effect names, into
// the maps the start-up made.
void BuildVocabulary(ksl::Frame& c);

// current_time, in milliseconds.
ksl::Value Now(ksl::Frame& c);
// The length of a frame at the game's speed, in milliseconds.
double FramePeriodMs(ksl::Frame& c);

// The offset an element's draw places its page at, when its matrix only moves it: the page's
// vertices join the open batch moved by it instead of being drawn through a moved world matrix.
struct PageMove {
    bool on = false;
    float dx = 0, dy = 0;
};
PageMove& CurrentPageMove();

// Whether a call of object.member runs the routine with the object as self: the member is the
// unbound method the class's statics hold, not one set on the object itself.
bool RunsClassMethod(QBObjectBase* object, const ksl::Var& member, ScriptRoutine routine);

// A model's `__submit` (page, feather, double draw) and a page's (feather, double draw) for a
// draw at `now` in frames of `framePeriodMs`; the model's answers false, having done nothing,
// when its `__submit` is not the library's own.
bool SubmitModel(ksl::Frame& c, const ksl::Value& model, const ksl::Value& page, const ksl::Value& feather,
                 bool twice, const ksl::Value& now, double framePeriodMs);
void SubmitPage(ksl::Frame& c, const ksl::ObjectRef& page, const ksl::Value& feather, bool twice,
                const ksl::Value& now, double framePeriodMs);

// Whether a model's build steps are running: the library's error unwinds them even when it
// comes back (errors suppressed).
bool Building();

// The collector's pass for a draw at `now`; only the first of a frame period works.
void Collect(ksl::Frame& c, const ksl::Value& now, double framePeriodMs);

}  // namespace lettering
