// Stand-ins of the colour editor: its four page builders with layouts doing nothing, an editor
// object holding only the six colours a new editor starts with, and its start changing nothing.
#include "game/scripts/palette/color_editor.h"
#include "game/scripts/standin/menu_pages.h"

KSL_OBJECT_EVENT(standin_color_editor_obj, Create, 0)
{
    constexpr int kColours[] = {0, 8421504, 16777215, 255, 16711680, 65535};
    ksl::Value colours = palette::NewArray(c);
    for (int k = 0; k < int(std::size(kColours)); ++k) colours[k] = ColorEditorColor(c, kColours[k]);
    c.self()[v::palette_colors] = colours;
}

STANDIN_NOTHING(color_editor_select_layout)
STANDIN_NOTHING(color_editor_template_layout)
STANDIN_NOTHING(color_editor_layout)
STANDIN_NOTHING(color_editor_confirm_layout)
STANDIN_NOTHING(start_color_editor)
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
    STANDIN_BIND(start_color_editor);
    STANDIN_BIND(create_color_editor_select_menu);
    STANDIN_BIND(create_color_editor_template_menu);
    STANDIN_BIND(create_color_editor_menu);
    STANDIN_BIND(create_color_editor_confirmation_menu);
    return {};
}
