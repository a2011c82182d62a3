// Stand-ins of the menu framework: the menu object, whose Create makes the one page entry the
// language change keeps, the settings page (15), as create_menu_page makes it, with back page 9;
// and create_notification, bound only where the real one has not bound its global.
#include "game/data/Resources.h"
#include "game/scripts/standin/standin.h"

using ksl::Value;

KSL_VAR(pages)
KSL_VAR(create_notification)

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

KSL_SCRIPT(standin_create_notification)
{
    VM_Error("not implemented: %s", "create_notification");
    return {};
}

KSL_GLOBAL_SCRIPT(standin_menu)
{
    standin::BindUnlessBound(c, "create_notification", v::create_notification, ksl_Script_standin_create_notification);
    return {};
}
