// Stand-ins of the menu framework: the menu object, whose Create makes the one page entry the
// language change keeps, the settings page (15), as create_menu_page makes it, with back page 9;
// create_notification, the notification listeners and create_game_mode_menu, not implemented,
// bound only where the real ones have not bound their globals.
#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(pages)
KSL_VAR(create_notification)
KSL_VAR(handle_new_notification)
KSL_VAR(handle_complete_notification)
KSL_VAR(create_game_mode_menu)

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
}

#define STANDIN_NOT_IMPLEMENTED(name)        \
    KSL_SCRIPT(standin_##name)                \
    {                                         \
        VM_Error("not implemented: %s", #name); \
        return {};                            \
    }
STANDIN_NOT_IMPLEMENTED(create_notification)
STANDIN_NOT_IMPLEMENTED(handle_new_notification)
STANDIN_NOT_IMPLEMENTED(handle_complete_notification)
STANDIN_NOT_IMPLEMENTED(create_game_mode_menu)
#undef STANDIN_NOT_IMPLEMENTED

KSL_GLOBAL_SCRIPT(standin_menu)
{
    standin::BindUnlessBound(c, "handle_new_notification", v::handle_new_notification,
                             ksl_Script_standin_handle_new_notification);
    standin::BindUnlessBound(c, "handle_complete_notification", v::handle_complete_notification,
                             ksl_Script_standin_handle_complete_notification);
    standin::BindUnlessBound(c, "create_game_mode_menu", v::create_game_mode_menu,
                             ksl_Script_standin_create_game_mode_menu);
    standin::BindUnlessBound(c, "create_notification", v::create_notification, ksl_Script_standin_create_notification);
    return {};
}
