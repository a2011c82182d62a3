// The colour editor's confirmation page: the plain list's input, drawn as a question over a
// miniature of the edited palette in the editor's fixed colours; and the saving of the edited
// palette over the one it was loaded from.
#include "game/scripts/menu/menu.h"
#include "game/scripts/palette/color_editor.h"

using ksl::Value;
using palette::Editor;

KSL_VAR(width)
KSL_VAR(height)
KSL_VAR(GetColor)
KSL_VAR(draw_menu_list)
KSL_VAR(draw_menu_btn_prompt)
KSL_VAR(draw_palette_preview)
KSL_VAR(create_settings_menu)
KSL_VAR(swap_palette)
KSL_VAR(apply_palette)
KSL_VAR(save_palettes)
KSL_VAR(color_editor_confirm_layout)
KSL_VAR(save_edited_palette)

KSL_DECLARE_SCRIPT(standard_list_page_layout)

namespace {
constexpr int kBackPrompt = 0, kConfirmPrompt = 1;
}  // namespace

KSL_SCRIPT(color_editor_confirm_layout)
{
    if (bool(Value(c.self()[v::input_step]))) {
        standard_list_page_layout(c);
        return {};
    }
    ksl::draw_clear(c, palette::kEditorDark);
    const int cx = Value(game::Controller(v::width)).i32() / 2, cy = Value(game::Controller(v::height)).i32() / 2;
    const Value record = Value(c.self()[v::pages])[Value(c.self()[v::page]).i32()];
    ksl::call(c, c.global()[v::draw_menu_list], record[menu::kButtons], cx, cy);
    if (bool(ksl::instance_exists(c, obj::color_editor_obj))) {
        const Value colours = Editor(v::palette_colors);
        Value k[palette::kColours];
        for (int i = 0; i < palette::kColours; ++i) k[i] = ksl::callMember(c, Value(colours[i]), v::GetColor);
        ksl::call(c, c.global()[v::draw_palette_preview], cx - 21, cy - 64, k[0], k[1], k[2], k[3], k[4], k[5],
                  palette::kEditorDim, true);
    }
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kConfirmPrompt, 1, 0, true);
    ksl::call(c, c.global()[v::draw_menu_btn_prompt], kBackPrompt, 1, 0, true);
    return {};
}

// The editor's name, author and six colours written over the palette it edits; the palette in
// use shown again (with its new colours when it is this one) and the player's palettes written.
KSL_SCRIPT(save_edited_palette)
{
    using palette::Controller;
    const int s = Value(Editor(v::selected_palette)).i32();
    Controller(v::palette_names)[s] = Editor(v::palette_name);
    Controller(v::palette_authors)[s] = Editor(v::palette_author);
    const Value colours = Editor(v::palette_colors);
    // In place: whoever holds the palette sees the new colours.
    const Value stored = Value(Controller(v::palettes))[s];
    for (int i = 0; i < palette::kColours; ++i) ksl::array_set(c, stored, i, ksl::callMember(c, Value(colours[i]), v::GetColor));
    ksl::call(c, c.global()[v::create_settings_menu]);
    ksl::call(c, c.global()[v::swap_palette]);
    ksl::call(c, c.global()[v::apply_palette]);
    // The editor is still open.
    Controller(v::palette_previewing) = true;
    ksl::call(c, c.global()[v::save_palettes]);
    return {};
}

KSL_GLOBAL_SCRIPT(color_editor_confirm_layout)
{
    // Unbound: the page script runs on the menu object.
    c.global()[v::color_editor_confirm_layout] = c.method(ksl_Script_color_editor_confirm_layout);
    c.global()[v::save_edited_palette] = c.method(ksl_Script_save_edited_palette, c.self().get());
    return {};
}
