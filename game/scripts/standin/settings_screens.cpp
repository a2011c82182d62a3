// Stand-ins of the settings screens: the settings and language page scripts, doing nothing.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(settings_page_layout)
STANDIN_NOTHING(language_page_layout)

KSL_GLOBAL_SCRIPT(standin_settings_screens)
{
    STANDIN_BIND(settings_page_layout);
    STANDIN_BIND(language_page_layout);
    return {};
}
