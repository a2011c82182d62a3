// Stand-ins of the settings and profile screens: the page builders the profile scripts call.
#include "game/scripts/standin/standin.h"

STANDIN_NOT_IMPLEMENTED(create_settings_menu)
STANDIN_NOT_IMPLEMENTED(refresh_profile_menus)

KSL_GLOBAL_SCRIPT(standin_settings_screens)
{
    STANDIN_BIND(create_settings_menu);
    STANDIN_BIND(refresh_profile_menus);
    return {};
}
