// The profile pages: the player select page (3), the new-player and edit-name pages (4, 7), the
// delete and edit pick pages (5, 6) and the confirm-delete page (8), and the actions of the pick
// pages. A picked profile is held in the menu object's `picked_player`, never made current, so
// leaving pages 7 and 8 unconfirmed leaves the loaded profile's files alone. Names are escaped
// where labels show them and carried raw.
#include <utility>

#include "game/data/MenuPages.h"
#include "game/scripts/screens/screens.h"

using ksl::Value;

KSL_VAR(create_player_select_menu)
KSL_VAR(create_new_player_menu)
KSL_VAR(create_player_delete_menu)
KSL_VAR(create_player_edit_select_menu)
KSL_VAR(create_edit_name_menu)
KSL_VAR(create_confirm_delete_menu)
KSL_VAR(select_delete_player)
KSL_VAR(select_edit_player)
KSL_VAR(add_button_script)
KSL_VAR(add_button_page_turn)
KSL_VAR(standard_list_page_layout)
KSL_VAR(delete_player_page_layout)
KSL_VAR(new_player_page_layout)
KSL_VAR(edit_player_page_layout)
KSL_VAR(select_player)
KSL_VAR(delete_player_data)
KSL_VAR(str)
KSL_VAR(menu_new_player)
KSL_VAR(menu_edit_name)
KSL_VAR(menu_cancel)
KSL_VAR(menu_delete_profile)

KSL_DECLARE_SCRIPT(escape_markup)

namespace {

// With this many profiles the select page offers no new one.
constexpr int kMostProfiles = 6;

Value Text(const ksl::Var& key) { return ksl::at(Value(game::Controller(v::localized)), key); }

// A list page: one script button per profile, labelled prefix + the escaped name, carrying the
// name; answers the number of profiles.
int ProfilePage(ksl::Frame& c, int page, const ksl::Var& layout, int parent, const char* prefix, const ksl::Var& action)
{
    create_menu_page(c, page, Value(c.global()[layout]), parent);
    const Value list = screens::ProfileList(c);
    const int n = list.isUndefined() ? 0 : ksl::ds_list_size(c, list).i32();
    for (int i = 0; i < n; ++i) {
        const Value name = ksl::ds_list_find_value(c, list, i);
        ksl::call(c, c.global()[v::add_button_script], page, Value(prefix) + escape_markup(c, name), Value(c.global()[action]), name);
    }
    return n;
}

void PageTurn(ksl::Frame& c, int page, const Value& label, int target)
{
    ksl::call(c, c.global()[v::add_button_page_turn], page, label, target);
}

}  // namespace

KSL_SCRIPT(create_player_select_menu)
{
    const int n = ProfilePage(c, page::player_select, v::standard_list_page_layout, page::main_menu, "",
                              v::select_player);
    if (n < kMostProfiles) PageTurn(c, page::player_select, Value("[new_player_spr] ") + Text(v::menu_new_player),
                                    page::new_player);
    if (n > 0) {
        PageTurn(c, page::player_select, Value("[edit_spr] ") + Text(v::menu_edit_name), page::player_edit_select);
        PageTurn(c, page::player_select, "[trash_spr]", page::player_delete);
    }
    return {};
}

// Stored as it stands, without a description list: nothing reads one on this page.
KSL_SCRIPT(create_new_player_menu)
{
    Value record = ksl::array_create(c, 0);
    record[menu::kPageScript] = c.global()[v::new_player_page_layout];
    record[menu::kParentPage] = page::player_select;
    record[menu::kButtons] = ksl::array_create(c, 0);
    ksl::at(Value(obj::menu_obj), v::pages)[page::new_player] = record;
    return {};
}

KSL_SCRIPT(create_player_delete_menu)
{
    ProfilePage(c, page::player_delete, v::delete_player_page_layout, page::player_select, "[trash_spr] ",
                v::select_delete_player);
    return {};
}

KSL_SCRIPT(create_player_edit_select_menu)
{
    ProfilePage(c, page::player_edit_select, v::delete_player_page_layout, page::player_select, "[edit_spr] ",
                v::select_edit_player);
    return {};
}

KSL_SCRIPT(create_edit_name_menu)
{
    create_menu_page(c, page::edit_name, Value(c.global()[v::edit_player_page_layout]), page::player_edit_select);
    return {};
}

// Cancel first, so it is highlighted when the page opens; the delete entry names the picked
// profile ("" until one is picked).
KSL_SCRIPT(create_confirm_delete_menu)
{
    Value picked = ksl::at(Value(obj::menu_obj), v::picked_player);
    if (picked.isUndefined()) picked = "";
    create_menu_page(c, page::confirm_delete, Value(c.global()[v::standard_list_page_layout]), page::player_delete);
    PageTurn(c, page::confirm_delete, Text(v::menu_cancel), page::player_delete);
    ksl::call(c, c.global()[v::add_button_script], page::confirm_delete,
              Text(v::menu_delete_profile) + ": " + escape_markup(c, picked), Value(c.global()[v::delete_player_data]),
              picked);
    return {};
}

KSL_SCRIPT(refresh_profile_menus)
{
    for (const ksl::Var* builder : {&v::create_player_select_menu, &v::create_player_delete_menu,
                                    &v::create_player_edit_select_menu, &v::create_confirm_delete_menu})
        ksl::call(c, c.global()[*builder]);
    return {};
}

// (name); run on the menu object by a page-5 button.
KSL_SCRIPT(select_delete_player)
{
    c.self()[v::picked_player] = c.arg(0);
    ksl::call(c, c.global()[v::create_confirm_delete_menu]);
    screens::Show(c, page::confirm_delete);
    return {};
}

// (name); run on the menu object by a page-6 button: the keyboard starts from the old name.
KSL_SCRIPT(select_edit_player)
{
    c.self()[v::picked_player] = c.arg(0);
    screens::Show(c, page::edit_name);
    if (!bool(ksl::instance_exists(c, obj::onscreen_keyboard_obj)))
        ksl::instance_create_layer(c, 0, 0, "Instances", obj::onscreen_keyboard_obj);
    ksl::at(Value(obj::onscreen_keyboard_obj), v::str) = c.arg(0);
    return {};
}

KSL_GLOBAL_SCRIPT(profile_menus)
{
    // Unbound: builders address the menu object themselves; the actions run on it.
    for (const auto& [global, routine] : {
             std::pair{&v::create_player_select_menu, &ksl_Script_create_player_select_menu},
             std::pair{&v::create_new_player_menu, &ksl_Script_create_new_player_menu},
             std::pair{&v::create_player_delete_menu, &ksl_Script_create_player_delete_menu},
             std::pair{&v::create_player_edit_select_menu, &ksl_Script_create_player_edit_select_menu},
             std::pair{&v::create_edit_name_menu, &ksl_Script_create_edit_name_menu},
             std::pair{&v::create_confirm_delete_menu, &ksl_Script_create_confirm_delete_menu},
             std::pair{&v::refresh_profile_menus, &ksl_Script_refresh_profile_menus},
             std::pair{&v::select_delete_player, &ksl_Script_select_delete_player},
             std::pair{&v::select_edit_player, &ksl_Script_select_edit_player},
         })
        c.global()[*global] = c.method(routine);
    return {};
}
