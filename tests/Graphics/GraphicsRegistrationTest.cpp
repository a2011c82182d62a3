// The graphics group's registration: every name in its fixed place with its argument count,
// and a routine of its own behind each row (no placeholder left).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Registry.h"

namespace {

// Name and registered argument count, in registration order.
const char kGolden[] =
    "display_get_width 0 display_get_height 0 display_get_frequency 0 display_get_orientation 0 display_reset 1 "
    "display_mouse_get_x 0 display_mouse_get_y 0 display_mouse_set 2 draw_enable_drawevent 1 "
    "display_set_windows_alternate_sync 1 display_set_ui_visibility 1 display_set_timing_method 1 "
    "display_get_timing_method 0 display_set_sleep_margin 1 display_get_sleep_margin 0 window_set_visible 1 "
    "window_get_visible 0 window_set_fullscreen 1 window_get_fullscreen 0 window_set_showborder 1 "
    "window_get_showborder 0 window_set_showicons 1 window_get_showicons 0 window_set_stayontop 1 "
    "window_get_stayontop 0 window_set_sizeable 1 window_get_sizeable 0 window_set_caption 1 "
    "window_get_caption 0 window_set_cursor 1 window_get_cursor 0 window_set_color 1 window_set_colour 1 "
    "window_get_color 0 window_get_colour 0 window_set_min_width 1 window_set_max_width 1 "
    "window_set_min_height 1 window_set_max_height 1 window_set_position 2 window_set_size 2 "
    "window_set_rectangle 4 window_center 0 window_default 0 window_get_x 0 window_get_y 0 window_get_width 0 "
    "window_get_height 0 window_get_visible_rects 4 window_mouse_get_x 0 window_mouse_get_y 0 "
    "window_mouse_set 2 window_view_mouse_get_x 1 window_view_mouse_get_y 1 window_view_mouse_set 3 "
    "window_views_mouse_get_x 0 window_views_mouse_get_y 0 window_views_mouse_set 2 screen_save 1 "
    "screen_save_part 5 draw_getpixel 2 draw_getpixel_ext 2 draw_set_color 1 draw_set_colour 1 draw_set_alpha 1 "
    "draw_get_color 0 draw_get_colour 0 draw_get_alpha 0 make_color_rgb 3 make_colour_rgb 3 make_color_hsv 3 "
    "make_colour_hsv 3 color_get_red 1 colour_get_red 1 color_get_green 1 colour_get_green 1 color_get_blue 1 "
    "colour_get_blue 1 color_get_hue 1 colour_get_hue 1 color_get_saturation 1 colour_get_saturation 1 "
    "color_get_value 1 colour_get_value 1 merge_color 3 merge_colour 3 draw_clear 1 draw_clear_alpha 2 "
    "draw_point 2 draw_line 4 draw_line_width 5 draw_rectangle 5 draw_roundrect 5 draw_roundrect_ext 5 "
    "draw_triangle 7 draw_circle 4 draw_ellipse 5 draw_arrow 5 draw_button 5 draw_healthbar 11 draw_path 4 "
    "draw_point_color 3 draw_point_colour 3 draw_line_color 6 draw_line_colour 6 draw_line_width_color 7 "
    "draw_line_width_colour 7 draw_rectangle_color 9 draw_rectangle_colour 9 draw_roundrect_color 7 "
    "draw_roundrect_colour 7 draw_roundrect_color_ext 7 draw_roundrect_colour_ext 7 draw_triangle_color 10 "
    "draw_triangle_colour 10 draw_circle_color 6 draw_circle_colour 6 draw_ellipse_color 7 "
    "draw_ellipse_colour 7 draw_get_circle_precision 0 draw_set_circle_precision 1 draw_primitive_begin 1 "
    "draw_primitive_begin_texture 2 draw_primitive_end 0 draw_vertex 2 draw_vertex_color 4 draw_vertex_colour 4 "
    "draw_vertex_texture 4 draw_vertex_texture_color 6 draw_vertex_texture_colour 6 sprite_get_uvs 2 "
    "font_get_uvs 2 font_get_info 1 font_cache_glyph 2 sprite_get_texture 2 sprite_get_info 1 "
    "font_get_texture 1 texture_get_width 1 texture_get_height 1 texture_preload 1 texture_set_priority 2 "
    "texture_global_scale 1 texture_get_uvs 1 draw_get_font 0 draw_set_font 1 draw_get_halign 0 "
    "draw_set_halign 1 draw_get_valign 0 draw_set_valign 1 string_width 1 string_height 1 string_width_ext 3 "
    "string_height_ext 3 draw_text 3 draw_text_ext 5 draw_text_transformed 6 draw_text_ext_transformed 8 "
    "draw_text_color 8 draw_text_colour 8 draw_text_transformed_color 11 draw_text_transformed_colour 11 "
    "draw_text_ext_color 10 draw_text_ext_colour 10 draw_text_ext_transformed_color 13 "
    "draw_text_ext_transformed_colour 13 draw_self 0 draw_sprite 4 draw_sprite_ext 9 draw_sprite_pos 11 "
    "draw_sprite_stretched 6 draw_sprite_stretched_ext 8 draw_sprite_part 8 draw_sprite_part_ext 12 "
    "draw_sprite_general 16 draw_sprite_tiled 4 draw_sprite_tiled_ext 8 shader_enable_corner_id 1 "
    "surface_create 2 surface_create_ext 3 surface_resize 3 surface_free 1 surface_exists 1 surface_get_width 1 "
    "surface_get_height 1 surface_get_texture 1 surface_get_target 0 surface_set_target 1 "
    "surface_get_target_ext 1 surface_set_target_ext 2 surface_reset_target 0 surface_depth_disable 1 "
    "surface_get_depth_disable 0 draw_surface 3 draw_surface_ext 8 draw_surface_stretched 5 "
    "draw_surface_stretched_ext 7 draw_surface_part 7 draw_surface_part_ext 11 draw_surface_general 15 "
    "draw_surface_tiled 3 draw_surface_tiled_ext 7 surface_save 2 surface_save_part 6 surface_getpixel 3 "
    "surface_getpixel_ext 3 surface_copy 4 surface_copy_part 8 skeleton_animation_set 1 "
    "skeleton_animation_get 0 skeleton_animation_mix 3 skeleton_animation_set_ext 2 "
    "skeleton_animation_get_ext 1 skeleton_animation_get_duration 1 skeleton_animation_get_frames 1 "
    "skeleton_animation_clear 1 skeleton_skin_set 2 skeleton_skin_get 2 skeleton_attachment_set 2 "
    "skeleton_attachment_get 2 skeleton_attachment_create 8 skeleton_attachment_create_colour 10 "
    "skeleton_attachment_create_color 10 skeleton_collision_draw_set 1 skeleton_bone_data_get 2 "
    "skeleton_bone_data_set 2 skeleton_bone_state_get 2 skeleton_bone_state_set 2 draw_skeleton 11 "
    "draw_skeleton_time 11 draw_skeleton_instance 4 draw_skeleton_collision 9 draw_enable_skeleton_blendmodes 1 "
    "draw_get_enable_skeleton_blendmodes 0 skeleton_animation_list 2 skeleton_skin_list 2 skeleton_bone_list 2 "
    "skeleton_slot_list 2 skeleton_slot_data 2 skeleton_slot_data_instance 1 skeleton_slot_colour_set 3 "
    "skeleton_slot_color_set 3 skeleton_slot_colour_get 1 skeleton_slot_color_get 1 skeleton_slot_alpha_get 1 "
    "skeleton_animation_get_frame 1 skeleton_animation_set_frame 2 skeleton_animation_get_event_frames 2 "
    "skeleton_get_minmax 0 skeleton_get_num_bounds 0 skeleton_get_bounds 1 skeleton_find_slot 3 "
    "draw_enable_swf_aa 1 draw_set_swf_aa_level 1 draw_get_swf_aa_level 0";
// The golden string is parsed into pairs and compared with the registry row by row, so a built-in
// that is added, removed, moved or given another argument count fails here until the string
// agrees. Position counts as much as content: one row inserted early shifts those after it and
// makes their names mismatch as well.
TEST(GraphicsRegistration, EveryRowHasItsPlaceItsCountAndARoutine)
{
    // Order is kept and duplicates would be too, because an entry's index is the row it is
    // compared with.
    std::vector<std::pair<std::string, int>> golden;
    // Reading with >> splits at any blank, so the pieces of the string literal join into one
    // stream as long as each ends in a space. A missing space would fuse a count with the next
    // name.
    std::istringstream in(kGolden);
    std::string name;
    int count = 0;
    while (in >> name >> count) golden.emplace_back(name, count);
    // This checks the string itself before the registry. A malformed pair ends the parse early and
    // shows up as a lower number here, and the loops below can then index golden up to 253.
    ASSERT_EQ(golden.size(), 254u);

    // Rows from another group would shift the positions, so the registry is emptied first and row
    // 0 is this group's first built-in.
    Function_Clear();
    InitGraphicFunctions();
    // Fatal on purpose: the loop reads 254 rows through a bare pointer, so a shorter table must
    // stop the test here.
    ASSERT_EQ(Function_Count(), 254);
    // Taken after registration and not used again once the registry is cleared at the end.
    const BuiltinFunctionEntry* rows = Function_Entries();
    for (int i = 0; i < 254; ++i) {
        // The right side is a std::string, so the text of the names is compared and not their
        // addresses. A failure prints the row number, the later checks the registered name.
        EXPECT_EQ(rows[i].Name(), golden[size_t(i)].first) << i;
        EXPECT_EQ(rows[i].argc, golden[size_t(i)].second) << rows[i].Name();
        EXPECT_NE(rows[i].routine, nullptr) << rows[i].Name();
        // A row may have a routine and still be unfinished if it points at the shared placeholder,
        // so a null check alone would not catch it.
        EXPECT_NE(rows[i].routine, &Function_NotImplemented) << rows[i].Name();
    }
    // Two fixed points written independently of the golden string. Rows count from 0, so
    // draw_set_color is row 62 and the other spelling is 63; an edit that shifted the string and
    // the registry alike would still fail here.
    EXPECT_STREQ(rows[63].Name(), "draw_set_colour");
    EXPECT_STREQ(rows[167].Name(), "draw_sprite_ext");

    // Spellings of one built-in share its routine; distinct built-ins do not.
    auto routine = [&](const char* n) {
        for (int i = 0; i < 254; ++i)
            if (golden[size_t(i)].first == n) return rows[i].routine;
        // The explicit type is needed because the lambda's return type is deduced: a plain nullptr
        // would not match the function pointer returned inside the loop.
        return BuiltinRoutine(nullptr);
    };
    // Most pairs are two spellings with one argument count. skeleton_animation_get is different:
    // it is registered with 0 arguments and its _ext form with 1, so one routine serves both
    // counts.
    const std::pair<const char*, const char*> shared[] = {
        {"draw_text_colour", "draw_text_color"},
        {"skeleton_animation_get", "skeleton_animation_get_ext"},
        {"skeleton_attachment_create_colour", "skeleton_attachment_create_color"},
        {"skeleton_slot_colour_set", "skeleton_slot_color_set"},
        {"skeleton_slot_colour_get", "skeleton_slot_color_get"},
    };
    // Equal pointers mean that a change to the routine reaches both names; the first name of the
    // pair labels a failure.
    for (const auto& [a, b] : shared) EXPECT_EQ(routine(a), routine(b)) << a;
    // The opposite check, on two built-ins registered with 4 and 9 arguments, so a registry giving
    // one routine to everything would not pass.
    EXPECT_NE(routine("draw_sprite"), routine("draw_sprite_ext"));
    // The registry is process-wide, so it is left empty for whichever test comes next.
    Function_Clear();
}

}  // namespace
