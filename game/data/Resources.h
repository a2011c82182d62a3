#pragma once
// The game's resource numbering, as the game's data file numbers its resources and as compiled
// code names them (obj::game_obj is object 7).
#include <cstdint>

// Every object of the game: name and index. Indices 2-4, 6-15, 17, 18, 20 and 23 are fixed; the
// others took the free slots.
#define PRISMVALE_GAME_OBJECTS(X)   \
    X(event_manager_obj, 0)         \
    X(notification_obj, 1)          \
    X(tutorial_obj, 2)              \
    X(steam_obj, 3)                 \
    X(color_editor_obj, 4)          \
    X(album_obj, 5)                 \
    X(nintendo_obj, 6)              \
    X(game_obj, 7)                  \
    X(input_obj, 8)                 \
    X(board_obj, 9)                 \
    X(block_clear_particle_obj, 10) \
    X(background_particle_obj, 11)  \
    X(audio_obj, 12)                \
    X(gameover_obj, 13)             \
    X(steam_leaderboards_obj, 14)   \
    X(menu_obj, 15)                 \
    X(fullscreen_obj, 16)           \
    X(bloom_obj, 17)                \
    X(onscreen_keyboard_obj, 18)    \
    X(debug_expose_obj, 19)         \
    X(fade_obj, 20)                 \
    X(lose_sfx_obj, 21)             \
    X(demo_tutorial_obj, 22)        \
    X(stats_obj, 23)

namespace obj {
#define PRISMVALE_OBJECT_INDEX(name, index) inline constexpr int32_t name = index;
PRISMVALE_GAME_OBJECTS(PRISMVALE_OBJECT_INDEX)
#undef PRISMVALE_OBJECT_INDEX
}  // namespace obj

// The shader slots, each with the data-file name its owner gives it ("" while the slot stays
// empty): 0-5 the text library (bakers 0, 1, 2 and 4; text shaders 3 and 5), 6 the album cover,
// 7 blur, 8 the bloom composite, 9-12 the blur made for one direction (across, down) and the
// narrow blur of the bloom's half-strength passes (across, down).
#define PRISMVALE_GAME_SHADERS(X)                                           \
    X(bake_outline_4dir, 0, "__lettering_bake_outline_4dir_shader")         \
    X(bake_shadow, 1, "__lettering_bake_shadow_shader")                     \
    X(bake_outline_8dir_2px, 2, "__lettering_bake_outline_8dir_2px_shader") \
    X(text, 3, "__lettering_shader")                                        \
    X(bake_outline_8dir, 4, "__lettering_bake_outline_8dir_shader")         \
    X(text_msdf, 5, "__lettering_msdf_shader")                              \
    X(cover, 6, "shd_cover")                                                \
    X(blur, 7, "shd_blur")                                                  \
    X(bloom_composite, 8, "shd_bloom_composite")                            \
    X(blur_across, 9, "shd_blur_across")                                    \
    X(blur_down, 10, "shd_blur_down")                                       \
    X(blur_narrow_across, 11, "shd_blur_narrow_across")                     \
    X(blur_narrow_down, 12, "shd_blur_narrow_down")

namespace shd {
#define PRISMVALE_SHADER_INDEX(name, index, dataName) inline constexpr int32_t name = index;
PRISMVALE_GAME_SHADERS(PRISMVALE_SHADER_INDEX)
#undef PRISMVALE_SHADER_INDEX
}  // namespace shd

namespace game {

// A resource as the data file names it, at its index.
struct Resource {
    const char* name;
    int32_t index;
};
// The entry of a table made from one of the lists above, under the list's own name.
#define PRISMVALE_RESOURCE_ENTRY(name, index) {#name, index},

inline constexpr Resource kShaders[] = {
#define PRISMVALE_SHADER_ENTRY(name, index, dataName) {dataName, index},
    PRISMVALE_GAME_SHADERS(PRISMVALE_SHADER_ENTRY)
#undef PRISMVALE_SHADER_ENTRY
};

}  // namespace game

namespace game {

inline constexpr Resource kObjects[] = {
    PRISMVALE_GAME_OBJECTS(PRISMVALE_RESOURCE_ENTRY)
};

inline constexpr int32_t kObjectCount = int32_t(sizeof kObjects / sizeof kObjects[0]);

}  // namespace game

// Every sprite game code names: name and index, with the part of the game that draws it.
// Indices other than 0-2 are fixed; until its owner draws it, a sprite is a 1 x 1 transparent
// placeholder made by prismvale-gameassets, which draws the others.
#define PRISMVALE_GAME_SPRITES(X)                                \
    X(thin_numbers_spr, 0)             /* digit font */          \
    X(zelvokana_spr, 1)                /* kana font */           \
    X(special_kanji_spr, 2)            /* kanji font */          \
    X(tutorial_drop_spr, 5)            /* tutorial */            \
    X(tint_swatch_spr, 6)              /* colour editor model */ \
    X(menu_diamond_spr, 7)             /* menu backdrop */       \
    X(menu_shapes_spr, 8)              /* board drawing */       \
    X(palette_backdrop_spr, 10)        /* palettes */            \
    X(title_logo_spr, 12)              /* title-flow screens */  \
    X(board_frame_spr, 14)             /* board drawing */       \
    X(game_mode_card_spr, 20)          /* game-mode page */      \
    X(locked_card_spr, 21)             /* game-mode page */      \
    X(menu_arrow_spr, 23)              /* mode and music pages */\
    X(new_badge_spr, 24)               /* mode and music pages */\
    X(default_cover_spr, 25)           /* album covers */        \
    X(locked_cover_spr, 26)            /* album covers */        \
    X(white_pixel_spr, 27)             /* filled rectangles */   \
    X(color_swatch_spr, 28)            /* colour editor */       \
    X(color_swatch_outline_spr, 29)    /* colour editor */       \
    X(panel_pointer_fill_spr, 30)      /* colour editor */       \
    X(panel_pointer_spr, 31)           /* colour editor */       \
    X(editor_preview_spr, 32)          /* colour editor */       \
    X(palette_save_icon_spr, 33)       /* colour editor */       \
    X(palette_copy_icon_spr, 35)       /* colour editor */       \
    X(palette_discard_icon_spr, 38)    /* colour editor */       \
    X(tutorial_done_spr, 34)           /* tutorial */            \
    X(tutorial_panel_spr, 36)          /* tutorial */            \
    X(palette_editor_backing_spr, 37)  /* palettes */            \
    X(palette_grid_spr, 39)            /* palettes */            \
    X(pointer_spr, 42)                 /* debug exposures */     \
    X(palette_backing_spr, 45)         /* palettes */            \
    X(demo_overlay_spr, 48)            /* tutorial */            \
    X(leaderboard_icons_spr, 49)       /* leaderboard page */    \
    X(tutorial_move_spr, 52)           /* tutorial */            \
    X(tutorial_spin_spr, 59)           /* tutorial */            \
    X(page_dot_spr, 60)                /* colour editor */       \
    X(editor_mode_icons_spr, 62)       /* colour editor model */ \
    X(new_palette_icon_spr, 65)        /* colour editor */       \
    X(arrow_spr, 77)                   /* debug exposures */     \
    X(tutorial_match_spr, 86)          /* tutorial */            \
    X(tutorial_panel_edge_spr, 89)     /* tutorial */            \
    X(palette_editor_backdrop_spr, 94) /* palettes */            \
    X(bspr_a, 95)                      /* input icons */         \
    X(bspr_b, 96)                      /* input icons */         \
    X(bspr_x, 97)                      /* input icons */         \
    X(bspr_y, 98)                      /* input icons */         \
    X(bspr_lb, 99)                     /* input icons */         \
    X(bspr_rb, 100)                    /* input icons */         \
    X(bspr_lt, 101)                    /* input icons */         \
    X(bspr_rt, 102)                    /* input icons */         \
    X(bspr_xbselect, 103)              /* input icons */         \
    X(bspr_xbstart, 104)               /* input icons */         \
    X(bspr_l3, 105)                    /* input icons */         \
    X(bspr_r3, 106)                    /* input icons */         \
    X(bspr_padu, 107)                  /* input icons */         \
    X(bspr_padd, 108)                  /* input icons */         \
    X(bspr_padl, 109)                  /* input icons */         \
    X(bspr_padr, 110)                  /* input icons */         \
    X(bspr_circle, 111)                /* input icons */         \
    X(bspr_square, 112)                /* input icons */         \
    X(bspr_triangle, 113)              /* input icons */         \
    X(bspr_l1, 114)                    /* input icons */         \
    X(bspr_r1, 115)                    /* input icons */         \
    X(bspr_l2, 116)                    /* input icons */         \
    X(bspr_r2, 117)                    /* input icons */         \
    X(bspr_ps, 118)                    /* input icons */         \
    X(bspr_psopt, 119)                 /* input icons */         \
    X(bspr_n_l, 120)                   /* input icons */         \
    X(bspr_n_r, 121)                   /* input icons */         \
    X(bspr_zl, 122)                    /* input icons */         \
    X(bspr_zr, 123)                    /* input icons */         \
    X(bspr_minus, 124)                 /* input icons */         \
    X(bspr_plus, 125)                  /* input icons */         \
    X(bspr_dots_down, 126)             /* input icons */         \
    X(bspr_dots_right, 127)            /* input icons */         \
    X(bspr_dots_left, 128)             /* input icons */         \
    X(bspr_dots_up, 129)               /* input icons */         \
    X(bspr_n_sl, 130)                  /* input icons */         \
    X(bspr_n_sr, 131)                  /* input icons */         \
    X(plus_spr, 132)                   /* remapping markers */   \
    X(trash_spr, 133)                  /* remapping markers */   \
    X(delete_icon_spr, 134)            /* on-screen keyboard */  \
    X(caps_off_icon_spr, 135)          /* on-screen keyboard */  \
    X(caps_on_icon_spr, 136)           /* on-screen keyboard */  \
    X(ok_icon_spr, 137)                /* on-screen keyboard */  \
    X(new_player_spr, 138)             /* profile pages */       \
    X(edit_spr, 139)                   /* profile pages */       \
    X(page_turn_icon_spr, 140)         /* settings pages */      \
    X(current_language_spr, 141)       /* language page */       \
    X(lang_spr, 142)                   /* settings pages */

// The project's font assets by index.
#define PRISMVALE_GAME_FONTS(X) \
    X(font0, 0)                 \
    X(font1, 1)                 \
    X(menu_font, 2)             \
    X(leaderboard_font, 3)      \
    X(lanapixel, 4)

namespace spr {
#define PRISMVALE_SPRITE_INDEX(name, index) inline constexpr int32_t name = index;
PRISMVALE_GAME_SPRITES(PRISMVALE_SPRITE_INDEX)
#undef PRISMVALE_SPRITE_INDEX
}  // namespace spr

namespace fnt {
#define PRISMVALE_FONT_INDEX(name, index) inline constexpr int32_t name = index;
PRISMVALE_GAME_FONTS(PRISMVALE_FONT_INDEX)
#undef PRISMVALE_FONT_INDEX
}  // namespace fnt

namespace game {

inline constexpr Resource kSprites[] = {
    PRISMVALE_GAME_SPRITES(PRISMVALE_RESOURCE_ENTRY)
};

inline constexpr Resource kFonts[] = {
    PRISMVALE_GAME_FONTS(PRISMVALE_RESOURCE_ENTRY)
};

}  // namespace game
