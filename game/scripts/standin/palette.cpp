// Stand-ins of the palettes: one built-in palette of six colours, selected and applied; the
// colour editor's four page builders with layouts doing nothing.
#include "game/data/Resources.h"
#include "game/scripts/standin/menu_pages.h"
#include "game/scripts/util/controller.h"

using ksl::Value;

KSL_VAR(palettes)
KSL_VAR(palette_names)
KSL_VAR(palette_authors)
KSL_VAR(builtin_palette_count)
KSL_VAR(palette_preview)
KSL_VAR(palette_previewing)
KSL_VAR(color)
KSL_VAR(load_palettes)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)

namespace {
constexpr int kColours[] = {0x202020, 0x3050e0, 0xe05030, 0x30c060, 0xe0c030, 0xf0f0f0};

Value Copy(ksl::Frame& c, const Value& from)
{
    Value to = ksl::CallNamed<"@@NewKSLArray@@">(c);
    ksl::array_copy(c, to, 0, from, 0, ksl::array_length(c, from));
    return to;
}
}  // namespace

KSL_SCRIPT(standin_load_palettes)
{
    Value colours = ksl::CallNamed<"@@NewKSLArray@@">(c);
    for (int i = 0; i < int(std::size(kColours)); ++i) colours[i] = kColours[i];
    game::Controller(v::palettes)[0] = colours;
    game::Controller(v::palette_names)[0] = "standin";
    game::Controller(v::palette_authors)[0] = "";
    game::Controller(v::builtin_palette_count) = 1;
    return {};
}

KSL_SCRIPT(standin_swap_palette)
{
    game::Controller(v::palette_preview) = Copy(c, Value(game::Controller(v::palettes))[0]);
    game::Controller(v::palette_previewing) = true;
    return {};
}

KSL_SCRIPT(standin_apply_palette)
{
    game::Controller(v::color) = Copy(c, game::Controller(v::palette_preview));
    game::Controller(v::palette_previewing) = false;
    return {};
}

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
    standin::BindUnlessBound(c, "load_palettes", v::load_palettes, ksl_Script_standin_load_palettes);
    standin::BindUnlessBound(c, "swap_palette", v::swap_palette, ksl_Script_standin_swap_palette);
    standin::BindUnlessBound(c, "apply_palette", v::apply_palette, ksl_Script_standin_apply_palette);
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
