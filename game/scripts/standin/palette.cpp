// Stand-ins of the colour editor: its four page builders with layouts doing nothing.
#include "game/scripts/standin/menu_pages.h"

STANDIN_NOTHING(color_editor_select_layout)
STANDIN_NOTHING(color_editor_template_layout)
STANDIN_NOTHING(color_editor_layout)
STANDIN_NOTHING(color_editor_confirm_layout)
STANDIN_MENU_PAGE(create_color_editor_select_menu, 23, color_editor_select_layout, 9)
STANDIN_MENU_PAGE(create_color_editor_template_menu, 24, color_editor_template_layout, 23)
STANDIN_MENU_PAGE(create_color_editor_menu, 25, color_editor_layout, 23)
STANDIN_MENU_PAGE(create_color_editor_confirmation_menu, 26, color_editor_confirm_layout, 25)

KSL_GLOBAL_SCRIPT(standin_palette)
{
    STANDIN_BIND(color_editor_select_layout);
    STANDIN_BIND(color_editor_template_layout);
    STANDIN_BIND(color_editor_layout);
    STANDIN_BIND(color_editor_confirm_layout);
    STANDIN_BIND(create_color_editor_select_menu);
    STANDIN_BIND(create_color_editor_template_menu);
    STANDIN_BIND(create_color_editor_menu);
    STANDIN_BIND(create_color_editor_confirmation_menu);
    return {};
}
