// The menu object: the shared menu state, every page built at creation, and each frame the
// page on show run twice, for input in the Begin Step and for drawing in the Draw event.
#include "game/data/MenuPages.h"
#include "game/scripts/menu/menu.h"

using ksl::Value;

// The page builders in the order creation runs them; the settings builder builds pages 16 to 21
// through its own calls.
#define MENU_BUILDERS(X)                                                                                     \
    X(create_warning_menu) X(create_title_menu) X(create_pause_menu) X(create_player_select_menu)            \
    X(create_new_player_menu) X(create_player_delete_menu) X(create_player_edit_select_menu)                 \
    X(create_edit_name_menu) X(create_confirm_delete_menu) X(create_main_menu) X(create_game_mode_menu)      \
    X(create_music_select_menu) X(create_stats_menu) X(create_steam_leaderboard_menu) X(create_credits_menu) \
    X(create_endgame_menu) X(create_settings_menu) X(create_color_editor_select_menu)                        \
    X(create_color_editor_template_menu) X(create_color_editor_menu) X(create_color_editor_confirmation_menu)
#define MENU_BUILDER_VAR(name) KSL_VAR(name)
MENU_BUILDERS(MENU_BUILDER_VAR)

namespace {

#define MENU_BUILDER_REF(name) &v::name,
const ksl::Var* const kBuilders[] = {MENU_BUILDERS(MENU_BUILDER_REF)};

// The page script of the page on show, looked up afresh: a page changed during the Begin Step
// is drawn in the same frame.
void RunPage(ksl::Frame& c, bool input)
{
    c.self()[v::input_step] = input;
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    ksl::call(c, record[menu::kPageScript]);
}

}  // namespace

KSL_OBJECT_EVENT(menu_obj, PreCreate, 0) { ksl::event_inherited(c); }

KSL_OBJECT_EVENT(menu_obj, Create, 0)
{
    c.self()[v::t] = 0;
    c.self()[v::state] = 1;
    c.self()[v::input_step] = true;
    c.self()[v::pages] = ksl::array_create(c, 0);
    c.self()[v::page] = page::warning;
    Value selected = ksl::array_create(c, 0);
    selected[0] = 0;
    selected[1] = 0;
    c.self()[v::selected] = selected;
    c.self()[v::remapping] = false;
    c.self()[v::remap_backup] = ksl::array_create(c, 0);
    c.self()[v::remap_conflicts] = ksl::ds_list_create(c);
    c.self()[v::picked_player] = Value();
    for (const ksl::Var* builder : kBuilders) ksl::call(c, c.global()[*builder]);
}

KSL_OBJECT_EVENT(menu_obj, Step, 1) { RunPage(c, true); }

KSL_OBJECT_EVENT(menu_obj, Draw, 0) { RunPage(c, false); }

// The object is made at every pause and game end; its list goes with it.
KSL_OBJECT_EVENT(menu_obj, CleanUp, 0) { ksl::ds_list_destroy(c, c.self()[v::remap_conflicts]); }
