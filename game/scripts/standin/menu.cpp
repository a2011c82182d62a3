// Stand-ins of the menu framework: the menu object, whose Create makes the one page entry the
// language change keeps, the settings page (15), as create_menu_page makes it, with back page 9,
// the page shown and the two selection entries the profile scripts reset; and create_notification,
// the notification listeners, create_main_menu and create_game_mode_menu, not implemented, bound
// only where the real ones have not bound their globals; the button prompt and the box behind a
// text, which draw nothing.
#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(pages)
KSL_VAR(page)
KSL_VAR(selected)

STANDIN_NOT_IMPLEMENTED(create_notification)
STANDIN_NOT_IMPLEMENTED(handle_new_notification)
STANDIN_NOT_IMPLEMENTED(handle_complete_notification)
STANDIN_NOT_IMPLEMENTED(create_main_menu)
STANDIN_NOT_IMPLEMENTED(create_game_mode_menu)

KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_text_bg)
KSL_SCRIPT(standin_draw_nothing) { return {}; }

KSL_OBJECT_EVENT(standin_menu_obj, Create, 0)
{
    constexpr int kSettingsPage = 15, kMainMenu = 9;
    Value page = ksl::CallNamed<"@@NewKSLArray@@">(c);
    page[0] = Value();
    page[1] = kMainMenu;
    page[2] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    page[3] = ksl::CallNamed<"@@NewKSLArray@@">(c);
    Value pages = ksl::CallNamed<"@@NewKSLArray@@">(c);
    pages[kSettingsPage] = page;
    c.self()[v::pages] = pages;
    c.self()[v::page] = 0;
    Value selected = ksl::CallNamed<"@@NewKSLArray@@">(c);
    selected[0] = 0;
    selected[1] = 0;
    c.self()[v::selected] = selected;
}

KSL_GLOBAL_SCRIPT(standin_menu)
{
    STANDIN_BIND(create_notification);
    STANDIN_BIND(handle_new_notification);
    STANDIN_BIND(handle_complete_notification);
    STANDIN_BIND(create_main_menu);
    STANDIN_BIND(create_game_mode_menu);
    standin::BindUnlessBound(c, "draw_menu_btn_prompt", v::draw_menu_btn_prompt, ksl_Script_standin_draw_nothing);
    standin::BindUnlessBound(c, "draw_text_bg", v::draw_text_bg, ksl_Script_standin_draw_nothing);
    return {};
}
